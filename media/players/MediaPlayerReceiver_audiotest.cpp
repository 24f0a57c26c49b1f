// The receiver player on real JACK devices: another program's sine, chosen as the layer's audio
// source, is played by the layer stage on a third program's client at the layer's volume.
#include "media/players/MediaPlayerReceiver.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/tests/JackSineClient.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The process id keeps the client names of two test runs on one server apart: base "MirxRecvSine"
// in process 4242 gives "MirxRecvSine-4242".
QByteArray ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()).toUtf8(); }

} // namespace

TEST(ReceiverOnJack, ALayerPlaysAnotherProgramsSineAtItsVolume)
{
    // The server may still be starting.
    std::unique_ptr<JackSineClient> sineClient;
    // Each try builds a new client, because ok() speaks only for the one just made. The one that
    // succeeds stays in sineClient until the test ends.
    ASSERT_TRUE(PLWaitFor([&] {
        sineClient = std::make_unique<JackSineClient>(ownName("MirxRecvSine").constData(), 0.5f);
        return sineClient->ok();
    })) << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
    JackSineClient& sine = *sineClient;
    PLAudioJackTestReader reader(ownName("MirxRecvReader").constData());
    ASSERT_TRUE(reader.ok());
    auto controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(QStringLiteral("MirxRecvTest")));
    const QString sineUID = QStringLiteral("jack:") + sine.clientName();
    std::shared_ptr<PLAudioDevice> out;
    // The two programs may turn up as devices at different moments, so the wait ends only when the
    // reader is found as an output and the sine by its UID. The stage below needs out to be set.
    ASSERT_TRUE(PLWaitFor([&] {
        out = PLAudioManager::defaultManager().outputDeviceWithUID(QStringLiteral("jack:") + reader.clientName(), QString());
        return out && PLAudioManager::defaultManager().deviceWithUID(sineUID);
    }));

    auto stage = MediaPlayerAudioController::create();
    stage->setLayerMode(true);
    stage->setAudioOutputName(out->MirxName());
    stage->setVolume(0.5);
    auto player = MediaPlayerReceiver::create();
    player->setAudioController(stage);
    // Mode 2 with a UID and no name is enough to pick the device. The choice is made before the
    // load, so the load already finds it.
    player->setAudioSourceValue(QVariantMap{{"devMode", 2}, {"devUID", sineUID}});
    auto item = std::make_shared<PLFile>();
    item->setFilePath(QStringLiteral("Some Layer"));
    item->setType(PLFile::typeReceiver);
    item->setStatus(PLFile::statusLoaded);
    player->loadFile(item, std::nullopt);

    EXPECT_TRUE(PLWaitFor([&] { return player->audioProviderPublished(); }));
    // A sine of 0.5 at stage volume 0.5 arrives as 0.25. Hearing 0.5 would mean that the volume
    // was not applied.
    EXPECT_TRUE(PLWaitFor([&] { return reader.hears(0.25f, 0.03f); })) << "peaks " << reader.peak(0) << ", " << reader.peak(1);

    player->prepareToBeDeleted();
    stage->prepareToBeDeleted();
    controller.reset();
}
