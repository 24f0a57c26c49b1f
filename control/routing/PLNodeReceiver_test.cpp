#include "control/routing/PLNodeReceiver.h"

#include "tests/ReceiverTestSupport.h"

namespace {

class PLNodeReceiverTest : public ReceiverTest {};

struct ParseCase {
    const char* name;
    QString src;
    std::int32_t type;
    std::int32_t midiType = 0;
    std::int32_t channel = 0;
    std::int32_t number = 0;
    QString osc = {};
    QString stored = {};   // the source string afterwards, when it is rewritten
};

} // namespace

TEST_F(PLNodeReceiverTest, ParsesTheSourceIntoKindChannelAndNumber)
{
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 3/ctrl [20]", "fader"));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/pitch wheel", "bend"));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 16/note [127]", "Pad"));
    const QList<ParseCase> cases = {
        {"controller", "/MIDI/ch. 1/ctrl [7]", 2, 0xB0, 0, 7},
        {"normal form is written back", "/midi/CH. 01/Ctrl [007]", 2, 0xB0, 0, 7, {}, "/MIDI/ch. 1/ctrl [7]"},
        {"note", "/MIDI/ch. 2/note [60]", 2, 0x90, 1, 60},
        {"note spelled loosely", "/MIDI/Ch.10/NOTE 5", 2, 0x90, 9, 5, {}, "/MIDI/ch. 10/note [5]"},
        {"pitch wheel", "/MIDI/ch. 3/pitch wheel", 2, 0xE0, 2, 0},
        {"channel pressure has no family", "/MIDI/ch. 3/channel pressure", 2, 0, 2, 0},
        {"a note without a number has no family", "/MIDI/ch. 3/note", 2, 0, 2, 0},
        {"two runs of digits in the device are no channel", "/MIDI/Port 1 2/clock", 1},
        {"a device without digits with timecode", "/MIDI/Deck/MTC", 2, 0xF1, 0, 0},
        {"a device with one run of digits counts as a channel", "/MIDI/Deck 4/MTC", 2, 0xF1, 3, 0},
        {"three components are not enough", "/MIDI/ch. 1", 1},
        {"a channel too long for a number", "/MIDI/ch. 99999999999/note [1]", 1},
        {"a note number too long for a number", "/MIDI/ch. 1/note [99999999999]", 2, 0, 0, 0},
        {"OSC", "/OSC/synth/cutoff", 4, 0, 0, 0, "/synth/cutoff"},
        {"OSC in any case", "/osc/x", 4, 0, 0, 0, "/x"},
        {"key", "/Key/a", 8},
        {"DMX", "/DMX/1/5", 16},
        {"dedicated OSC is other", "/Dedicated OSC/fader", 1},
        {"no source chosen", "/<No Src Chosen>", 1},
        {"dedicated controller", "/Dedicated MIDI/fader", 2, 0xB0, 2, 20},
        {"dedicated pitch wheel has no family", "/Dedicated MIDI/bend", 2, 0, 0, 0},
        {"dedicated note, the name in any case", "/Dedicated MIDI/pad", 2, 0x90, 15, 127},
        {"unknown dedicated name is other", "/Dedicated MIDI/nothing", 1},
        {"bare dedicated word is other", "/Dedicated MIDI", 1},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PLNodeReceiver::createWithSrc(c.src, false, space);
        EXPECT_EQ(r->srcType(), c.type);
        EXPECT_EQ(r->midiSrcType(), c.midiType);
        EXPECT_EQ(r->midiChannel(), c.channel);
        EXPECT_EQ(r->midiSrcNum(), c.number);
        EXPECT_EQ(r->oscSrcString(), c.osc);
        EXPECT_EQ(r->srcString(), c.stored.isNull() ? c.src : c.stored);
    }
}

TEST_F(PLNodeReceiverTest, BindsOnlyToExistingNodesOfOtherSources)
{
    const auto other = PLNodeReceiver::createWithSrc("/plugin/value", true, space);
    EXPECT_FALSE(other->enabled());
    EXPECT_TRUE(other->wantsToBeEnabled());
    EXPECT_EQ(other->createSnapshot().value("wantsEnbl"), QVariant(true));
    EXPECT_FALSE(space->findNodeForAddress("/plugin/value"));

    // Input kinds make the node they wait for.
    const auto input = PLNodeReceiver::createWithSrc("/OSC/fader/1", true, space);
    EXPECT_TRUE(input->enabled());
    ASSERT_TRUE(space->findNodeForAddress("/OSC/fader/1"));
    EXPECT_EQ(input->srcNode(), space->findNodeForAddress("/OSC/fader/1"));

    // No source: enabling changes nothing.
    const auto none = PLNodeReceiver::createWithSrc(QString(), true, space);
    EXPECT_FALSE(none->enabled());
    EXPECT_FALSE(none->wantsToBeEnabled());
    EXPECT_TRUE(none->createSnapshot().isEmpty());

    // A source that sanitises to nothing is ignored.
    input->setSrcString("\x01\x02");
    EXPECT_EQ(input->srcString(), "/OSC/fader/1");
}

TEST_F(PLNodeReceiverTest, MessagesReachTheOwnerOnTheDispatchingThread)
{
    const auto r = PLNodeReceiver::createWithSrc("/OSC/a", true, space);
    r->setDelegate(asDelegate(owner));
    dispatch(floatMsg("/OSC/a", 0.5f));
    dispatch(floatMsg("/OSC/b", 0.5f));
    EXPECT_EQ(owner->rawMessages, 1);

    // A new source rebinds: the old node no longer reaches it.
    r->setSrcString("/OSC/b");
    dispatch(floatMsg("/OSC/a", 0.5f));
    dispatch(floatMsg("/OSC/b", 0.5f));
    EXPECT_EQ(owner->rawMessages, 2);
    EXPECT_TRUE(space->findNodeForAddress("/OSC/a")->delegateArray().isEmpty());

    // bang delivers the node's last message again.
    r->bang();
    EXPECT_EQ(owner->rawMessages, 3);
}

TEST_F(PLNodeReceiverTest, FollowsRenamesAndComesBackAfterDeletion)
{
    const auto node = space->findNodeForAddress("/layer/opacity", true);
    const auto r = PLNodeReceiver::createWithSrc("/layer/opacity", true, space);
    r->setDelegate(asDelegate(owner));
    ASSERT_TRUE(r->enabled());

    ASSERT_TRUE(space->renameAddress("/layer/opacity", "/group/opacity"));
    EXPECT_EQ(r->srcString(), "/group/opacity");
    EXPECT_EQ(owner->renames, 1);
    EXPECT_TRUE(r->enabled());

    ASSERT_TRUE(space->setNode(nullptr, "/group/opacity"));
    EXPECT_EQ(owner->deletions, 1);
    EXPECT_FALSE(r->enabled());
    EXPECT_TRUE(r->wantsToBeEnabled());
    EXPECT_EQ(r->srcString(), "/group/opacity");

    // A node of that name reported later mends the link; another name does not.
    const auto elsewhere = space->findNodeForAddress("/group/other", true);
    PLNodeReceiver::checkForBrokenLinksToNode(elsewhere);
    EXPECT_FALSE(r->enabled());
    const auto back = space->findNodeForAddress("/group/opacity", true);
    PLNodeReceiver::checkForBrokenLinksToNode(back);
    EXPECT_TRUE(r->enabled());
    EXPECT_EQ(r->srcNode(), back);
}

TEST_F(PLNodeReceiverTest, SnapshotsRoundTripAndTolerateBadValues)
{
    struct Case {
        const char* name;
        QVariantMap snap;
        QString src;
        bool wants;
        QString echoName;
        bool echo;
    };
    const QList<Case> cases = {
        {"full", {{"src", "/MIDI/ch. 1/ctrl [7]"}, {"wantsEnbl", true}, {"echo", true}, {"echNm2", "Synth:Port A"}},
         "/MIDI/ch. 1/ctrl [7]", true, "Synth:Port A", true},
        {"older echo name is a plain destination name", {{"src", "/MIDI/ch. 1/ctrl [7]"}, {"echNm", "Port A"}},
         "/MIDI/ch. 1/ctrl [7]", false, "Synth:Port A", false},
        {"newer echo name wins", {{"src", "/MIDI/ch. 1/ctrl [7]"}, {"echNm", "Port A"}, {"echNm2", "Other:B"}},
         "/MIDI/ch. 1/ctrl [7]", false, "Other:B", false},
        {"wrong types fall back", {{"src", 5}, {"wantsEnbl", "yes"}, {"echo", QVariantList{}}, {"echNm2", 3.0}},
         "/Key/x", false, QString(), false},
        {"a number for a flag", {{"src", "/Key/y"}, {"wantsEnbl", 1}}, "/Key/y", true, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PLNodeReceiver::createWithSrc("/Key/x", false, space);
        r->loadSnapshot(c.snap);
        EXPECT_EQ(r->srcString(), c.src);
        EXPECT_EQ(r->wantsToBeEnabled(), c.wants);
        EXPECT_EQ(r->echoOutPortName(), c.echoName);
        EXPECT_EQ(r->echoEnabled(), c.echo);
        // Saved again, the snapshot holds the same state.
        const auto again = PLNodeReceiver::createWithSrc("/Key/z", false, space);
        again->loadSnapshot(r->createSnapshot());
        EXPECT_EQ(again->createSnapshot(), r->createSnapshot());
    }
}

TEST_F(PLNodeReceiverTest, LoadingWithoutOutputTellsTheOwnerNothing)
{
    const auto r = PLNodeReceiver::createWithSrc("/OSC/a", false, space);
    r->setDelegate(asDelegate(owner));
    r->loadSnapshot({{"src", "/OSC/b"}, {"wantsEnbl", true}}, false);
    EXPECT_TRUE(r->enabled());
    EXPECT_EQ(owner->baseEnableChanges, 0);
    EXPECT_FALSE(r->skipAllOutput());
    r->setEnabled(false);
    EXPECT_EQ(owner->baseEnableChanges, 1);
}

TEST_F(PLNodeReceiverTest, DefaultStateAndResetFollowTheBlocks)
{
    struct Case {
        const char* name;
        QString src;
        bool enabled;
        bool isDefault;
    };
    const QList<Case> cases = {
        {"no source chosen", PLNodeReceiver::kNoSrcChosen, false, true},
        {"older no-source text", "/No Source Chosen", false, true},
        {"older trigger text", "/x/No Trigger Src", false, true},
        {"a real source", "/OSC/a", false, false},
        {"enabled", PLNodeReceiver::kNoSrcChosen, true, false},
    };
    space->findNodeForAddress(PLNodeReceiver::kNoSrcChosen, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PLNodeReceiver::createWithSrc(c.src, c.enabled, space);
        EXPECT_EQ(r->defaultState(), c.isDefault);
    }

    const auto r = PLNodeReceiver::createWithSrc("/OSC/a", true, space);
    r->resetToDefault();
    EXPECT_EQ(r->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(r->enabled());
    EXPECT_TRUE(r->defaultState());

    int resets = 0;
    r->setDefaultStateBlock([](const PLNodeReceiver*) { return false; });
    r->setResetToDefaultBlock([&resets](PLNodeReceiver*) { ++resets; });
    r->setSrcString("/OSC/c");
    r->resetToDefault();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(r->srcString(), "/OSC/c");
    EXPECT_FALSE(r->defaultState());
}

TEST_F(PLNodeReceiverTest, TeardownUnbindsAndLaterCallsDoNothing)
{
    const auto node = space->findNodeForAddress("/OSC/t", true);
    auto r = PLNodeReceiver::createWithSrc("/OSC/t", true, space);
    r->setDelegate(asDelegate(owner));
    const std::weak_ptr<PLNodeReceiver> weak = r;
    EXPECT_TRUE(PLNodeReceiver::_nodeReceiverArray().lockContainsIdenticalPtr(r.get()));

    r->prepareToBeDeleted();
    EXPECT_TRUE(r->deleted());
    EXPECT_TRUE(node->delegateArray().isEmpty());
    EXPECT_FALSE(PLNodeReceiver::_nodeReceiverArray().lockContainsIdenticalPtr(r.get()));
    r->setSrcString("/OSC/u");
    r->setEnabled(true);
    dispatch(floatMsg("/OSC/t", 1));
    EXPECT_EQ(r->srcString(), "/OSC/t");
    EXPECT_FALSE(r->enabled());
    EXPECT_EQ(owner->rawMessages, 0);

    // Released without teardown: the node forgets it and the class list drops it.
    auto other = PLNodeReceiver::createWithSrc("/OSC/t", true, space);
    ASSERT_EQ(node->delegateArray().size(), 1);
    const qsizetype before = PLNodeReceiver::_nodeReceiverArray().lockCount();
    other.reset();
    r.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(node->delegateArray().isEmpty());
    EXPECT_LT(PLNodeReceiver::_nodeReceiverArray().lockCount(), before);
    dispatch(floatMsg("/OSC/t", 1));
}

// Receivers leaving in any order (torn down, released, from both ends) leave the class list
// holding exactly the live ones in the order they joined, across its compactions.
TEST_F(PLNodeReceiverTest, ClassListKeepsTheLiveReceiversInJoinOrder)
{
    const auto live = [] {
        QList<const PLNodeReceiver*> out;
        for (const auto& r : PLNodeReceiver::_nodeReceiverArray().lockCreateArrayCopyFromObjects())
            out.append(r.get());
        return out;
    };
    const QList<const PLNodeReceiver*> others = live();
    std::vector<std::shared_ptr<PLNodeReceiver>> made;
    for (int i = 0; i < 400; ++i)
        made.push_back(PLNodeReceiver::createWithSrc(QStringLiteral("/OSC/c%1").arg(i), true, space));
    const auto expected = [&] {
        QList<const PLNodeReceiver*> out = others;
        for (const auto& r : made)
            if (r)
                out.append(r.get());
        return out;
    };
    ASSERT_EQ(live(), expected());
    // Every third torn down from the front, then every fifth released from the back, then the
    // newest few, checking after each step; then some join again between the gaps' survivors.
    for (size_t i = 0; i < made.size(); i += 3) {
        made[i]->prepareToBeDeleted();
        made[i].reset();
        ASSERT_EQ(live(), expected()) << "after tearing down " << i;
    }
    for (size_t i = made.size(); i-- > 0;)
        if (i % 5 == 1 && made[i]) {
            made[i].reset();
            ASSERT_EQ(live(), expected()) << "after releasing " << i;
        }
    for (size_t i = made.size(); i-- > made.size() - 10;)
        if (made[i]) {
            made[i]->prepareToBeDeleted();
            made[i].reset();
        }
    EXPECT_EQ(live(), expected());
    for (int i = 0; i < 50; ++i)
        made.push_back(PLNodeReceiver::createWithSrc(QStringLiteral("/OSC/d%1").arg(i), true, space));
    EXPECT_EQ(live(), expected());
    for (auto& r : made)
        if (r) {
            r->prepareToBeDeleted();
            EXPECT_FALSE(PLNodeReceiver::_nodeReceiverArray().lockContainsIdenticalPtr(r.get()));
            r.reset();
        }
    EXPECT_EQ(live(), others);
}
