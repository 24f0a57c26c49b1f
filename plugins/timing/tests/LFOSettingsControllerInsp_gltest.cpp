// The "LFO Inspector" driven through its widgets: the table follows the inspected LFO's outputs,
// the add and remove buttons, a rename typed into the table moves the output's address (a "/"
// is refused, the own name gets a number), the grid fields, the record-source column, and drops
// of rows as copies and as moves, also onto another LFO's curve editor.
#include "plugins/timing/LFOSettingsControllerInsp.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/timing/LFOPlugin.h"
#include "plugins/timing/LFOSettingsController.h"
#include "plugins/timing/views/PLWaveformGLView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint p)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint p)
{
    mouse(w, QEvent::MouseButtonPress, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}

void click(QWidget* w) { click(w, w->rect().center()); }

void key(QWidget* w, int k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}

void type(QWidget* w, const QString& text)
{
    key(w, Qt::Key_A, QString(), Qt::ControlModifier);   // replace what is there
    for (const QChar c : text)
        key(w, Qt::Key_unknown, QString(c));
    key(w, Qt::Key_Return);
    QCoreApplication::processEvents();   // a table editor commits on Return through a queued call
}

// A drag that enters the table, moves over the point and drops there.
void dropAt(QWidget* viewport, QPoint p, Qt::DropActions actions, const QMimeData* data,
            Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QDragEnterEvent enter(p, actions, data, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(p, actions, data, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(p), actions, data, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &drop);
}

class LFOSettingsInspectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        LFOPlugin::classSetUp();
    }
    void SetUp() override
    {
        insp_ = LFOSettingsController::settingsInspector();
        ASSERT_TRUE(insp_);
        ASSERT_TRUE(insp_->objectView());
        insp_->objectView()->resize(420, 900);
        insp_->objectView()->show();
    }
    void TearDown() override
    {
        for (const auto& p : made_)
            p->prepareToBeDeleted();
        made_.clear();
        insp_->refresh();
        insp_->objectView()->hide();
    }
    LFOPlugin::Ptr inspect(const QString& name)
    {
        auto p = LFOPlugin::create();
        p->setPluginName(name);
        made_.append(p);
        p->setInspected(true);
        insp_->refresh();
        return p;
    }
    QTableWidget* table() const { return insp_->waveformTableView(); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r)
            out.append(c == LFOSettingsControllerInspector::NameColumn || c == LFOSettingsControllerInspector::RecordSrcColumn
                           ? table()->item(r, c)->text()
                           : QString::number(table()->item(r, c)->checkState() == Qt::Checked));
        return out;
    }
    static QStringList names(const LFOPlugin& p)
    {
        QStringList n;
        for (const auto& w : p.waveforms())
            n.append(w->nodeName());
        return n;
    }
    QPoint cellCenter(int row, int c) const { return table()->visualItemRect(table()->item(row, c)).center(); }
    // Selects the row by a click on its name.
    void selectRow(int row) { click(table()->viewport(), cellCenter(row, 0)); }
    // Double-clicks the name cell and types into its editor.
    void retype(int row, const QString& text)
    {
        QWidget* vp = table()->viewport();
        const QPoint p = cellCenter(row, 0);
        click(vp, p);
        mouse(vp, QEvent::MouseButtonDblClick, p);
        mouse(vp, QEvent::MouseButtonRelease, p);
        QLineEdit* editor = nullptr;   // the open one; closed ones may linger until deleted
        for (QLineEdit* e : vp->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_TRUE(editor);
        type(editor, text);
        insp_->refresh();
    }
    void drop(const QList<int>& rows, int atRow, Qt::DropActions actions, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        std::unique_ptr<QMimeData> data(insp_->writeRows(rows));
        ASSERT_TRUE(data);
        const QPoint p = atRow < table()->rowCount() ? cellCenter(atRow, 0)
                                                     : QPoint(10, table()->viewport()->height() - 2);
        dropAt(table()->viewport(), p, actions, data.get(), mods);
        insp_->refresh();
    }

    std::shared_ptr<LFOSettingsControllerInspector> insp_;
    QList<LFOPlugin::Ptr> made_;
};

TEST_F(LFOSettingsInspectorTest, TableFollowsTheInspectedLFOAndItsButtons)
{
    const auto a = inspect(QStringLiteral("InspA"));
    EXPECT_EQ(LFOSettingsController::firstInspectedObject(), a->settingsController());
    EXPECT_TRUE(a->settingsController()->inspected());
    EXPECT_EQ(column(0), names(*a));
    EXPECT_EQ(column(1), QStringList({"1", "1", "1", "1"}));
    // No record source chosen yet: no receiver is on.
    EXPECT_EQ(column(3), QStringList({"0", "0", "0", "0"}));

    // One LFO at a time: the second replaces the first.
    const auto b = inspect(QStringLiteral("InspB"));
    b->addWaveformOfType(0);
    insp_->refresh();
    EXPECT_EQ(LFOSettingsController::firstInspectedObject(), b->settingsController());
    EXPECT_FALSE(a->settingsController()->inspected());
    EXPECT_EQ(table()->rowCount(), 5);

    click(insp_->addButton());
    insp_->refresh();
    EXPECT_EQ(names(*b).size(), 6);
    EXPECT_EQ(column(0), names(*b));
    EXPECT_NE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/InspB/Waveform 3"), false), nullptr);

    selectRow(1);
    click(insp_->removeButton());
    insp_->refresh();
    EXPECT_EQ(names(*b), QStringList({"Waveform", "Cosine", "Ramp", "Waveform 2", "Waveform 3"}));
    EXPECT_EQ(column(0), names(*b));

    // Showing and locking through the check boxes.
    b->waveforms().at(0)->setVisible(true);
    table()->item(0, LFOSettingsControllerInspector::ActiveColumn)->setCheckState(Qt::Unchecked);
    table()->item(0, LFOSettingsControllerInspector::LockedColumn)->setCheckState(Qt::Checked);
    EXPECT_FALSE(b->waveforms().at(0)->visible());
    EXPECT_TRUE(b->waveforms().at(0)->locked());

    b->setInspected(false);
    insp_->refresh();
    EXPECT_EQ(table()->rowCount(), 0);
    click(insp_->addButton());   // nothing inspected: nothing happens
    EXPECT_EQ(names(*b).size(), 5);
}

TEST_F(LFOSettingsInspectorTest, RenameInTheTableMovesTheAddress)
{
    const auto p = inspect(QStringLiteral("InspRename"));
    const auto space = OSCAddressSpace::mainAddressSpace();
    struct Case {
        int row;
        QString typed, expected;
    };
    const Case cases[] = {
        {1, QStringLiteral("Wobble"), QStringLiteral("Wobble")},
        {1, QStringLiteral("Wobble"), QStringLiteral("Wobble 2")},   // its own name gets a number
        {1, QStringLiteral("a/b"), QStringLiteral("Wobble 2")},      // refused
        {2, QStringLiteral("Ramp"), QStringLiteral("Ramp 2")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        retype(k.row, k.typed);
        EXPECT_EQ(p->waveforms().at(k.row)->nodeName(), k.expected);
        EXPECT_EQ(table()->item(k.row, 0)->text(), k.expected);
        EXPECT_NE(space->findNodeForAddress(QStringLiteral("/InspRename/%1").arg(k.expected), false), nullptr);
    }
    EXPECT_EQ(space->findNodeForAddress(QStringLiteral("/InspRename/Sine"), false), nullptr);
}

TEST_F(LFOSettingsInspectorTest, GridFieldsStoreWhatIsTyped)
{
    const auto p = inspect(QStringLiteral("InspGrid"));
    EXPECT_EQ(insp_->divisionsTextField()->stringValue(), QStringLiteral("8"));
    EXPECT_EQ(insp_->subdivisionsTextField()->stringValue(), QStringLiteral("2"));
    EXPECT_EQ(insp_->rowsTextField()->stringValue(), QStringLiteral("4"));
    type(insp_->divisionsTextField(), QStringLiteral("0"));   // stored without a range test
    type(insp_->subdivisionsTextField(), QStringLiteral("5"));
    type(insp_->rowsTextField(), QStringLiteral("12"));
    EXPECT_EQ(p->divisions(), 0);
    EXPECT_EQ(p->subdivisions(), 5);
    EXPECT_EQ(p->rows(), 12);
}

TEST_F(LFOSettingsInspectorTest, RecordSourceFromTheTableAndClearReceiver)
{
    const auto p = inspect(QStringLiteral("InspRec"));
    const int src = LFOSettingsControllerInspector::RecordSrcColumn;
    table()->item(1, src)->setText(QStringLiteral("/InspRec/Cosine"));
    const auto rec = p->waveforms().at(1)->recordNode();
    EXPECT_EQ(rec->srcString(), QStringLiteral("/InspRec/Cosine"));
    EXPECT_TRUE(rec->enabled());
    selectRow(1);
    insp_->oscNodeChosen(QString());   // "Clear Receiver"
    EXPECT_FALSE(rec->enabled());
    EXPECT_EQ(table()->item(1, src)->text(), QStringLiteral("/<No Src Chosen>"));
    insp_->oscNodeChosen(QStringLiteral("/InspRec/Ramp"));
    EXPECT_EQ(rec->srcString(), QStringLiteral("/InspRec/Ramp"));
    EXPECT_EQ(column(LFOSettingsControllerInspector::RecordActiveColumn), QStringList({"0", "1", "0", "0"}));
}

TEST_F(LFOSettingsInspectorTest, SelectingARowInspectsItsCurve)
{
    const auto p = inspect(QStringLiteral("InspSel"));
    selectRow(2);
    EXPECT_EQ(PLWaveform::firstInspectedObject(), p->waveforms().at(2));
    EXPECT_EQ(insp_->latentTableSelectionIndex(), 2);
    table()->clearSelection();
    EXPECT_EQ(PLWaveform::firstInspectedObject(), nullptr);
}

TEST_F(LFOSettingsInspectorTest, DroppedRowsCopyOrMove)
{
    const auto p = inspect(QStringLiteral("InspDrop"));
    // Offering only a copy: three copies at row 1, in reverse order, each with a fresh name.
    drop({1, 2, 3}, 1, Qt::CopyAction);
    EXPECT_EQ(names(*p), QStringList({"Waveform", "Ramp 2", "Cosine 2", "Sine 2", "Sine", "Cosine", "Ramp"}));
    EXPECT_EQ(column(0), names(*p));
    EXPECT_NE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/InspDrop/Sine 2"), false), nullptr);

    // A move reorders; past the last row the output goes last.
    drop({0}, 3, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(names(*p).at(3), QStringLiteral("Waveform"));
    EXPECT_EQ(names(*p).size(), 7);
    drop({0}, 99, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(names(*p).last(), QStringLiteral("Ramp 2"));
    EXPECT_EQ(column(0), names(*p));
    // Ctrl held: a copy, even where a move was offered.
    drop({0}, 0, Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier);
    EXPECT_EQ(names(*p).size(), 8);
    EXPECT_EQ(names(*p).first(), QStringLiteral("Cosine 2 2"));   // unique from the copied name

    // Data of another kind is refused.
    QMimeData other;
    other.setText(QStringLiteral("x"));
    EXPECT_FALSE(insp_->acceptDrop(&other, 0, false));
}

TEST_F(LFOSettingsInspectorTest, ADropWithAMissingNameCopiesTheRestToo)
{
    const auto source = inspect(QStringLiteral("InspSrc"));
    source->renameWaveform(source->waveforms().at(0), QStringLiteral("Only Here"));
    std::unique_ptr<QMimeData> data(insp_->writeRows({0, 1}));   // "Only Here", "Sine"
    ASSERT_TRUE(data);
    const auto target = inspect(QStringLiteral("InspDst"));
    dropAt(table()->viewport(), cellCenter(0, 0), Qt::CopyAction | Qt::MoveAction, data.get());
    insp_->refresh();
    EXPECT_EQ(names(*target), QStringList({"Sine 2", "Only Here", "Waveform", "Sine", "Cosine", "Ramp"}));

    // Rows dragged out also drop on any LFO's curve editor, which adds them at the end.
    ASSERT_TRUE(source->waveformView());
    EXPECT_TRUE(source->waveformView()->performDrop(data.get()));
    EXPECT_EQ(names(*source).mid(4), QStringList({"Only Here 2", "Sine 2"}));
}

} // namespace
