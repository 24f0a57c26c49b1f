// The hardware devices over JACK, on the server the test run started (JACK_DEFAULT_SERVER),
// which other test programs share: every check looks for this process's own clients by name.
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/tests/PLAudioScriptedBackend.h"

#include "audio/PLAudioManager.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace {

QByteArray ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()).toUtf8(); }

bool contains(const PLAudioDeviceArray& list, const std::shared_ptr<PLAudioDevice>& d)
{
    return list.lockCreateArrayCopy().contains(d);
}

class HardwareDevicesOverJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader = std::make_unique<PLAudioJackTestReader>(ownName("MirxHWReader").constData());
        if (!reader->ok())
            GTEST_SKIP() << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
        uid = QStringLiteral("jack:") + reader->clientName();
        controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(QStringLiteral("MirxHWTest")));
    }
    void TearDown() override
    {
        controller.reset();
        reader.reset();
    }
    std::shared_ptr<PLAudioHardwareDevice> device() const
    {
        return std::dynamic_pointer_cast<PLAudioHardwareDevice>(PLAudioManager::defaultManager().deviceWithUID(uid));
    }

    std::unique_ptr<PLAudioJackTestReader> reader;
    QString uid;
    std::unique_ptr<PLBuiltInAudioDevicesController> controller;
};

TEST_F(HardwareDevicesOverJack, AClientIsADeviceThatPlaysItsDelegatesAndComesBackAsANewOne)
{
    ASSERT_TRUE(PLWaitFor([&] { return device() && device()->outputFormat() && device()->outputFormat()->streamDescription.channelsPerFrame == 2; }));
    const auto first = device();
    EXPECT_TRUE(controller->outputDevices().contains(first));
    EXPECT_FALSE(controller->inputDevices().contains(first));   // the reader only has input ports
    EXPECT_EQ(first->outputFormat()->streamDescription.channelsPerFrame, 2u);
    EXPECT_TRUE(first->virtualDevice());
    auto sound = std::make_shared<PLAudioRecordingDelegate>();
    sound->level = 0.5f;
    sound->channelStep = 0;
    first->addOutputDelegate(sound);
    EXPECT_TRUE(first->outputRunning());
    EXPECT_TRUE(PLWaitFor([&] { return reader->hears(0.5f); })) << reader->peak(0);

    // The client goes while the device plays: the device stops, its delegate is told, it leaves
    // the registry; the client's return is a new device of the same UID and name.
    const QString name = first->MirxName();
    reader.reset();
    // (the backend's thread removes it: the delegate's notice is its last step)
    EXPECT_TRUE(PLWaitFor([&] { return sound->removed > 0 && !contains(PLAudioManager::defaultManager().allDevices(), first); }));
    EXPECT_TRUE(first->deleted());
    EXPECT_FALSE(first->outputRunning());
    EXPECT_EQ(sound->removed.load(), 1);
    reader = std::make_unique<PLAudioJackTestReader>(ownName("MirxHWReader").constData());
    ASSERT_TRUE(reader->ok());
    ASSERT_TRUE(PLWaitFor([&] { return device() != nullptr; }));
    const auto second = device();
    // Its ports appear one by one; it plays on both once it has both (a unit made for one
    // port is made again).
    second->addOutputDelegate(sound);
    EXPECT_TRUE(PLWaitFor([&] { return second->outputFormat() && second->outputFormat()->streamDescription.channelsPerFrame == 2; }));
    EXPECT_NE(second, first);
    EXPECT_EQ(second->MirxName(), name);
    EXPECT_EQ(second->deviceID(), first->deviceID());
    EXPECT_TRUE(PLWaitFor([&] { return reader->hears(0.5f); })) << reader->peak(0);
    second->removeOutputDelegate(sound);
    EXPECT_FALSE(second->outputRunning());
}

TEST_F(HardwareDevicesOverJack, EachChannelOfTheDelegatesPlaysOnItsOwnPort)
{
    ASSERT_TRUE(PLWaitFor([&] { return device() && device()->outputFormat() && device()->outputFormat()->streamDescription.channelsPerFrame == 2; }));
    const auto d = device();
    auto sound = std::make_shared<PLAudioRecordingDelegate>();
    sound->level = 0.25f;
    sound->channelStep = 0.25f;
    d->addOutputDelegate(sound);
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(reader->peak(0) - 0.25f) < 0.01f && std::fabs(reader->peak(1) - 0.5f) < 0.01f; }))
        << reader->peak(0) << " " << reader->peak(1);
    d->removeOutputDelegate(sound);
}

TEST_F(HardwareDevicesOverJack, TheSystemInputIsCapturedThroughThePseudoDevice)
{
    PLAudioManager& registry = PLAudioManager::defaultManager();
    EXPECT_EQ(registry.defaultInputDeviceUID(), "jack:system");
    EXPECT_EQ(registry.defaultOutputDeviceUID(), "jack:system");
    const auto pseudo = controller->defaultInput();
    auto rec = std::make_shared<PLAudioRecordingDelegate>();
    pseudo->addInputDelegate(rec);
    EXPECT_TRUE(pseudo->inputRunning());
    EXPECT_TRUE(PLWaitFor([&] { return rec->buffers > 3; }));
    pseudo->removeInputDelegate(rec);
    EXPECT_FALSE(pseudo->inputRunning());
}

// At quit the server may not answer (stalled): the devices' teardown does not wait for it while
// a device plays; what the streams leave connected goes, silent, with the client's bounded close.
TEST(HardwareDevicesOverAStalledJack, TheTeardownOfAPlayingDeviceDoesNotWaitForTheServer)
{
    PLAudioJackTestServer server(QStringLiteral("mirx-hwstall-%1").arg(getpid()));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";
    PLAudioJackTestReader reader(ownName("MirxStallReader").constData(), server.name());
    ASSERT_TRUE(reader.ok());
    const QString uid = QStringLiteral("jack:") + reader.clientName();
    auto controller = std::make_unique<PLBuiltInAudioDevicesController>(
        std::make_shared<PLJackBackend>(QStringLiteral("MirxHWStall"), server.name()));
    const auto device = [&] { return std::dynamic_pointer_cast<PLAudioHardwareDevice>(PLAudioManager::defaultManager().deviceWithUID(uid)); };
    ASSERT_TRUE(PLWaitFor([&] { return device() && device()->outputFormat() && device()->outputFormat()->streamDescription.channelsPerFrame == 2; }));
    auto sound = std::make_shared<PLAudioRecordingDelegate>();
    sound->level = 0.5f;
    sound->channelStep = 0;
    device()->addOutputDelegate(sound);
    ASSERT_TRUE(PLWaitFor([&] { return reader.hears(0.5f); })) << reader.peak(0);

    ASSERT_EQ(::kill(pid_t(server.pid()), SIGSTOP), 0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread teardown([&controller, done] {
        controller.reset();
        done->store(true);
    });
    // The client's close gives up on the server after 5 s.
    const bool ended = PLWaitFor([&] { return done->load(); }, std::chrono::seconds(20));
    ::kill(pid_t(server.pid()), SIGCONT);
    teardown.join();
    EXPECT_TRUE(ended) << "the teardown waited for the stopped server";
    EXPECT_TRUE(PLWaitFor([&] { return reader.hears(0.0f, 0.001f); })) << "still heard: " << reader.peak(0);
}

} // namespace
