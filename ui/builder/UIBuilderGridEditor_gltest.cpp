// Editing a builder's grid with synthetic mouse events on the view.
#include "ui/builder/UIBuilderGridEditor.h"

#include "platform/sprites/PLSpriteView.h"
#include "ui/builder/UIBuilderView.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/models/ElementBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWindow>

namespace {

constexpr double kCell = 20;

// A view that keeps 20-point cells: it grows with the grid, as a builder view in a scroll view
// does, and places the editor's sprites when it updates them.
class CellView : public PLSpriteView, public UIBuilderViewProtocol {
public:
    UIBuilderGridEditor* editor = nullptr;
    int gridPushes = 0;

    void builderItemAdded(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override {}
    void builderItemRemoved(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override {}
    void builderNeedsLayout(UIBuilder*) override {}
    void builderNeedsDisplay(UIBuilder*) override { setSpritesNeedUpdate(true); }
    void builderGridChanged(UIBuilder* builder) override
    {
        ++gridPushes;
        const QSizeF g = builder->gridSize();
        resize(int(g.width() * kCell), int(g.height() * kCell));
        setSpritesNeedUpdate(true);
    }

protected:
    void updateSprites() override
    {
        if (editor)
            editor->placeSprites();
    }
};

// Counts the hooks the base leaves empty.
class CountingEditor : public UIBuilderGridEditor {
public:
    using UIBuilderGridEditor::UIBuilderGridEditor;
    QList<std::shared_ptr<UIBuilderItem>> doubleClicked;
    int menus = 0;
    void _doubleClickedGridItem(const std::shared_ptr<UIBuilderItem>& item) override { doubleClicked.append(item); }
    void _displayCtxMenu() override { ++menus; }
};

class GridEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(600, 400);
        view = new CellView;
        view->setParent(&parent);
        view->move(100, 100);
        handle = std::shared_ptr<UIBuilderViewProtocol>(view, [](UIBuilderViewProtocol*) {});
        builder->setView(handle);
        owned = std::make_unique<CountingEditor>(view, builder);
        editor = owned.get();
        view->editor = editor;
        parent.show();
        ASSERT_TRUE(PLWaitFor([&] { return parent.windowHandle() && parent.windowHandle()->isExposed(); }));
    }
    void TearDown() override { builder->prepareToBeDeleted(); }

    // An element box (minimum 3 x 2) at that grid frame.
    std::shared_ptr<UIBuilderItem> add(const QString& key, const QRectF& gridFrame)
    {
        auto item = builder->createElementForKey<ElementBox>(key, 27);
        item->setGridFrame(gridFrame);
        return item;
    }
    // Grid mode with editing, a grid of that size.
    void edit(const QSizeF& size)
    {
        builder->setGridMode(true);
        builder->setGridModeEditFlag(true);
        builder->setGridSize(size);
        view->builderGridChanged(builder.get());
    }
    void send(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
        QApplication::sendEvent(view, &e);
    }
    void press(QPointF at, Qt::KeyboardModifiers mods = {}) { send(QEvent::MouseButtonPress, at, mods); }
    void drag(QPointF at) { send(QEvent::MouseMove, at); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at); }
    void click(QPointF at, Qt::KeyboardModifiers mods = {})
    {
        press(at, mods);
        release(at);
    }
    // The centre of a cell, in view points.
    static QPointF at(double column, double row) { return {(column + 0.5) * kCell, (row + 0.5) * kCell}; }
    QStringList selectedKeys() const
    {
        QStringList keys;
        for (const auto& i : builder->selectedItems())
            keys << i->key();
        return keys;
    }

    QWidget parent;
    CellView* view = nullptr;   // owned by parent
    std::shared_ptr<UIBuilderViewProtocol> handle;
    std::shared_ptr<UIBuilder> builder = UIBuilder::create();
    std::unique_ptr<CountingEditor> owned;   // goes before the view
    CountingEditor* editor = nullptr;
};

} // namespace

TEST_F(GridEditorTest, AClickSelectsAnItemAloneAndTheDragThatStartsWithItMovesIt)
{
    const auto a = add("a", {0, 0, 4, 2});
    const auto b = add("b", {5, 0, 4, 2});
    edit({10, 5});
    click(at(1, 1));
    EXPECT_EQ(selectedKeys(), QStringList{"a"});

    press(at(6, 1));
    EXPECT_EQ(selectedKeys(), QStringList{"b"});
    EXPECT_FALSE(editor->box()->hidden());
    EXPECT_EQ(editor->box()->rect(), QRectF(100, 0, 80, 40));
    drag(at(6, 1) + QPointF(0, 2 * kCell));
    release(at(6, 1) + QPointF(0, 2 * kCell));
    EXPECT_EQ(b->gridFrame(), QRectF(5, 2, 4, 2));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 4, 2));
    EXPECT_EQ(editor->box()->rect(), QRectF(100, 40, 80, 40));   // the box followed

    // A click on the empty background clears the selection and hides the box.
    click(at(9.5, 4.5));
    EXPECT_TRUE(selectedKeys().isEmpty());
    EXPECT_TRUE(editor->box()->hidden());
    EXPECT_TRUE(editor->br()->hidden());
}

TEST_F(GridEditorTest, ShiftClicksToggleItemsAndAShiftedBandAddsToTheSelectionAtThePress)
{
    add("a", {0, 0, 2, 2});
    add("b", {3, 0, 2, 2});
    add("c", {6, 0, 2, 2});
    add("d", {3, 3, 2, 2});
    edit({10, 5});
    click(at(0, 0));
    click(at(3, 0), Qt::ShiftModifier);
    EXPECT_EQ(selectedKeys(), (QStringList{"a", "b"}));
    // On the box, over a selected item: removed; the gesture ends (the drag moves nothing).
    press(at(0, 0), Qt::ShiftModifier);
    drag(at(2, 2));
    release(at(2, 2));
    EXPECT_EQ(selectedKeys(), QStringList{"b"});
    EXPECT_EQ(builder->elementForKey("b")->gridFrame(), QRectF(3, 0, 2, 2));
    // A shift-drag on the background: c and d join b; a stays out of the band.
    const QPointF from = at(9, 4);
    press(from, Qt::ShiftModifier);
    drag({39, 20});
    EXPECT_EQ(selectedKeys(), (QStringList{"b", "c", "d"}));
    // Without shift the band selects exactly what it touches.
    release({39, 20});
    press(from);
    drag(at(7, 1));
    release(at(7, 1));
    EXPECT_EQ(selectedKeys(), QStringList{"c"});
}

TEST_F(GridEditorTest, TheRubberBandShowsFromPressToPointerAndSelectsWhatItMeets)
{
    add("a", {1, 0, 1, 1});   // view frame (22, 2, 16, 16)
    add("b", {0, 1, 1, 1});   // (2, 22, 16, 16)
    add("c", {2, 2, 1, 1});   // (42, 42, 16, 16): beyond the band's corner (31, 41)
    edit({10, 5});
    press({10, 10});
    EXPECT_TRUE(editor->bgDragHighlightRect().isNull());
    drag({30, 40});
    EXPECT_EQ(editor->bgDragHighlightRect(), QRectF(10, 10, 21, 31));
    EXPECT_EQ(selectedKeys(), (QStringList{"a", "b"}));
    release({30, 40});
    EXPECT_TRUE(editor->bgDragHighlightRect().isNull());
}

TEST_F(GridEditorTest, MovesRoundThePointersOffsetToWholeCells)
{
    const struct {
        QPointF offset;
        QRectF frame;
    } cases[] = {
        {{29, -9}, {3, 2, 2, 2}},
        {{30, 10}, {4, 3, 2, 2}},
        {{9, 9}, {2, 2, 2, 2}},
        {{-10, -10}, {1, 1, 2, 2}},
    };
    const auto a = add("a", {2, 2, 2, 2});
    edit({10, 6});
    for (const auto& c : cases) {
        a->setGridFrame({2, 2, 2, 2});
        const QPointF from = at(3, 3);
        press(from);
        // Through a few intermediate points: only the offset at each drag counts.
        drag(from + c.offset / 3);
        drag(from + c.offset / 2);
        drag(from + c.offset);
        release(from + c.offset);
        EXPECT_EQ(a->gridFrame(), c.frame) << c.offset.x() << "," << c.offset.y();
    }
}

TEST_F(GridEditorTest, MovingPastTheLeftEdgeGrowsTheGridThereAndKeepsItemsUnderThePointer)
{
    const auto a = add("a", {0, 1, 2, 2});
    const auto b = add("b", {4, 0, 2, 2});
    const auto unplaced = add("n", {});
    edit({8, 4});
    const QPoint origin = view->pos();
    const QPointF from = at(1, 2);
    press(from);
    drag(from - QPointF(kCell, 0));
    EXPECT_EQ(builder->gridSize(), QSizeF(9, 4));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 1, 2, 2));
    EXPECT_EQ(b->gridFrame(), QRectF(5, 0, 2, 2));
    EXPECT_EQ(unplaced->gridFrame(), QRectF());   // still waiting for its place
    EXPECT_EQ(view->pos(), origin - QPoint(int(kCell), 0));
    // The view moved under the pointer: the same screen point now reads one cell further right
    // and moves nothing more; one more cell left grows the grid again.
    drag(from);
    EXPECT_EQ(a->gridFrame(), QRectF(0, 1, 2, 2));
    drag(from - QPointF(kCell, 0));
    EXPECT_EQ(builder->gridSize(), QSizeF(10, 4));
    EXPECT_EQ(b->gridFrame(), QRectF(6, 0, 2, 2));
    release(from - QPointF(kCell, 0));
    // Past the right and bottom edges the grid grows there and nothing shifts.
    press(at(6, 1));
    drag(at(6, 1) + QPointF(5 * kCell, 2 * kCell));
    release(at(6, 1) + QPointF(5 * kCell, 2 * kCell));
    EXPECT_EQ(b->gridFrame(), QRectF(11, 2, 2, 2));
    EXPECT_EQ(builder->gridSize(), QSizeF(13, 4));
}

TEST_F(GridEditorTest, CornerHandlesResizeASingleItemWithinItsMinimum)
{
    const auto a = add("a", {2, 2, 4, 2});
    edit({10, 6});
    click(at(3, 3));
    ASSERT_FALSE(editor->br()->hidden());
    // br sits on the box's top-right corner (the view's y grows downward).
    const QPointF br = editor->br()->rect().center();
    EXPECT_EQ(br, QPointF(120, 40));
    press(br);
    EXPECT_EQ(editor->resizeGridOrigin(), QPointF(2, 4));
    drag({160, 20});   // the cell corner (8, 1)
    EXPECT_EQ(a->gridFrame(), QRectF(2, 1, 6, 3));
    drag({60, 60});    // (2, 3, 1, 1): below 3 x 2, ignored
    EXPECT_EQ(a->gridFrame(), QRectF(2, 1, 6, 3));
    drag({0, 140});    // across the fixed corner: the frame flips to its other side
    EXPECT_EQ(a->gridFrame(), QRectF(0, 4, 2, 3));
    EXPECT_EQ(builder->gridSize(), QSizeF(10, 7));   // and reaches a row further down
    release({0, 140});

    // tl (bottom left on screen) keeps the top right corner; past the top edge the grid grows
    // upward and the fixed corner moves with the items.
    a->setGridFrame({2, 2, 4, 2});
    editor->placeSprites();
    press(editor->tl()->rect().center());
    EXPECT_EQ(editor->resizeGridOrigin(), QPointF(6, 2));
    drag({40, -20});   // the cell corner (2, -1)
    EXPECT_EQ(builder->gridSize(), QSizeF(10, 8));
    EXPECT_EQ(a->gridFrame(), QRectF(2, 0, 4, 3));
    EXPECT_EQ(editor->resizeGridOrigin(), QPointF(6, 3));
    release({40, -20});
}

TEST_F(GridEditorTest, TwoSelectedItemsHideTheHandlesAndAreOutlinedEach)
{
    add("a", {0, 0, 2, 2});
    add("b", {4, 2, 2, 2});
    edit({10, 5});
    click(at(0, 0));
    // One selected: its handles show, filled in the selection colour (red without a theme).
    view->repaint();
    ASSERT_FALSE(editor->br()->hidden());
    EXPECT_EQ(view->grab().toImage().pixelColor(editor->br()->rect().center().toPoint()), QColor(Qt::red));
    click(at(4, 2), Qt::ShiftModifier);
    view->repaint();
    EXPECT_EQ(selectedKeys(), (QStringList{"a", "b"}));
    EXPECT_EQ(editor->box()->rect(), QRectF(0, 0, 120, 80));
    for (const auto& h : {editor->tl(), editor->tr(), editor->bl(), editor->br()})
        EXPECT_TRUE(h->hidden());
    const QImage image = view->grab().toImage();
    // Each item's view frame (inset 2) enlarged by 1: outlines at 1 and 81 for b's left edge.
    EXPECT_EQ(image.pixelColor(81, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 60), QColor(Qt::red));   // the box outline
    // A press on a handle's place does nothing while it is hidden: the box takes it (a move).
    press({116, 76});
    EXPECT_EQ(selectedKeys(), (QStringList{"a", "b"}));
    release({116, 76});
}

TEST_F(GridEditorTest, DoubleClicksAndRightClicksGoToTheHooks)
{
    const auto a = add("a", {0, 0, 2, 2});
    edit({10, 5});
    click(at(0, 0));
    send(QEvent::MouseButtonDblClick, at(0, 0));
    release(at(0, 0));
    ASSERT_EQ(editor->doubleClicked.size(), 1);
    EXPECT_EQ(editor->doubleClicked.first(), a);
    // Right presses on the box, on the background and a control-click all show the menu.
    send(QEvent::MouseButtonPress, at(0, 0), {}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, at(0, 0), {}, Qt::RightButton);
    send(QEvent::MouseButtonPress, at(8, 4), {}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, at(8, 4), {}, Qt::RightButton);
    press(at(8, 4), Qt::ControlModifier);
    release(at(8, 4));
    EXPECT_EQ(editor->menus, 3);
    EXPECT_EQ(selectedKeys(), QStringList{"a"});   // none of them changed the selection

    // The base hooks only log.
    PLLogCapture log;
    UIBuilderGridEditor plain(view, builder);
    plain._displayCtxMenu();
    plain._doubleClickedGridItem(a);
    QObject sender;
    sender.setObjectName("Delete");
    plain._ctxMenuDelBox(&sender);
    plain._ctxMenuDupBox(nullptr);
    EXPECT_TRUE(PLWaitFor([&] { return log.hasLine("ERR: -[UIBuilder _displayCtxMenu]"); }));
    EXPECT_TRUE(PLWaitFor([&] { return log.has("-[UIBuilder _ctxMenuDelBox:] ... Delete"); }));
    EXPECT_TRUE(PLWaitFor([&] { return log.has("-[UIBuilder _ctxMenuDupBox:]"); }));
}

TEST_F(GridEditorTest, OutsideGridEditingAndOnceDeletedTheMouseEditsNothing)
{
    const auto a = add("a", {0, 0, 2, 2});
    edit({10, 5});
    builder->setGridModeEditFlag(false);
    click(at(0, 0));
    EXPECT_TRUE(selectedKeys().isEmpty());
    // A selection made while editing is off shows no box, so a drag moves nothing.
    builder->setSelectedGridItem(a);
    view->repaint();
    EXPECT_TRUE(editor->box()->hidden());
    press(at(0, 0));
    drag(at(3, 3));
    release(at(3, 3));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 2, 2));
    builder->setGridModeEditFlag(true);
    click(at(0, 0));
    builder->prepareToBeDeleted();
    press(at(0, 0));
    drag(at(3, 3));
    release(at(3, 3));
    EXPECT_EQ(a->gridFrame(), QRectF(0, 0, 2, 2));
    EXPECT_EQ(editor->_itemAtPixelPoint(at(0, 0)), nullptr);
}

TEST_F(GridEditorTest, LookupsAreHalfOpenAndSplitBySelection)
{
    const auto a = add("a", {0, 0, 2, 2});   // view frame (2, 2, 36, 36)
    const auto b = add("b", {1, 1, 2, 2});   // overlapping a: list order decides
    edit({10, 5});
    builder->setSelectedGridItem(a);
    const struct {
        QPointF point;
        std::shared_ptr<UIBuilderItem> any, selected, deselected;
    } pixels[] = {
        {{2, 2}, a, a, nullptr},
        {{38, 38}, b, nullptr, b},   // a's right and bottom edges are outside it
        {{30, 30}, a, a, b},
        {{1, 1}, nullptr, nullptr, nullptr},
    };
    for (const auto& c : pixels) {
        EXPECT_EQ(editor->_itemAtPixelPoint(c.point), c.any) << c.point.x();
        EXPECT_EQ(editor->_selectedItemAtPixelPoint(c.point), c.selected) << c.point.x();
        EXPECT_EQ(editor->_deselectedItemAtPixelPoint(c.point), c.deselected) << c.point.x();
    }
    EXPECT_EQ(editor->_itemAtGridFramePoint({2, 2}), b);
    EXPECT_EQ(editor->_selectedItemAtGridFramePoint({2, 2}), nullptr);
    EXPECT_EQ(editor->_deselectedItemAtGridFramePoint({0, 0}), nullptr);
    EXPECT_EQ(editor->_deselectedItemAtGridFramePoint({1, 1}), b);
}

// Attached to the builder's own view: the view places the sprites, draws the rubber band and
// lets no item take a press.
TEST(GridEditorOnBuilderView, EditsThroughTheViewThatShowsTheBuilder)
{
    const auto builder = UIBuilder::create();
    QWidget window;
    window.resize(800, 600);
    auto* view = new UIBuilderView(builder, &window);
    view->resize(240, 100);
    auto editor = std::make_unique<UIBuilderGridEditor>(view);
    EXPECT_EQ(view->gridEditing(), editor.get());
    window.show();
    ASSERT_TRUE(PLWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const auto a = builder->createElementForKey<ElementBox>("a", 27);
    const auto b = builder->createSliderForKey("b");
    builder->setGridMode(true);
    builder->setGridModeEditFlag(true);
    view->autoPositionInterface();
    builder->setGridSize({12, 4});   // four empty columns at the right
    ASSERT_EQ(a->gridFrame(), QRectF(0, 0, 8, 2));
    ASSERT_EQ(b->gridFrame(), QRectF(0, 2, 8, 2));
    const double c = editor->cell();
    ASSERT_GT(c, 0);
    const auto send = [&](QEvent::Type type, QPointF at) {
        // Routed as the window would: to the widget under the point.
        QWidget* target = window.childAt(view->mapTo(&window, at.toPoint()));
        ASSERT_EQ(target, view);
        QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), {});
        QApplication::sendEvent(view, &e);
    };
    const QPointF onB(4 * c, 3 * c);
    send(QEvent::MouseButtonPress, onB);
    send(QEvent::MouseButtonRelease, onB);
    ASSERT_EQ(builder->selectedItems().size(), 1);
    EXPECT_EQ(builder->selectedItems().first(), b);
    view->repaint();
    EXPECT_EQ(editor->box()->rect(), view->viewRectForGridRect(QRectF(0, 2, 8, 2)));

    // A band over the empty columns is drawn by the view (dark grey without a theme).
    const QPointF from(10.5 * c, 0.5 * c), to(11.5 * c, 3.5 * c);
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, to);
    EXPECT_TRUE(builder->selectedItems().isEmpty());
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.pixelColor(QPointF(11 * c + c / 3, 2 * c + c / 3).toPoint()), QColor(Qt::darkGray));
    send(QEvent::MouseButtonRelease, to);

    editor.reset();
    EXPECT_EQ(view->gridEditing(), nullptr);
    builder->prepareToBeDeleted();
}
