#include "audio/PLAudioPassThru.h"

#include "platform/audio/PLJackBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unistd.h>

namespace {

QString clientName(const char* role)
{
    return QStringLiteral("MirxPassThru%1-%2").arg(QLatin1String(role)).arg(getpid());
}

// The last buffer's peak of what a stream captures.
struct Listener {
    std::atomic<float> peak{0};
    PLAudioCaptureCallback callback()
    {
        return [this](const float* samples, std::uint32_t frames, std::uint64_t) {
            float p = 0;
            for (std::uint32_t i = 0; i < frames * 2; ++i)
                p = std::max(p, std::fabs(samples[i]));
            peak.store(p);
        };
    }
};

} // namespace

// Another program plays a sine of amplitude 0.5; the pass-through plays it on at half volume,
// which a third program reading the pass-through's ports hears.
TEST(PLAudioPassThruJack, PlaysAnInputOnAtItsVolume)
{
    PLJackBackend source(clientName("Source"));
    if (!source.isAvailable())
        GTEST_FAIL() << "no JACK server (JACK_DEFAULT_SERVER); run under runctest.sh or scripts/test";
    double phase = 0;
    auto sine = source.openOutput({QString(), 2, 0, 0}, [phase](float* out, std::uint32_t frames, std::uint64_t) mutable {
        for (std::uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = out[2 * i + 1] = float(0.5 * std::sin(phase));
            phase += 2 * M_PI * 440 / 48000;
        }
    });
    ASSERT_TRUE(sine);

    auto backend = std::make_shared<PLJackBackend>(clientName("Thru"));
    PLAudioPassThru pass(backend);
    pass.setVolume(0.5);
    pass.setAudioInputDeviceUID(QStringLiteral("jack:") + source.jackClientName());
    pass.setAudioOutputDeviceUID(backend->defaultOutputUID());
    pass.setActive(true);
    ASSERT_TRUE(pass.isRunning());
    ASSERT_TRUE(pass.hasInput());

    PLJackBackend listen(clientName("Listen"));
    Listener heard;
    auto capture = listen.openInput({QStringLiteral("jack:") + backend->jackClientName(), 2, 0, 0}, heard.callback());
    ASSERT_TRUE(capture);
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(heard.peak.load() - 0.25f) < 0.03f; })) << heard.peak.load();

    pass.setActive(false);
    EXPECT_FALSE(pass.isRunning());
}
