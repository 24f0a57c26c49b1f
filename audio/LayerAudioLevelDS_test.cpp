/*
 * Runs the level source against the main OSC address space and reads the outcome from recorders
 * attached to its nodes as delegates. A typical test makes its sources through the fixture,
 * attaches recorders to nodes that exist by then, publishes levels and compares the recorded
 * values right after, so delivery has to happen within publishLevels. The address space is shared
 * by the tests, so the fixture retires its sources and removes the whole "/Layers" branch after
 * each. Two tests also count locks and allocations.
 */
#include "audio/LayerAudioLevelDS.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Records every value dispatched to one node.
class Recorder : public OSCNodeDelegateProtocol {
public:
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        values.append(msg->calculateFloatValue());
    }
    QList<float> values;
};

struct LevelsFixture : ::testing::Test {
    // Sources go first, so none can publish to the branch while it is removed; a second
    // prepareToBeDeleted, after a test that made the call itself, returns at once.
    void TearDown() override
    {
        for (const auto& ds : made)
            ds->prepareToBeDeleted();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/Layers"));
    }
    std::shared_ptr<LayerAudioLevelDS> make(const char* name, bool preFader)
    {
        auto ds = LayerAudioLevelDS::createWithLayerName(QLatin1String(name), preFader);
        if (ds)
            made.append(ds);
        return ds;
    }
    QList<std::shared_ptr<LayerAudioLevelDS>> made;

    // The lookup does not create: the source must have been made first, or the recorder stays
    // unattached and its list empty.
    std::shared_ptr<Recorder> listen(const QString& address)
    {
        auto rec = std::make_shared<Recorder>();
        auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
        if (node)
            node->addDelegate(rec);
        recorders.append(rec);
        return rec;
    }
    // Holds the recorders to the end of the test; a node does not keep its delegates alive, so one
    // dropped early would stop counting as a listener.
    QList<std::shared_ptr<Recorder>> recorders;
};

} // namespace

TEST_F(LevelsFixture, NoSourceWithoutAName)
{
    EXPECT_EQ(LayerAudioLevelDS::createWithLayerName(QString(), false), nullptr);
    EXPECT_EQ(LayerAudioLevelDS::createWithLayerName(QStringLiteral(""), true), nullptr);
}

TEST_F(LevelsFixture, NodeAddressesAfterAndBeforeTheFader)
{
    struct Case {
        int channel;
        bool preFader;
        const char* address;
    };
    const Case cases[] = {
        {0, false, "/Layers/A/Audio Left"},
        {1, false, "/Layers/A/Audio Right"},
        {2, false, "/Layers/A/Audio Mono"},
        {0, true, "/Layers/A/Audio Left (Pre-Fader)"},
        {2, true, "/Layers/A/Audio Mono (Pre-Fader)"},
    };
    auto post = make("A", false);
    auto pre = make("A", true);
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (const Case& c : cases) {
        EXPECT_EQ(LayerAudioLevelDS::addressFor(QStringLiteral("A"), c.channel, c.preFader), QLatin1String(c.address));
        EXPECT_NE(space->findNodeForAddress(QLatin1String(c.address)), nullptr) << c.address;
    }
    EXPECT_TRUE(LayerAudioLevelDS::addressFor(QStringLiteral("A"), 3, false).isNull());
}

TEST_F(LevelsFixture, SendsOnlyChangedFiniteValues)
{
    auto ds = make("A", false);
    auto left = listen(QStringLiteral("/Layers/A/Audio Left"));
    auto mono = listen(QStringLiteral("/Layers/A/Audio Mono"));

    const float first[3] = {0.5f, 0.25f, 0.4f};
    ds->publishLevels(first);
    ds->publishLevels(first);   // unchanged: nothing
    // Left keeps 0.5 as its last sent value and right repeats 0.25, so of the three only mono's
    // 0.1 goes out.
    const float second[3] = {std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.1f};
    ds->publishLevels(second);   // NaN dropped, mono changed
    ds->publishLevels(nullptr);

    EXPECT_EQ(left->values, (QList<float>{0.5f}));
    EXPECT_EQ(mono->values, (QList<float>{0.4f, 0.1f}));
}

TEST_F(LevelsFixture, RenameMovesTheNodesAndResendsTheLevels)
{
    auto ds = make("A", true);
    auto before = listen(QStringLiteral("/Layers/A/Audio Left (Pre-Fader)"));
    const float levels[3] = {0.3f, 0.3f, 0.3f};
    ds->publishLevels(levels);
    ds->setLayerName(QStringLiteral("B"));
    // Returns before the rename count goes up, so the name stays B and this call causes no resend.
    ds->setLayerName(QString());   // ignored

    const auto& space = OSCAddressSpace::mainAddressSpace();
    EXPECT_EQ(space->findNodeForAddress(QStringLiteral("/Layers/A/Audio Left (Pre-Fader)")), nullptr);
    auto moved = space->findNodeForAddress(QStringLiteral("/Layers/B/Audio Left (Pre-Fader)"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(ds->layerName(), QStringLiteral("B"));
    // The delegate bound to the node moved with it, and the new address hears the current value.
    ds->publishLevels(levels);
    // 0.3 once under A and once under B: the value is the same, but the rename count went from 1
    // to 2, which cleared the record of sent values.
    EXPECT_EQ(before->values, (QList<float>{0.3f, 0.3f}));
}

TEST_F(LevelsFixture, NothingIsPublishedAfterTeardown)
{
    auto ds = make("A", false);
    auto left = listen(QStringLiteral("/Layers/A/Audio Left"));
    ds->prepareToBeDeleted();
    const float levels[3] = {1, 1, 1};
    ds->publishLevels(levels);
    // Ignored as well: the flag is tested before the name is stored, so layerName still answers A.
    ds->setLayerName(QStringLiteral("B"));
    EXPECT_TRUE(left->values.isEmpty());
    EXPECT_EQ(ds->layerName(), QStringLiteral("A"));
}

TEST_F(LevelsFixture, PreFaderLevelsGoOutOnlyWhileSomebodyListens)
{
    auto ds = make("A", true);
    const float a[3] = {0.5f, 0.5f, 0.5f};
    ds->publishLevels(a);   // nobody listens: nothing, and nothing remembered
    auto left = listen(QStringLiteral("/Layers/A/Audio Left (Pre-Fader)"));
    ds->publishLevels(a);   // the listener that arrived gets the same value at once
    ds->publishLevels(a);
    // One entry from three passes: the first had no listener, the second sent 0.5, the third found
    // it unchanged.
    EXPECT_EQ(left->values, (QList<float>{0.5f}));

    auto post = make("B", false);
    auto postLeft = listen(QStringLiteral("/Layers/B/Audio Left"));
    EXPECT_EQ(post->leftNode(), OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/Layers/B/Audio Left")));
    EXPECT_FALSE(post->leftNode()->hiddenInMenu());
}

// Every pass publishes every layer's levels: those that need not go out (unchanged, or before the
// fader with nobody listening, a listener gone counting as none) take no lock and no allocation.
TEST_F(LevelsFixture, LevelsThatDoNotGoOutTakeNoLockAndNoAllocation)
{
    auto post = make("A", false);
    auto pre = make("A", true);
    auto left = listen(QStringLiteral("/Layers/A/Audio Left"));
    auto gone = std::make_shared<Recorder>();
    // A delegate that was added and then destroyed must not make the mono level count as listened
    // to.
    pre->monoNode()->addDelegate(gone);
    gone.reset();
    const float levels[3] = {0.5f, 0.25f, 0.4f};
    post->publishLevels(levels);
    // post has just sent these values and pre has no live delegate, so all six levels stop at a
    // check before any message is made.
    const auto counts = dsptest::realTimeCountsDuring([&] {
        post->publishLevels(levels);
        pre->publishLevels(levels);
    });
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(left->values, (QList<float>{0.5f}));

    // A listener that arrives before the fader hears the next level.
    auto preLeft = listen(QStringLiteral("/Layers/A/Audio Left (Pre-Fader)"));
    pre->publishLevels(levels);
    EXPECT_EQ(preLeft->values, (QList<float>{0.5f}));
}

TEST_F(LevelsFixture, PreFaderNodesStayOutOfMenusUnlessAskedFor)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    for (bool show : {false, true}) {
        defaults.setBool(show, LayerAudioLevelDS::kShowPreFaderLevelsKey);
        // A different name per round, because the hidden flag is set only when a node is made; the
        // default must be in place before this.
        auto ds = make(show ? "Shown" : "Hidden", true);
        ASSERT_NE(ds->monoNode(), nullptr);
        EXPECT_EQ(ds->monoNode()->hiddenInMenu(), !show);
    }
    defaults.removeObjectForKey(LayerAudioLevelDS::kShowPreFaderLevelsKey);
}

TEST_F(LevelsFixture, RenameKeepsTheNodeObjectsAndRemakesAVanishedOne)
{
    auto ds = make("A", false);
    const auto left = ds->leftNode();
    const auto right = ds->rightNode();
    ASSERT_NE(left, nullptr);
    const auto& space = OSCAddressSpace::mainAddressSpace();
    space->setNode(nullptr, QStringLiteral("/Layers/A/Audio Mono"));   // someone removed it
    ds->setLayerName(QStringLiteral("B"));
    // The same objects, not merely nodes at the right address: listeners attached to them depend
    // on that.
    EXPECT_EQ(ds->leftNode(), left);
    EXPECT_EQ(ds->rightNode(), right);
    EXPECT_EQ(left->fullName(), QStringLiteral("/Layers/B/Audio Left"));
    ASSERT_NE(ds->monoNode(), nullptr);
    EXPECT_EQ(ds->monoNode()->fullName(), QStringLiteral("/Layers/B/Audio Mono"));
}

// While sound plays every channel's level changes each pass: once warm, before and after a rename
// (to a name beyond ASCII), the levels go out to the nodes' addresses now, in order and whole,
// without a lock or an allocation.
TEST_F(LevelsFixture, ChangingLevelsGoOutWithoutALockOrAnAllocation)
{
    auto post = make("A", false);
    auto pre = make("A", true);
    const char* const leaves[3] = {"Audio Left", "Audio Right", "Audio Mono"};
    // The first round renames to the name already held: no node moves, yet the count goes up and
    // the first pass sends everything again.
    for (const char* name : {"A", "Renomm\xC3\xA9"}) {
        const QString layer = QString::fromUtf8(name);
        post->setLayerName(layer);
        pre->setLayerName(layer);
        // New recorders per round; those of the first stay on the moved nodes and end with 22
        // values, within the 64 reserved.
        std::shared_ptr<Recorder> heard[2][3];
        for (int c = 0; c < 3; ++c)
            for (const bool before : {false, true}) {
                heard[before][c] = listen(LayerAudioLevelDS::addressFor(layer, c, before));
                heard[before][c]->values.reserve(64);   // the listener itself allocates nothing
            }
        int pass = 0;
        auto playOn = [&] {
            // A new level each pass (0.01, 0.02 and so on), so all six nodes are due every time.
            const float level = 0.01f * float(++pass);
            const float postLevels[3] = {level, level * 0.5f, level * 0.75f};
            const float preLevels[3] = {level * 2, level, level * 1.5f};
            post->publishLevels(postLevels);
            pre->publishLevels(preLevels);
        };
        // Warm: the pooled messages go round the six nodes, so each has held the longest address.
        for (int i = 0; i < 8; ++i)
            playOn();
        // Three passes with six sends each: 18 messages without a lock or an allocation.
        const auto counts = dsptest::realTimeCountsDuring([&] {
            for (int i = 0; i < 3; ++i)
                playOn();
        });
        EXPECT_EQ(counts.locks, 0) << name;
        EXPECT_EQ(counts.allocations, 0) << name;

        const float scale[2][3] = {{1, 0.5f, 0.75f}, {2, 1, 1.5f}};
        for (const bool before : {false, true}) {
            const auto& ds = before ? pre : post;
            const std::shared_ptr<OSCNode> nodes[3] = {ds->leftNode(), ds->rightNode(), ds->monoNode()};
            for (int c = 0; c < 3; ++c) {
                QList<float> want;
                // Multiplied in the same order as in playOn, so the floats match exactly; 11
                // passes give 0.01 to 0.11 times the scale.
                for (int p = 1; p <= pass; ++p)
                    want.append(0.01f * float(p) * scale[before][c]);
                EXPECT_EQ(heard[before][c]->values, want) << name << leaves[c] << before;
                ASSERT_NE(nodes[c], nullptr) << name << leaves[c];
                // The messages are reused, so the last one must carry the node's present address
                // in full, with nothing left of another node's.
                const auto msg = nodes[c]->lastReceivedMessage();
                ASSERT_NE(msg, nullptr) << name << leaves[c];
                EXPECT_EQ(msg->address(), LayerAudioLevelDS::addressFor(layer, c, before));
                EXPECT_EQ(msg->typeTagString(), QStringLiteral("f"));
            }
        }
    }
}
