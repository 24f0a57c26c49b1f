/*
 * Checks the layer mix device against a small tree of fake layers, from naming and membership to
 * the samples it delivers. A fake sound layer carries a real tap and a real layer device, so audio
 * can enter at the device callback or at the tap. Membership updates are coalesced on the main
 * thread, so tests call settleMixUpdates() between a change and reading the members. Where timing
 * must be exact, the mixer gets a clock that reads the fixture's now and the test calls tick();
 * otherwise the mixer runs on its own timer.
 */
#include "audio/PLLayerMixAudioDevice.h"

#include "app/canvas/CanvasLayerNode.h"
#include "audio/AudioSeams.h"
#include "audio/LayerAudioTap.h"
#include "audio/PLAudioManager.h"
#include "audio/PLCanvasAudioDevices.h"
#include "audio/PLOtherAppsAndMainOutputAudioDevice.h"
#include "audio/tests/LayerMixTestSupport.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLWaitFor.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class FakeStage : public LayerAudioStage {
public:
    void layerAudioSourceListeningChanged() override {}
    // Read through the isInternalOnly seam that SetUp installs; changing it notifies nobody.
    bool internalOnly = false;
};

// A layer (or, with members, a group) that offers its stage's post-fader device.
class FakeLayer : public CanvasLayerNode, public PLAssociatedAudioSource {
public:
    FakeLayer(const QString& name, bool group) : name_(name), group_(group)
    {
        // A sound layer keeps members null, so layerArray() returns null for it; a group gets a
        // list, which may be empty.
        if (!group)
            return;
        members = std::make_shared<CanvasLayerArray>();
    }
    // The stage and the tap must exist before the device, which is created from both. A layer made
    // here outside the fixture's A to D needs its device deleted by the test itself, because
    // TearDown doesn't know it.
    static std::shared_ptr<FakeLayer> sound(const QString& name)
    {
        auto l = std::make_shared<FakeLayer>(name, false);
        l->stage = std::make_shared<FakeStage>();
        l->tap = std::make_shared<LayerAudioTap>();
        l->device = PLLayerAudioDevice::create(name, false, l->tap, l->stage);
        return l;
    }
    QString layerName() const override { return name_; }
    bool groupFlag() const override { return group_; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return members; }
    void prepareToBeDeleted() override {}
    QVariantMap createSnapshot() override { return {}; }
    // Null for a group: only sound() fills in a device.
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override { return device; }

    std::shared_ptr<CanvasLayerArray> members;
    std::shared_ptr<FakeStage> stage;
    std::shared_ptr<LayerAudioTap> tap;
    std::shared_ptr<PLLayerAudioDevice> device;

private:
    QString name_;
    bool group_;
};

// Names come in the order memberDevices() gives them, so comparing with a list checks the order of
// the tree walk as well as the set.
QStringList memberNames(const PLLayerMixAudioDevice& mix)
{
    QStringList names;
    for (const auto& d : mix.memberDevices())
        names << d->deviceName();
    return names;
}

struct MixFixture : ::testing::Test {
    void SetUp() override
    {
        // A null stage, or one that isn't a FakeStage, fails the cast and counts as not
        // internal-only.
        AudioSeams::isInternalOnly.set([](const LayerAudioStage* s) {
            auto fake = dynamic_cast<const FakeStage*>(s);
            return fake && fake->internalOnly;
        });
        // With clipping protection off the sum can be compared sample by sample; SumsItsLayers
        // also asserts that the limiter is off.
        AudioSeams::audioClippingProtection.set([] { return false; });
        // The observer captures the fixture, so TearDown must remove it before the fixture is
        // destroyed.
        loopToken = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("LiveInputAudioLoopStateChangedNotification"), nullptr, [this](const PLNotification&) { ++loopPosts; });
        // Canvas: A, G (B, C), D.
        canvas = std::make_shared<TestMixCanvas>();
        a = FakeLayer::sound("A");
        b = FakeLayer::sound("B");
        c = FakeLayer::sound("C");
        d = FakeLayer::sound("D");
        g = std::make_shared<FakeLayer>("G", true);
        // B and C are reached only through G, so a canvas mix that lists them has walked into the
        // group.
        g->members->lockAddObjectsFromArray({b, c});
        canvas->members->lockAddObjectsFromArray({a, g, d});
    }
    void TearDown() override
    {
        // The mixes go first, while the layer devices they may be attached to are still there. The
        // seams are reset last, so the hooks stay in place during the teardown. G isn't in the
        // second loop because it has no device.
        for (auto& mix : mixes)
            mix->prepareToBeDeleted();
        for (auto& l : {a, b, c, d})
            l->device->prepareToBeDeleted();
        NotificationCenter::defaultCenter().removeObserver(loopToken);
        AudioSeams::isInternalOnly.reset();
        AudioSeams::audioClippingProtection.reset();
    }
    // Registers a mix for deletion in TearDown and hands it back, so a test can create and track
    // in one expression.
    std::shared_ptr<PLLayerMixAudioDevice> track(std::shared_ptr<PLLayerMixAudioDevice> mix)
    {
        mixes.push_back(mix);
        return mix;
    }
    // Calls the layer device's tap callback directly, on the test's thread, with both channels
    // held at one value. This bypasses the tap's own delivery, and the caller chooses the time
    // stamp of the buffer's first frame.
    void deliver(FakeLayer& layer, float value, uint32_t frames, double at)
    {
        auto buffer = PLAudioPCMBuffer::create(LayerAudioTap::publishedFormat(), frames);
        buffer->setFrameLength(frames);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                buffer->floatChannelData()[ch][i] = value;
        layer.device->layerAudioTap(layer.tap.get(), *buffer, at);
    }

    std::shared_ptr<TestMixCanvas> canvas;
    std::shared_ptr<FakeLayer> a, b, c, d, g;
    std::vector<std::shared_ptr<PLLayerMixAudioDevice>> mixes;
    NotificationCenter::Token loopToken = 0;
    // Creating a mix may already post, so tests compare against a count taken beforehand, not
    // against zero.
    int loopPosts = 0;
    // The scripted clock's time in seconds. It moves only when a test advances it.
    double now = 100;
};

} // namespace

TEST_F(MixFixture, NamesAndFixedProperties)
{
    auto main = track(PLLayerMixAudioDevice::createWithCanvas(canvas));
    auto group = track(PLLayerMixAudioDevice::createWithGroup(g, "G"));
    ASSERT_TRUE(main && group);
    EXPECT_EQ(main->deviceName(), "Main Output");
    EXPECT_EQ(main->MirxName(), "Main Output");
    EXPECT_EQ(main->deviceUID(), "MirxCanvasAudio:Main Output");
    EXPECT_TRUE(main->listedWithDefaults());
    EXPECT_EQ(main->deviceTypeName(), "Layers");
    EXPECT_EQ(main->deviceListingPriority(), 0);
    EXPECT_EQ(main->expectedMaxInputFrameCount(), 4800u);
    EXPECT_TRUE(main->deviceToolTip().startsWith("Every layer's audio mixed"));
    EXPECT_EQ(group->deviceUID(), "MirxLayerAudio:G");
    EXPECT_TRUE(group->deviceToolTip().contains("Internal Only are left out"));
    // Including the internal-only layers makes the tooltip's sentence about leaving them out
    // untrue, so it must go.
    group->setIncludesInternalOnlyLayers(true);
    EXPECT_FALSE(group->deviceToolTip().contains("Internal Only"));

    EXPECT_FALSE(PLLayerMixAudioDevice::createWithCanvas(nullptr));
    EXPECT_FALSE(PLLayerMixAudioDevice::createWithGroup(g, QString()));
    EXPECT_FALSE(PLLayerMixAudioDevice::createWithGroup(nullptr, "G"));

    // The rename goes through the manager, so the group is added as an input first. It is removed
    // again at the end because the default manager outlives this test.
    auto& manager = PLAudioManager::defaultManager();
    manager.addInputDevice(group, false);
    group->setGroupName("Drums");
    EXPECT_EQ(group->deviceUID(), "MirxLayerAudio:Drums");
    // The manager may alter a name to keep it unique, so the expected value is asked from it
    // rather than written out.
    EXPECT_EQ(group->MirxName(), manager.uniqueNameForDeviceNamed("Drums", group));
    manager.removeDevice(group, false);
}

TEST_F(MixFixture, MembersFollowTheTreeWhileListenedTo)
{
    // Only the canvas mix gets the scripted clock; the group's mixer keeps its own timer.
    auto main = track(PLLayerMixAudioDevice::createWithCanvas(canvas, [this] { return now; }));
    auto group = track(PLLayerMixAudioDevice::createWithGroup(g, "G"));
    settleMixUpdates();
    // Idle: no members, but the stages are tracked.
    EXPECT_TRUE(memberNames(*main).isEmpty());
    // The canvas covers A, B, C and D, hence four stages; the group covers B and C, hence two. G
    // itself adds none.
    EXPECT_EQ(main->layerAudioStages().size(), 4);
    EXPECT_EQ(group->layerAudioStages().size(), 2);

    auto ears = std::make_shared<TestMixListener>();
    main->addInputDelegate(ears);
    group->addInputDelegate(ears);
    settleMixUpdates();
    EXPECT_TRUE(main->inputRunning());
    EXPECT_EQ(memberNames(*main), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(memberNames(*group), (QStringList{"B", "C"}));
    main->mixer()->tick();
    EXPECT_EQ(main->mixer()->stats().memberCount, 4u);

    struct Step {
        const char* what;
        bool bInternalOnly;
        bool groupIncludes;
        QStringList main, group;
    };
    // Each row sets both switches afresh. The second is the telling one for the canvas: B is
    // internal-only and the canvas device has been told to include such layers, yet B must stay
    // out of Main Output while the group takes it in.
    const Step steps[] = {
        {"B internal-only", true, false, {"A", "C", "D"}, {"C"}},
        {"the group includes internal-only layers", true, true, {"A", "C", "D"}, {"B", "C"}},
        {"B plays out again", false, true, {"A", "B", "C", "D"}, {"B", "C"}},
    };
    for (const Step& s : steps) {
        b->stage->internalOnly = s.bInternalOnly;
        group->setIncludesInternalOnlyLayers(s.groupIncludes);
        main->setIncludesInternalOnlyLayers(true);   // ignored for the canvas
        // The stage's flag is a plain bool, so the test posts the change that makes the devices
        // look again.
        NotificationCenter::defaultCenter().post(QStringLiteral("MediaPlayerAudioControllerInternalOnlyChangedNotification"));
        settleMixUpdates();
        EXPECT_EQ(memberNames(*main), s.main) << s.what;
        EXPECT_EQ(memberNames(*group), s.group) << s.what;
    }

    // A layer leaves the tree; a layer's device is deleted.
    canvas->members->lockRemoveObjectAtIndex(0);
    // C stays in the tree here; it must drop out solely because its device is deleted. A leaves by
    // the other route, which leaves B and D.
    c->device->prepareToBeDeleted();
    NotificationCenter::defaultCenter().post(QStringLiteral("CanvasLayersChangedNotification"));
    settleMixUpdates();
    EXPECT_EQ(memberNames(*main), (QStringList{"B", "D"}));

    // Only the canvas mix loses its listener. The group still has one, so it keeps B while the
    // canvas mix lets go of its members.
    main->removeInputDelegate(ears);
    settleMixUpdates();
    EXPECT_FALSE(main->inputRunning());
    EXPECT_TRUE(memberNames(*main).isEmpty());
    EXPECT_EQ(memberNames(*group), (QStringList{"B"}));
}

TEST_F(MixFixture, IdleTreeChangesOnlyPostTheLoopState)
{
    auto main = track(PLLayerMixAudioDevice::createWithCanvas(canvas, [this] { return now; }));
    settleMixUpdates();
    // Taken after the first update has settled, so that a post from the set-up isn't counted.
    const int before = loopPosts;
    auto e = FakeLayer::sound("E");
    canvas->members->lockAddObject(e);
    NotificationCenter::defaultCenter().post(QStringLiteral("CanvasLayersChangedNotification"));
    settleMixUpdates();
    EXPECT_EQ(loopPosts, before + 1);
    // E changed the tracked stages but must not be attached, since nobody listens: the mixer still
    // has no members after a pass.
    main->mixer()->tick();
    EXPECT_EQ(main->mixer()->stats().memberCount, 0u);
    // Nothing changed: no post.
    NotificationCenter::defaultCenter().post(QStringLiteral("CanvasLayersChangedNotification"));
    settleMixUpdates();
    EXPECT_EQ(loopPosts, before + 1);
    // E isn't one of the fixture's layers, so TearDown won't delete its device.
    e->device->prepareToBeDeleted();
}

TEST_F(MixFixture, DeepListsAreNotWalked)
{
    // A chain of groups: the canvas's list is level 1, so the layer inside the 65th group's list
    // sits at level 66.
    auto deep = FakeLayer::sound("Deep");
    auto shallow = FakeLayer::sound("Shallow");
    std::shared_ptr<CanvasLayerArray> list = canvas->members;
    // Removes A, G and D, so that the chain below is the whole tree.
    list->lockRemoveObjectsAtIndexes({0, 1, 2});
    // Each turn puts a group in the current list and steps into that group's list. At level 64 the
    // group's own list is level 65, the last one walked, and takes Shallow. After the turn for 65,
    // list is level 66, where Deep goes.
    for (int level = 1; level <= 65; ++level) {
        auto group = std::make_shared<FakeLayer>(QStringLiteral("G%1").arg(level), true);
        list->lockAddObject(group);
        if (level == 64)
            group->members->lockAddObject(shallow);   // level 65
        list = group->members;
    }
    list->lockAddObject(deep);
    auto main = track(PLLayerMixAudioDevice::createWithCanvas(canvas));
    auto ears = std::make_shared<TestMixListener>();
    main->addInputDelegate(ears);
    settleMixUpdates();
    EXPECT_EQ(memberNames(*main), (QStringList{"Shallow"}));
    deep->device->prepareToBeDeleted();
    shallow->device->prepareToBeDeleted();
}

TEST_F(MixFixture, SumsItsLayers)
{
    auto main = track(PLLayerMixAudioDevice::createWithCanvas(canvas, [this] { return now; }));
    // Takes out G, and B and C with it. No notification is posted: the update that follows the new
    // listener picks up the change.
    canvas->members->lockRemoveObjectsAtIndexes({1});   // A and D stay
    auto ears = std::make_shared<TestMixListener>();
    main->addInputDelegate(ears);
    settleMixUpdates();
    ASSERT_EQ(memberNames(*main), (QStringList{"A", "D"}));
    EXPECT_FALSE(main->mixer()->limiterEnabled());

    constexpr uint32_t frames = 480;   // 10 ms
    // The stamp runs one buffer behind the clock. In the first turn now becomes 100.01 and the
    // buffers are stamped 100.00, as if they had just finished playing.
    double stamp = now;
    main->mixer()->tick();
    // 40 turns of 480 frames make 19200 frames, 400 ms, well above the 4800 required below.
    for (int i = 0; i < 40; ++i) {
        now += 0.01;
        deliver(*a, 0.25f, frames, stamp);
        deliver(*d, 0.5f, frames, stamp);
        stamp += 0.01;
        main->mixer()->tick();
    }
    // Also keeps the subtraction below from wrapping round, as size() is unsigned.
    ASSERT_GT(ears->left.size(), 48000u / 10);
    // Past the start-up, every frame is the sum.
    const size_t tail = ears->left.size() - 4800;
    // 0.25, 0.5 and their sum are exact in binary floating point, so a wrong value means a
    // missing, doubled or scaled layer and not rounding.
    for (size_t i = tail; i < ears->left.size(); ++i) {
        ASSERT_FLOAT_EQ(ears->left[i], 0.75f) << i;
        ASSERT_FLOAT_EQ(ears->right[i], 0.75f) << i;
    }
}

TEST_F(MixFixture, TheCanvasPublishesItsTwoMixesAsInputs)
{
    auto& manager = PLAudioManager::defaultManager();
    // A plain device stands in for the capture of the other apps; nothing is played through it
    // here.
    auto capture = std::make_shared<PLAudioDevice>(QStringLiteral("<Other Apps>"), QStringLiteral("apps"));
    PLCanvasAudioDevices::publishForCanvas(canvas, capture);
    const auto main = PLCanvasAudioDevices::mainOutputAudioDevice();
    const auto other = PLCanvasAudioDevices::otherAppsAndMainOutputAudioDevice();
    ASSERT_TRUE(main && other);
    EXPECT_EQ(manager.deviceWithUID("MirxCanvasAudio:Main Output"), main);
    EXPECT_EQ(manager.deviceWithUID("MirxFeedbackSafeAudio:OtherAppsAndMainOutput"), other);
    EXPECT_TRUE(manager.visibleInputs().contains(main));
    EXPECT_FALSE(manager.visibleInputs().contains(other));
    EXPECT_EQ(other->source(), capture);

    // The test still holds both devices, so it can ask whether they were deleted after the canvas
    // let them go.
    PLCanvasAudioDevices::retire();
    EXPECT_FALSE(PLCanvasAudioDevices::mainOutputAudioDevice());
    EXPECT_TRUE(main->deleted());
    EXPECT_TRUE(other->deleted());
    EXPECT_FALSE(manager.deviceWithUID("MirxCanvasAudio:Main Output"));
}

TEST_F(MixFixture, LayersPlayingThroughTheirTapsReachTheMix)
{
    // The whole path on its own threads: each layer's audio thread writes its tap, the taps
    // deliver to the layer devices, the members write the mixer, the mixer's timer mixes.
    canvas->members->lockRemoveObjectsAtIndexes({1});   // A and D
    auto main = track(PLLayerMixAudioDevice::createWithCanvas(canvas));
    auto ears = std::make_shared<TestMixListener>();
    main->addInputDelegate(ears);
    settleMixUpdates();
    ASSERT_EQ(memberNames(*main), (QStringList{"A", "D"}));
    ASSERT_TRUE(a->tap->enabled());

    std::atomic<bool> stop{false};
    // One thread plays both layers. It captures locals by reference, so it must be joined before
    // they go out of scope.
    std::thread audio([&] {
        const PLAudioRoutingMap stereo;
        auto quarter = PLAudioPCMBuffer::create(LayerAudioTap::publishedFormat(), 480);
        auto half = PLAudioPCMBuffer::create(LayerAudioTap::publishedFormat(), 480);
        // The pairs hold copies of the shared pointers, so filling through them fills quarter and
        // half themselves.
        for (auto& [buffer, value] : {std::pair{quarter, 0.25f}, std::pair{half, 0.5f}}) {
            buffer->setFrameLength(480);
            for (uint32_t c = 0; c < 2; ++c)
                std::fill_n(buffer->floatChannelData()[c], 480, value);
        }
        // Sleeping until a fixed next time, rather than for 10 ms, keeps delays from adding up, so
        // the pace stays at 480 frames per 10 ms.
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            a->tap->ioWriteFromBuffer(quarter.get(), &stereo, PLChannelLayoutTag::Stereo);
            d->tap->ioWriteFromBuffer(half.get(), &stereo, PLChannelLayoutTag::Stereo);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
    // A tenth of a second of the sum, in one stretch.
    const bool heard = PLWaitFor([&] {
        // Counts consecutive frames at the sum. A frame with one layer missing reads 0.25 or 0.5
        // and sets the count back to 0, so start-up frames don't matter but a gap inside the
        // stretch does. It works on a copy because the mixer's queue may be adding frames
        // meanwhile.
        size_t run = 0;
        for (float v : ears->leftCopy()) {
            run = std::fabs(v - 0.75f) < 1e-4f ? run + 1 : 0;
            if (run >= 4800)
                return true;
        }
        return false;
    });
    // Stops and joins before the result is checked, since destroying a joinable std::thread ends
    // the process.
    stop.store(true);
    audio.join();
    main->removeInputDelegate(ears);
    EXPECT_TRUE(heard) << ears->leftCopy().size() << " frames heard";
}
