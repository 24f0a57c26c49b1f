/*
 * Drives the controller through its public calls, with a recording owner on one side and fake
 * inspector panes on the other, and checks routing lists, snapshots, received text, inspection and
 * teardown. Each test gets a fresh controller and owner from the fixture. The seams and the main
 * address space are shared by the whole process, so whatever a test installs there has to be taken
 * out again, either in TearDown or at the end of the test itself.
 */
#include "ui/builder/models/FileElementIOController.h"

#include "app/services/TheApplication.h"
#include "control/routing/OSCSender.h"
#include "control/routing/RoutingSeams.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "ui/builder/models/tests/ReceiverPaneFake.h"
#include "ui/items/PLUIObject.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// QString and not in the unnamed one below. Failed comparisons then show the text in quotes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Accepts every path until a test adds one to refused. The fields have no lock, which works
// because callbacks arrive on the thread that dispatches, here the test's own.
struct RecordingOwner : FileElementStringReceiverControllerDelegate {
    QStringList received;
    int enableChanges = 0;
    int inspectChanges = 0;
    QStringList refused;
    void stringIOControllerReceivedString(FileElementIOController*, const QString& s) override { received << s; }
    void stringIOControllerReceiverEnableDidChange(FileElementIOController*, StringNodeReceiver*) override { ++enableChanges; }
    bool isReceiverPathSafeForStringIOController(StringNodeReceiver*, const QString& path, FileElementIOController*) override
    {
        return !refused.contains(path);
    }
    void inspectDidChange(FileElementIOController*) override { ++inspectChanges; }
};

// The class inspector as the controllers see it: one object at a time, and the table flag.
struct FakeClassInspector : InspectorPaneProtocol, FileElementInspectorTables {
    QList<std::shared_ptr<MirxObject>> shown;
    int tableRefreshes = 0;
    // Clears the old object before flagging the new one, so two controllers are never flagged at
    // once; inspecting the same object again turns its flag off and on.
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        uninspectAll();
        shown = {o};
        if (auto c = std::dynamic_pointer_cast<FileElementIOController>(o))
            c->setInspected(true);
    }
    // Replaces instead of adding, which is what makes the first controller lose its flag when a
    // second is inspected "too".
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override { inspectThisObject(o); }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override
    {
        // The object leaves the list before its flag changes, so a callback that asks the pane
        // already gets the new answer. An object that was not shown keeps its flag untouched.
        if (shown.removeAll(o) > 0)
            if (auto c = std::dynamic_pointer_cast<FileElementIOController>(o))
                c->setInspected(false);
    }
    void uninspectAll() override
    {
        // Works on a copy with the list already empty: setInspected calls back into the
        // controller, and a change to the list from there must not disturb the loop.
        const auto old = shown;
        shown.clear();
        for (const auto& o : old)
            if (auto c = std::dynamic_pointer_cast<FileElementIOController>(o))
                c->setInspected(false);
    }
    // value(0) gives a null pointer for an empty list, where first() would assert.
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return shown.value(0); }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return shown; }
    bool isInspecting(const MirxObject* o) const override
    {
        return std::any_of(shown.cbegin(), shown.cend(), [o](const auto& s) { return s.get() == o; });
    }
    bool needsRefresh() const override { return false; }
    void setNeedsRefresh(bool) override {}
    void setTablesNeedRefresh(bool) override { ++tableRefreshes; }
};


// Begins with the receiver class's own generic snapshot and overwrites two keys, so the entry
// keeps the format a load expects.
QVariantMap receiverSnap(const QString& src)
{
    auto snap = StringNodeReceiver::createGenericSnapshot();
    snap.insert("src", src);
    snap.insert("wantsEnbl", false);
    return snap;
}

// Keeps the list order, so comparisons check the order of the receivers as well as their sources.
QStringList sources(const FileElementIOController& c)
{
    QStringList out;
    for (const auto& r : c.receivers())
        out << r->srcString();
    return out;
}

class FileElementIOControllerTest : public ::testing::Test {
protected:
    // The controller holds its delegate weakly; the fixture's owner member is what keeps it alive
    // during the test.
    void SetUp() override { controller->setDelegate(owner); }
    // The controller goes first, while the seams still lead to the fake panes. For a test that
    // already tore it down, the second call returns at once.
    void TearDown() override
    {
        controller->prepareToBeDeleted();
        InspectionSeams::inspectorNamed.reset();
        RoutingSeams::receiverInspectorInstance.reset();
    }
    std::shared_ptr<FileElementIOController> controller = FileElementIOController::create();
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
};
} // namespace

TEST_F(FileElementIOControllerTest, NewReceiversComeFirstDisabledAndNamed)
{
    controller->setUIItemDescription("Host -> File UI 'k'");
    const auto first = controller->createNewReceiver();
    const auto second = controller->createNewReceiver();
    ASSERT_TRUE(first && second);
    // New receivers go to the front, so the one made last has index 0.
    EXPECT_EQ(controller->receivers(), (QList<std::shared_ptr<StringNodeReceiver>>{second, first}));
    EXPECT_EQ(second->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(second->enabled());
    EXPECT_EQ(second->receiverDescription(), "Host -> File UI 'k'");
    // Two receivers exist but neither is enabled, and only an enabled one would count.
    EXPECT_FALSE(controller->usingAReceiver());

    controller->setUIItemDescription("Renamed");
    EXPECT_EQ(first->receiverDescription(), "Renamed");

    // An index past the end is ignored; index 0 then removes the newest receiver and leaves the
    // first.
    controller->deleteReceiverAtIndex(5);
    EXPECT_EQ(controller->receivers().size(), 2);
    controller->deleteReceiverAtIndex(0);
    EXPECT_EQ(controller->receivers(), QList<std::shared_ptr<StringNodeReceiver>>{first});
    EXPECT_TRUE(second->deleted());
}

TEST_F(FileElementIOControllerTest, ReceiverSnapshotsReuseReceiversBySource)
{
    struct Case {
        const char* what;
        QStringList before;
        QVariantList load;
        QStringList after;
        int reused;   // receivers of `before` still in the list
    };
    // In "the same source twice" the one old receiver serves the first entry and the second entry
    // gets a new one, hence 1 reused. In the skipping case a map without "src" and a plain number
    // yield nothing, so only /OSC/c is left and the old /OSC/a is deleted.
    const Case cases[] = {
        {"reordered", {"/OSC/b", "/OSC/a"}, {receiverSnap("/OSC/a"), receiverSnap("/OSC/b")}, {"/OSC/a", "/OSC/b"}, 2},
        {"the same source twice", {"/OSC/a"}, {receiverSnap("/OSC/a"), receiverSnap("/OSC/a")}, {"/OSC/a", "/OSC/a"}, 1},
        {"empty", {"/OSC/a", "/OSC/b"}, {}, {}, 0},
        {"entries without a source are skipped", {"/OSC/a"}, {QVariantMap{{"echo", true}}, receiverSnap("/OSC/c"), QVariant(3)},
         {"/OSC/c"}, 0},
        {"a source the receiver cleans up still gets its receiver", {}, {receiverSnap("/OSC/a*b")}, {"/OSC/a_b"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one controller, so each has to start from an empty list.
        controller->deleteAllReceivers();
        // Holds strong references, so receivers dropped by the load can still be asked whether
        // they were deleted.
        QList<std::shared_ptr<StringNodeReceiver>> old;
        for (const QString& s : c.before) {
            auto r = controller->createNewReceiver();
            r->setSrcString(s);
            old.prepend(r);
        }
        controller->loadReceiverSnapArray(c.load);
        EXPECT_EQ(sources(*controller), c.after);
        int reused = 0;
        for (const auto& r : controller->receivers())
            reused += old.contains(r) ? 1 : 0;
        EXPECT_EQ(reused, c.reused);
        // Each old receiver must be either still listed or deleted; one that is neither would have
        // been dropped without its teardown.
        for (const auto& r : old)
            EXPECT_EQ(r->deleted(), !controller->receivers().contains(r));
    }
}

TEST_F(FileElementIOControllerTest, SendersSendStringsOverOSCFromTheStart)
{
    const auto sd = controller->createNewSender();
    ASSERT_TRUE(sd);
    EXPECT_EQ(controller->senderTypesMask(), 8);
    EXPECT_EQ(sd->dataSenderType(), DataSender::KindOSC);
    ASSERT_TRUE(sd->oscSender());
    EXPECT_EQ(sd->oscSender()->senderType(), OSCSender::TypeString);
    EXPECT_EQ(sd->oscSenderTypesMask(), 8);
    EXPECT_EQ(sd->midiSenderTypesMask(), 0);
    EXPECT_EQ(sd->dmxSenderTypesMask(), 0);

    // Three entries always give three new senders.
    QVariantList snaps;
    for (int i = 0; i < 3; ++i)
        snaps << sd->createSnapshot();
    // The fourth entry is no snapshot and is skipped: four entries, three senders. Unlike
    // receivers, senders are not matched with existing ones, so the sender the snapshots came from
    // is deleted.
    snaps << QVariant("not a sender");
    controller->loadSenderSnapArray(snaps);
    const auto now = controller->senders();
    EXPECT_EQ(now.size(), 3);
    EXPECT_FALSE(now.contains(sd));
    EXPECT_TRUE(sd->deleted());
}

TEST_F(FileElementIOControllerTest, AnOSCQueryDropPointsTheFirstSenderAtTheValue)
{
    // This resolver knows one server. For any other name it returns nullopt, and the drop must
    // then leave the sender list alone.
    UIItemsSeams::resolveOSCSendDrop.set([](const QString& server, const QVariantMap&) -> std::optional<PLUIObjectOSCSendTarget> {
        if (server != "Remote")
            return std::nullopt;
        return PLUIObjectOSCSendTarget{"/remote/text", 3, std::nullopt, std::nullopt, 9100, "127.0.0.1", "Remote out"};
    });
    controller->oscSendDropHappened({{"serverName", "Nobody"}, {"snap", QVariantMap{}}});
    EXPECT_TRUE(controller->senders().isEmpty());
    controller->oscSendDropHappened({{"serverName", "Remote"}, {"snap", QVariantMap{}}});
    ASSERT_EQ(controller->senders().size(), 1);
    const auto osc = controller->senders().first()->oscSender();
    ASSERT_TRUE(osc);
    EXPECT_EQ(osc->msgAddress(), "/remote/text");
    EXPECT_EQ(osc->senderType(), OSCSender::TypeString);
    // The first successful drop had to make a sender; this one finds it and reuses it, so the
    // count stays at 1.
    controller->oscSendDropHappened({{"serverName", "Remote"}, {"snap", QVariantMap{}}});
    EXPECT_EQ(controller->senders().size(), 1);
    // TearDown resets only the two inspector seams, so this one is undone here.
    UIItemsSeams::resolveOSCSendDrop.reset();
}

TEST_F(FileElementIOControllerTest, SnapshotsWriteOnlyWhatIsThere)
{
    // A new controller has no routing, the visibility flag off and a null stringValue, so no key
    // is written.
    EXPECT_TRUE(controller->createSnapshot().isEmpty());
    controller->outputStringToSenders("Default ");
    controller->setIgnoreReceiversIfNotVisible(true);
    controller->createNewReceiver()->setSrcString("/OSC/snap/a");
    controller->createNewSender();
    const QVariantMap snap = controller->createSnapshot();
    EXPECT_EQ(snap.value("txt"), "Default ");
    EXPECT_EQ(snap.value("NoRcrNoVis"), true);
    EXPECT_EQ(snap.value("rcvrs").toList().size(), 1);
    EXPECT_EQ(snap.value("sndrs").toList().size(), 1);

    const auto other = FileElementIOController::create();
    other->outputStringToSenders("Something else");
    other->loadSnapshot(snap);
    EXPECT_TRUE(other->ignoreReceiversIfNotVisible());
    EXPECT_EQ(sources(*other), QStringList{"/OSC/snap/a"});
    EXPECT_EQ(other->senders().size(), 1);
    EXPECT_EQ(other->stringValue(), "Something else");   // "txt" is never read back
    // An absent key means off or empty, not unchanged: loading an empty map clears the flag and
    // removes the receiver loaded before.
    other->loadSnapshot({});
    EXPECT_FALSE(other->ignoreReceiversIfNotVisible());
    EXPECT_TRUE(other->receivers().isEmpty());
    other->prepareToBeDeleted();
}

TEST_F(FileElementIOControllerTest, ReceivedTextGoesToTheOwnerAndEnablingTakesTheNodesValue)
{
    const QString address = QStringLiteral("/OSC/fileIO/in");
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // The node receives its value before any receiver exists, so "before" can reach the owner only
    // if the receiver picks up the stored value when it is set up and enabled.
    space->findNodeForAddress(address, true);
    auto msg = OSCMessage::createWithAddress(address);
    msg->addString(QStringLiteral("before"));
    space->dispatchMessage(msg);   // the node now holds a value

    const auto r = controller->createNewReceiver();
    r->setSrcString(address);
    r->setEnabled(true);
    EXPECT_EQ(owner->received, QStringList{"before"});
    EXPECT_GE(owner->enableChanges, 1);
    EXPECT_TRUE(controller->usingAReceiver());

    auto next = OSCMessage::createWithAddress(address);
    next->addString(QStringLiteral("after"));
    space->dispatchMessage(next);
    // The stored value came once and the new message once; a repeated delivery would show up as a
    // third entry.
    EXPECT_EQ(owner->received, (QStringList{"before", "after"}));

    // The owner refuses a path: the receiver stays where it was.
    owner->refused << "/OSC/fileIO/refused";
    r->setSrcString("/OSC/fileIO/refused");
    EXPECT_EQ(r->srcString(), address);
    // Takes the test's branch out of the process-wide address space, so later tests do not find
    // its nodes or their values.
    space->setNode(nullptr, QStringLiteral("/OSC/fileIO"));
}

TEST_F(FileElementIOControllerTest, InspectionShowsOneControllerAndLeavingClearsItsReceivers)
{
    auto inspector = std::make_shared<FakeClassInspector>();
    auto pane = std::make_shared<ReceiverPaneFake>();
    // The lambda owns the fake through its capture, so the pane lives until TearDown resets the
    // seam. It answers to the class's inspector name only.
    InspectionSeams::inspectorNamed.set([inspector](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        return name == FileElementIOController::kInspectorClassName ? inspector : nullptr;
    });
    RoutingSeams::receiverInspectorInstance.set([pane](const QString& name) -> std::shared_ptr<NodeReceiverPaneProtocol> {
        return name == StringNodeReceiver::kInspectorClassName ? pane : nullptr;
    });
    const auto second = FileElementIOController::create();

    FileElementIOController::inspectThisObject(controller);
    EXPECT_TRUE(controller->inspected());
    EXPECT_EQ(owner->inspectChanges, 1);
    FileElementIOController::inspectThisObjectToo(second);
    EXPECT_FALSE(controller->inspected());
    EXPECT_TRUE(second->inspected());
    EXPECT_EQ(FileElementIOController::firstInspectedObject(), second);

    FileElementIOController::inspectThisObject(controller);
    // Counted after the controller is inspected, so that the rise checked below comes from adding
    // receivers and not from the inspection itself.
    const int refreshes = inspector->tableRefreshes;
    const auto a = controller->createNewReceiver();
    const auto b = controller->createNewReceiver();
    EXPECT_GT(inspector->tableRefreshes, refreshes);

    struct Step {
        qint64 index;
        bool aShown, bShown;
    };
    // b was made last and has index 0, a has index 1. Steps -1 and the largest qint64 each follow
    // a step that shows a, which proves that an index outside the list clears the selection and
    // does not merely leave it alone.
    const Step steps[] = {{0, false, true}, {1, true, false}, {-1, false, false}, {1, true, false},
                          {std::numeric_limits<qint64>::max(), false, false}, {7, false, false}};
    for (const auto& s : steps) {
        controller->inspectReceiverAtIndex(s.index);
        EXPECT_EQ(a->inspected(), s.aShown) << s.index;
        EXPECT_EQ(b->inspected(), s.bShown) << s.index;
    }
    controller->inspectReceiversAtIndices({1, 0});
    EXPECT_TRUE(a->inspected() && b->inspected());
    // A list of indices replaces the selection: {1, 0} showed both, {0} keeps b and drops a.
    controller->inspectReceiversAtIndices({0});
    EXPECT_FALSE(a->inspected());
    EXPECT_TRUE(b->inspected());

    // Leaving the inspector takes its receivers out of theirs.
    FileElementIOController::uninspectAll();
    // b was still shown after the last selection, so its cleared flag must come from the
    // controller leaving its inspector.
    EXPECT_FALSE(controller->inspected());
    EXPECT_FALSE(b->inspected());
    // The fixture tears down only its own controller.
    second->prepareToBeDeleted();
}

TEST_F(FileElementIOControllerTest, AfterTeardownNothingChanges)
{
    const auto r = controller->createNewReceiver();
    const auto sd = controller->createNewSender();
    // The local pointers keep the receiver and sender alive past this call, so their deleted state
    // can still be read.
    controller->prepareToBeDeleted();
    EXPECT_TRUE(r->deleted());
    EXPECT_TRUE(sd->deleted());
    EXPECT_FALSE(controller->delegate());
    // Creation after teardown answers null, so callers must check the result.
    EXPECT_FALSE(controller->createNewReceiver());
    EXPECT_FALSE(controller->createNewSender());
    // The snapshot holds a valid receiver entry and the flag; both must be ignored, since a load
    // that still worked would attach receivers nobody tears down.
    controller->loadSnapshot({{"rcvrs", QVariantList{receiverSnap("/OSC/x")}}, {"NoRcrNoVis", true}});
    EXPECT_TRUE(controller->receivers().isEmpty());
    EXPECT_FALSE(controller->ignoreReceiversIfNotVisible());
    EXPECT_TRUE(controller->createSnapshot().isEmpty());
    EXPECT_TRUE(controller->uiItemDescription().isNull());
}
