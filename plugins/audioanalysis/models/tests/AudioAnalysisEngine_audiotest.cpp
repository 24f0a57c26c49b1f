// An analysis of another program's audio over JACK: a client plays a 441 Hz sine, the built-in
// devices controller lists it as an input, and an engine on the class loop follows it into its
// data sources; turned off, it publishes silence.
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "plugins/audioanalysis/models/tests/AATestSupport.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/tests/JackSineClient.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace aatest;

TEST(AudioAnalysisOverJack, AnotherProgramsSineBecomesDataSources)
{
    const QByteArray client = QStringLiteral("MirxAASine-%1").arg(getpid()).toUtf8();
    std::unique_ptr<JackSineClient> sine;
    // Each poll builds a new client, because a failed one is not retried. The wait's result is
    // dropped: the check below turns a failure into a skip.
    PLWaitFor([&] {
        sine = std::make_unique<JackSineClient>(client.constData(), 0.5f);
        return sine->ok();
    });
    if (!sine->ok())
        GTEST_SKIP() << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
    auto controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(QStringLiteral("MirxAATest")));
    // The UID uses the name the client reports, not the one requested above.
    const QString uid = QStringLiteral("jack:") + sine->clientName();
    ASSERT_TRUE(PLWaitFor([&] { return PLAudioManager::defaultManager().deviceWithUID(uid) != nullptr; }));

    const QString name = uniqueName("Audio Analysis");
    // Both recorders attach before the engine is created, so its first values are caught too.
    const auto peak = ValueRecorder::at(QStringLiteral("/%1/Peak Frequency").arg(name));
    const auto level = ValueRecorder::at(QStringLiteral("/%1/Audio Level").arg(name));
    auto engine = AudioAnalysisEngine::create(name);
    engine->setInputWithDeviceUID(uid, QString());
    engine->setOn(true);
    ASSERT_TRUE(engine->inputDevice());
    // Peaks are published as a fraction of 24 kHz: 441 Hz is 0.0184. The tolerance of 0.003 is 72
    // Hz, less than one 93.75 Hz spectrum point.
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(peak->last() - 441.0f / 24000.0f) < 0.003f; }))
        << "last peak " << peak->last();
    EXPECT_TRUE(PLWaitFor([&] { return level->last() > 0.5f; })) << "last level " << level->last();
    EXPECT_EQ(engine->inputChannelCount(), 2u);

    engine->setOn(false);
    // The engine's own loop publishes the zeros, so the test waits for them instead of ticking.
    EXPECT_TRUE(PLWaitFor([&] { return peak->last() == 0.0f && level->last() == 0.0f; }));
    // The engine lets go of the device first, then the controller that listed it goes, and the
    // client that plays last.
    engine->prepareToBeDeleted();
    controller.reset();
    sine.reset();
}
