/*
 * Drives a themed table in a shown window and checks what its theme, reload, key, mouse and
 * editing paths do. Tests that need a table build a Fixture, whose constructor ends by applying
 * the theme, and then send events straight to widgets or call the core. CountingTable and Delegate
 * record what arrives at the platform and delegate ends of those paths, while KeyLog listens on
 * the address space for what the key router sends. The learn flag, the button colours and the
 * address space are shared beyond one test, so tests that change them put them back.
 */
#include "ui/controls/views/PLNSTableView.h"

#include "app/services/TheApplication.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/osc/OSCValue.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/views/ColorTableCornerView.h"
#include "ui/controls/views/ColorTableHeaderView.h"
#include "ui/controls/views/NSTextFieldTableFormatSuppliedCell.h"
#include "ui/controls/views/PLNSTableColumn.h"
#include "ui/controls/views/tests/PLNSTableViewTestSupplier.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// A table that counts its platform reloads and records what the platform got at a cell edit's end.
class CountingTable : public PLNSTableView {
public:
    using PLNSTableView::PLNSTableView;
    int reloads = 0;
    bool valuesWithheldDuringReload = false;
    std::vector<int> movements;

protected:
    void platformReloadData() override
    {
        ++reloads;
        // Sampled before the base reload runs, while the pending flag is still set; sampled after
        // it, the flag may already be cleared and the test would learn nothing about the reload
        // itself.
        valuesWithheldDuringReload = core().withholdsValues();
        PLNSTableView::platformReloadData();
    }
    void platformTextDidEndEditing(QWidget* editor, int movement) override
    {
        // Records the movement as the core hands it on, so Return shows up here as 0 and not as
        // kReturnTextMovement (16).
        movements.push_back(movement);
        PLNSTableView::platformTextDidEndEditing(editor, movement);
    }
};

class Delegate : public PLNSTableViewDelegate {
public:
    bool viewBased = false;
    bool answersReturn = false;
    int returns = 0;
    int mouseDowns = 0;
    bool answersReturnKeyPressed() const override { return answersReturn; }
    void tableViewReturnKeyPressed(PLNSTableView*, QKeyEvent*) override { ++returns; }
    void tableViewMouseDown(PLNSTableView*, QMouseEvent*) override { ++mouseDowns; }
    bool isViewBased() const override { return viewBased; }
    QWidget* tableViewViewForTableColumn(PLNSTableView*, int column, int row) override
    {
        // The text names the cell, row first: row 3, column 1 gives "3/1". The widget has no
        // parent yet because the table takes ownership of it.
        return new QLineEdit(QStringLiteral("%1/%2").arg(row).arg(column));
    }
};

// The key router's messages under /Key.
class KeyLog : public OSCNodeDelegateProtocol {
public:
    std::vector<std::pair<QString, bool>> messages;
    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg) override
    {
        // A missing message or value is logged as false, the same as a key up, so an entry of true
        // proves that a value arrived.
        const auto v = msg ? msg->valueAtIndex(0) : nullptr;
        messages.emplace_back(node->fullName(), v && v->boolValue());
    }
};

struct Fixture {
    // Members are destroyed in reverse order: the model goes first, which a Qt item view copes
    // with by dropping it, and then the window deletes the table as its child. The table must
    // therefore not be deleted separately.
    TableTestSupplier window;
    QStandardItemModel model{5, 2};
    CountingTable* table = new CountingTable(&window);

    Fixture()
    {
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        table->setModel(&model);
        table->setGeometry(10, 10, 300, 200);
        window.show();
        table->setFocus();
        QApplication::setActiveWindow(&window);
        // Exposed too: a repaint of a window the server has not yet mapped paints nothing, and
        // the cases read what a paint applies.
        PLWaitFor([&] { return window.isActiveWindow() && window.windowHandle() && window.windowHandle()->isExposed(); },
                  std::chrono::seconds(5));
        // Applies the theme at once, so a test can read colours and heights straight away and
        // counts its own changes from a themed state.
        table->tableRedrawNotification();
    }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& i : table->selectionModel()->selectedRows())
            rows.append(i.row());
        // The selection model gives rows in the order of its selection ranges, not by number, so
        // they are sorted to compare with a plain list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void key(QWidget* to, int qtKey, QEvent::Type type = QEvent::KeyPress)
    {
        // sendEvent delivers before it returns and goes to the given widget whatever has the
        // focus, so most effects can be checked on the next line.
        QKeyEvent e(type, qtKey, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }
};

bool near(double a, double b)
{
    // The tolerance is half of one 8-bit colour step, about 0.00196, which absorbs the rounding of
    // a stored channel.
    return std::abs(a - b) < 0.5 / 255.0;
}

} // namespace

TEST(PLNSTableView, BlackTextBlendsTheGridButCellsStayBlack)
{
    Fixture f;
    const QColor grid = f.table->gridColor();
    // The expected values match four fifths of the 0.2 fill plus one fifth of the blend colour.
    // Green and blue: 0.8 × 0.2 = 0.16. Red: black text blends as 1/255, so 0.16 + 0.2/255 =
    // 0.1607843.
    EXPECT_TRUE(near(grid.redF(), 0.1607843)) << grid.redF();
    EXPECT_TRUE(near(grid.greenF(), 0.16)) << grid.greenF();
    EXPECT_TRUE(near(grid.blueF(), 0.16)) << grid.blueF();
    EXPECT_TRUE(near(grid.alphaF(), 1));
    auto* cell = qobject_cast<NSTextFieldTableFormatSuppliedCell*>(f.table->itemDelegate());
    ASSERT_TRUE(cell);
    // The 1/255 red belongs to the blend alone; the cell draws its text in the theme's exact
    // black.
    EXPECT_EQ(cell->textColor(), QColor(Qt::black));
    EXPECT_EQ(f.table->colorHeaderView()->frameColor(), grid);
    ASSERT_TRUE(f.table->core().cornerView());
    EXPECT_EQ(f.table->core().cornerView()->frameColor(), grid);
    EXPECT_EQ(f.table->colorHeaderView()->bgColor(), f.window.bg);
    EXPECT_EQ(f.table->tableColumn(0)->headerCell().titleAttributes(), f.window.labels);

    // Without a text colour the grid takes "frame" and says so.
    PLLogCapture log;
    // Replaces the whole text entry with one that has a font but no colour, which leaves the grid
    // nothing to blend with.
    f.window.table.insert("textAttribs", QVariantMap{{"NSFont", QFont("DejaVu Sans", 10)}});
    f.table->tableRedrawNotification();
    EXPECT_EQ(log.count("err: using frame color"), 1);
    EXPECT_EQ(f.table->gridColor(), QColor(78, 78, 84));
}

TEST(PLNSTableView, RowAndHeaderHeightsFollowTheTextHeight)
{
    // Text height is cut to a whole number, and the header is 18 when its base is under 14,
    // otherwise base + 1. The base is the custom header height if there is one, else the text
    // height: 16.8 gives 16 and 17, a custom 30 gives 31, a custom 10 gives 18. A custom row
    // height of 22 changes the row but leaves the header at 17.
    const struct {
        double text;
        int customRow, customHeader, row, header;
    } cases[] = {
        {16.8, -1, -1, 16, 17},
        {13.9, -1, -1, 13, 18},   // under 14: the header stays 18
        {16.8, 22, -1, 22, 17},
        {16.8, -1, 30, 16, 31},
        {16.8, -1, 10, 16, 18},
    };
    for (const auto& c : cases) {
        const auto [row, header] = PLNSTableViewCore::rowAndHeaderHeights(c.text, c.customRow, c.customHeader);
        EXPECT_EQ(row, c.row) << c.text << " " << c.customRow;
        EXPECT_EQ(header, c.header) << c.text << " " << c.customHeader;
    }

    Fixture f;
    const QVariantMap attribs = f.window.table.value("textAttribs").toMap();
    const double h = PLNSTableViewCore::stringHeight("Tpqyg", attribs);
    EXPECT_EQ(f.table->rowHeight(), int(h));
    EXPECT_EQ(f.table->rowHeight(0), int(h));
    EXPECT_EQ(f.table->headerHeight(), int(h) < 14 ? 18 : int(h) + 1);

    // The custom header height waits for the next theme application; the row height asks for one.
    const int before = f.table->headerHeight();
    f.table->setCustomHeaderHeight(40);
    QApplication::processEvents();
    EXPECT_EQ(f.table->headerHeight(), before);
    f.table->tableRedrawNotification();
    // The custom height goes through the same rule as a text height: 40 + 1.
    EXPECT_EQ(f.table->headerHeight(), 41);
    f.table->setCustomRowHeight(25);
    EXPECT_TRUE(f.table->needsColors());
    // setCustomRowHeight only marks the theme as due; this repaint applies it, and with it the new
    // row height.
    f.table->repaint();
    EXPECT_EQ(f.table->rowHeight(1), 25);
}

TEST(PLNSTableView, ThemeChangesReloadOnlyCellBasedTables)
{
    for (const bool viewBased : {false, true}) {
        Fixture f;
        Delegate d;
        d.viewBased = viewBased;
        f.table->setTableDelegate(&d);
        // Taken after the delegate is set, so a reload caused by setting it is not counted against
        // the theme change.
        const int before = f.table->reloads;
        f.table->tableRedrawNotification();
        EXPECT_EQ(f.table->reloads - before, viewBased ? 0 : 1) << viewBased;
        EXPECT_FALSE(f.table->needsColors());
    }
}

TEST(PLNSTableView, ReloadsFromManyThreadsAreOneMainThreadReloadAndWithholdValues)
{
    Fixture f;
    f.table->reloads = 0;
    const QModelIndex cell = f.model.index(1, 1);
    EXPECT_EQ(f.table->dataSourceValue(cell).toString(), "r1c1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                f.table->reloadData();
        });
    // Joining blocks the main thread without running its event loop, so the reload those 100
    // requests asked for cannot have started by the next check.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(f.table->reloads, 0);   // nothing ran on those threads
    EXPECT_FALSE(f.table->dataSourceValue(cell).isValid());   // empty, not stale
    PLWaitFor([&] { return f.table->reloads > 0; }, std::chrono::seconds(2));
    // A second queued reload would run here and push the count to 2; without this step the test
    // could pass before it arrived.
    QApplication::processEvents();
    EXPECT_EQ(f.table->reloads, 1);
    EXPECT_TRUE(f.table->valuesWithheldDuringReload);
    EXPECT_EQ(f.table->dataSourceValue(cell).toString(), "r1c1");

    f.table->setNeedsReloadBeforeDraw();
    EXPECT_FALSE(f.table->dataSourceValue(cell).isValid());
    // Called on the main thread, the reload runs before the call returns: both flags are checked
    // next with no event processing in between.
    f.table->reloadData();
    EXPECT_FALSE(f.table->needsReloadBeforeDraw());
    EXPECT_FALSE(f.table->pendingReload());
    EXPECT_EQ(f.table->dataSourceValue(cell).toString(), "r1c1");
}

TEST(PLNSTableView, KeysGoWhereTheRoutingTableSays)
{
    using R = PLNSTableViewCore::KeyRoute;
    // The order of the rules shows in the cases. For a table, a delegate that answers Return comes
    // before learn mode and swallows the key up. Learn mode then sends arrows and Backspace to the
    // router, which otherwise stay with the platform. Other keys, Delete among them, go to the
    // router in either mode.
    const struct {
        int key;
        bool up, learn, delegateAnswers, outline;
        R route;
    } cases[] = {
        {Qt::Key_Return, false, false, true, false, R::Delegate},
        {Qt::Key_Enter, false, true, true, false, R::Delegate},
        {Qt::Key_Return, true, false, true, false, R::Nothing},
        {Qt::Key_Return, false, false, false, false, R::Router},
        {Qt::Key_Enter, true, false, false, false, R::Router},
        {Qt::Key_Return, false, false, true, true, R::Router},   // outlines: always the router
        {Qt::Key_Up, false, false, false, false, R::Platform},
        {Qt::Key_Up, false, true, false, false, R::Router},
        {Qt::Key_Backspace, true, false, false, true, R::Platform},
        {Qt::Key_Backspace, false, true, false, false, R::Router},
        {Qt::Key_Left, true, true, false, true, R::Router},
        {Qt::Key_A, false, false, false, false, R::Router},
        {Qt::Key_Delete, false, false, false, false, R::Router},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLNSTableViewCore::routeKey(c.key, c.up, c.learn, c.delegateAnswers, c.outline), c.route)
            << c.key << " up " << c.up << " learn " << c.learn;
}

TEST(PLNSTableView, LearnModeArrowIsAKeyMessageAndTheSelectionStays)
{
    Fixture f;
    const auto& space = OSCAddressSpace::mainAddressSpace();
    ASSERT_TRUE(space);
    auto log = std::make_shared<KeyLog>();
    const auto node = space->findNodeForAddress("/Key/Up", true);
    ASSERT_TRUE(node);
    node->addDelegate(log);
    f.table->selectRow(2);
    TheApplication::setHardwareLearnFlag(true);
    f.key(f.table, Qt::Key_Up);
    f.key(f.table, Qt::Key_Up, QEvent::KeyRelease);
    // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
    // would otherwise keep learn mode on for later tests.
    TheApplication::setHardwareLearnFlag(false);
    ASSERT_EQ(log->messages.size(), 2u);
    EXPECT_EQ(log->messages[0], std::make_pair(QString("/Key/Up"), true));
    EXPECT_EQ(log->messages[1], std::make_pair(QString("/Key/Up"), false));
    EXPECT_EQ(f.selectedRows(), QList<int>{2});
    // The selection moves from row 2 to row 1 and the log stays at two messages: a key is handled
    // by the table or sent to the router, not both.
    f.key(f.table, Qt::Key_Up);   // out of learn mode the table moves
    EXPECT_EQ(f.selectedRows(), QList<int>{1});
    EXPECT_EQ(log->messages.size(), 2u);

    // Return goes to a delegate that answers it, and nothing is sent on its key up.
    Delegate d;
    d.answersReturn = true;
    f.table->setTableDelegate(&d);
    const auto ret = space->findNodeForAddress("/Key/Return", true);
    ret->addDelegate(log);
    // The press counts once at the delegate and the release goes nowhere, so the log on the Return
    // node gains nothing from either.
    f.key(f.table, Qt::Key_Enter);
    f.key(f.table, Qt::Key_Enter, QEvent::KeyRelease);
    EXPECT_EQ(d.returns, 1);
    EXPECT_EQ(log->messages.size(), 2u);
    // The nodes belong to the main address space, which outlives this test, so the log is taken
    // off both.
    node->removeDelegate(log.get());
    ret->removeDelegate(log.get());
}

TEST(PLNSTableView, ReturnEndsACellEditWithMovementZeroAndTheTableKeepsFocus)
{
    Fixture f;
    const QModelIndex index = f.model.index(1, 0);
    f.table->setCurrentIndex(index);
    // The cast reaches the base class's public edit(index), which calls the virtual three-argument
    // edit(), so the table's own handling still takes part.
    static_cast<QAbstractItemView*>(f.table)->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(f.table->indexWidget(index));
    ASSERT_TRUE(editor);
    EXPECT_EQ(f.table->editingRow(), 1);
    EXPECT_EQ(f.table->editingColumn(), 0);
    editor->setFocus();
    editor->setText("edited");
    // The ring is waited for rather than read at once, since its opacity may follow the focus
    // change only after events have run.
    PLWaitFor([&] { return f.table->core().cellFocusRingLayer()->ringOpacity > 0; }, std::chrono::seconds(2));
    EXPECT_GT(f.table->core().cellFocusRingLayer()->ringOpacity, 0);
    f.key(editor, Qt::Key_Return);
    // Qt's item delegate queues the commit and the close when Return is pressed, so the edit ends
    // only once the event loop runs.
    PLWaitFor([&] { return !f.table->movements.empty(); }, std::chrono::seconds(2));
    ASSERT_EQ(f.table->movements, std::vector<int>{0});
    EXPECT_EQ(f.table->editingRow(), -1);
    EXPECT_TRUE(f.table->hasFocus());
    EXPECT_EQ(f.model.item(1, 0)->text(), "edited");
    EXPECT_EQ(f.table->core().cellFocusRingLayer()->ringOpacity, 0);
    // The condition never holds, so this simply lets events run for 100 ms before the table's own
    // ring is read.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_GT(f.table->core().focusRingLayer()->ringOpacity, 0);   // focused, not editing
}

TEST(PLNSTableView, RightClicksSelectByTheMenuRules)
{
    Fixture f;
    auto rightClick = [&](int row) {
        // Row -1 stands for empty space: five text-high rows end well above a point 3 pixels from
        // the bottom of the viewport.
        const QPoint at = row < 0 ? QPoint(5, f.table->viewport()->height() - 3) : f.table->visualRect(f.model.index(row, 0)).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, f.table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.table->viewport(), &e);
    };
    auto select = [&](QList<int> rows) {
        // The loop only adds rows, so the old selection has to go first for each case to start
        // from exactly its own "before" list.
        f.table->clearSelection();
        for (int r : rows)
            f.table->selectionModel()->select(f.model.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    const struct {
        QList<int> before;
        int clicked;
        QList<int> after;
    } cases[] = {
        {{1, 2}, 2, {1, 2}},   // on a selected row: kept
        {{1, 2}, 4, {4}},      // on an unselected row: that row alone
        {{1, 2}, -1, {}},      // below the last row: nothing
        {{}, 0, {0}},
    };
    for (const auto& c : cases) {
        select(c.before);
        rightClick(c.clicked);
        EXPECT_EQ(f.selectedRows(), c.after) << c.clicked;
    }
}

TEST(PLNSTableView, TheCellRingRoundsWithTheButtonRadiusUpToHalfTheHeight)
{
    Fixture f;
    QVariantMap& buttons = ThemeColorStore::buttonColorDict();
    // The dictionary is held by reference and shared, so a copy is kept here and written back at
    // the end.
    const QVariantMap saved = buttons;
    auto setRadius = [&](double r) {
        // toMap() returns a copy at each level, so a change has to be inserted back level by level
        // to reach the shared dictionary. A missing level reads as an empty map, which lets this
        // rebuild "selected" after it was removed.
        QVariantMap selected = buttons.value("selected").toMap();
        QVariantMap unsync = selected.value("unsync").toMap();
        unsync.insert("radius", r);
        selected.insert("unsync", unsync);
        buttons.insert("selected", selected);
    };
    setRadius(3);
    EXPECT_DOUBLE_EQ(f.table->core().cellFocusRingCornerRadius(), 3);
    setRadius(1000);
    // For a table 200 high, a radius of 1000 is cut to 100; the 3 above is under that limit and
    // passes unchanged.
    EXPECT_DOUBLE_EQ(f.table->core().cellFocusRingCornerRadius(), f.table->height() / 2.0);
    buttons.remove("selected");
    // With no radius in the theme the ring has square corners.
    EXPECT_DOUBLE_EQ(f.table->core().cellFocusRingCornerRadius(), 0);

    setRadius(3);
    const QModelIndex index = f.model.index(2, 1);
    // The path follows the cell being edited, so an edit has to be open before it is updated. The
    // ring then lies 2 pixels outside the cell on each side.
    static_cast<QAbstractItemView*>(f.table)->edit(index);
    f.table->core().updateCellFocusRingPath();
    const QRectF ring = f.table->core().cellFocusRingLayer()->path.boundingRect();
    EXPECT_EQ(ring, QRectF(f.table->visualRect(index).adjusted(-2, -2, 2, 2)));
    buttons = saved;
}

TEST(PLNSTableView, DoubleClickFocusesOnlyAnEditableFieldOfACellView)
{
    Fixture f;
    Delegate d;
    d.viewBased = true;
    f.table->setTableDelegate(&d);
    // On the main thread this makes the cell widgets before it returns, so indexWidget() can be
    // asked right away.
    f.table->reloadData();
    auto* field = qobject_cast<QLineEdit*>(f.table->indexWidget(f.model.index(3, 1)));
    ASSERT_TRUE(field);
    const QPoint at = f.table->visualRect(f.model.index(3, 1)).center();
    EXPECT_TRUE(f.table->core().focusEditableFieldAt(at));
    EXPECT_TRUE(field->hasFocus());
    field->setReadOnly(true);
    // Takes the focus back from the field, so the refused attempt starts from the table.
    f.table->setFocus();
    EXPECT_FALSE(f.table->core().focusEditableFieldAt(at));
    EXPECT_FALSE(f.table->core().focusEditableFieldAt(QPoint(5, f.table->viewport()->height() - 2)));
}

TEST(PLNSTableView, RowsAreFilledAndSelectedInThemeColours)
{
    Fixture f;
    f.table->selectRow(1);
    f.table->repaint();
    const QImage shot = f.table->viewport()->grab().toImage();
    const QRect row0 = f.table->visualRect(f.model.index(0, 1));
    const QRect row1 = f.table->visualRect(f.model.index(1, 1));
    // Sampled 4 pixels inside the right edge of the second column, beyond the short left-aligned
    // text, so the pixel shows the row's background. Selecting row 1 covers its whole width, hence
    // the selection colour in this column too.
    EXPECT_EQ(shot.pixelColor(row0.right() - 4, row0.center().y()).rgb(), QColor::fromRgbF(0.2f, 0.2f, 0.2f).rgb());
    EXPECT_EQ(shot.pixelColor(row1.right() - 4, row1.center().y()).rgb(), QColor(66, 98, 158).rgb());
}

TEST(PLNSTableView, MouseDownsReachTheDelegateWhileItLives)
{
    Fixture f;
    auto d = std::make_unique<Delegate>();
    f.table->setTableDelegate(d.get());
    const QPoint at = f.table->visualRect(f.model.index(2, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, f.table->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(f.table->viewport(), &press);
    EXPECT_EQ(d->mouseDowns, 1);
    EXPECT_EQ(f.table->modifiersOnClick(), Qt::ControlModifier);
    EXPECT_EQ(f.selectedRows(), QList<int>{2});
    // The table is not told of this; the delegate's life token expires with it, and the table then
    // reads its delegate as null.
    d.reset();
    EXPECT_EQ(f.table->tableDelegate(), nullptr);   // held weakly
    QMouseEvent again(QEvent::MouseButtonPress, at, f.table->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.table->viewport(), &again);
    // The modifiers change from Control to none, which shows that the second press was still
    // handled with no delegate to tell.
    EXPECT_EQ(f.table->modifiersOnClick(), Qt::NoModifier);
}

TEST(NSTextFieldTableFormatSuppliedCell, TheEditorTakesTheTableTextFirstAndIsLeftAloneWithoutASupplier)
{
    Fixture f;
    // No theme notification follows: the cell reads the table's attributes when it sets up the
    // editor, so the new colour counts at once.
    f.window.table.insert("textAttribs", QVariantMap{{"NSColor", QColor(Qt::yellow)}, {"NSFont", QFont("DejaVu Sans", 10)}});
    NSTextFieldTableFormatSuppliedCell cell;
    QLineEdit editor;
    cell.setUpFieldEditorAttributes(&editor, f.table);
    EXPECT_EQ(editor.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::yellow));   // not the label white

    PLLogCapture log;
    QWidget loose;
    QLineEdit untouched;
    const QPalette before = untouched.palette();
    // The loose widget has no themed window above it, so no supplier is found: one message is
    // logged and the editor's palette stays as it was.
    cell.setUpFieldEditorAttributes(&untouched, &loose);
    EXPECT_EQ(log.count("-[NSTextFieldTableFormatSuppliedCell setUpFieldEditorAttributes:]"), 1);
    EXPECT_EQ(untouched.palette(), before);
}
