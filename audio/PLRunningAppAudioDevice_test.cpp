/*
 * Drives running-app audio devices and their manager against a scripted backend, with time under
 * the test's control. The fixture hands each device a scheduler that merely queues its blocks and
 * a clock that reads a field, so a retry or teardown runs when a test empties the queue, not when
 * seconds pass. Sound goes in through the backend's play, crosses the capture service and the
 * device, and ends in a listener that records what arrived. Devices may be registered with the
 * process-wide PLAudioManager, so it is emptied after each test to keep them out of the next one.
 */
#include "audio/PLRunningAppAudioDevice.h"

#include "audio/PLAppAudioCapture.h"
#include "audio/PLAudioManager.h"
#include "audio/PLRunningAppsAudioCaptureManager.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the frame total, the last sample of channel 0 and two flags. The time flag is sticky: one
// buffer with a time stamp sets it for good.
struct Ear : PLAudioInputDeviceDelegate {
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& b, const PLAudioTime* t) override
    {
        frames += b.frameLength();
        // An empty buffer gives 0, because frameLength() - 1 would index outside the channel.
        last = b.frameLength() ? b.floatChannelData()[0][b.frameLength() - 1] : 0;
        timed |= t != nullptr;
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override { removed = true; }
    std::uint64_t frames = 0;
    float last = 0;
    bool timed = false, removed = false;
};

// Stands in for a timer. Blocks run in the order they were queued, not by their delay, and a
// cancelled block stays in the queue until a test runs it.
struct Delays {
    void operator()(double s, std::function<void()> f) { waiting.push_back({s, std::move(f)}); }
    // Runs the oldest waiting block; its delay.
    double runNext()
    {
        // The block is moved out and erased before it runs, since it may queue another one and so
        // reallocate the vector. The queue must not be empty here.
        auto [s, f] = std::move(waiting.front());
        waiting.erase(waiting.begin());
        f();
        return s;
    }
    std::vector<std::pair<double, std::function<void()>>> waiting;
};

struct PLRunningAppAudioDeviceTest : ::testing::Test {
    void SetUp() override
    {
        // Process 100 plays through two streams and process 200 through one, so a test can tell
        // streams from processes.
        backend->apps = {{"fake-input:1", "Synth", 100}, {"fake-input:2", "Synth", 100}, {"fake-input:3", "Player", 200}};
    }
    void TearDown() override
    {
        // Walks a copy, as removeDevice changes the list being walked.
        for (const auto& d : PLAudioManager::defaultManager().allDevices().lockCreateArrayCopy())
            PLAudioManager::defaultManager().removeDevice(d);
    }
    std::shared_ptr<PLRunningAppAudioDevice> device(PLRunningAppAudioDevice::Kind kind, qint64 pid = 0)
    {
        // The program's name is fixed to Synth, and pid counts for the Application kind alone.
        auto d = kind == PLRunningAppAudioDevice::Kind::Application ? PLRunningAppAudioDevice::createWithRunningApplication("Synth", pid, service)
            : kind == PLRunningAppAudioDevice::Kind::AllApps        ? PLRunningAppAudioDevice::createForAllAppAudio(service)
                                                                    : PLRunningAppAudioDevice::createForOtherAppsAudio(service);
        // std::ref makes the device fill this fixture's queue; a copied Delays would collect the
        // blocks where no test sees them. The clock reads now at each call, so a test moves time
        // by changing the field.
        d->setScheduler(std::ref(delays), [this] { return now; });
        return d;
    }
    std::shared_ptr<PLAudioScriptedBackend> backend = std::make_shared<PLAudioScriptedBackend>();
    std::shared_ptr<PLAppAudioCaptureService> service = PLAppAudioCaptureService::create(backend);
    std::shared_ptr<Ear> ear = std::make_shared<Ear>();
    Delays delays;
    double now = 1000;
};

TEST_F(PLRunningAppAudioDeviceTest, EachKindCapturesItsStreamsAndSumsThem)
{
    using Kind = PLRunningAppAudioDevice::Kind;
    struct Case {
        Kind kind;
        qint64 pid;
        QStringList streams;   // each plays 0.25, 0.5, 0.125 in turn
        float heard;
    };
    const Case cases[] = {
        {Kind::Application, 100, {"fake-input:1", "fake-input:2"}, 0.75f},
        {Kind::Application, 200, {"fake-input:3"}, 0.125f},
        {Kind::OtherApps, 0, {"fake-input:1", "fake-input:2", "fake-input:3"}, 0.875f},
        {Kind::AllApps, 0, {"fake:sink.monitor"}, 0.25f},
    };
    const float levels[] = {0.25f, 0.5f, 0.125f};
    const QStringList all{"fake-input:1", "fake-input:2", "fake-input:3", "fake:sink.monitor"};
    for (const Case& c : cases) {
        auto d = device(c.kind, c.pid);
        // The device just made carries the name Synth, so for process 200 it is replaced before
        // anything listens to it.
        if (c.pid == 200)
            d = PLRunningAppAudioDevice::createWithRunningApplication("Player", 200, service);
        auto listener = std::make_shared<Ear>();
        d->addInputDelegate(listener);
        EXPECT_TRUE(d->inputRunning());
        // Checks the streams that must stay closed as well: all-apps capture opens the sink
        // monitor and none of the program streams.
        for (const QString& id : all)
            EXPECT_EQ(backend->openCount(id), c.streams.contains(id) ? 1 : 0) << id.toStdString();
        // Plays the streams in turn for several rounds, so the last sample heard is a settled sum.
        // Process 100 gives 0.25 + 0.5 = 0.75, and other apps give 0.25 + 0.5 + 0.125 = 0.875.
        // These values are exact in binary floating point.
        for (int round = 0; round < 4; ++round)
            for (int i = 0; i < c.streams.size(); ++i)
                backend->play(c.streams[i], c.kind == Kind::AllApps ? 0.25f : levels[c.pid == 200 ? 2 : i], PLAppAudioCaptureService::kFrames);
        // Asks for two of the four rounds, which leaves room for frames still held back in the
        // mix.
        EXPECT_GE(listener->frames, 2 * PLAppAudioCaptureService::kFrames);
        EXPECT_FLOAT_EQ(listener->last, c.heard);
        EXPECT_FALSE(listener->timed);
        // Ends the capture at once: the streams are closed below without any queued block having
        // run.
        d->prepareToBeDeleted();
        EXPECT_TRUE(listener->removed);
        for (const QString& id : all)
            EXPECT_EQ(backend->openCount(id), 0);
    }
}

TEST_F(PLRunningAppAudioDeviceTest, RetriesBackOffAndStartAgainAfterALongRun)
{
    backend->refuseOpens = true;
    auto d = device(PLRunningAppAudioDevice::Kind::OtherApps);
    d->addInputDelegate(ear);
    EXPECT_FALSE(d->hasCapture());
    std::vector<double> seen;
    // Each block run is a failed retry that queues the next. The wait doubles from 5 to 10 and 20,
    // then stays at 30 instead of reaching 40.
    for (int i = 0; i < 6; ++i)
        seen.push_back(delays.runNext());
    EXPECT_EQ(seen, (std::vector<double>{5, 10, 20, 30, 30, 30}));

    backend->refuseOpens = false;
    // Runs the seventh wait, which now succeeds and therefore queues nothing more.
    delays.runNext();
    ASSERT_TRUE(d->hasCapture());
    EXPECT_TRUE(d->inputRunning());
    EXPECT_TRUE(delays.waiting.empty());

    // The server goes after a long run: the first retry is at once, then 5 s.
    now += 6;
    // Set before the change is announced, so the immediate retry fails too and leaves one block
    // waiting.
    backend->available = false;
    backend->changed();
    EXPECT_FALSE(d->hasCapture());
    ASSERT_EQ(delays.waiting.size(), 1u);
    EXPECT_EQ(delays.waiting[0].first, 5);

    // Its return (the manager's retry on every change) retries at once.
    backend->available = true;
    // No manager exists in this test, so its call is made by hand.
    d->retryCaptureNow();
    EXPECT_TRUE(d->hasCapture());
    delays.runNext();   // the stale retry does nothing
    EXPECT_TRUE(d->hasCapture());
}

TEST_F(PLRunningAppAudioDeviceTest, AProgramThatPlaysNothingKeepsRetryingWhileListenedTo)
{
    // No stream in the backend belongs to process 300, so there is nothing to open.
    auto d = device(PLRunningAppAudioDevice::Kind::Application, 300);
    d->addInputDelegate(ear);
    EXPECT_FALSE(d->hasCapture());
    EXPECT_TRUE(d->retryScheduled());
    d->removeInputDelegate(ear);
    EXPECT_FALSE(d->retryScheduled());
    // Cancelling leaves the block in the queue. Running it must take one away and add none, or the
    // device would go on retrying with nobody listening.
    const size_t waiting = delays.waiting.size();
    delays.runNext();   // cancelled
    EXPECT_EQ(delays.waiting.size(), waiting - 1);
}

TEST_F(PLRunningAppAudioDeviceTest, TheCaptureOutlivesTheLastListenerByFiveSeconds)
{
    auto d = device(PLRunningAppAudioDevice::Kind::Application, 100);
    d->addInputDelegate(ear);
    d->removeInputDelegate(ear);
    EXPECT_FALSE(d->inputRunning());
    EXPECT_TRUE(d->hasCapture());
    ASSERT_EQ(delays.waiting.size(), 1u);
    EXPECT_EQ(delays.waiting[0].first, PLRunningAppAudioDevice::kTeardownDelay);

    // Back within the delay: the same streams, and the teardown is stale.
    d->addInputDelegate(ear);
    EXPECT_TRUE(d->inputRunning());
    // Runs the teardown queued by the first removal. The listener is back, so the stream must stay
    // open.
    delays.runNext();
    EXPECT_EQ(backend->openCount("fake-input:1"), 1);
    backend->play("fake-input:1", 0.5f, 3 * PLAppAudioCaptureService::kFrames);
    EXPECT_GT(ear->frames, 0u);

    d->removeInputDelegate(ear);
    // The stale teardown has already been taken out, so this block is the one queued by the second
    // removal.
    delays.runNext();
    EXPECT_FALSE(d->hasCapture());
    EXPECT_EQ(backend->openCount("fake-input:1"), 0);
    d->addInputDelegate(ear);
    EXPECT_EQ(backend->openCount("fake-input:1"), 1);
}

TEST_F(PLRunningAppAudioDeviceTest, KindsHaveTheirIdentityAndListing)
{
    using Kind = PLRunningAppAudioDevice::Kind;
    struct Case {
        Kind kind;
        const char *uid, *name, *type;
        qint64 priority;
        bool hidden, withDefaults;
    };
    const Case cases[] = {
        {Kind::Application, "Synth", "From 'Synth'", "Apps", 1, false, false},
        {Kind::AllApps, "kAllAppsAudioUID", "<All System Output>", "Defaults", -1, false, true},
        {Kind::OtherApps, "MirxFeedbackSafeAudio:OtherApps", "<Other Apps>", "Defaults", -1, true, true},
    };
    for (const Case& c : cases) {
        // The pid matters to the first case only; the other two kinds are made without one.
        auto d = device(c.kind, 100);
        EXPECT_EQ(d->deviceUID(), c.uid);
        EXPECT_EQ(d->deviceName(), c.name);
        EXPECT_EQ(d->MirxName(), c.name);
        EXPECT_EQ(d->deviceTypeName(), c.type);
        EXPECT_EQ(d->deviceListingPriority(), c.priority);
        EXPECT_EQ(d->hiddenAsInput(), c.hidden);
        EXPECT_EQ(d->listedWithDefaults(), c.withDefaults);
    }
    auto d = device(Kind::Application, 100);
    d->addInputDelegate(ear);
    EXPECT_EQ(d->deviceToolTip(), "The audio this app is playing. 2 channels, 48 kHz.");
}

TEST_F(PLRunningAppAudioDeviceTest, TheManagerKeepsOneDevicePerProcess)
{
    PLRunningAppsAudioCaptureManager manager(service);
    auto synth = manager.deviceWithProcessID(100);
    ASSERT_TRUE(synth);
    // Three streams but two processes: both streams of process 100 share one device.
    EXPECT_EQ(manager.runningAppAudioDevices().size(), 2);
    EXPECT_EQ(manager.deviceForAppNamed("Synth"), synth);
    EXPECT_EQ(manager.deviceWithUID("Synth"), synth);
    EXPECT_EQ(manager.deviceNamed("From 'Synth'"), synth);
    EXPECT_EQ(manager.deviceWithProcessID(-1), nullptr);
    // The two system-wide devices are left out of the manager's own lookups and are found through
    // PLAudioManager, as checked below.
    EXPECT_EQ(manager.deviceWithUID("kAllAppsAudioUID"), nullptr);
    EXPECT_EQ(manager.deviceNamed(""), nullptr);
    EXPECT_TRUE(PLAudioManager::defaultManager().deviceWithUID("kAllAppsAudioUID"));
    EXPECT_TRUE(PLAudioManager::defaultManager().deviceWithUID("MirxFeedbackSafeAudio:OtherApps"));
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID("Synth"), synth);

    // Relaunched under a new process id: a new device, the old one goes.
    backend->apps = {{"fake-input:7", "Synth", 101}, {"fake-input:3", "Player", 200}};
    backend->changed();
    EXPECT_TRUE(synth->deleted());
    EXPECT_EQ(manager.deviceWithProcessID(100), nullptr);
    ASSERT_TRUE(manager.deviceWithProcessID(101));
    EXPECT_NE(manager.deviceWithProcessID(101), synth);
    EXPECT_EQ(manager.runningAppAudioDevices().size(), 2);
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID("Synth"), manager.deviceWithProcessID(101));
}

} // namespace
