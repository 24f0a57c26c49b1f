/*
 * Drives a real UIBuilder and its view inside a shown window, then checks widget geometry, model
 * frames, mouse handling or rendered pixels. A test builds a Shown, changes the model through its
 * builder and lets the view catch up: stacked layouts are asked for with autoPositionInterface,
 * while changes of grid mode, grid size or edit flag are mostly waited for with PLWaitFor, since
 * they may reach the view after the setter returns. Panel supplies the theme, render captures the
 * view's own painting without its child widgets, and Band plays the grid editor. Widgets dropped
 * by the view are destroyed only after the test sends the deferred deletes by hand, because no
 * event loop is running at that point.
 */
#include "ui/builder/UIBuilderView.h"

#include "platform/testing/PLWaitFor.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/models/tests/PlainElementKind.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <thread>

namespace {
// Opaque, and different from each other, from the white text and from the red and dark grey drawn
// without a theme, so a single pixel tells which of them was painted.
const QColor kBackground(20, 40, 160);
const QColor kFill(0, 200, 0);

// The parent of the views under test; it hands out a theme only when themed.
class Panel : public QWidget, public FormatSupplier {
public:
    // The theme getters read this on every call, so a test can switch it on later and then tell
    // the view with formatSupplierMayHaveChanged.
    bool themed = false;
    QVariantMap textLabelAttribs() const override
    {
        if (!themed)
            return {};
        // The size is in pixels, so the text height does not follow the screen's resolution; the
        // hint test relies on this to tell one line from two.
        QFont font;
        font.setPixelSize(14);
        return {{ThemeKeys::kFont, font}, {ThemeKeys::kColor, QColor(Qt::white)}};
    }
    // An invalid colour stands for no background: the view keeps what it had, and with nothing set
    // before it fills nothing.
    QColor bgColor() const override { return themed ? kBackground : QColor(); }
    QColor bgColorAtPoint(const QPointF&) override { return bgColor(); }
    QVariantMap tableAttribs() const override { return themed ? QVariantMap{{ThemeKeys::kFill, kFill}} : QVariantMap(); }
};

// A view inside a shown parent, so that resizes arrive at once.
struct Shown {
    // Members are destroyed in reverse order, so the window, which owns the view as its child,
    // goes before this reference to the builder is released.
    std::shared_ptr<UIBuilder> builder = UIBuilder::create();
    Panel window;
    UIBuilderView* view = nullptr;

    explicit Shown(int width = 300, int pads = 10, bool themed = false)
    {
        // Set before the view is made, so that a themed test finds its colours in place without
        // calling formatSupplierMayHaveChanged.
        window.themed = themed;
        builder->setLPad(pads);
        builder->setTPad(pads);
        builder->setRPad(pads);
        builder->setBPad(pads);
        window.resize(1000, 1000);
        view = new UIBuilderView(builder, &window);
        view->resize(width, 100);
        // The view is already a child here, so showing the window shows it too. A hidden widget
        // would get its resize events only once shown, and the checks made right after a resize
        // would fail.
        window.show();
    }
    // Runs before the members are destroyed, so the builder is shut down while its window and view
    // still exist.
    ~Shown() { builder->prepareToBeDeleted(); }

    QRect geometryOf(const std::shared_ptr<UIBuilderItem>& item) const
    {
        QWidget* w = view->viewForItem(item.get());
        // An item without a widget gives a null rectangle, so a comparison fails instead of the
        // test crashing.
        return w ? w->geometry() : QRect();
    }
};

QImage render(QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the child widgets and the window background, which Qt would
    // draw by default. What remains is the view's own painting, so an item's widget cannot hide a
    // grid line or count as drawn.
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

bool drawnIn(const QImage& image, const QRect& area)
{
    // Clipped to the image so that no pixel outside it is read; an area wholly outside gives an
    // empty loop and the answer false.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// Not a QObject, so the view cannot notice its destruction: a test must call
// setGridEditing(nullptr) before a Band on the stack goes out of scope.
struct Band : UIBuilderViewGridEditing {
    QRectF band;
    // Counts the calls from the view's sprite update, which shows that the editor is asked to
    // place its sprites when the view is drawn.
    int placed = 0;
    void placeSprites() override { ++placed; }
    QRectF bgDragHighlightRect() const override { return band; }
};

// An editor that is a QObject, as the grid editor is.
struct BandObject : QObject, Band {};

using OwnKind = PlainElementKind<3>;
// Adds no behaviour; it is a separate type so that dynamic_cast can tell the registered view from
// the default one.
class OwnKindView : public ElementBoxView {
public:
    using ElementBoxView::ElementBoxView;
};
} // namespace

TEST(UIBuilderView, ItemsStackBetweenThePadsFromTheBottomUp)
{
    // Heights add up from pads of 10, a slider of 17, a gap of 4 and a box of 27: 10 + 17 + 4 + 27
    // + 10 = 68. The loading label puts its 30 points on top, giving 98 and moving both items down
    // by 30.
    const struct {
        const char* name;
        bool label;
        int height;
        QRect first;
        QRect second;
    } cases[] = {
        {"two items", false, 68, QRect(10, 10, 280, 17), QRect(10, 31, 280, 27)},
        {"below the loading label", true, 98, QRect(10, 40, 280, 17), QRect(10, 61, 280, 27)},
    };
    for (const auto& c : cases) {
        Shown s;
        const auto slider = s.builder->createSliderForKey(QStringLiteral("a"));
        const auto box = s.builder->createElementForKey<ElementBox>(QStringLiteral("b"), 27);
        ASSERT_TRUE(slider && box) << c.name;
        if (c.label)
            s.view->showLoadingFieldWithString(QStringLiteral("Loading TouchEngine..."));
        // The label has to be shown before this call, because room for it is made by the next
        // stacked layout.
        s.builder->autoPositionInterface();
        EXPECT_EQ(s.view->size(), QSize(300, c.height)) << c.name;
        // In the view the first item is the topmost. Its model frame counts from the bottom edge
        // instead: 68 - 26 - 1 = 41 without the label and 98 - 56 - 1 = 41 with it, the extra 1
        // being there because QRect::bottom is the last row inside the rectangle.
        EXPECT_EQ(s.geometryOf(slider), c.first) << c.name;
        EXPECT_EQ(s.geometryOf(box), c.second) << c.name;
        // The items keep their frames y up, from the builder's bottom edge.
        EXPECT_EQ(slider->frame(), QRectF(c.first.x(), c.height - c.first.bottom() - 1, 280, 17)) << c.name;
        EXPECT_EQ(s.builder->frameSize(), QSizeF(300, c.height)) << c.name;
        EXPECT_TRUE(dynamic_cast<PLSliderControl*>(s.view->viewForItem(slider.get()))) << c.name;
        EXPECT_TRUE(dynamic_cast<ElementBoxView*>(s.view->viewForItem(box.get()))) << c.name;
    }
}

TEST(UIBuilderView, EachControlKindIsShownBoundToItsModel)
{
    Shown s;
    const auto slider = s.builder->createSliderForKey(QStringLiteral("s"));
    const auto toggle = s.builder->createButtonForKey(QStringLiteral("t"));
    const auto momentary = s.builder->createMomentaryButtonForKey(QStringLiteral("m"));
    const auto popUp = s.builder->createPopUpButtonForKey(QStringLiteral("p"));
    const auto* sliderView = dynamic_cast<PLSliderControl*>(s.view->viewForItem(slider.get()));
    const auto* toggleView = dynamic_cast<PLButton*>(s.view->viewForItem(toggle.get()));
    const auto* momentaryView = dynamic_cast<PLButton*>(s.view->viewForItem(momentary.get()));
    const auto* popUpView = dynamic_cast<PLPopUpButton*>(s.view->viewForItem(popUp.get()));
    ASSERT_TRUE(sliderView && toggleView && momentaryView && popUpView);
    // The control must share the item's own model object; with a copy, the value set below would
    // not reach it.
    EXPECT_EQ(sliderView->myUIObject(), slider->object());
    EXPECT_EQ(toggleView->myUIObject(), toggle->object());
    EXPECT_EQ(momentaryView->myUIObject(), momentary->object());
    EXPECT_EQ(popUpView->myUIObject(), popUp->object());

    // A value set on the model shows in its control.
    slider->slider()->setDoubleValue(0.25, false);
    EXPECT_DOUBLE_EQ(sliderView->doubleValue(), 0.25);

    // Deleting an item takes its widget away.
    QPointer<QWidget> gone = s.view->viewForItem(toggle.get());
    s.builder->deleteItemWithKey(QStringLiteral("t"));
    // The local pointer still keeps the item alive, so its address remains a valid key to look up
    // after the builder has let go of it.
    EXPECT_EQ(s.view->viewForItem(toggle.get()), nullptr);
    // The deletion is deferred, and without a running event loop it would stay pending; this
    // delivers just those events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST(UIBuilderView, ClearingTheInterfaceTakesEveryWidgetAway)
{
    Shown s;
    const auto slider = s.builder->createSliderForKey(QStringLiteral("s"));
    // Added directly rather than through a create call with a key, so clearing is checked for both
    // ways an item can enter the builder.
    const auto box = ElementBox::create(QRectF(0, 0, 280, 27));
    s.builder->addElement(box);
    ASSERT_TRUE(s.view->viewForItem(slider.get()) && s.view->viewForItem(box.get()));
    s.builder->clearInterface();
    EXPECT_EQ(s.view->viewForItem(slider.get()), nullptr);
    EXPECT_EQ(s.view->viewForItem(box.get()), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The widgets are gone, not only forgotten (the classes have no meta-object of their own).
    for (QWidget* child : s.view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_FALSE(dynamic_cast<ElementBoxView*>(child));
        EXPECT_FALSE(dynamic_cast<PLSliderControl*>(child));
    }
}

TEST(UIBuilderView, ElementsGetTheirRegisteredViews)
{
    // Registered before the item is created, because the view makes the widget as soon as the
    // builder adds the item.
    ElementViewRegistry::registerElementView(typeid(OwnKind), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
        return new OwnKindView(box, parent);
    });
    Shown s;
    const auto box = s.builder->createElementForKey<OwnKind>(QStringLiteral("own"), 50);
    const auto plain = s.builder->createElementForKey<ElementBox>(QStringLiteral("plain"), 27);
    EXPECT_TRUE(dynamic_cast<OwnKindView*>(s.view->viewForItem(box.get())));
    EXPECT_FALSE(dynamic_cast<OwnKindView*>(s.view->viewForItem(plain.get())));
    // The registry is static and outlasts this test, so the entry is emptied to keep it from
    // affecting tests that run later.
    ElementViewRegistry::registerElementView(typeid(OwnKind), nullptr);
}

TEST(UIBuilderView, AnEmptyBuilderMakesRoomForTheHintOnlyWhenAllowed)
{
    // The pads alone take 10 + 10 = 20; the hint adds 40, which gives 60.
    const struct {
        const char* name;
        bool allowed;
        int height;
    } cases[] = {{"allowed", true, 60}, {"not allowed", false, 20}};
    for (const auto& c : cases) {
        Shown s;
        s.builder->setShowInspectInstructionsIfAppropriate(c.allowed);
        s.builder->autoPositionInterface();
        EXPECT_EQ(s.view->height(), c.height) << c.name;
        EXPECT_EQ(s.view->inspectInstructionVisible(), c.allowed) << c.name;
    }
}

TEST(UIBuilderView, TheHintIsDrawnCentredOnTwoLinesWhenItDoesNotFit)
{
    // With the same text and font, a view 600 wide holds the hint on one line and a view 120 wide
    // has to break it.
    const struct {
        const char* name;
        int width;
        bool twoLines;
    } cases[] = {{"wide", 600, false}, {"narrow", 120, true}};
    for (const auto& c : cases) {
        Shown s(c.width, 10, true);
        s.builder->setShowInspectInstructionsIfAppropriate(true);
        s.builder->autoPositionInterface();
        const QImage image = render(*s.view);
        // The text's extent: every pixel that is not the background.
        QRect text;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) != kBackground)
                    text |= QRect(x, y, 1, 1);
        // The rectangle starts null and uniting it with a pixel yields that pixel, so it is still
        // empty here only if no text was drawn at all.
        ASSERT_FALSE(text.isEmpty()) << c.name;
        EXPECT_EQ(QColor(image.pixel(0, 0)), kBackground) << c.name;
        const QPoint centre = QRect(QPoint(), s.view->size()).center();
        EXPECT_NEAR(text.center().x(), centre.x(), 3) << c.name;
        EXPECT_NEAR(text.center().y(), centre.y(), 3) << c.name;
        // One line of 14-pixel text is well under 20 pixels high; two are well over.
        EXPECT_EQ(text.height() > 20, c.twoLines) << c.name;
    }
}

TEST(UIBuilderView, TheThemeGivesTheBackgroundTheGridLinesAndTheRubberBand)
{
    Shown s(100, 10, true);
    Band band;
    band.band = QRectF(60, 60, 10, 10);
    s.view->setGridEditing(&band);
    s.builder->createSliderForKey(QStringLiteral("a"))->setGridFrame(QRectF(0, 0, 4, 1));
    s.builder->setGridMode(true);
    s.builder->setGridSize(QSizeF(4, 4));
    s.builder->setGridModeEditFlag(true);
    // Waits for both effects: the size shows that the grid was laid out, and the active flag that
    // the edit mode has reached the view.
    ASSERT_TRUE(PLWaitFor([&] { return s.view->size() == QSize(100, 100) && s.view->gridEditingActive(); }));
    const QImage image = render(*s.view);
    // The cells are 100 / 4 = 25 wide with lines on their last column, so x = 49 is a line and x =
    // 40 is not. Row 90 lies between the horizontal lines at 75 and 100, so neither of them can be
    // mistaken for the vertical one. The pixel at (65, 65) is inside the rubber band.
    EXPECT_EQ(QColor(image.pixel(49, 90)), kFill);
    EXPECT_EQ(QColor(image.pixel(40, 90)), kBackground);
    EXPECT_EQ(QColor(image.pixel(65, 65)), kFill);
    s.view->setGridEditing(nullptr);
}

TEST(UIBuilderView, WithoutAThemeNothingIsFilledUntilOneArrives)
{
    Shown s;
    s.builder->autoPositionInterface();
    // The image starts transparent, so any pixel with alpha would mean that the view painted
    // something.
    EXPECT_FALSE(drawnIn(render(*s.view), QRect(QPoint(), s.view->size())));
    EXPECT_FALSE(s.view->backgroundColor().isValid());
    s.window.themed = true;
    s.view->formatSupplierMayHaveChanged();
    EXPECT_EQ(s.view->backgroundColor(), kBackground);
    EXPECT_EQ(QColor(render(*s.view).pixel(1, 1)), kBackground);
}

TEST(UIBuilderView, ResizingLaysTheStackOutAgainAndAScrollViewGivesTheWidth)
{
    Shown s;
    const auto slider = s.builder->createSliderForKey(QStringLiteral("a"));
    s.builder->autoPositionInterface();
    EXPECT_EQ(s.geometryOf(slider).width(), 280);
    // No layout is asked for here: the resize alone must widen the slider to 500 - 20 = 480.
    s.view->resize(500, s.view->height());
    EXPECT_EQ(s.geometryOf(slider), QRect(10, 10, 480, 17));

    QScrollArea area(&s.window);
    area.setGeometry(0, 0, 420, 300);
    area.show();
    area.setWidget(s.view);
    s.view->setScrollView(&area);
    s.builder->autoPositionInterface();
    // Read from the viewport rather than written as 420, since the frame and any scroll bar take
    // part of the area.
    const int visible = area.viewport()->width();
    EXPECT_EQ(s.view->width(), visible);
    EXPECT_EQ(s.geometryOf(slider).width(), visible - 20);
    // The stack follows the visible area.
    area.resize(520, 300);
    // Checked without a wait or a layout call, so the view has to follow the viewport's resize at
    // once.
    EXPECT_EQ(s.view->width(), area.viewport()->width());
    // A scroll area owns its widget and would delete the view along with itself. Taking the view
    // out leaves it without a parent, so it is handed back to the window, which deletes it in the
    // end.
    area.takeWidget();
    s.view->setParent(&s.window);
}

TEST(UIBuilderView, GridModePlacesNewItemsAndSizesTheViewToTheGrid)
{
    Shown s(400);
    QList<std::shared_ptr<UIBuilderSliderItem>> sliders;
    for (const char* key : {"a", "b", "c"})
        sliders.append(s.builder->createSliderForKey(QString::fromLatin1(key)));
    s.builder->setGridMode(true);
    // Each of the three unplaced sliders gets a full-width place two rows high, one below the
    // other, which makes the grid 8 by 6.
    ASSERT_TRUE(PLWaitFor([&] { return s.builder->gridSize() == QSizeF(8, 6); }));
    EXPECT_EQ(sliders[0]->gridFrame(), QRectF(0, 0, 8, 2));
    EXPECT_EQ(sliders[1]->gridFrame(), QRectF(0, 2, 8, 2));
    EXPECT_EQ(sliders[2]->gridFrame(), QRectF(0, 4, 8, 2));
    // 400 points for 8 columns: cells of 50.
    EXPECT_EQ(s.view->size(), QSize(400, 300));
    EXPECT_EQ(s.geometryOf(sliders[1]), QRect(2, 102, 396, 96));
    EXPECT_EQ(s.view->viewRectForGridRect(QRectF(1, 2, 3, 1)), QRectF(50, 100, 150, 50));

    // Leaving grid mode gives the items their stacked heights and stacks them again.
    const auto box = s.builder->createElementForKey<ElementBox>(QStringLiteral("d"), 27);
    s.builder->setGridMode(false);
    // Three sliders of 17, the box of 27, three gaps of 4 and pads of 20 make 110. The box starts
    // below three sliders and their gaps, at 10 + 3 * 21 = 73.
    ASSERT_TRUE(PLWaitFor([&] { return s.view->height() == 17 * 3 + 27 + 3 * 4 + 20; }));
    EXPECT_EQ(s.geometryOf(sliders[0]), QRect(10, 10, 380, 17));
    EXPECT_EQ(s.geometryOf(box), QRect(10, 73, 380, 27));
}

TEST(UIBuilderView, AnEmptyBuilderInGridModeKeepsTheUnsetGrid)
{
    Shown s(400);
    s.builder->autoPositionInterface();
    const QSize before = s.view->size();
    s.builder->setGridMode(true);
    s.builder->autoPositionInterface();
    // With no item to place, the grid keeps its unset size of -1 by -1. The view then has no
    // usable cell, so it stays as large as it was and answers (0, 0, 1, 1) for any grid rectangle.
    EXPECT_EQ(s.builder->gridSize(), QSizeF(-1, -1));
    EXPECT_EQ(s.view->size(), before);
    EXPECT_EQ(s.view->viewRectForGridRect(QRectF(1, 1, 2, 2)), QRectF(0, 0, 1, 1));
}

TEST(UIBuilderView, GridFramesBecomeViewFramesAtTheCellLessTheInset)
{
    // First case: 200 / 10 = 20 a cell, so the item's cells are (20, 40, 60, 20) and lose 2 points
    // a side. Second case: 500 / 40 = 12.5 is under the minimum, so cells are 14 and the view
    // grows to 40 * 14 = 560, wider than it was.
    const struct {
        const char* name;
        int width;
        QSizeF gridSize;
        QSize viewSize;
        QRect frame;   // of the item at (1, 2, 3, 1)
    } cases[] = {
        {"cell 20", 200, QSizeF(10, 4), QSize(200, 80), QRect(22, 42, 56, 16)},
        {"too narrow: 14 a cell", 500, QSizeF(40, 3), QSize(560, 42), QRect(16, 30, 38, 10)},
    };
    for (const auto& c : cases) {
        Shown s(c.width);
        const auto slider = s.builder->createSliderForKey(QStringLiteral("a"));
        slider->setGridFrame(QRectF(1, 2, 3, 1));
        s.builder->setGridMode(true);
        s.builder->setGridSize(c.gridSize);
        ASSERT_TRUE(PLWaitFor([&] { return s.view->size() == c.viewSize; })) << c.name;
        EXPECT_EQ(s.geometryOf(slider), c.frame) << c.name;
    }
}

TEST(UIBuilderView, InAScrollViewTheGridFollowsTheVisibleWidth)
{
    // For 8 columns 400 / 8 = 50. For 40 columns 400 / 40 = 10 is too small, so the cell is 14 and
    // the view becomes 560 wide inside the 400 visible. The view's own starting width of 100 must
    // play no part.
    const struct {
        const char* name;
        QSizeF gridSize;
        int cell;   // for a visible width of 400
    } cases[] = {{"fits", QSizeF(8, 4), 50}, {"scrolls", QSizeF(40, 4), 14}};
    for (const auto& c : cases) {
        Shown s(100);
        QScrollArea area(&s.window);
        // No frame and no scroll bars, so the viewport is exactly 400 wide and the cell sizes in
        // the table hold.
        area.setFrameShape(QFrame::NoFrame);
        area.setGeometry(0, 0, 400, 300);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.show();
        area.setWidget(s.view);
        s.view->setScrollView(&area);
        const auto slider = s.builder->createSliderForKey(QStringLiteral("a"));
        slider->setGridFrame(QRectF(1, 1, 2, 1));
        s.builder->setGridMode(true);
        s.builder->setGridSize(c.gridSize);
        const QSize expected(int(c.gridSize.width()) * c.cell, int(c.gridSize.height()) * c.cell);
        ASSERT_TRUE(PLWaitFor([&] { return s.view->size() == expected; })) << c.name;
        EXPECT_EQ(s.geometryOf(slider), QRect(c.cell + 2, c.cell + 2, 2 * c.cell - 4, c.cell - 4)) << c.name;
        area.takeWidget();
        s.view->setParent(&s.window);
    }
}

TEST(UIBuilderView, GridFramesNoEditingMakesArePutRightByTheLayout)
{
    Shown s(400);
    const auto a = s.builder->createSliderForKey(QStringLiteral("a"));
    const auto b = s.builder->createSliderForKey(QStringLiteral("b"));
    // The layout moves the negative column to 0 and rounds row 0.5 to 1, keeping the size of 4 by
    // 2. That still overlaps the other slider, whose whole, in-range frame must stay as it is.
    a->setGridFrame(QRectF(-2, 0.5, 4, 2));
    b->setGridFrame(QRectF(1, 1, 4, 2));   // overlapping is the user's to keep
    s.builder->setGridMode(true);
    ASSERT_TRUE(PLWaitFor([&] { return a->gridFrame() == QRectF(0, 1, 4, 2); }));
    EXPECT_EQ(b->gridFrame(), QRectF(1, 1, 4, 2));
}

TEST(UIBuilderView, InGridEditingTheItemsLetTheMouseThroughAndTheGridIsDrawn)
{
    Shown s(100);
    Band band;
    s.view->setGridEditing(&band);
    const auto slider = s.builder->createSliderForKey(QStringLiteral("a"));
    slider->setGridFrame(QRectF(0, 0, 4, 2));
    s.builder->setGridMode(true);
    s.builder->setGridSize(QSizeF(4, 4));
    ASSERT_TRUE(PLWaitFor([&] { return s.view->size() == QSize(100, 100); }));
    const QPoint onItem = s.geometryOf(slider).center();
    // QWidget::childAt passes over children that are transparent to the mouse, so finding the
    // slider here and nothing after the edit flag is set shows who would receive a press.
    EXPECT_EQ(s.view->childAt(onItem), s.view->viewForItem(slider.get()));
    // The strip lies on the line column x = 24, below the slider: before editing starts, no grid
    // line may be there.
    EXPECT_FALSE(drawnIn(render(*s.view), QRect(24, 60, 1, 30)));

    s.builder->setGridModeEditFlag(true);
    ASSERT_TRUE(PLWaitFor([&] { return s.view->gridEditingActive() && !s.view->childAt(onItem); }));
    band.band = QRectF(60, 60, 10, 10);
    const QImage image = render(*s.view);
    // Red lines (no theme) at x = 24, 49, 74, 99 and y = 0, 25, 50, 75, 100; nothing between.
    for (int x : {24, 49, 74, 99})
        EXPECT_EQ(QColor(image.pixel(x, 90)), QColor(Qt::red)) << x;
    EXPECT_FALSE(drawnIn(image, QRect(30, 80, 15, 15)));
    // x = 40 falls between two vertical lines, so red here can only come from the horizontal line
    // at y = 50.
    EXPECT_EQ(QColor(image.pixel(40, 50)), QColor(Qt::red));
    // The rubber band, dark grey without a theme.
    EXPECT_EQ(QColor(image.pixel(65, 65)), QColor(Qt::darkGray));
    EXPECT_GT(band.placed, 0);
    // This editor is about to be left unused and dies before the view does, so it is detached by
    // hand.
    s.view->setGridEditing(nullptr);

    // An editor that goes without detaching is let go of.
    auto* object = new BandObject;
    object->band = QRectF(60, 60, 10, 10);
    s.view->setGridEditing(object);
    EXPECT_EQ(QColor(render(*s.view).pixel(65, 65)), QColor(Qt::darkGray));
    // Deleted while still attached: the view tracks a QObject editor and must report null
    // afterwards, and the next render must not ask it for a rubber band.
    delete object;
    EXPECT_EQ(s.view->gridEditing(), nullptr);
    EXPECT_NE(QColor(render(*s.view).pixel(65, 65)), QColor(Qt::darkGray));
}

TEST(UIBuilderView, APressOnTheBackgroundTakesTheFocusAndGoesNoFurther)
{
    Shown s;
    s.builder->autoPositionInterface();
    auto* field = new QLineEdit(&s.window);
    field->setGeometry(0, 500, 100, 20);
    field->show();
    s.window.activateWindow();
    field->setFocus();
    // Focus arrives only once the window is active, which the platform may do later, hence the
    // wait.
    ASSERT_TRUE(PLWaitFor([&] { return field->hasFocus(); }));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), s.view->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view, &press);
    // Panel does not handle presses and QWidget ignores them, so an accepted event means that the
    // view itself took it.
    EXPECT_TRUE(press.isAccepted());
    EXPECT_FALSE(field->hasFocus());
}

TEST(UIBuilderView, TheLoadingLabelCanBeShownFromAnyThread)
{
    Shown s;
    std::thread loader([view = s.view] { view->showLoadingFieldWithString(QStringLiteral("Loading TouchEngine...")); });
    loader.join();
    // The call from the other thread is only queued, and joining the thread does not run it; the
    // main thread has to process events before the label appears.
    ASSERT_TRUE(PLWaitFor([&] { return s.view->loadingLabelShown(); }));
    EXPECT_EQ(s.view->loadingLabelField()->text(), QStringLiteral("Loading TouchEngine..."));
    EXPECT_EQ(s.view->loadingLabelField()->geometry(), QRect(0, 0, s.view->width(), 30));
    s.view->hideLoadingField();
    // Called on the main thread, hiding takes effect at once, so no wait is needed.
    EXPECT_FALSE(s.view->loadingLabelShown());
    s.builder->autoPositionInterface();
    // Only the pads remain, 10 + 10: a hidden label must not keep its 30 points.
    EXPECT_EQ(s.view->height(), 20);
    s.view->showLoadingFieldWithString(QString());
    EXPECT_TRUE(s.view->loadingLabelField()->text().isEmpty());
}

TEST(UIBuilderView, ADeletedBuilderIsLeftAlone)
{
    Shown s;
    const auto slider = s.builder->createSliderForKey(QStringLiteral("a"));
    s.builder->autoPositionInterface();
    const QSize before = s.view->size();
    // From here on the view must treat its builder as gone although the object still exists.
    // Shown's destructor makes the same call again, so repeating it has to be harmless.
    s.builder->prepareToBeDeleted();
    s.view->autoPositionInterface();
    s.view->resize(before.width() + 50, before.height());
    EXPECT_EQ(s.view->height(), before.height());
    EXPECT_EQ(s.view->viewRectForGridRect(QRectF(1, 1, 1, 1)), QRectF(0, 0, 1, 1));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), s.view->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view, &press);
    // With the builder deleted the view leaves the press alone, and the parent panel ignores it
    // too, so it ends unaccepted.
    EXPECT_FALSE(press.isAccepted());
}
