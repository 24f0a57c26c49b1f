#include "audio/PLAudioPassThru.h"

#include "audio/tests/JackSineClient.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unistd.h>

namespace {

QByteArray clientName(const char* role)
{
    return QStringLiteral("MirxPassThru%1-%2").arg(QLatin1String(role)).arg(getpid()).toUtf8();
}

} // namespace

// Another program plays a sine of amplitude 0.5; the pass-through plays it on at half volume into
// a third program, which hears it. The two others are plain JACK clients: every backend of this
// process shares one client, whose own ports its device list leaves out.
TEST(PLAudioPassThruJack, PlaysAnInputOnAtItsVolume)
{
    JackSineClient source(clientName("Source").constData(), 0.5f);
    if (!source.ok())
        GTEST_FAIL() << "no JACK server (JACK_DEFAULT_SERVER); run under runctest.sh or scripts/test";
    PLAudioJackTestReader heard(clientName("Listen").constData());
    ASSERT_TRUE(heard.ok());

    auto backend = std::make_shared<PLJackBackend>(QString::fromUtf8(clientName("Thru")));
    PLAudioPassThru pass(backend);
    pass.setVolume(0.5);
    pass.setAudioInputDeviceUID(QStringLiteral("jack:") + source.clientName());
    pass.setAudioOutputDeviceUID(QStringLiteral("jack:") + heard.clientName());
    pass.setActive(true);
    ASSERT_TRUE(pass.isRunning());
    ASSERT_TRUE(pass.hasInput());
    EXPECT_TRUE(PLWaitFor([&] { return heard.hears(0.25f, 0.03f); })) << heard.peak(0) << " " << heard.peak(1);

    pass.setActive(false);
    EXPECT_FALSE(pass.isRunning());
}
