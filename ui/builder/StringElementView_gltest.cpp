/*
 * Checks a text field element from two sides: its view in a live window, and the inspector that
 * shows the field's receivers and senders. The window tests build a `Shown`, change the model or
 * the widget, and wait on the event loop where the other side follows later. The fixture's tests
 * put flag-raising panes behind the routing seams, so a row chosen in an inspector table can be
 * read back as `inspected()` on the receiver or sender. The seams and the learn flag outlive a
 * test, so TearDown puts them back.
 */
#include "ui/builder/StringElementView.h"

#include "app/services/TheApplication.h"
#include "control/routing/OSCSender.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/SenderPaneProtocol.h"
#include "control/routing/SenderSeams.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/StringElementTextFieldInsp.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/views/TextFieldsTestSupport.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counting lets a test tell an edit in the field, which must report once, from a text set by the
// host, which must not report.
struct UsedDelegate : StringElementDelegate {
    void stringElementUsed(StringElement*) override { ++reports; }
    int reports = 0;
};

// A window with the element's view and another field standing for the inspector's controls.
struct Shown {
    std::shared_ptr<StringElement> element = StringElement::create(QRectF(0, 0, 160, 37));
    std::shared_ptr<UsedDelegate> delegate = std::make_shared<UsedDelegate>();
    QWidget window;
    StringElementView* view = nullptr;
    QLineEdit* elsewhere = nullptr;
    Shown()
    {
        // The view types have to be registered before the registry is asked for a view of the
        // element.
        registerStringElementViews();
        element->setDelegate(delegate);
        window.resize(220, 100);
        // The cast gives null if no view or another type of view comes back, so `view` has to be
        // tested before the move here and before `field()` is used.
        view = dynamic_cast<StringElementView*>(ElementViewRegistry::makeElementView(element, &window));
        if (view)
            view->move(10, 10);
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(10, 60, 100, 22);
    }
    ~Shown()
    {
        // Runs while the window and the view still exist, since members are destroyed after this
        // body. The condition below is never true, so the event loop turns for the full 20 ms.
        element->prepareToBeDeleted();
        waitUntil([] { return false; }, 20);   // the field's teardown runs on main
    }
    StringElementTextFieldView* field() const { return view->textFieldView(); }
};

// Receiver and sender panes that only flag what they show.
struct FlagReceiverPane : NodeReceiverPaneProtocol {
    void inspectThisObject(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        uninspectAll();
        inspectThisObjectToo(r);
    }
    void inspectThisObjectToo(const std::shared_ptr<PLNodeReceiver>& r) override
    {
        // Held as a raw pointer, so a receiver must stay alive while it is listed. Duplicates are
        // not filtered; std::erase later removes every copy.
        shown.push_back(r.get());
        r->setInspected(true);
    }
    void uninspectThisObject(PLNodeReceiver* r) override
    {
        std::erase(shown, r);
        r->setInspected(false);
    }
    void uninspectAll() override
    {
        // The list is emptied before the flags go down, so a call back into the pane from
        // setInspected cannot change the list being walked.
        for (auto* r : std::exchange(shown, {}))
            r->setInspected(false);
    }
    std::shared_ptr<PLNodeReceiver> firstInspectedObject() const override { return nullptr; }
    void setNeedsRefresh(bool) override {}
    std::vector<PLNodeReceiver*> shown;
};
struct FlagSenderPane : SenderPaneProtocol {
    void inspectThisObject(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        uninspectAll();
        inspectThisObjectToo(s);
    }
    void inspectThisObjectToo(const std::shared_ptr<MIDIOSCDMXSender>& s) override
    {
        shown.push_back(s.get());
        s->setInspected(true);
    }
    void uninspectThisObject(const MIDIOSCDMXSender* s) override
    {
        std::erase(shown, s);
        // The protocol hands over a const sender, but the flag can be changed only on a non-const
        // one. Listed senders came in through a non-const pointer, so casting the const away is
        // allowed.
        const_cast<MIDIOSCDMXSender*>(s)->setInspected(false);
    }
    void uninspectAll() override
    {
        for (auto* s : std::exchange(shown, {}))
            const_cast<MIDIOSCDMXSender*>(s)->setInspected(false);
    }
    std::shared_ptr<MIDIOSCDMXSender> firstInspectedObject() const override { return nullptr; }
    void setNeedsRefresh(bool) override {}
    std::vector<const MIDIOSCDMXSender*> shown;
};

class StringFieldInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        inspector = registerStringElementTextFieldInspector();
        // Both seams ignore the name they are given and answer with the fixture's own pane. The
        // lambdas capture `this`, so they must be taken out again before the fixture dies.
        RoutingSeams::receiverInspectorInstance.set(
            [this](const QString&) -> std::shared_ptr<NodeReceiverPaneProtocol> { return receiverPane; });
        SenderSeams::inspectorInstance.set([this](const QString&) -> std::shared_ptr<SenderPaneProtocol> { return senderPane; });
    }
    void TearDown() override
    {
        // Done first, while the seams still lead to the panes whose flags may have to be lowered.
        inspector->uninspectAll();
        TheApplication::setHardwareLearnFlag(false);
        RoutingSeams::receiverInspectorInstance.set(nullptr);
        SenderSeams::inspectorInstance.set(nullptr);
    }
    void showTab(int index)
    {
        // Selecting the tab is followed by telling the inspector about it by hand; after that the
        // tests expect the tables to be filled and the shown tab's row to be inspected.
        inspector->tabView()->selectTabViewItemAtIndex(index);
        inspector->tabViewElementChanged();
    }
    std::shared_ptr<StringElementTextFieldInspector> inspector;
    std::shared_ptr<FlagReceiverPane> receiverPane = std::make_shared<FlagReceiverPane>();
    std::shared_ptr<FlagSenderPane> senderPane = std::make_shared<FlagSenderPane>();
};

} // namespace

TEST(StringElementView, FieldShowsTheModelsTextAndHandsBackEdits)
{
    Shown s;
    ASSERT_TRUE(s.view && s.field());
    EXPECT_EQ(s.field()->field(), s.element->textField());
    EXPECT_EQ(s.field()->geometry(), s.view->contentView()->rect());
    s.element->setCurrentString("from host", false);
    // The widget follows the model through the event loop, hence the wait. The other direction,
    // further down, is read back at once.
    EXPECT_TRUE(waitUntil([&] { return s.field()->text() == "from host"; }));
    EXPECT_EQ(s.delegate->reports, 0);

    // QLineEdit does not emit editingFinished for setText, so the signal is sent by hand, as
    // Return or a loss of focus would do.
    s.field()->setText("typed");
    emit s.field()->editingFinished();
    EXPECT_EQ(s.element->currentString(), "typed");
    EXPECT_EQ(s.delegate->reports, 1);

    // Qt holds back resize events for widgets that are not shown, so the window must be up before
    // the field can follow its view's new width.
    ASSERT_TRUE(showActive(s.window));
    s.view->resize(240, 37);
    EXPECT_TRUE(waitUntil([&] { return s.field()->width() == 240; }));
    EXPECT_EQ(s.field()->geometry(), s.view->contentView()->rect());
}

TEST(StringElementView, VisibilityCacheFollowsTheWindow)
{
    Shown s;
    auto field = s.element->textField();
    // A field whose window was never shown counts as not visible, although its widget exists.
    // Hiding the widget itself is seen at once, while changes that come from showing or hiding the
    // window are waited for.
    EXPECT_FALSE(field->hasVisibleView());
    ASSERT_TRUE(showActive(s.window));
    EXPECT_TRUE(waitUntil([&] { return field->hasVisibleView(); }));
    EXPECT_FALSE(field->localHidden());
    s.field()->hide();
    EXPECT_TRUE(field->localHidden());
    EXPECT_FALSE(field->hasVisibleView());
    s.field()->show();
    EXPECT_TRUE(waitUntil([&] { return field->hasVisibleView(); }));
    s.window.hide();
    EXPECT_TRUE(waitUntil([&] { return !field->hasVisibleView(); }));
    // Asked to ignore receivers while hidden, the hidden field takes nothing.
    field->setIgnoreReceiversIfNotVisible(true);
    // The 20 ms after this call give a late delivery time to arrive, so the check cannot pass
    // merely because it looked too early.
    field->stringReceiverValueReceived(nullptr, "unseen");
    waitUntil([] { return false; }, 20);
    EXPECT_NE(field->stringValue(), "unseen");
}

TEST_F(StringFieldInspectorTest, FocusInspectsAndOnlyTheInspectorEndsIt)
{
    Shown s;
    auto field = s.element->textField();
    ASSERT_TRUE(showActive(s.window));
    s.field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->inspected(); }));
    EXPECT_EQ(inspector->firstInspectedField(), field);

    // Working elsewhere (the inspector, say) keeps the field inspected and its focus flag up.
    s.elsewhere->setFocus();
    // Waits the full 100 ms on a condition that never holds: an uninspect wrongly caused by the
    // loss of focus would show up in that time.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(field->inspected());
    EXPECT_TRUE(s.field()->hasFocusFlag());

    // The inspector lets it go: the focus goes as well.
    inspector->uninspectThisObject(field);
    EXPECT_FALSE(field->inspected());
    EXPECT_TRUE(waitUntil([&] { return !s.field()->hasFocusFlag(); }));

    // Focused and then let go while it still has the keyboard focus.
    s.field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->inspected(); }));
    StringElementTextField::uninspectAll();
    EXPECT_TRUE(waitUntil([&] { return !s.field()->hasFocus() && !s.field()->hasFocusFlag(); }));
    EXPECT_FALSE(field->inspected());
}

TEST_F(StringFieldInspectorTest, TabsHideTheOtherTabsItems)
{
    auto field = StringElementTextField::create();
    auto r = field->createNewReceiver();
    auto sd = field->createNewSender();
    // No view is needed here: the bare field is inspected through the static call, which marks the
    // tables as stale without filling them.
    StringElementTextField::inspectThisObject(field);
    ASSERT_EQ(inspector->firstInspectedField(), field);
    EXPECT_TRUE(inspector->tablesNeedRefresh());

    showTab(StringElementTextFieldInspector::kReceiversTab);
    EXPECT_FALSE(inspector->tablesNeedRefresh());
    inspector->receiverController()->selectRow(0);
    EXPECT_TRUE(r->inspected());
    EXPECT_EQ(inspector->receiverController()->table()->rowCount(), 1);

    showTab(StringElementTextFieldInspector::kSendersTab);
    // Leaving the tab lowers the receiver's flag but keeps its row, which is why coming back
    // raises the flag again without another selectRow.
    EXPECT_FALSE(r->inspected());
    inspector->senderController()->selectRow(0);
    EXPECT_TRUE(sd->oscSender()->inspected());

    showTab(StringElementTextFieldInspector::kReceiversTab);   // the row chosen before comes back
    EXPECT_FALSE(sd->oscSender()->inspected());
    EXPECT_TRUE(r->inspected());

    // A second field replaces the first; its tables are rebuilt at the next refresh.
    auto other = StringElementTextField::create();
    // Although this is the call that adds to an inspection, the inspector holds one field at a
    // time: the list stays at 1 and the first field is let go.
    StringElementTextField::inspectThisObjectToo(other);
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(inspector->firstInspectedField(), other);
    EXPECT_FALSE(field->inspected());
    EXPECT_TRUE(inspector->tablesNeedRefresh());
    inspector->refresh();
    EXPECT_FALSE(inspector->tablesNeedRefresh());
    EXPECT_EQ(inspector->receiverController()->table()->rowCount(), 0);

    // Changes of the inspected field's lists mark the tables.
    other->createNewSender();
    EXPECT_TRUE(inspector->tablesNeedRefresh());
    field->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

TEST_F(StringFieldInspectorTest, HardwareLearnChoosesAReceiverToLearn)
{
    // The chosen row is 1 and not 0, so a kept choice can be told from the default one. With two
    // receivers and no choice, refresh picks row 0 and the count stays 2; with row 1 chosen, both
    // stay as they were.
    struct Case {
        const char* name;
        int receiversBefore;
        bool rowChosen;
        int receiversAfter;
    };
    const Case cases[] = {
        {"no receiver: one is made and chosen", 0, false, 1},
        {"a receiver, none chosen: the first is chosen", 2, false, 2},
        {"a row already chosen: nothing is made", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = StringElementTextField::create();
        for (int i = 0; i < c.receiversBefore; ++i)
            field->createNewReceiver();
        StringElementTextField::inspectThisObject(field);
        showTab(StringElementTextFieldInspector::kReceiversTab);
        if (c.rowChosen)
            inspector->receiverController()->selectRow(1);
        TheApplication::setHardwareLearnFlag(true);
        EXPECT_TRUE(inspector->tablesNeedRefresh());   // rebuilt at the next refresh
        inspector->refresh();
        EXPECT_EQ(field->receivers().size(), c.receiversAfter);
        const qint64 chosen = inspector->receiverController()->selectedRow();
        EXPECT_EQ(chosen, c.rowChosen ? 1 : 0);
        // EXPECT does not stop the test, so the index is checked before `at()`, which must not be
        // given -1 or a row past the end.
        if (chosen >= 0 && chosen < field->receivers().size())
            EXPECT_TRUE(field->receivers().at(chosen)->inspected());
        // The flag and the inspector are shared by the cases, so both are reset before the next
        // field is made.
        TheApplication::setHardwareLearnFlag(false);
        EXPECT_TRUE(inspector->tablesNeedRefresh());
        inspector->uninspectAll();
        field->prepareToBeDeleted();
    }
}
