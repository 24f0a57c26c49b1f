#pragma once
// A lightweight view drawn inside a sprite view, without a widget of its own. PLViews form their
// own tree (superview, subviews); the top views of a tree sit in a PLViewContainer, which the
// hosting widget (containerView) owns and draws once per frame: from its paintEvent, or from a
// threaded sprite view's draw pass on the draw thread.
//
// Coordinates are Qt's (y down): a view's frame is in its superview's coordinates (the
// container's for a top view), its bounds start at (0, 0).
// setNeedsDisplay(true) marks the view and reaches its container, which repaints its widget (the
// repaint is queued to main when asked from another thread) or calls the handler it was given.
// Drawing (drawRect) may run on a draw thread: it must not touch widgets.
// Threads: the tree is edited on main; geometry, flags, setNeedsDisplay and drawing are for any
// thread. Each view's fields sit under its own mutex, never held while calling out; the subview
// arrays are reader/writer-locked and drawing walks copies of them.
// Teardown: prepareToBeDeleted sets deleted; a deleted view and its subviews are no longer drawn.
#include "platform/basics/MutLockArray.h"
#include "platform/sprites/PLSpriteManager.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLViewContainer;
class QPainter;
class QWidget;

class PLView : public std::enable_shared_from_this<PLView> {
public:
    using Ptr = std::shared_ptr<PLView>;

    explicit PLView(const QRectF& frame = {});
    virtual ~PLView();
    PLView(const PLView&) = delete;
    PLView& operator=(const PLView&) = delete;

    // ---- geometry and flags
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    QRectF bounds() const;
    bool hidden() const;   // neither it nor its subviews are drawn
    void setHidden(bool hidden);

    // ---- the tree (edits on main)
    // Moves `view` here from wherever it was, on top of the other subviews. Refused (false) for
    // the view itself, one of its superviews, or null: a tree never holds a loop.
    bool addSubview(const Ptr& view);
    void removeFromSuperview();
    Ptr superview() const;
    MutLockArray<Ptr>& subviews() { return subviews_; }
    QList<Ptr> subviewsCopy() const { return subviews_.lockCreateArrayCopy(); }
    // The container of the tree's top view; null while the tree sits in none.
    std::shared_ptr<PLViewContainer> container() const;
    // Its widget; main thread.
    QWidget* containerView() const;
    // A point of this view in the container's coordinates.
    QPointF convertPointToContainerViewCoords(const QPointF& point) const;

    // ---- display
    bool needsDisplay() const { return needsDisplay_.load(); }
    void setNeedsDisplay(bool needs = true);

    // ---- sprites: drawn by the default drawRect; updateSprites runs before the next drawing
    std::shared_ptr<PLSpriteManager> spriteManager() const { return spriteManager_; }
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void setSpritesNeedUpdate(bool needed = true);

    // Draws the view and then its subviews in order, the painter in the superview's coordinates
    // (translated to the frame, clipped to the bounds); clears needsDisplay. The container calls
    // it; any thread.
    void drawTree(QPainter& painter);

    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

protected:
    // Where subclasses lay out their sprites; on the drawing thread.
    virtual void updateSprites() {}
    // The view's own drawing, in its bounds; by default its sprites. On the drawing thread.
    virtual void drawRect(QPainter& painter, const QRectF& bounds);

private:
    friend class PLViewContainer;
    bool isSelfOrSuperviewOf(const PLView* view) const;
    void setHost(const std::shared_ptr<PLView>& superview, const std::shared_ptr<PLViewContainer>& container);

    mutable std::mutex lock_;
    QRectF frame_;
    bool hidden_ = false;
    std::weak_ptr<PLView> superview_;
    std::weak_ptr<PLViewContainer> container_;   // set on top views only
    MutLockArray<Ptr> subviews_;
    std::shared_ptr<PLSpriteManager> spriteManager_;
    std::atomic<bool> needsDisplay_{true};
    std::atomic<bool> spritesNeedUpdate_{true};
    std::atomic<bool> deleted_{false};
};

// The host side of the PLView trees of one widget. The widget keeps it (shared: a draw pass in
// flight keeps it alive) and draws it with drawViews.
class PLViewContainer : public std::enable_shared_from_this<PLViewContainer> {
public:
    // Main thread. `view` is the hosting widget, or null (no widget to repaint).
    static std::shared_ptr<PLViewContainer> create(QWidget* view = nullptr);
    ~PLViewContainer();
    PLViewContainer(const PLViewContainer&) = delete;
    PLViewContainer& operator=(const PLViewContainer&) = delete;

    // Main thread; null once the widget is gone.
    QWidget* view() const;

    // ---- the top views (edits on main); the first added is drawn first, at the bottom
    bool addSubview(const PLView::Ptr& view);
    void removeSubview(const PLView::Ptr& view);
    QList<PLView::Ptr> subviewsCopy() const { return subviews_.lockCreateArrayCopy(); }

    // ---- display (any thread)
    bool needsDisplay() const { return needsDisplay_.load(); }
    void setNeedsDisplay();
    // Replaces the widget repaint (a threaded view raises its pass flag here instead). Called on
    // whatever thread asked, so it must be thread-safe. Set it before views are added.
    void setNeedsDisplayHandler(std::function<void()> handler);

    // Draws the top views in order, each with its subviews; clears needsDisplay. Any thread.
    void drawViews(QPainter& painter);

private:
    friend class PLView;
    explicit PLViewContainer(QWidget* view);
    void repaintView();

    QPointer<QObject> view_;   // the widget; read and written on main only
    const bool hasView_;
    MutLockArray<PLView::Ptr> subviews_;
    mutable std::mutex handlerLock_;
    std::shared_ptr<const std::function<void()>> handler_;
    std::atomic<bool> needsDisplay_{false};
    std::atomic<bool> repaintQueued_{false};
};
