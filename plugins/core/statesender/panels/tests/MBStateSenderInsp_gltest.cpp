/*
 * Drives the state sender inspector through its real widgets and compares the displayed cells with
 * the sender's templates. The fixture shares the process-wide inspector between tests and gives
 * each test a new sender, so TearDown has to clear the inspection. Edits go through the table's
 * model and the bar gets synthetic mouse events, which covers the path from the view to the
 * template list.
 */
#include "plugins/core/statesender/panels/MBStateSenderInsp.h"

#include "control/routing/DataSender.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument-dependent lookup, which searches the global namespace
// where QString lives, so it stands outside the unnamed one.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void click(QWidget* w, const QPointF& at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &down);
    // A release event reports the buttons still held, hence NoButton here where the press has
    // LeftButton.
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &up);
    QApplication::processEvents();
}

class MBStateSenderInspectorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        inspector = MBStateSenderInspector::registerInstance();
        ASSERT_TRUE(inspector->tableView());
        sender = MBStateSender::create();
    }
    void TearDown() override
    {
        // The inspector outlives the test, so the sender is taken out of it before teardown;
        // otherwise the next test would start with this one inspected.
        MBStateSender::uninspectAll();
        sender->prepareToBeDeleted();
        inspector->refresh();
    }
    // What each row shows: "key path | value | type | state".
    QStringList rows() const
    {
        QStringList out;
        const auto* model = inspector->tableView()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            // data() uses the display role, so the type column yields a title such as "float" and
            // not its index.
            for (int c = 0; c < 4; ++c)
                cells << model->index(r, c).data().toString();
            out << cells.join(" | ");
        }
        return out;
    }
    void edit(int row, int column, const QVariant& value)
    {
        auto* model = inspector->tableView()->model();
        // setData reports true for any edit role call, so this passes for a value the inspector
        // ignores too. The tests compare rows() to see what was really stored.
        ASSERT_TRUE(model->setData(model->index(row, column), value, Qt::EditRole));
    }

    std::shared_ptr<MBStateSenderInspector> inspector;
    MBStateSender::Ptr sender;
};

TEST_F(MBStateSenderInspectorFixture, TheTableShowsAndEditsTheInspectedSendersTemplates)
{
    sender->dataSender()->useOSC();
    sender->resetToDefault();
    MBStateSender::inspectThisObjectToo(sender);
    EXPECT_TRUE(sender->inspected());
    EXPECT_EQ(MBStateSender::firstInspectedObject(), sender);
    inspector->refresh();
    EXPECT_EQ(rows(), (QStringList{" | 0 | integer | 0", " | 0 | integer | 1", " | 0 | integer | 2", " | 1 | integer | 3",
                                   " | 1 | integer | 4"}));

    // Type float, then a value and a key path; a string template shows its string.
    edit(4, MBStateSenderInspector::SenderTypeColumn, 1);
    // The type has to be changed first: on an integer row "0.5" would be cut to 0.
    edit(4, MBStateSenderInspector::ValueColumn, "0.5");
    edit(4, MBStateSenderInspector::KeyPathColumn, "/color");
    edit(3, MBStateSenderInspector::SenderTypeColumn, 2);
    edit(3, MBStateSenderInspector::ValueColumn, "on air");
    edit(2, MBStateSenderInspector::ClipStateColumn, "4");
    edit(1, MBStateSenderInspector::SenderTypeColumn, 7);   // no such item: ignored
    edit(0, MBStateSenderInspector::ValueColumn, "12.9");   // integers are cut toward zero
    EXPECT_EQ(rows(), (QStringList{" | 12 | integer | 0", " | 0 | integer | 1", " | 0 | integer | 4", " | on air | string | 3",
                                   "/color | 0.500000 | float | 4"}));
    // Rows 2 and 4 both answer state 4 by now. The result follows list order, so at(1) is the
    // float template of row 4.
    const auto four = sender->templatesForState(4);
    ASSERT_EQ(four.size(), 2);
    EXPECT_EQ(four.at(1)->number(), 0.5);
    EXPECT_EQ(four.at(1)->senderType(), MBStateSenderTemplate::TypeFloat);

    // Reset puts the built-in set back.
    inspector->resetToDefaultUsed();
    EXPECT_EQ(rows().value(4), " | 1 | integer | 4");
}

TEST_F(MBStateSenderInspectorFixture, PlusAddsADefaultTemplateAndMinusRemovesTheSelectedOnes)
{
    sender->dataSender()->useOSC();
    sender->resetToDefault();
    MBStateSender::inspectThisObject(sender);
    inspector->refresh();
    auto* bar = inspector->bar();
    bar->setGeometry(0, 0, 200, 20);
    bar->grab();

    click(bar, {10, 10});   // a press and a release: one template
    EXPECT_EQ(sender->templatesArray().lockCount(), 6);
    EXPECT_EQ(rows().value(5), " | 0 | integer | 0");

    auto* selection = inspector->tableView()->selectionModel();
    // Select without Clear adds to the selection, so rows 1 and 3 are both chosen. Of the states
    // 0, 1, 2, 3, 4, 0 the minus button then leaves 0, 2, 4, 0.
    selection->select(inspector->tableView()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(inspector->tableView()->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click(bar, {30, 10});
    EXPECT_EQ(rows(), (QStringList{" | 0 | integer | 0", " | 0 | integer | 2", " | 1 | integer | 4", " | 0 | integer | 0"}));
    selection->clearSelection();
    click(bar, {30, 10});   // nothing selected: nothing goes
    EXPECT_EQ(sender->templatesArray().lockCount(), 4);
}

TEST_F(MBStateSenderInspectorFixture, TheTitleNamesTheOutputAndMIDIShowsIntegers)
{
    MBStateSender::inspectThisObject(sender);
    inspector->refresh();
    // A new sender has no output and no templates, so the title falls back to "None" and the table
    // is empty.
    EXPECT_EQ(inspector->objectView()->rightJustifiedTitle(), "None");
    EXPECT_EQ(inspector->numberOfRowsInTableView(), 0);

    sender->dataSender()->useMIDI();
    sender->resetToDefault();
    sender->templatesArray().lockObjectAtIndex(4)->setSenderType(MBStateSenderTemplate::TypeFloat);
    sender->templatesArray().lockObjectAtIndex(4)->setNumber(99.75);
    // The template's own setters notify nobody, so after changing it directly the test marks the
    // table itself.
    inspector->setTablesNeedRefresh(true);
    inspector->refresh();
    EXPECT_EQ(rows().value(4), " | 99 | integer | 4") << "a MIDI output shows integers whatever the type";

    // A change of the sender's output marks the table for a reload while inspected.
    inspector->refresh();
    // The refresh has cleared the mark, so the one seen after setEnabled can come from that call
    // alone.
    EXPECT_FALSE(inspector->tablesNeedRefresh());
    sender->dataSender()->setEnabled(false);
    EXPECT_TRUE(inspector->tablesNeedRefresh());

    // A second sender inspected "too" replaces the first.
    const auto other = MBStateSender::create();
    MBStateSender::inspectThisObjectToo(other);
    // The count of one shows that the first sender was replaced and not joined by the second.
    EXPECT_FALSE(sender->inspected());
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    other->prepareToBeDeleted();
    EXPECT_FALSE(other->inspected()) << "teardown leaves the inspector";
}

} // namespace
