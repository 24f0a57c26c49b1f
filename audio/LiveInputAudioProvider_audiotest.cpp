// A live input over JACK: another program plays a sine into its own output ports, the built-in
// devices controller lists that program as an input device, and a provider bound to it hands the
// sine to a render pulled by hand, following the program when it quits and comes back.
#include "audio/LiveInputAudioProvider.h"

#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/tests/JackSineClient.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

QByteArray ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()).toUtf8(); }

class LiveInputOverJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server may still be starting.
        PLWaitFor([&] {
            sine = std::make_unique<JackSineClient>(ownName("MirxSine").constData(), 0.5f);
            return sine->ok();
        });
        if (!sine->ok())
            GTEST_SKIP() << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
        uid = QStringLiteral("jack:") + sine->clientName();
        controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(QStringLiteral("MirxLiveInputTest")));
        provider = LiveInputAudioProvider::create();
        provider->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 256);
    }
    void TearDown() override
    {
        if (provider)
            provider->prepareToBeDeleted();
        controller.reset();
        sine.reset();
    }
    // The loudest sample of a render that wrote audio, or -1.
    float renderPeak()
    {
        out->setFrameLength(256);
        if (!provider->renderAudioToBuffer(*out, nullptr))
            return -1;
        float peak = 0;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                peak = std::max(peak, std::fabs(out->floatChannelData()[c][i]));
        return peak;
    }
    bool hearsSine()
    {
        return PLWaitFor([&] {
            const float p = renderPeak();
            return p > 0.3f && p < 0.55f;
        });
    }

    std::unique_ptr<JackSineClient> sine;
    QString uid;
    std::unique_ptr<PLBuiltInAudioDevicesController> controller;
    std::shared_ptr<LiveInputAudioProvider> provider;
    std::shared_ptr<PLAudioPCMBuffer> out;
};

TEST_F(LiveInputOverJack, AnotherProgramsSineReachesTheRenderAndComesBackWithIt)
{
    ASSERT_TRUE(PLWaitFor([&] { return PLAudioManager::defaultManager().deviceWithUID(uid) != nullptr; }));
    provider->useDeviceWithUID(uid, QString());
    provider->setAudioOutputRouting(nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return provider->hasAudio(); }));
    EXPECT_EQ(provider->sourceChannelCount(), 2u);
    EXPECT_TRUE(hearsSine());

    sine.reset();   // the program quits: the device goes, the provider waits for it
    ASSERT_TRUE(PLWaitFor([&] { return provider->deviceIsMissing(); }));
    EXPECT_FALSE(provider->hasAudio());
    sine = std::make_unique<JackSineClient>(ownName("MirxSine").constData(), 0.5f);
    ASSERT_TRUE(sine->ok());
    ASSERT_TRUE(PLWaitFor([&] { return provider->hasAudio(); }));
    provider->setAudioOutputRouting(nullptr);
    EXPECT_TRUE(hearsSine());
}

} // namespace
