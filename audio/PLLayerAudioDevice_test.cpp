/*
 * Checks the layer device against a real tap and a stage that counts its notifications. The
 * fixture wires tap, stage and device together, and write() pushes one block through the tap.
 * Delivery happens on the tap's thread, so the receivers lock their counters and the tests poll
 * for arrival before checking the results. The cases cover naming, the link between listeners and
 * tap state, time stamps, expired listeners and behaviour after deletion.
 */
#include "audio/PLLayerAudioDevice.h"

#include "audio/LayerAudioStage.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/PLPollUntil.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

class Stage : public LayerAudioStage {
public:
    // Counts the calls that the device makes when its input demand starts or stops; mix listeners
    // coming and going should not add to it.
    void layerAudioSourceListeningChanged() override { ++changes; }
    std::atomic<int> changes{0};
};

class InputDelegate : public PLAudioInputDeviceDelegate {
public:
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& b, const PLAudioTime* t) override
    {
        std::lock_guard g(lock);
        frames += b.frameLength();
        // Latches: one valid time in any buffer keeps it true, so a later buffer without a time
        // cannot hide it.
        sawTime = sawTime || (t && t->isValid());
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override { ++removed; }
    std::mutex lock;
    uint32_t frames = 0;
    bool sawTime = false;
    int removed = 0;
};

class MixListener : public PLLayerAudioMixListener {
public:
    void layerAudioDevice(PLLayerAudioDevice*, const PLAudioPCMBuffer& b, double time) override
    {
        std::lock_guard g(lock);
        frames += b.frameLength();
        lastTime = time;
    }
    std::mutex lock;
    uint32_t frames = 0;
    double lastTime = 0;
};

struct LayerAudioDeviceFixture : ::testing::Test {
    // Tap and stage are declared before the device because members are initialised in order and
    // create() needs both. The device holds them only weakly, so the fixture is what keeps them
    // alive.
    std::shared_ptr<LayerAudioTap> tap = std::make_shared<LayerAudioTap>();
    std::shared_ptr<Stage> stage = std::make_shared<Stage>();
    std::shared_ptr<PLLayerAudioDevice> device = PLLayerAudioDevice::create(QStringLiteral("Layer 1"), false, tap, stage);
    ~LayerAudioDeviceFixture() override
    {
        device->prepareToBeDeleted();
        tap->prepareToBeDeleted();
    }
    // Sends 480 stereo frames at 48000 Hz, which is 10 ms of a constant 0.25, stamped with the
    // given time.
    void write(double time)
    {
        std::vector<float> l(480, 0.25f), r(480, 0.25f);
        const float* planes[2] = {l.data(), r.data()};
        PLAudioRoutingMap map;
        tap->ioWriteFromBuffer(LayerAudioDeviceBuffer::planar(planes, 480, 2, 48000), &map, 0, time);
    }
};

} // namespace

TEST(PLLayerAudioDevice, Naming)
{
    struct Case {
        bool preFader;
        const char* name;
        const char* uid;
    };
    const Case cases[] = {
        {false, "Layer 1", "MirxLayerAudio:Layer 1"},
        {true, "Layer 1 (Pre-Fader)", "MirxLayerAudio:Layer 1:pre"},
    };
    // One tap serves both cases in turn: each device becomes its delegate on creation and must
    // have let go by the end of its prepareToBeDeleted.
    auto tap = std::make_shared<LayerAudioTap>();
    for (const Case& c : cases) {
        EXPECT_EQ(PLLayerAudioDevice::deviceNameForLayerNamed(QStringLiteral("Layer 1"), c.preFader), QLatin1String(c.name));
        EXPECT_EQ(PLLayerAudioDevice::deviceUIDForLayerNamed(QStringLiteral("Layer 1"), c.preFader), QLatin1String(c.uid));
        auto d = PLLayerAudioDevice::create(QStringLiteral("Layer 1"), c.preFader, tap, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->deviceName(), QLatin1String(c.name));
        EXPECT_EQ(d->MirxName(), QLatin1String(c.name));
        EXPECT_EQ(d->deviceUID(), QLatin1String(c.uid));
        EXPECT_EQ(d->deviceTypeName(), QStringLiteral("Layers"));
        EXPECT_EQ(d->deviceListingPriority(), 0);
        EXPECT_EQ(d->expectedMaxInputFrameCount(), 4800u);
        EXPECT_TRUE(d->deviceToolTip().startsWith(c.preFader ? QStringLiteral("What this layer plays, before")
                                                             : QStringLiteral("What this layer plays, after")));
        EXPECT_TRUE(tap->delegateIs(d.get()));
        d->prepareToBeDeleted();
        EXPECT_FALSE(tap->delegateIs(d.get()));
    }
    // An empty name and a missing tap must each yield null; a missing stage is accepted, as the
    // loop above shows.
    EXPECT_EQ(PLLayerAudioDevice::create(QString(), false, tap, nullptr), nullptr);
    EXPECT_EQ(PLLayerAudioDevice::create(QStringLiteral("A"), false, nullptr, nullptr), nullptr);
}

TEST(PLLayerAudioDevice, ATakenNameChangesTheDisplayNameNotTheUID)
{
    auto& manager = PLAudioManager::defaultManager();
    auto tap = std::make_shared<LayerAudioTap>();
    auto first = PLLayerAudioDevice::create(QStringLiteral("Dup"), false, tap, nullptr);
    // Only listed devices count as taking a name, so the first has to be registered before the
    // second is created.
    manager.addInputDevice(first);
    auto tap2 = std::make_shared<LayerAudioTap>();
    auto second = PLLayerAudioDevice::create(QStringLiteral("Dup"), false, tap2, nullptr);
    EXPECT_NE(second->MirxName(), QStringLiteral("Dup"));
    EXPECT_EQ(second->deviceName(), second->MirxName());
    EXPECT_EQ(second->deviceUID(), QStringLiteral("MirxLayerAudio:Dup"));
    // The manager is shared by the whole process; leaving the device listed would keep "Dup" taken
    // for later tests.
    manager.removeDevice(first);
    first->prepareToBeDeleted();
    second->prepareToBeDeleted();
}

TEST_F(LayerAudioDeviceFixture, WhoListensDecidesTapAndOutput)
{
    auto listener = std::make_shared<MixListener>();
    auto input = std::make_shared<InputDelegate>();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled, holds;
        int stageChanges;
    };
    // The steps build on each other, so their order matters and the stage count is a running
    // total. It goes 0, 0, 1, 2, 2, 3, 4: each arrival or departure of the input delegate adds
    // one, the mix listener adds none.
    const Step steps[] = {
        {"idle", [] {}, false, false, 0},
        {"a mix listener alone", [&] { device->addMixListener(listener); }, true, false, 0},
        {"plus an input delegate", [&] { device->addInputDelegate(input); }, true, true, 1},
        {"the input delegate leaves", [&] { device->removeInputDelegate(input); }, true, false, 2},
        {"the listener leaves", [&] { device->removeMixListener(listener); }, false, false, 2},
        {"an input delegate alone", [&] { device->addInputDelegate(input); }, true, true, 3},
        {"it leaves", [&] { device->removeInputDelegate(input); }, false, false, 4},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(tap->enabled(), s.enabled) << s.what;
        EXPECT_EQ(tap->holdsOutput(), s.holds) << s.what;
        // Input runs exactly when an input delegate is present, which is also when the output is
        // held, so one expected value serves both.
        EXPECT_EQ(device->inputRunning(), s.holds) << s.what;
        EXPECT_EQ(stage->changes.load(), s.stageChanges) << s.what;
    }
}

TEST_F(LayerAudioDeviceFixture, ListenersGetTheTapsTimeAndInputDelegatesNone)
{
    auto listener = std::make_shared<MixListener>();
    auto input = std::make_shared<InputDelegate>();
    device->addMixListener(listener);
    device->addInputDelegate(input);
    write(42.0);
    // Mix listeners are served before input delegates for the same buffer, so once the delegate
    // has its 480 frames the listener's totals can be checked without another wait.
    ASSERT_TRUE(PLPollUntil([&] { std::lock_guard g(input->lock); return input->frames >= 480; }, 10));
    {
        std::lock_guard g(listener->lock);
        EXPECT_EQ(listener->frames, 480u);
        EXPECT_DOUBLE_EQ(listener->lastTime, 42.0);
    }
    std::lock_guard g(input->lock);
    EXPECT_FALSE(input->sawTime);
}

TEST_F(LayerAudioDeviceFixture, AListenerThatWentAwayIsCleanedUpOnDelivery)
{
    auto listener = std::make_shared<MixListener>();
    device->addMixListener(listener);
    EXPECT_TRUE(tap->enabled());
    // Expiry by itself tells the device nothing. The next delivered buffer finds the list without
    // a live entry and switches the tap off, hence the write and the poll.
    listener.reset();
    write(1.0);
    EXPECT_TRUE(PLPollUntil([&] { return !tap->enabled(); }, 10));
}

TEST_F(LayerAudioDeviceFixture, NothingListensAfterDeletion)
{
    auto input = std::make_shared<InputDelegate>();
    device->addInputDelegate(input);
    device->prepareToBeDeleted();
    EXPECT_EQ(input->removed, 1);
    EXPECT_FALSE(tap->enabled());
    EXPECT_FALSE(tap->holdsOutput());
    // A late listener and a direct startInput must both be refused, leaving the tap off.
    auto listener = std::make_shared<MixListener>();
    device->addMixListener(listener);
    device->startInput();
    EXPECT_FALSE(tap->enabled());
    EXPECT_FALSE(tap->holdsOutput());
    EXPECT_EQ(device->tap(), nullptr);
}
