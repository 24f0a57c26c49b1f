// The item view base: render lists and the offscreen render pass, the surface that paints a
// parent's item views, vertical mode, preset sprites, the grid frame in snapshots, the key router
// and drops.
#include "tests/FakeItems.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/UIItemDrawing.h"
#include "ui/controls/UIItemGeometry.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/UIItemSurface.h"
#include "ui/controls/UIItemViewSeams.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// An item with presets and drop answers of its own; records what reached it.
class ViewItem : public FakeItem {
public:
    // The plain fields below let a test change an answer directly. Writing them tells no view, so
    // a test that needs the new answer drawn asks for a render itself.
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override { enabled_ = e; }
    bool showPresetButtons() const override { return showPresets; }
    QStringList presetNames() const override { return presets; }
    void triggerPresetAtIndex(qint64 index) override { triggered.append(index); }
    bool actingAsDSDragSource() const override { return acting; }
    void setActingAsDSDragSource(bool a) override { acting = a; }
    QVariantMap dsDragSourceSnapshotsDict() const override { return dragSnapshots; }
    // The two accept functions answer yes to one class name and one server name. Payloads with
    // other names therefore test the refusals, and the drop lists further down show what got
    // through.
    bool acceptsDataSourceReceiverClass(const QString& name) const override { return name == "FloatNodeReceiver"; }
    bool acceptsOSCSendDrop(const QVariantMap& dict) const override { return dict.value("serverName") == "srv"; }
    void dataSourceDropHappened(const QVariantMap& dict) override { itemDrops.append(dict); }
    void presetDataSourceDropHappened(qint64 index, const QVariantMap& dict) override { presetDrops.append({index, dict}); }
    void oscSendDropHappened(const QVariantMap& dict) override { oscDrops.append(dict); }
    // Keeps the snapshot as it arrived, so a test can see that the view hands over the whole
    // dictionary, its own keys included.
    void loadSnapshot(const QVariantMap& snap, bool) override { loaded = snap; }
    void resetToDefault(bool) override {}

    bool enabled_ = true;
    bool showPresets = true;
    bool acting = false;
    QVariantMap dragSnapshots;
    QStringList presets;
    QList<qint64> triggered;
    QList<QVariantMap> itemDrops;
    QList<QPair<qint64, QVariantMap>> presetDrops;
    QList<QVariantMap> oscDrops;
    QVariantMap loaded;
};

// A kind view: fills the first `mark` points of its draw bounds red, the rest blue.
class ProbeView : public PLUIObjectControl {
public:
    explicit ProbeView(UIItemRenderPass::Kind kind = UIItemRenderPass::Button, QWidget* parent = nullptr)
        : PLUIObjectControl(parent)
    {
        setRenderKind(kind);
    }
    // Tears down while this class's overrides and members still exist. Once this destructor has
    // finished, a call to renderContents would no longer reach this class.
    ~ProbeView() override { prepareToBeDeleted(); }
    // Atomic because a pass can run renderContents on another thread while the test reads the
    // count from its own.
    std::atomic<int> renders{0};
    // A one-shot switch: renderContents clears it with exchange() as it reads it, so one pass asks
    // for one more. Left set, it would list the view again after each pass.
    std::atomic<bool> requestWhileRendering{false};
    QRectF lastBounds;
    double mark = 10;

protected:
    void renderContents(QPainter& p, const QRectF& bounds) override
    {
        ++renders;
        lastBounds = bounds;
        p.fillRect(bounds, Qt::blue);
        // The strip starts at the low x end of the draw bounds, not of the widget. In a rotated
        // tall view it therefore appears at the bottom, which is how the tests tell the direction
        // of the long axis.
        p.fillRect(QRectF(bounds.x(), bounds.y(), mark, bounds.height()), Qt::red);
        if (requestWhileRendering.exchange(false))
            setNeedsRender();
    }
};

class UIItemViewTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE leaves a function with a plain return. Waiting for exposure
    // matters since a view without a window on screen is not rendered; the events processed
    // afterwards are those that showing has queued.
    void show(QWidget& w, int width, int height)
    {
        w.resize(width, height);
        w.show();
        ASSERT_TRUE(PLWaitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
    }
    // Grabbing paints the widget with its children, so this reads what painting gives, not what
    // the last render left in memory. The coordinates index the grabbed image, which matches
    // widget points at a device pixel ratio of 1.
    static QColor pixel(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }
};

TEST_F(UIItemViewTest, AViewIsListedOnceAndLeavesItsListWhenRenderedOrDeleted)
{
    const auto kind = UIItemRenderPass::Slider;
    // The lists are shared by the whole process, so the counts below are compared with this
    // baseline and not with zero.
    const int before = UIItemRenderPass::count(kind);
    // On the heap because the test deletes the view while it is still listed.
    auto* view = new ProbeView(kind);
    show(*view, 60, 20);
    UIItemRenderPass::renderAllNow();   // what showing asked for
    view->renders = 0;

    // Many requests from several threads: one entry, one render.
    std::thread a([view] { for (int i = 0; i < 50; ++i) view->setNeedsRender(); });
    std::thread b([view] { for (int i = 0; i < 50; ++i) view->setSpritesNeedUpdate(); });
    a.join();
    b.join();
    EXPECT_TRUE(UIItemRenderPass::contains(kind, view));
    EXPECT_EQ(UIItemRenderPass::count(kind), before + 1);
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(view->renders.load(), 1);
    EXPECT_FALSE(UIItemRenderPass::contains(kind, view));
    // The pass has made a new image, but no event has run since, so the widget has yet to paint
    // it.
    EXPECT_TRUE(view->renderedNeedsDisplay());

    // A request made while the view renders is kept for the next step.
    view->requestWhileRendering = true;
    view->setNeedsRender();
    UIItemRenderPass::renderAllNow();
    // The entry has to be taken off before the view draws, or the request made inside
    // renderContents would be removed along with it. The switch is clear by now, so the next pass
    // empties the list.
    EXPECT_TRUE(UIItemRenderPass::contains(kind, view));
    UIItemRenderPass::renderAllNow();
    EXPECT_FALSE(UIItemRenderPass::contains(kind, view));

    // Withdrawn, and deleted while listed.
    view->setNeedsRender();
    // Passing false takes the view off the list without a render.
    view->setNeedsRender(false);
    EXPECT_FALSE(UIItemRenderPass::contains(kind, view));
    view->setNeedsRender();
    delete view;
    // Deleting has to remove the entry as well: the pass that follows would otherwise call into a
    // destroyed view.
    EXPECT_EQ(UIItemRenderPass::count(kind), before);
    UIItemRenderPass::renderAllNow();   // nothing left to reach
}

TEST_F(UIItemViewTest, AViewWithoutAWindowKeepsItsRequest)
{
    ProbeView view;
    view.resize(40, 20);
    view.setNeedsRender();
    // The pass passes over the view but leaves it listed, so the request made before the window
    // existed is answered once there is one.
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(view.renders.load(), 0);
    EXPECT_TRUE(UIItemRenderPass::contains(UIItemRenderPass::Button, &view));
    EXPECT_TRUE(view.renderedImage().isNull());
    show(view, 40, 20);
    UIItemRenderPass::renderAllNow();
    // At least one, because showing the view may ask for renders of its own.
    EXPECT_GE(view.renders.load(), 1);
    EXPECT_FALSE(UIItemRenderPass::contains(UIItemRenderPass::Button, &view));
}

TEST_F(UIItemViewTest, RendersOnAnotherThreadAndMainOnlyCopiesTheImage)
{
    // Declared before the item and the view, and so destroyed after both; either may still use the
    // seams while it is torn down.
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    ProbeView view(UIItemRenderPass::PopUpButton);
    item->addView(&view);
    show(view, 60, 20);
    view.setNeedsRender();
    // The pass is picked by a name, which has to map to the kind the view was built with. Joining
    // before any check means the results are read after the thread has finished.
    std::thread renderThread([] { UIItemRenderPass::renderKind(QStringLiteral("PopUpButtonUIObject")); });
    renderThread.join();
    EXPECT_FALSE(view.renderedImage().isNull());
    EXPECT_EQ(view.bitmapSize(), QSizeF(60, 20));
    EXPECT_TRUE(view.renderedNeedsDisplay());
    // Taken after the render and before the paint, so any difference below would come from
    // painting.
    const int renders = view.renders.load();
    // The queued repaint; painting copies the image without rendering again.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    EXPECT_EQ(pixel(view, 5, 10), QColor(Qt::red));
    EXPECT_EQ(pixel(view, 40, 10), QColor(Qt::blue));
    EXPECT_EQ(view.renders.load(), renders);
    // Painting is what clears the flag; the render thread only sets it.
    EXPECT_FALSE(view.renderedNeedsDisplay());
    EXPECT_EQ(UIItemRenderPass::kindFromName("Nothing"), UIItemRenderPass::None);
    UIItemRenderPass::renderKind(QStringLiteral("Nothing"));   // unknown kind: nothing
}

TEST_F(UIItemViewTest, PassesReuseTwoImagesAndAHeldPictureKeepsItsPixels)
{
    ProbeView view;
    show(view, 60, 20);
    // Runs one pass with the given strip width and checks both sides of the strip's end, which
    // proves that the image shown belongs to this pass: for mark 20, pixel 19 is red and pixel 21
    // blue.
    const auto renderWithMark = [&](double mark) {
        view.mark = mark;
        view.setNeedsRender();
        UIItemRenderPass::renderAllNow();
        // This reference is dropped when the lambda returns. Held any longer, it would count as a
        // picture in use and the next pass on that image would have to copy it.
        const QImage shown = view.renderedImage();
        EXPECT_EQ(shown.pixelColor(int(mark) - 1, 10), QColor(Qt::red)) << "mark " << mark;
        EXPECT_EQ(shown.pixelColor(int(mark) + 1, 10), QColor(Qt::blue)) << "mark " << mark;
        // The low half of the key changes with each write to the same image, so comparing whole
        // keys would make a reused image look like a new one.
        return shown.cacheKey() >> 32;   // the image data's serial: new for every new image
    };
    // Front and back take turns: the third pass draws into the first pass's image again.
    const qint64 first = renderWithMark(10);
    const qint64 second = renderWithMark(20);
    EXPECT_NE(first, second);
    EXPECT_EQ(renderWithMark(30), first);
    EXPECT_EQ(renderWithMark(40), second);

    // A picture someone still holds is never drawn over: that pass draws into a copy.
    const QImage held = view.renderedImage();
    renderWithMark(15);
    renderWithMark(25);
    EXPECT_EQ(held.pixelColor(35, 10), QColor(Qt::red));
    EXPECT_EQ(held.pixelColor(45, 10), QColor(Qt::blue));

    // A new size makes images of that size.
    view.resize(80, 20);
    QCoreApplication::processEvents();
    renderWithMark(70);
    // The image's size is in device pixels, hence the factor, while bitmapSize() below answers in
    // points.
    EXPECT_EQ(view.renderedImage().size(), QSize(80, 20) * view.renderedImage().devicePixelRatio());
    EXPECT_EQ(view.bitmapSize(), QSizeF(80, 20));
}

// Counts the item changes that reach it on main.
class ChangeProbe : public ProbeView {
public:
    ChangeProbe(UIItemRenderPass::Kind kind, bool follows) : ProbeView(kind), follows_(follows) {}
    int changes = 0;

protected:
    // Counts first, then passes the call on, so the view still reacts as it would without the
    // counter.
    void itemDidChange() override
    {
        ++changes;
        ProbeView::itemDidChange();
    }
    // Adds to the base's answer instead of replacing it. The row without a kind expects a call
    // although its flag is false, and that yes can come only from the base.
    bool followsItemChangesOnMain() const override
    {
        return follows_ || ProbeView::followsItemChangesOnMain();
    }

private:
    bool follows_;
};

// Each row sends the same burst of 100 changes from another thread and counts how many calls reach
// main. The expected numbers are 0 or 1, so a burst is merged into one call at most.
TEST_F(UIItemViewTest, OnlyViewsThatFollowTheirItemOnMainGetItsChangesThere)
{
    struct Row {
        const char* what;
        UIItemRenderPass::Kind kind;
        bool follows;
        int expected;   // calls on main after a burst of changes from another thread
    };
    const Row rows[] = {
        {"a kind view redraws on its render thread only", UIItemRenderPass::Slider, false, 0},
        {"a kind view that re-reads its item on main: one call for the burst", UIItemRenderPass::Button, true, 1},
        {"a view without a kind repaints on main", UIItemRenderPass::None, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ChangeProbe view(r.kind, r.follows);
        show(view, 40, 20);
        UIItemRenderPass::renderAllNow();
        QCoreApplication::processEvents();
        // Showing the view may already have counted changes; from here on the count is the burst's
        // alone.
        view.changes = 0;
        std::thread burst([&view] { for (int i = 0; i < 100; ++i) view.setSpritesNeedUpdate(); });
        burst.join();
        // A null receiver delivers the queued calls of all objects on this thread, whichever
        // object the change was posted to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_EQ(view.changes, r.expected);
        // Either way the change is drawn.
        if (r.kind != UIItemRenderPass::None) {
            // A view without a kind has no list to be found in, so this check is left to the
            // others.
            EXPECT_TRUE(UIItemRenderPass::contains(r.kind, &view));
        }
        // Empties the lists before the view of this row goes out of scope.
        UIItemRenderPass::renderAllNow();
    }
}

// The tints add to the view's own colour: blue (0, 0, 255) with red added gives (255, 0, 255). The
// veil covers instead: 89 of 255 is about 35 percent, so the black clear colour takes about 65
// percent of the pixel.
TEST_F(UIItemViewTest, DisabledItemsAreVeiledAndDropTargetsTinted)
{
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    ProbeView view;
    // A strip of width 0 fills nothing, which leaves one colour to compare at the centre.
    view.mark = 0;   // all blue
    item->addView(&view);
    view.setClearColor(Qt::black);
    show(view, 40, 20);
    struct Row {
        const char* what;
        bool enabled;
        bool ds, osc;
        QColor expected;
    };
    const Row rows[] = {
        {"plain", true, false, false, QColor(0, 0, 255)},
        {"data-source drop adds red", true, true, false, QColor(255, 0, 255)},
        {"OSCQuery drop adds green", true, false, true, QColor(0, 255, 255)},
        {"disabled: veiled in the clear colour", false, false, false, QColor(0, 0, 89)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        item->enabled_ = r.enabled;
        // The same view serves all rows, so a tint from the row before would otherwise still be
        // there.
        view.dropExited();   // the flags as a drag leaves them
        if (r.ds || r.osc) {
            QMimeData mime;
            if (r.ds)
                mime.setData(PLUIObjectControl::kDataSourceDragType,
                             PLUIObjectControl::archiveDragDict({{"FloatNodeReceiver", QVariantMap{{"src", "/a"}}}}));
            else
                mime.setData(PLUIObjectControl::kOSCSendDragValueType,
                             PLUIObjectControl::archiveDragDict({{"serverName", "srv"}, {"snap", QVariantMap{{"a", "/x"}, {"i", 0}}}}));
            // Entering is what sets the drop flag that the render reads, so the payload must be
            // one the item accepts. A refused drop would leave the picture plain.
            ASSERT_TRUE(view.dropEntered(&mime));
        }
        // Neither the field written above nor this loop tells the view that the item changed, so
        // the render is asked for here.
        view.setNeedsRender();
        UIItemRenderPass::renderAllNow();
        const QColor c = pixel(view, 20, 10);
        // Two levels of slack for the rounding of the blends.
        EXPECT_NEAR(c.red(), r.expected.red(), 2);
        EXPECT_NEAR(c.green(), r.expected.green(), 2);
        EXPECT_NEAR(c.blue(), r.expected.blue(), 2);
    }
}

// A view of 20 x 100 gets draw bounds of 100 x 20 turned by 90 degrees. Its strip covers x from 0
// to 10, which is the lowest tenth of the widget, so (10, 95) is red and (10, 5) blue. With
// rotation skipped the strip stays at the left: x = 5 is red, x = 15 blue.
TEST_F(UIItemViewTest, TallViewsDrawInRotatedCoordinates)
{
    struct Row {
        const char* what;
        bool skip;
        bool vert;
        double rotation;
        QRectF bounds;
        QPoint red, blue;   // widget pixels
    };
    const Row rows[] = {
        {"wide", false, false, 0, {0, 0, 100, 20}, {5, 10}, {95, 10}},
        {"tall: the long axis runs up", false, true, 90, {0, 0, 100, 20}, {10, 95}, {10, 5}},
        {"tall, rotation skipped", true, true, 0, {0, 0, 20, 100}, {5, 50}, {15, 50}},
    };
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new view for each row on the same item, so no rotation state is carried over.
        ProbeView view;
        item->addView(&view);
        view.setSkipBoundsRotation(r.skip);
        // The widget's shape follows from the expected answer: wide bounds without rotation mean a
        // wide widget, and the other two rows use the tall one.
        if (r.bounds.width() > r.bounds.height() && r.rotation == 0)
            show(view, 100, 20);
        else
            show(view, 20, 100);
        view.setNeedsRender();
        UIItemRenderPass::renderAllNow();
        EXPECT_EQ(view.vertFlag(), r.vert);
        EXPECT_EQ(view.boundsRotation(), r.rotation);
        EXPECT_EQ(view.drawBounds(), r.bounds);
        // What the view reports and what renderContents was given have to agree, or sprites and
        // drawing would use different coordinates.
        EXPECT_EQ(view.lastBounds, r.bounds);
        EXPECT_EQ(pixel(view, r.red.x(), r.red.y()), QColor(Qt::red));
        EXPECT_EQ(pixel(view, r.blue.x(), r.blue.y()), QColor(Qt::blue));
    }
    // Points of a tall view reach the sprites in draw coordinates.
    ProbeView tall;
    show(tall, 20, 100);
    tall.setNeedsRender();
    UIItemRenderPass::renderAllNow();
    // The draw origin is the widget's bottom left corner: x is the distance up from the bottom and
    // y the widget's x. So (0, 100) becomes (0, 0), and (20, 0) becomes (100, 20).
    EXPECT_EQ(tall.widgetToDrawPoint(QPointF(0, 100)), QPointF(0, 0));
    EXPECT_EQ(tall.widgetToDrawPoint(QPointF(20, 0)), QPointF(100, 20));
}

// The height decides how many presets share a column, and a column is filled before the next one
// starts. Five presets at height 30 give columns of 2, 2 and 1, and the last one, alone in its
// column, takes the full height.
TEST_F(UIItemViewTest, PresetSpritesFillColumnsFromTheLeft)
{
    FakeItemSeams seams;
    struct Row {
        const char* what;
        int height;
        int presets;
        bool shown;
        QList<int> columnSizes;   // presets per column
    };
    const Row rows[] = {
        {"height 14: one row", 14, 3, true, {1, 1, 1}},
        {"height 30: two rows, 5 presets", 30, 5, true, {2, 2, 1}},
        {"hidden presets", 30, 2, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto item = std::make_shared<ViewItem>();
        for (int i = 0; i < r.presets; ++i)
            item->presets.append(QString::number(i + 1));
        item->showPresets = r.shown;
        ProbeView view;
        item->addView(&view);
        show(view, 200, r.height);
        // Sprites are laid out as part of a pass, so both the request and the pass are needed
        // before they are read below.
        view.setSpritesNeedUpdate();
        UIItemRenderPass::renderAllNow();
        const auto sprites = view.presetSprites();
        ASSERT_EQ(sprites.size(), r.presets);
        const auto bg = view.bgSprite();
        ASSERT_TRUE(bg);
        if (!r.shown) {
            // Hidden presets keep their sprites, which is why the count above still matches. They
            // are locked instead, and the background takes the whole view.
            for (const auto& s : sprites)
                EXPECT_TRUE(s->locked());
            EXPECT_EQ(bg->rect(), QRectF(0, 0, 200, r.height));
            continue;
        }
        int i = 0;
        double right = 0;
        for (int k : r.columnSizes) {
            // Rows are a pixel apart and their height is rounded down: (30 - 2) / 2 = 14, which
            // puts the second row at y = 15.
            const double rowHeight = k == 1 ? r.height : std::floor((r.height - k) / double(k));
            for (int j = 0; j < k; ++j, ++i) {
                const QRectF rect = sprites.at(i)->rect();
                EXPECT_EQ(rect.height(), rowHeight) << i;
                EXPECT_EQ(rect.y(), j * (rowHeight + 1)) << i;
                // i - j is the index of the column's first sprite, so the whole column has to
                // share one left edge.
                EXPECT_EQ(rect.x(), sprites.at(i - j)->rect().x()) << i;
                EXPECT_FALSE(sprites.at(i)->locked());
                // Ends as the right edge of the last column, from which the background's start is
                // worked out below.
                right = rect.right();
            }
        }
        // The background is made integral: it starts on the whole pixel at or left of the gap.
        EXPECT_EQ(bg->rect().x(), std::floor(right + 1));
    }
}

// A preset is told to the item by its index from 0, not by its name: clicking the one called "2"
// triggers 1. The list holds that single entry, so press and release together count as one click.
TEST_F(UIItemViewTest, APresetSpriteClickTriggersItsPreset)
{
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    item->presets = {"1", "2"};
    ProbeView view;
    item->addView(&view);
    show(view, 200, 14);
    view.setSpritesNeedUpdate();
    UIItemRenderPass::renderAllNow();
    // Taken from the laid-out sprite, so the click follows the layout. The view is wide and not
    // rotated, which makes draw and widget coordinates the same here.
    const QPointF second = view.presetSprites().at(1)->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, second, view.mapToGlobal(second), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    // After a release no button is down any more, so the set of held buttons is empty while the
    // event still names the left one.
    QMouseEvent release(QEvent::MouseButtonRelease, second, view.mapToGlobal(second), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
    EXPECT_EQ(item->triggered, QList<qint64>{1});
}

TEST_F(UIItemViewTest, GridFrameTravelsInTheSnapshot)
{
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    ProbeView view;
    item->addView(&view);
    // A view without a grid frame leaves the key out, so a reader can tell "no frame" from an
    // empty one.
    EXPECT_FALSE(view.createSnapshot().contains("grdFrm"));
    view.setGridFrame(QRectF(1, 2, 8, 2));
    const QVariantMap snap = view.createSnapshot();
    EXPECT_EQ(snap.value("key"), item->key());   // the item's keys stay
    ASSERT_TRUE(snap.contains("grdFrm"));

    auto other = std::make_shared<ViewItem>();
    ProbeView copy;
    other->addView(&copy);
    copy.loadSnapshot(snap);
    EXPECT_EQ(copy.gridFrame(), QRectF(1, 2, 8, 2));
    // The item gets the snapshot unfiltered, with the view's own key still in it.
    EXPECT_EQ(other->loaded, snap);
    // Loading a snapshot without the key clears the frame that an earlier one had set; it does not
    // keep the old value.
    copy.loadSnapshot({{"key", "k"}});
    EXPECT_EQ(copy.gridFrame(), QRectF());
    EXPECT_TRUE(PLUIObjectControl().createSnapshot().isEmpty());   // no item: only the view's keys
}

// First the naming of keys, then the way of one key press and release through the router. Keys
// whose text would make no usable address part go by name; others go by their text. A modifier
// alone gives an empty address.
TEST_F(UIItemViewTest, KeysBecomeMessagesUnderKey)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString address;
    };
    // A slash separates the parts of an OSC address, so the plain key has to be spelled out. The
    // second row has the same key with Alt, and there the text counts: "x" gives /Key/x.
    const Row rows[] = {
        {Qt::Key_Slash, Qt::NoModifier, "/", "/Key/Slash"},
        {Qt::Key_Slash, Qt::AltModifier, "x", "/Key/x"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "/Key/Return"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "/Key/Delete"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "/Key/Esc"},
        {Qt::Key_Left, Qt::NoModifier, "", "/Key/Left"},
        {Qt::Key_Up, Qt::NoModifier, "", "/Key/Up"},
        {Qt::Key_A, Qt::NoModifier, "a", "/Key/a"},
        {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UIItemKeyRouter::keyAddress(r.key, r.mods, r.text), r.address) << qPrintable(r.address);

    const auto& space = OSCAddressSpace::mainAddressSpace();
    ASSERT_TRUE(space);
    // The second argument makes the node if it is missing, so there is a value to look at after
    // the key arrives.
    const auto node = space->findNodeForAddress("/Key/Esc", true);
    QList<QVariant> detected;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        "PLKeyDetectNotification", nullptr, [&](const PLNotification& n) { detected.append(n.userInfo.value("node")); });
    int kills = 0;
    // The seam and the observer below call lambdas that hold references to locals of this test.
    // Both are taken back at the end, since either would otherwise outlive what it refers to.
    UIItemViewSeams::killFullscreenOnMainScreen.set([&] { ++kills; });

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    UIItemKeyRouter::keyPressed(&down);
    ASSERT_TRUE(node->lastReceivedValue());
    EXPECT_TRUE(node->lastReceivedValue()->boolValue());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    // Releases go through the same function as presses; the type of the event decides whether the
    // node receives true or false.
    UIItemKeyRouter::keyPressed(&up);
    EXPECT_FALSE(node->lastReceivedValue()->boolValue());
    // Press and release both reach the seam, and both post the notification counted below.
    EXPECT_EQ(kills, 2);
    ASSERT_EQ(detected.size(), 2);
    EXPECT_EQ(detected.at(0).value<OSCNode::Ptr>(), node);
    // A null event must be accepted without a crash. It comes after the counts, so it has no part
    // in them.
    UIItemKeyRouter::keyPressed(nullptr);

    UIItemViewSeams::killFullscreenOnMainScreen.set(nullptr);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(UIItemViewTest, AReceiverLearnsAKeyNothingListenedToBefore)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    ASSERT_TRUE(space);
    const QString address = QStringLiteral("/Key/j");
    // The address space is shared by the whole process. If another test had made this node, the
    // receiver would be learning a known key and the case would prove nothing.
    ASSERT_FALSE(space->findNodeForAddress(address, false)) << "nothing listens to the key yet";
    const auto receiver = BoolNodeReceiver::createWithSrc(QString(), false);
    // From here the receiver waits for a key and takes that key's address as its source.
    receiver->startKeyDetect();

    QKeyEvent down(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    UIItemKeyRouter::keyPressed(&down);
    // The source may be set some time after the press, so it is awaited. The wait's result is not
    // checked, because the comparison below fails with both addresses in its message.
    PLWaitFor([&] { return receiver->srcString() == address; }, std::chrono::seconds(5));
    EXPECT_EQ(receiver->srcString(), address);
    const auto node = space->findNodeForAddress(address, false);
    ASSERT_TRUE(node);
    // The node came into being because of this press, so its value has to be set after it was
    // made; otherwise the first press of a new key would be lost.
    ASSERT_TRUE(node->lastReceivedValue()) << "the press that made the node reached it";
    EXPECT_TRUE(node->lastReceivedValue()->boolValue());
    // Held down, the key repeats as release-press pairs: they change nothing.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"), true);
    UIItemKeyRouter::keyPressed(&repeatUp);
    EXPECT_TRUE(node->lastReceivedValue()->boolValue()) << "a repeat's release is no release";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    UIItemKeyRouter::keyPressed(&up);
    EXPECT_FALSE(node->lastReceivedValue()->boolValue());
    receiver->prepareToBeDeleted();
}

// The drop point picks the target: the centre of the preset's sprite goes to preset 0, and (150,
// 7), right of it on the background, goes to the item. Each list must then hold exactly one entry.
TEST_F(UIItemViewTest, DropsReachThePresetUnderThePointOrTheItem)
{
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    item->presets = {"1"};
    ProbeView view;
    item->addView(&view);
    show(view, 200, 14);
    view.setSpritesNeedUpdate();
    UIItemRenderPass::renderAllNow();
    const QVariantMap ds{{"FloatNodeReceiver", QVariantMap{{"src", "/OSC/a"}}}};
    const QVariantMap osc{{"serverName", "srv"}, {"snap", QVariantMap{{"a", "/x"}, {"i", 0}}}};
    QMimeData dsMime;
    dsMime.setData(PLUIObjectControl::kDataSourceDragType, PLUIObjectControl::archiveDragDict(ds));
    QMimeData oscMime;
    oscMime.setData(PLUIObjectControl::kOSCSendDragValueType, PLUIObjectControl::archiveDragDict(osc));

    // Entering checks the payload and marks the view as a target, leaving clears the mark, and
    // concluding delivers at a point. Both deliveries below happen within one entry.
    ASSERT_TRUE(view.dropEntered(&dsMime));
    EXPECT_TRUE(view.targetOfDataSourceDrop());
    view.dropConcluded(&dsMime, view.presetSprites().at(0)->rect().center());
    view.dropConcluded(&dsMime, QPointF(150, 7));
    view.dropExited();
    EXPECT_FALSE(view.targetOfDataSourceDrop());
    ASSERT_EQ(item->presetDrops.size(), 1);
    EXPECT_EQ(item->presetDrops.at(0).first, 0);
    EXPECT_EQ(item->presetDrops.at(0).second, ds);
    EXPECT_EQ(item->itemDrops, QList<QVariantMap>{ds});

    ASSERT_TRUE(view.dropEntered(&oscMime));
    EXPECT_TRUE(view.targetOfOSCSendDrop());
    view.dropConcluded(&oscMime, QPointF(150, 7));
    EXPECT_EQ(item->oscDrops, QList<QVariantMap>{osc});

    // Refusals.
    QMimeData unknownClass, badData, otherServer, noAddress, bothTypes;
    // Well formed, but of a class the item does not take, unlike the next one, which cannot be
    // read at all.
    unknownClass.setData(PLUIObjectControl::kDataSourceDragType,
                         PLUIObjectControl::archiveDragDict({{"ColorNodeReceiver", QVariantMap()}}));
    badData.setData(PLUIObjectControl::kDataSourceDragType, "not an archive");
    otherServer.setData(PLUIObjectControl::kOSCSendDragValueType,
                        PLUIObjectControl::archiveDragDict({{"serverName", "other"}, {"snap", QVariantMap{{"a", "/x"}, {"i", 0}}}}));
    // The item would take this server's value, but the reference names no address.
    noAddress.setData(PLUIObjectControl::kOSCSendDragValueType,
                      PLUIObjectControl::archiveDragDict({{"serverName", "srv"}, {"snap", QVariantMap{{"i", 0}}}}));
    // A bad data-source payload is refused even when an acceptable OSC-send payload rides along.
    bothTypes.setData(PLUIObjectControl::kDataSourceDragType, "not an archive");
    bothTypes.setData(PLUIObjectControl::kOSCSendDragValueType, oscMime.data(PLUIObjectControl::kOSCSendDragValueType));
    for (const QMimeData* m : {&unknownClass, &badData, &otherServer, &noAddress, &bothTypes})
        EXPECT_FALSE(view.dropEntered(m));
    // Conditions that refuse even a payload accepted above. Each is switched on alone and off
    // again, so a failure points to one condition.
    struct Refusal {
        const char* what;
        std::function<void(bool)> set;
    };
    const Refusal refusals[] = {
        {"prevent click inspect", [&](bool on) { view.setPreventClickInspect(on); }},
        {"item disabled", [&](bool on) { item->enabled_ = !on; }},
        {"item is the drag source", [&](bool on) { item->acting = on; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        r.set(true);
        EXPECT_FALSE(view.dropEntered(&dsMime));
        EXPECT_FALSE(view.dropUpdated());
        // Concluding has to check again for itself: it is called here although entering was
        // refused, and the count after the loop shows that nothing was delivered.
        view.dropConcluded(&dsMime, QPointF(150, 7));
        r.set(false);
    }
    EXPECT_EQ(item->itemDrops.size(), 1);
}

} // namespace

namespace {

// Draws a picture of one red and one blue pixel over green, so the result shows which part was
// taken and how it was combined. Blue over green at half alpha gives (0, 128, 128); adding the two
// gives (0, 255, 255).
TEST(UIItemViewImages, DrawImageMapsOperationsAndSourceRectangles)
{
    QImage src(2, 1, QImage::Format_ARGB32_Premultiplied);
    src.setPixelColor(0, 0, Qt::red);
    src.setPixelColor(1, 0, Qt::blue);
    struct Row {
        const char* what;
        QRectF source;
        int operation;
        double fraction;
        QColor expected;   // at the centre, over green
    };
    const Row rows[] = {
        {"the right half of the image fills the rectangle", {1, 0, 1, 1}, 2, 1, QColor(0, 0, 255)},
        {"plus-lighter adds", {1, 0, 1, 1}, 13, 1, QColor(0, 255, 255)},
        {"copy replaces", {0, 0, 1, 1}, 1, 1, QColor(255, 0, 0)},
        {"half alpha", {1, 0, 1, 1}, 2, 0.5, QColor(0, 128, 128)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QImage out(10, 10, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::green);
        {
            // The scope ends the painter before the pixels are read.
            QPainter p(&out);
            UIItemDrawing::drawImage(p, src, QRectF(0, 0, 10, 10), r.source, r.operation, r.fraction);
        }
        const QColor c = out.pixelColor(5, 5);
        EXPECT_NEAR(c.red(), r.expected.red(), 2);
        EXPECT_NEAR(c.green(), r.expected.green(), 2);
        EXPECT_NEAR(c.blue(), r.expected.blue(), 2);
    }
}

} // namespace

// ---- the surface that paints the item views of a parent

// Counts the paint events Qt sends the view itself.
class PaintCountingView : public ProbeView {
public:
    using ProbeView::ProbeView;
    // Counts paint events sent to this widget itself. Hosted by a surface it should get none,
    // while a grab of the view alone still makes one.
    int ownPaints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++ownPaints;
        ProbeView::paintEvent(event);
    }
};

// A green host with two item views of 60 x 20, at y = 10 and y = 40. Each image is red for its
// first 10 points and blue after that, so a host pixel tells which view, or neither, was painted
// there.
class UIItemSurfaceTest : public UIItemViewTest {
protected:
    void SetUp() override
    {
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, Qt::green);
        host.setPalette(pal);
        for (int i = 0; i < 2; ++i) {
            // The host owns the views as their parent. A test that takes a view away from it or
            // deletes one sets the pointer here to null.
            views[i] = new PaintCountingView(i == 0 ? UIItemRenderPass::Slider : UIItemRenderPass::Button, &host);
            views[i]->setGeometry(10, 10 + 30 * i, 60, 20);
            views[i]->setAttribute(Qt::WA_OpaquePaintEvent);   // as the slider control is
            items[i] = std::make_shared<ViewItem>();
            items[i]->addView(views[i]);
        }
        show(host, 120, 80);
        // Renders what showing asked for, so the tests start with finished images; the events
        // after it let the first paint happen.
        UIItemRenderPass::renderAllNow();
        QCoreApplication::processEvents();
    }
    QColor at(int x, int y) { return pixel(host, x, y); }

    // Members are destroyed in reverse order, so the seams and the items declared above the host
    // are still there when it deletes its views.
    FakeItemSeams seams;
    std::shared_ptr<ViewItem> items[2];
    QWidget host;   // destroyed first: the views leave their items
    PaintCountingView* views[2] = {};
};

TEST_F(UIItemSurfaceTest, OneSurfacePaintsEveryItemOfItsParentAndTheItemsPaintNothing)
{
    UIItemSurface* surface = UIItemSurface::existingSurfaceFor(&host);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->itemCount(), 2);
    for (auto* v : views) {
        EXPECT_EQ(v->hostingSurface(), surface);
        // Paints from before the surface was in place or from showing do not count.
        v->ownPaints = 0;
    }
    host.repaint();
    EXPECT_EQ(views[0]->ownPaints + views[1]->ownPaints, 0);
    // Each image in its item's place, the host's background around them.
    EXPECT_EQ(at(12, 20), QColor(Qt::red));
    EXPECT_EQ(at(50, 20), QColor(Qt::blue));
    EXPECT_EQ(at(12, 50), QColor(Qt::red));
    EXPECT_EQ(at(100, 20), QColor(Qt::green));
    // A new render shows through the surface without the item's own paint.
    views[0]->mark = 50;
    views[0]->setNeedsRender();
    UIItemRenderPass::renderAllNow();
    EXPECT_EQ(at(50, 20), QColor(Qt::red));
    EXPECT_EQ(views[0]->ownPaints, 0);
    // A grab of the item alone still paints the item.
    EXPECT_EQ(pixel(*views[1], 5, 10), QColor(Qt::red));
}

TEST_F(UIItemSurfaceTest, PressesAndDropsFindTheItemsAndWidgetsAboveThemStillCoverThem)
{
    // Qt routes presses and drops to the widget childAt answers: the item, not the surface.
    EXPECT_EQ(host.childAt(QPoint(20, 20)), views[0]);
    // The surface has to stay out of hit tests, or it would be found here where no item lies, and
    // would take the items' presses too.
    EXPECT_EQ(host.childAt(QPoint(100, 70)), nullptr);

    // Covers host x from 40 to 50 over the first view. At 45 it hides the item's blue and at 55
    // the item shows again, so the surface has to lie below widgets stacked above the items.
    auto* cover = new QWidget(&host);
    cover->setAutoFillBackground(true);
    QPalette pal = cover->palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    cover->setPalette(pal);
    cover->setGeometry(40, 15, 10, 10);
    cover->show();
    EXPECT_EQ(at(45, 20), QColor(Qt::yellow));
    EXPECT_EQ(at(55, 20), QColor(Qt::blue));

    // Lowered under everything, the widget lies under the items.
    cover->lower();
    EXPECT_EQ(at(45, 20), QColor(Qt::blue));
}

TEST_F(UIItemSurfaceTest, MovedHiddenAndReparentedItemsAreRepaintedWhereTheyAre)
{
    struct Row {
        const char* what;
        std::function<void(PaintCountingView&)> act;
        QPoint shows;   // a red pixel of the item's image
        QPoint empty;   // where it was: the background
    };
    // The rows build on one another: the view is moved, hidden at its new place and shown there
    // again. An empty `shows` means there is nothing red to look for. After the move, x = 32 is
    // the view's point 2.
    const Row rows[] = {
        {"moved", [](PaintCountingView& v) { v.move(30, 10); }, {32, 20}, {12, 20}},
        {"hidden", [](PaintCountingView& v) { v.hide(); }, {}, {32, 20}},
        {"shown again", [](PaintCountingView& v) { v.show(); }, {32, 20}, {12, 20}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.act(*views[0]);
        QCoreApplication::processEvents();
        if (!r.shows.isNull()) {
            EXPECT_EQ(at(r.shows.x(), r.shows.y()), QColor(Qt::red));
        }
        EXPECT_EQ(at(r.empty.x(), r.empty.y()), QColor(Qt::green));
    }

    // A window of its own paints itself again, opaque as before.
    UIItemSurface* surface = views[1]->hostingSurface();
    // Without a parent the view becomes a window, so the surface must let it go and undo whatever
    // hosting changed. The checks below cover its updates, its opaque attribute and its own paint
    // events.
    views[1]->setParent(nullptr);
    EXPECT_EQ(views[1]->hostingSurface(), nullptr);
    EXPECT_EQ(surface->itemCount(), 1);
    EXPECT_TRUE(views[1]->updatesEnabled());
    EXPECT_TRUE(views[1]->testAttribute(Qt::WA_OpaquePaintEvent));
    show(*views[1], 60, 20);
    UIItemRenderPass::renderAllNow();
    // Reset after showing, so that the one repaint asked for below counts as exactly 1.
    views[1]->ownPaints = 0;
    views[1]->repaint();
    EXPECT_EQ(views[1]->ownPaints, 1);
    EXPECT_EQ(pixel(*views[1], 5, 10), QColor(Qt::red));
    // No longer a child of the host, so the test has to delete it itself.
    delete views[1];
    views[1] = nullptr;
    // Torn down while hosted: the surface forgets it.
    delete views[0];
    views[0] = nullptr;
    // The surface outlives its last item and can still be asked; deleting a hosted view has to
    // take it off the surface's list, or the next paint would reach a dead view.
    EXPECT_EQ(surface->itemCount(), 0);
}

TEST_F(UIItemSurfaceTest, AViewScrolledInItsWindowRefreshesItsCopiesWhenItsSurfaceRepaints)
{
    QWidget window;
    auto* content = new QWidget(&window);
    content->setGeometry(0, 0, 200, 60);
    auto* view = new ProbeView(UIItemRenderPass::Slider, content);
    auto item = std::make_shared<ViewItem>();
    item->addView(view);
    view->setGeometry(10, 10, 60, 20);
    show(window, 100, 60);
    UIItemRenderPass::renderAllNow();
    window.repaint();
    ASSERT_TRUE(view->hostingSurface());
    // The view spans 10 to 70 in a window 100 wide, so its full width of 60 is visible.
    EXPECT_EQ(view->localCopies()->localVisibleRect().width(), 60);
    // Scrolled left by 40: the view moves in its window, not in its parent.
    content->move(-40, 0);
    window.repaint();
    // The view now spans -30 to 30 in the window, which leaves its right half of 30 points.
    EXPECT_EQ(view->localCopies()->localVisibleRect().width(), 30);
    // Window x = 1 is the view's point 31, well past the red strip of 10.
    EXPECT_EQ(pixel(window, 1, 20), QColor(Qt::blue));   // its red part is out of sight
}

namespace {

// Expected sizes follow from the numbers given: a column is as wide as its widest label plus 4,
// times m, and columns are m apart. Labels 10 and 12 at m = 2 give (12 + 4) * 2 = 32, so the next
// column starts at 34. With label 6 that one is 20 wide, and the background starts at 34 + 20 + 2
// = 56.
TEST(UIItemViewGeometry, PresetColumnsAndTheBackgroundBesideThem)
{
    struct Case {
        const char* what;
        QRectF bounds;   // backing pixels
        double m;
        QList<double> labels;
        bool shown;
        QList<QRectF> presets;
        QRectF background;
    };
    // The height in points, not in backing pixels, sets the rows per column: 60 pixels take three
    // presets at m = 1, but two at m = 2, where they are 30 points. A width of 14.25 would start
    // the background at 15.25; it is rounded down to 15 while the right edge stays at 200.
    const Case cases[] = {
        {"three presets, 60 high: one column of three", {0, 0, 200, 60}, 1, {10, 12, 6}, true,
         {{0, 0, 16, 19}, {0, 20, 16, 19}, {0, 40, 16, 19}}, {17, 0, 183, 60}},
        {"one preset under 30 high: the full height", {0, 0, 200, 29}, 1, {10}, true, {{0, 0, 14, 29}}, {15, 0, 185, 29}},
        {"under 30 high: a column per preset", {0, 0, 200, 14}, 1, {10, 20}, true,
         {{0, 0, 14, 14}, {15, 0, 24, 14}}, {40, 0, 160, 14}},
        {"five presets, 30 high: columns of two", {0, 0, 300, 30}, 1, {1, 2, 3, 4, 5}, true,
         {{0, 0, 6, 14}, {0, 15, 6, 14}, {7, 0, 8, 14}, {7, 15, 8, 14}, {16, 0, 9, 30}}, {26, 0, 274, 30}},
        {"double density", {0, 0, 400, 60}, 2, {10, 12, 6}, true,
         {{0, 0, 32, 29}, {0, 31, 32, 29}, {34, 0, 20, 60}}, {56, 0, 344, 60}},
        {"fractional label widths round the background out", {0, 0, 200, 29}, 1, {10.25}, true,
         {{0, 0, 14.25, 29}}, {15, 0, 185, 29}},
        {"presets hidden: the whole view", {0, 0, 200, 60}, 1, {10, 12}, false, {}, {0, 0, 200, 60}},
        {"no presets", {0, 0, 200, 60}, 1, {}, true, {}, {0, 0, 200, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = UIItemGeometry::presetLayout(c.bounds, c.m, c.labels, c.shown);
        EXPECT_EQ(got.presets, c.presets);
        EXPECT_EQ(got.background, c.background);
    }
}

// Measures in the plane and leaves out the third coordinate, which is checked on its own for the
// outline.
double distance(const PLUIObjectControl::VertTriplet& v, const QPointF& p)
{
    return std::hypot(v[0] - p.x(), v[1] - p.y());
}

TEST(UIItemViewGeometry, OutlinesAndTheFourCornerMasks)
{
    using V = PLUIObjectControl::VertTriplet;
    // Plain: the whole view, half a pixel in, whatever the background.
    for (auto [r, n] : {std::pair{0.0, 6}, std::pair{4.0, 1}}) {
        const auto g = UIItemGeometry::outlineGeometry({0, 0, 100, 20}, {30, 0, 70, 20}, 1, r, n);
        const std::vector<V> want = {{0.5f, 0.5f, 0}, {99.5f, 0.5f, 0}, {99.5f, 19.5f, 0}, {0.5f, 19.5f, 0}, {0.5f, 0.5f, 0}};
        EXPECT_EQ(g.stroke, want);
        EXPECT_TRUE(g.corners.empty());
    }
    // Without points per corner there is no outline at all, not even the plain rectangle.
    EXPECT_TRUE(UIItemGeometry::outlineGeometry({0, 0, 100, 20}, {}, 1, 4, 0).stroke.empty());

    struct Case {
        double m;
        double inset;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0.5}}) {
        SCOPED_TRACE(c.m);
        const QRectF bg(30, 0, 70, 20);
        // The arcs are half a pixel smaller than the corner radius: for m = 1, r = 4 and a = 3.5;
        // for m = 2, r = 8 and a = 7.5.
        const double r = 4 * c.m, a = r - 0.5;
        const int n = 6;
        const auto g = UIItemGeometry::outlineGeometry({0, 0, 100, 20}, bg, c.m, r, n);
        // With n = 6 the outline has four arcs of 6 points and the first point again to close it,
        // 25 in all. The masks have a hub and 6 arc points for each corner, 28 in all.
        ASSERT_EQ(g.stroke.size(), size_t(4 * n + 1));
        ASSERT_EQ(g.corners.size(), size_t(4 * (n + 1)));
        EXPECT_EQ(g.stroke.front(), g.stroke.back());
        for (const V& v : g.stroke)
            EXPECT_EQ(v[2], 0.f);
        // The outline is measured from the background drawn in by the case's inset, the masks
        // further down from the background itself. At m = 2 the left edge is 30.5, so the outline
        // starts at 30.5 + 8 - 7.5 = 31.
        const QRectF I = bg.adjusted(c.inset, c.inset, -c.inset, -c.inset);
        // Starts at the left end of the top-left arc; each corner's arc ends where its side begins.
        EXPECT_FLOAT_EQ(g.stroke[0][0], float(I.left() + r - a));
        EXPECT_FLOAT_EQ(g.stroke[0][1], float(I.top() + r));
        // Arc points are stored corner after corner, clockwise from the top left, so index n - 1
        // is the last of the first arc. The top of that arc lies at 0.5 for m = 1.
        EXPECT_NEAR(g.stroke[n - 1][1], I.top() + r - a, 1e-4);        // top of the top-left arc
        EXPECT_NEAR(g.stroke[2 * n - 1][0], I.right() - r + a, 1e-4);  // right end of the top-right arc
        EXPECT_NEAR(g.stroke[3 * n - 1][1], I.bottom() - r + a, 1e-4); // bottom of the bottom-right arc
        EXPECT_NEAR(g.stroke[4 * n - 1][0], I.left() + r - a, 1e-4);   // left end of the bottom-left arc
        const QPointF outlineCentres[4] = {{I.left() + r, I.top() + r}, {I.right() - r, I.top() + r},
                                           {I.right() - r, I.bottom() - r}, {I.left() + r, I.bottom() - r}};
        const QPointF hubs[4] = {bg.topLeft(), bg.topRight(), bg.bottomRight(), bg.bottomLeft()};
        const QPointF maskCentres[4] = {{bg.left() + r, bg.top() + r}, {bg.right() - r, bg.top() + r},
                                        {bg.right() - r, bg.bottom() - r}, {bg.left() + r, bg.bottom() - r}};
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(j);
            // Each mask is a fan: its hub is the square corner of the background and the arc
            // points follow, so filling it covers what lies between the corner and the arc. Corner
            // j starts at j * 7 here.
            const V& hub = g.corners[size_t(j * (n + 1))];
            EXPECT_FLOAT_EQ(hub[0], float(hubs[j].x()));
            EXPECT_FLOAT_EQ(hub[1], float(hubs[j].y()));
            for (int k = 0; k < n; ++k) {
                // Checking the distance instead of coordinates holds for any spacing of the points
                // along the arc. The tolerance allows for float vertices compared with doubles.
                EXPECT_NEAR(distance(g.stroke[size_t(j * n + k)], outlineCentres[j]), a, 1e-4);
                EXPECT_NEAR(distance(g.corners[size_t(j * (n + 1) + 1 + k)], maskCentres[j]), a, 1e-4);
            }
        }
    }
}

TEST(UIItemViewGeometry, AViewBuildsItsOutlineFromItsBackgroundAndDrawsIt)
{
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    item->presets = {"1"};
    ProbeView view;
    item->addView(&view);
    view.resize(200, 14);
    view.show();
    ASSERT_TRUE(PLWaitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    view.setSpritesNeedUpdate();
    UIItemRenderPass::renderAllNow();
    // Radius 3 with 4 points per corner: 4 * 4 + 1 = 17 outline points and 4 * 5 = 20 for the
    // masks. The background must already be laid out by the pass above, since the outline is built
    // around it.
    view.populateStrokeAndCornerVertices(3, 4);
    const auto bg = view.bgSprite()->rect();
    const auto stroke = view.strokeVerts();
    ASSERT_EQ(stroke.size(), 17u);
    // The arc is half a pixel smaller than the radius, so at a density of 1 the outline starts
    // half a point inside the background.
    EXPECT_FLOAT_EQ(stroke[0][0], float(bg.left() + 0.5));
    const auto corners = view.cornerVerts();
    ASSERT_EQ(corners.size(), 20u);

    QImage img(200, 14, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Five vertices are the first corner's fan: its hub and four arc points. The calls below show
    // the lower limits: two points make no triangle and one makes no line, so both answer false.
    EXPECT_TRUE(view.encodeFanVertTriplets(corners.data(), 5, p, Qt::red));
    EXPECT_TRUE(view.encodeLineStripVertTriplets(stroke.data(), int(stroke.size()), p, 1, Qt::blue));
    EXPECT_FALSE(view.encodeFanVertTriplets(corners.data(), 2, p, Qt::red));
    EXPECT_FALSE(view.encodeLineStripVertTriplets(stroke.data(), 1, p, 1, Qt::blue));
    // Ends painting before the image is read. It started out transparent, so any colour found
    // comes from the two draws above.
    p.end();
    EXPECT_EQ(img.pixelColor(int(bg.left()), 0), QColor(Qt::red));   // the masked square corner
    EXPECT_GT(img.pixelColor(100, 0).blue(), 0);                       // the top edge

    view.prepareToBeDeleted();
    view.populateStrokeAndCornerVertices(3, 4);   // nothing once torn down
    // The vertices built before the tear-down can still be read.
    EXPECT_EQ(view.strokeVerts().size(), 17u);
}

// A drag source that made no session, or whose view went during the drag, leaves no item acting.
TEST(UIItemViewDrags, ADragNeverLeavesItsItemActing)
{
    FakeItemSeams seams;
    // Puts the session runner back however the test ends, since the runner is shared and its
    // lambdas refer to locals of this test.
    struct Reset {
        ~Reset() { DataSourceDrag::setSessionRunner({}); }
    } reset;
    PLLogCapture log;
    auto item = std::make_shared<ViewItem>();
    auto* view = new ProbeView;
    item->addView(view);
    view->resize(100, 20);
    view->show();

    bool started = false, refusedOwnDrop = false;
    QVariantMap carried;
    // Takes the place of the drag loop. While it runs the item has to be marked as acting, and the
    // view has to refuse its own drag as a drop. The value of `started` at the time of the call
    // says whether a session was made.
    DataSourceDrag::setSessionRunner([&](QObject*, QMimeData* mime) {
        refusedOwnDrop = item->acting && !view->dropEntered(mime);
        carried = DataSourceDrag::dataSourcePayloadOf(mime).value_or(QVariantMap());
        return started;
    });
    // The item offers no snapshots yet, so the flag the runner would set stays false and, as the
    // log count further down shows, no error is logged.
    view->beginDataSourceDrag();   // nothing to drag
    EXPECT_FALSE(refusedOwnDrop);

    item->dragSnapshots = {{"FloatNodeReceiver", QVariantMap{{"src", "/DS/a"}}}};
    // First a drag that makes no session, then one that does; the item has to be released after
    // both.
    for (bool s : {false, true}) {
        SCOPED_TRACE(s);
        started = s;
        view->beginDataSourceDrag();
        EXPECT_TRUE(refusedOwnDrop);
        EXPECT_EQ(carried, item->dragSnapshots);
        EXPECT_FALSE(item->acting);
    }
    // One message from the three drags so far: the one whose runner answered false.
    EXPECT_EQ(log.count("err: dragging session nil in beginDataSourceDrag"), 1);

    // A payload that cannot be archived makes no session and leaves nothing acting.
    item->dragSnapshots = {{"FloatNodeReceiver", QVariantMap{{"src", QVariant()}}}};
    view->beginDataSourceDrag();
    EXPECT_FALSE(item->acting);

    // The view goes inside the drag loop.
    item->dragSnapshots = {{"FloatNodeReceiver", QVariantMap{{"src", "/DS/a"}}}};
    // Deletes the view from inside its own beginDataSourceDrag. Once the runner returns, that
    // method must not touch its members any more and has to release the item through something it
    // holds itself. The item lives on in the shared pointer, so its flag can still be read.
    DataSourceDrag::setSessionRunner([&](QObject*, QMimeData*) {
        EXPECT_TRUE(item->acting);
        delete view;
        view = nullptr;
        return true;
    });
    view->beginDataSourceDrag();
    EXPECT_FALSE(item->acting);
}

// The answers are checked right after each move, show and hide, with no events processed in
// between, so the view's copies have to be updated within the call itself.
TEST(UIItemViewMirrors, VisibilityFollowsEveryMove)
{
    FakeItemSeams seams;
    QWidget parent;
    parent.resize(200, 100);
    auto item = std::make_shared<ViewItem>();
    auto* view = new ProbeView(UIItemRenderPass::Button, &parent);
    item->addView(view);
    view->setGeometry(10, 10, 50, 20);
    EXPECT_FALSE(view->viewIsVisible());   // no window on screen yet
    parent.show();
    ASSERT_TRUE(PLWaitFor([&] { return parent.windowHandle() && parent.windowHandle()->isExposed(); }));
    EXPECT_TRUE(view->viewIsVisible());
    // The parent is 200 wide, so x = 300 is wholly outside. The frame still follows, because
    // position and visibility are kept apart.
    view->move(300, 10);   // out of its parent
    EXPECT_FALSE(view->viewIsVisible());
    EXPECT_EQ(view->localFrame(), QRectF(300, 10, 50, 20));
    // Spans y from 90 to 110 in a parent 100 high, which leaves the upper 10 points visible, and x
    // from 150 to 200, which just fits.
    view->move(150, 90);   // partly in
    EXPECT_TRUE(view->viewIsVisible());
    EXPECT_EQ(view->localCopies()->localVisibleRect(), QRectF(0, 0, 50, 10));
    view->hide();
    EXPECT_FALSE(view->viewIsVisible());
    view->show();
    EXPECT_TRUE(view->viewIsVisible());
    view->prepareToBeDeleted();
    // Torn down, the view counts as not visible although the widget is still shown.
    EXPECT_FALSE(view->viewIsVisible());
}

// The callback runs only with a live item of the type asked for. Otherwise the caller gets a
// default-made value: an empty list, or 0 where the callback would have returned 5.
TEST(UIItemViewForwarding, ItemOnlyOperationsReachALiveBoundItemOfTheirKind)
{
    FakeItemSeams seams;
    auto item = std::make_shared<ViewItem>();
    ProbeView view;
    // Reads the item's list through the view, while setAll writes it through the view;
    // item->presets is also compared directly to show that both reach the same item.
    auto presetsOf = [&] { return view.forwardToItem<ViewItem>([](ViewItem& i) { return i.presets; }); };
    auto setAll = [&](const QStringList& names) { view.forwardToItem<ViewItem>([&](ViewItem& i) { i.presets = names; }); };
    setAll({"a"});
    EXPECT_TRUE(presetsOf().isEmpty());   // unbound: nothing runs, an empty answer
    item->addView(&view);
    setAll({"a", "b"});
    EXPECT_EQ(item->presets, QStringList({"a", "b"}));
    EXPECT_EQ(presetsOf(), QStringList({"a", "b"}));
    // The item is bound, but it is not a slider, so the callback is skipped.
    EXPECT_EQ(view.forwardToItem<SliderUIObjectProtocol>([](SliderUIObjectProtocol&) { return 5; }), 0);
    EXPECT_TRUE(view.defaultState());
    view.prepareToBeDeleted();
    // The item still exists and still holds two presets. The empty answer comes from the view,
    // which reaches no item after its tear-down.
    EXPECT_TRUE(presetsOf().isEmpty());
    EXPECT_TRUE(view.defaultState());
    // The item itself would answer true here; a view that has been torn down counts as not
    // enabled.
    EXPECT_FALSE(view.isItemEnabled());
}

} // namespace
