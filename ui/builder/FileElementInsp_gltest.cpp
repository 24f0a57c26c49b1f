/*
 * Runs a real FileElementInspector against real elements and controllers, with fakes in place of
 * the receiver and sender inspectors. The fixture hooks all three into the lookup seams by class
 * name, so when a controller asks for an inspector it gets the fixture's own. Tests then open
 * tabs, select rows or change the controller, and read the outcome from the table rows, the
 * inspected() state of receivers and senders, and the refresh flag.
 */
#include "ui/builder/FileElementInsp.h"

#include "app/services/TheApplication.h"
#include "control/routing/OSCSender.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/SenderPaneProtocol.h"
#include "control/routing/SenderSeams.h"
#include "ui/builder/models/FileElement.h"
#include "ui/builder/models/tests/ReceiverPaneFake.h"
#include "ui/controls/PLNSTabView.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace {
// A sender inspector that only keeps what it shows (receivers: ReceiverPaneFake).
struct SenderPane : SenderPaneProtocol {
    QList<std::shared_ptr<MIDIOSCDMXSender>> shown;
    void inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        // Clearing first makes this a replacement, while inspectThisObjectToo adds to what is
        // shown.
        uninspectAll();
        inspectThisObjectToo(s);
    }
    void inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        shown << s;
        s->setInspected(true);
    }
    void uninspectThisObject(const MIDIOSCDMXSender* s) override
    {
        // The inspected mark is lowered before the entry is removed, since the list may hold the
        // last reference to the sender.
        for (const auto& o : shown)
            if (o.get() == s)
                o->setInspected(false);
        shown.removeIf([s](const auto& o) { return o.get() == s; });
    }
    void uninspectAll() override
    {
        for (const auto& o : shown)
            o->setInspected(false);
        shown.clear();
    }
    // value(0) gives a null pointer for an empty list, where first() would not be allowed.
    std::shared_ptr<MIDIOSCDMXSender> firstInspectedObject() const override { return shown.value(0); }
    void setNeedsRefresh(bool) override {}
};

class FileElementInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each seam answers to a single class name and gives null for others. The lambdas capture
        // the fixture, so TearDown has to reset them before it dies.
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return name == FileElementIOController::kInspectorClassName ? inspector : nullptr;
        });
        RoutingSeams::receiverInspectorInstance.set([this](const QString& name) -> std::shared_ptr<NodeReceiverPaneProtocol> {
            return name == StringNodeReceiver::kInspectorClassName ? receivers : nullptr;
        });
        SenderSeams::inspectorInstance.set([this](const QString& name) -> std::shared_ptr<SenderPaneProtocol> {
            return name == OSCSender::kInspectorClassName ? senders : nullptr;
        });
    }
    void TearDown() override
    {
        // The learn flag is shared by the whole program and would carry over into the next test.
        TheApplication::setHardwareLearnFlag(false);
        for (const auto& e : {first, second})
            e->prepareToBeDeleted();
        inspector->prepareToBeDeleted();
        // The seams go last, so that lookups made while the elements and the inspector are torn
        // down still find the fixture's panes.
        InspectionSeams::inspectorNamed.reset();
        RoutingSeams::receiverInspectorInstance.reset();
        SenderSeams::inspectorInstance.reset();
    }
    void openTab(int index)
    {
        inspector->tabView()->selectTabViewItemAtIndex(index);
        // QTabWidget reports a tab only when the current one changes. The direct call makes
        // opening tab 0 reload its table even when it is already the open tab.
        inspector->tabViewElementChanged();
    }

    std::shared_ptr<FileElementInspector> inspector = std::make_shared<FileElementInspector>();
    std::shared_ptr<ReceiverPaneFake> receivers = std::make_shared<ReceiverPaneFake>();
    std::shared_ptr<SenderPane> senders = std::make_shared<SenderPane>();
    std::shared_ptr<FileElement> first = FileElement::create(QRectF(0, 0, 240, 90));
    std::shared_ptr<FileElement> second = FileElement::create(QRectF(0, 0, 240, 90));
};
} // namespace

TEST_F(FileElementInspectorTest, ClickingTheTextInspectsOneControllerAtATime)
{
    EXPECT_EQ(inspector->name(), "Text Inspector");
    ASSERT_TRUE(inspector->tabView());
    first->textViewClicked();
    EXPECT_TRUE(first->stringIOController()->inspected());
    EXPECT_EQ(inspector->firstInspectedObject(), first->stringIOController());

    // Although the name suggests adding, the second controller replaces the first, which loses its
    // inspected state.
    inspector->inspectThisObjectToo(second->stringIOController());
    EXPECT_EQ(inspector->inspectedObjects(), QList<std::shared_ptr<MirxObject>>{second->stringIOController()});
    EXPECT_FALSE(first->stringIOController()->inspected());

    second->uninspectUnderlyingItem();
    EXPECT_FALSE(second->stringIOController()->inspected());
    EXPECT_FALSE(inspector->firstInspectedObject());
}

TEST_F(FileElementInspectorTest, EachTabClearsTheOtherListFromItsInspector)
{
    const auto io = first->stringIOController();
    const auto r = io->createNewReceiver();
    r->setSrcString("/OSC/textInsp/a");
    const auto s = io->createNewSender();
    FileElementIOController::inspectThisObject(io);

    openTab(0);
    EXPECT_EQ(inspector->receiverTable()->rowCount(), 1);
    EXPECT_EQ(inspector->receiverTable()->item(0, 0)->text(), "/OSC/textInsp/a");
    inspector->receiverTable()->selectRow(0);
    EXPECT_TRUE(r->inspected());

    // The receiver table keeps its selected row while the senders are open. Coming back below
    // therefore inspects the same receiver again without a new selectRow.
    openTab(1);
    EXPECT_FALSE(r->inspected());
    EXPECT_EQ(inspector->senderTable()->rowCount(), 1);
    inspector->senderTable()->selectRow(0);
    EXPECT_TRUE(s->oscSender()->inspected());

    // Back on the receivers, the remembered row is shown again and no sender stays.
    openTab(0);
    EXPECT_FALSE(s->oscSender()->inspected());
    EXPECT_TRUE(r->inspected());
    EXPECT_FALSE(inspector->tablesNeedRefresh());
}

TEST_F(FileElementInspectorTest, WithLearnOnTheReceiversTabStartsTheFirstReceiverLearning)
{
    const struct {
        bool learn;
        bool made;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.learn);
        const auto element = FileElement::create(QRectF(0, 0, 240, 90));
        const auto io = element->stringIOController();
        FileElementIOController::inspectThisObject(io);
        // Starting from the senders tab makes the switch to the receivers happen with the learn
        // flag already set, which is the step under test.
        openTab(1);
        TheApplication::setHardwareLearnFlag(c.learn);
        openTab(0);
        // The controller starts with no receivers, so a count of 1 can come only from the
        // inspector making one, and 0 shows that it makes none with learn off.
        EXPECT_EQ(io->receivers().size(), c.made ? 1 : 0);
        if (c.made) {
            EXPECT_TRUE(io->receivers().first()->inspected());
            EXPECT_EQ(inspector->receiverTable()->rowCount(), 1);
        }
        TheApplication::setHardwareLearnFlag(false);
        // This element is local to the loop, so TearDown does not reach it.
        element->prepareToBeDeleted();
    }
}

TEST_F(FileElementInspectorTest, ChangesMarkTheTablesForTheNextRefresh)
{
    const auto io = first->stringIOController();
    FileElementIOController::inspectThisObject(io);
    openTab(0);
    ASSERT_FALSE(inspector->tablesNeedRefresh());
    // Creating a receiver raises the flag without touching the table; the row appears with the
    // refresh below.
    io->createNewReceiver();
    EXPECT_TRUE(inspector->tablesNeedRefresh());
    inspector->refresh();
    EXPECT_FALSE(inspector->tablesNeedRefresh());
    EXPECT_EQ(inspector->receiverTable()->rowCount(), 1);

    // Goes through the learn notification, with no change to the controller itself.
    TheApplication::setHardwareLearnFlag(true);
    EXPECT_TRUE(inspector->tablesNeedRefresh());
}

TEST_F(FileElementInspectorTest, AControllerReleasedWhileInspectedLeavesTheInspectorEmpty)
{
    auto io = FileElementIOController::create();
    FileElementIOController::inspectThisObject(io);
    ASSERT_TRUE(io->inspected());
    // Holds only if the inspector does not keep the controller alive: with a strong reference in
    // its list, the first inspected object would still be there.
    io.reset();   // no teardown first
    EXPECT_FALSE(inspector->firstInspectedObject());
    inspector->refresh();
    EXPECT_EQ(inspector->receiverTable()->rowCount(), 0);
}
