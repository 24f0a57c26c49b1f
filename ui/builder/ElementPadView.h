#pragma once
// The base of an element's pad (the position pad, the rectangle pad): a sprite view of three
// sprites (the background at the bottom, the canvas, and the mark on top: a point, a rectangle)
// whose redraws go through a class-wide render list, as the UI-item render thread expects of its
// kinds. Each pad class (ElementPadKind) keeps one list of its live pads, held weakly through a
// small handle the pad owns, so a list never keeps a pad alive and a render tick never touches a
// pad being destroyed. A pad joins its list when made and leaves it in prepareToBeDeleted.
// The pad reads its colours from the nearest format supplier (background, label colour and the
// tables' frame colour), again on the tables' and labels' redraw notifications.
// Threads: a widget, so main thread only, except renderList (the render thread) and the
// needs-render flag (any thread). A pad draws on main, so it lays its sprites out there too.
#include "platform/basics/MutNRLockArray.h"
#include "ui/controls/render-views/PLSpriteViewExternalRender.h"

#include <QColor>

#include <atomic>
#include <memory>
#include <mutex>

class LazyTheming;
class PLSprite;
class QPainter;

class ElementPadView : public PLSpriteViewExternalRender {
public:
    // What a render list holds of a pad.
    struct Handle {
        std::mutex lock;                  // view
        ElementPadView* view = nullptr;   // cleared by the pad's teardown on main
        std::atomic<bool> displayQueued{false};
    };
    using RenderList = MutNRLockArray<Handle>;

    ~ElementPadView() override;
    void prepareToBeDeleted() override;

    // One render tick of a pad class (the render thread): under the list's read lock, queues one
    // redraw on main for each live pad that needs a render. Never draws.
    static void renderList(RenderList& list);

    // ---- theme colours (main thread; invalid until a supplier was found)
    QColor bgColor() const { return bgColor_; }
    QColor labelColor() const { return labelColor_; }
    QColor frameColor() const { return frameColor_; }

protected:
    // Makes the three sprites; with takesMouse they hand their gestures to actionSprite.
    ElementPadView(RenderList& list, bool takesMouse, QWidget* parent);
    virtual void drawSprite(PLSprite& sprite, QPainter& painter) = 0;
    virtual void actionSprite(PLSprite& sprite) { (void)sprite; }

    // A press lays the parts out first when a redraw is still to come (a busy machine may
    // deliver the press before the repaint of a new size), so that it lands where they now are.
    void mousePressEvent(QMouseEvent* event) override;

    std::shared_ptr<PLSprite> bgSprite_;
    std::shared_ptr<PLSprite> canvasSprite_;
    std::shared_ptr<PLSprite> markSprite_;

private:
    RenderList& list_;
    std::shared_ptr<Handle> handle_;
    LazyTheming* theming_ = nullptr;
    QColor bgColor_;
    QColor labelColor_;
    QColor frameColor_;
};

// A pad class with its own render list.
template <class Pad>
class ElementPadKind : public ElementPadView {
public:
    static RenderList& renderList()
    {
        static RenderList list;
        return list;
    }
    // The class's step of the UI-item render tick (the render thread).
    static void renderAll() { ElementPadView::renderList(renderList()); }

protected:
    ElementPadKind(bool takesMouse, QWidget* parent) : ElementPadView(renderList(), takesMouse, parent) {}
};
