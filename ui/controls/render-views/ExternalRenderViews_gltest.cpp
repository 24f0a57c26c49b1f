/*
 * Exercises the two redraw-on-request widgets in real, shown windows with the Qt event loop
 * running. Each test changes a widget, then compares its needs-render flag, geometry copies or
 * paint count with the expected values. Results that arrive later through the event loop are
 * awaited with PLWaitFor; results that must hold at once are read directly.
 */
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/render-views/NSViewExternalRender.h"
#include "ui/controls/render-views/PLSpriteViewExternalRender.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include <thread>

namespace {

class PaintCounter : public NSViewExternalRender {
public:
    using NSViewExternalRender::NSViewExternalRender;
    int paints = 0;
protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Owns a shown window with the counting view as its child, so top deletes view unless a test
// detaches it.
struct Window {
    QWidget top;
    PaintCounter* view = new PaintCounter(&top);
    Window()
    {
        top.resize(100, 100);
        view->setGeometry(10, 10, 50, 40);
        top.show();
        // Exposure arrives asynchronously from the window system; without the wait a test could
        // start before the view is really on screen.
        EXPECT_TRUE(PLWaitFor([&] { return top.windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(NSViewExternalRender, FlagAndVisibility)
{
    struct Case { const char* what; std::function<void(Window&)> change; bool visible; bool needsRender; };
    // Losing its width or its parent makes the view invisible but keeps the request pending.
    // Teardown does the reverse: it drops the request and leaves the visibility copy alone.
    const Case cases[] = {
        {"shown", [](Window&) {}, true, true},
        {"cleared", [](Window& w) { w.view->setNeedsRender(false); }, true, false},
        {"scrolled to zero width", [](Window& w) { w.view->resize(0, 40); }, false, true},
        {"window gone", [](Window& w) { w.view->setParent(nullptr); }, false, true},
        {"deleted ignores requests", [](Window& w) { w.view->prepareToBeDeleted(); w.view->setNeedsRender(); }, true, false},
    };
    for (const Case& c : cases) {
        Window w;
        c.change(w);
        EXPECT_EQ(w.view->hasVisibleView(), c.visible) << c.what;
        EXPECT_EQ(w.view->needsRender(), c.needsRender) << c.what;
        // A detached view has no owner left to delete it.
        if (!w.view->parent())
            delete w.view;
    }
}

TEST(NSViewExternalRender, CopiesFollowTheWidgetAndRotationKeepsBounds)
{
    Window w;
    const auto copies = w.view->localCopies();
    EXPECT_EQ(copies->localFrame(), QRectF(10, 10, 50, 40));
    w.view->resize(30, 20);
    EXPECT_EQ(copies->localBounds(), QRectF(0, 0, 30, 20));
    EXPECT_EQ(copies->localBackingBounds().size(), QSizeF(30, 20) * w.view->devicePixelRatioF());
    // The copy now says 7 x 7 while the widget is still 30 x 20. At a pixel ratio of 2 the
    // rotation must give a backing size of 14 x 14, not 60 x 40, which shows that it works from
    // the copy.
    w.view->setLocalBounds({0, 0, 7, 7});
    w.view->setBoundsRotation(90);
    EXPECT_EQ(w.view->localBoundsRotation(), 90);
    EXPECT_EQ(copies->localBounds(), QRectF(0, 0, 7, 7));
    EXPECT_EQ(copies->localBackingBounds().size(), QSizeF(7, 7) * w.view->devicePixelRatioF());
}

TEST(NSViewExternalRender, DisplayRequestFromAnotherThreadRunsOnMain)
{
    Window w;
    // Emptied first, so that a filled rectangle later proves that the request ran.
    w.view->setLocalVisibleRect({});
    const int before = w.view->paints;
    std::thread([&] { w.view->setNeedsDisplay(true); }).join();
    EXPECT_TRUE(w.view->localCopies()->localVisibleRect().isEmpty()) << "nothing happens off main";
    EXPECT_TRUE(PLWaitFor([&] { return w.view->paints > before; }));
    EXPECT_EQ(w.view->localCopies()->localVisibleRect(), QRectF(0, 0, 50, 40));
    // A request for a widget that is gone by the time it runs is dropped.
    auto* doomed = new NSViewExternalRender(&w.top);
    // The request is queued before the delete but runs in processEvents, after it.
    std::thread([&] { doomed->setNeedsDisplay(true); }).join();
    delete doomed;
    QCoreApplication::processEvents();
}

TEST(PLSpriteViewExternalRender, LayoutRequestsAreRenderRequestsUntilDrawn)
{
    QWidget top;
    top.resize(60, 60);
    auto* v = new PLSpriteViewExternalRender(&top);
    v->resize(40, 40);
    top.show();
    EXPECT_TRUE(PLWaitFor([&] { return !v->needsRender(); })) << "the first drawing clears it";
    // The first drawing has cleared the flag, so this shows that false does not raise it.
    v->setSpritesNeedUpdate(false);
    EXPECT_FALSE(v->needsRender());
    v->setSpritesNeedUpdate(true);
    EXPECT_TRUE(v->needsRender());
    EXPECT_TRUE(PLWaitFor([&] { return !v->needsRender(); }));
    v->prepareToBeDeleted();
    v->setNeedsRender();
    EXPECT_FALSE(v->needsRender());
}
