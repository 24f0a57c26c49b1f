#pragma once
// The view base of the UI-item controls (sliders, buttons, pop-ups, local presets): a sprite
// control that shows the item it is bound to (myObject, held weakly; the item's addView binds it)
// and forwards what every kind shares. It keeps a background sprite and one sprite per preset of
// the item (columns at the left edge), a vertical mode, the item's frame in grid cells, the
// application-wide key handler and the data-source drag and drops.
//
// Drawing. A kind view (setRenderKind in its constructor) draws offscreen: setNeedsRender puts it
// on its kind's render list (UIItemRenderPass); the render thread runs renderToBitmap, which lays
// out the sprites when needed and draws renderContents into the view's back image, then swaps it
// with the front image under imageLock_ (the two are reused: a pass allocates no image unless
// the size changed), and main then repaints; painting only copies the front image. A view
// without a kind draws its sprites on main.
// Showing. A shown kind view inside a parent widget is painted by its parent's UIItemSurface,
// the one widget that paints all the item views of that parent in one paint event; the view's
// own updates are off meanwhile (a grab of the view alone still paints it). A kind view that is
// a window of its own paints itself.
// Vertical mode: a view taller than wide (unless skipBoundsRotation) draws and lays out in
// rotated "draw coordinates" (drawBounds, width and height swapped), so a kind draws one
// horizontal layout; the long axis runs upward on screen. Mouse points reach the sprites in draw
// coordinates too.
//
// Threads: made, shown and torn down on main. The forwards, setSpritesNeedUpdate, setNeedsRender
// and the vertical flags may come from any thread: they read atomics, the weak item and the local
// copies; repainting is queued to main. renderToBitmap and what it calls (updateSprites,
// updateBGAndPresetSprites, renderContents, the draw callbacks) run on the render thread and must
// never ask a widget anything: read localCopies(), drawBounds() and state the kind copied on
// main. Items call their views only under their view list's read lock, and a control leaves its
// item (removeView, taking the write lock) before it is destroyed, so no call reaches a dead
// widget.
// Teardown: a kind's destructor calls prepareToBeDeleted first; that leaves the render list and
// waits for a render of this view in flight, so no render runs on a half-destroyed view.
// Its helpers: the images (UIItemImageBuffers), the surface link (UIItemSurfaceLink), the grid frame
// (UIItemGridFrame), drops (UIItemDropTarget) and drags (UIItemDragSession); the layout geometry
// (UIItemGeometry), painter helpers (UIItemDrawing) and the key router (UIItemKeyRouter); the
// forwards to the item (UIItemForwards), the theme (UIItemTheming) and the sprites' layout
// (UIItemSpriteLayout).
#include "platform/sprites/PLSpriteControl.h"
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/controls/models/PLUIObjectViewProtocol.h"
#include "ui/controls/UIItemDragSession.h"
#include "ui/controls/UIItemDropTarget.h"
#include "ui/controls/UIItemForwards.h"
#include "ui/controls/UIItemGeometry.h"
#include "ui/controls/UIItemGridFrame.h"
#include "ui/controls/UIItemImageBuffers.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/controls/UIItemSpriteLayout.h"
#include "ui/controls/UIItemSurfaceLink.h"
#include "ui/controls/UIItemTheming.h"

#include <QImage>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class FormatSupplier;
class UIItemSurface;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

class PLUIObjectControl : public PLSpriteControl,
                          public PLUIObjectViewProtocol,
                          public UIItemForwards,
                          private UIItemThemingHost,
                          private UIItemSpriteHost {
public:
    explicit PLUIObjectControl(QWidget* parent = nullptr);
    ~PLUIObjectControl() override;

    // ---- binding (the item calls setMyObject from addView / removeView)
    std::shared_ptr<PLUIObjectProtocol> myUIObject() const override;   // null once deleted or unbound
    void setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item) override;
    // The handle items hold this view by (expired from prepareToBeDeleted on).
    std::weak_ptr<PLUIObjectViewProtocol> weakView() const override;
    QObject* viewObject() override { return this; }

    // ---- render requests (any thread)
    // The toolkit's flag, then a render request (a plain repaint for a view without a kind).
    void setSpritesNeedUpdate(bool needed = true) override;
    // True joins the kind's render list (once, however often asked); false leaves it.
    void setNeedsRender(bool needs) override;
    void setNeedsRender() { setNeedsRender(true); }
    bool needsRender() const { return needsRender_.load(); }
    bool renderedNeedsDisplay() const { return !deleted() && renderedNeedsDisplay_.load(); }
    void setRenderedNeedsDisplay(bool needs);
    UIItemRenderPass::Kind renderKind() const { return renderKind_; }
    // Views that draw through a GPU path of their own are passed over by the render pass.
    virtual bool drawsInGL() const { return false; }
    // The one-render flash: the next render shows the kind's transition look, and once that
    // image is on screen the view renders its normal look again. Ignored while the view is not
    // shown. Any thread.
    void setNeedsExtraRedraw() { setNeedsExtraRedraw(true); }
    void setNeedsExtraRedraw(bool flag);
    bool needsExtraRedraw() const { return needsExtraRedraw_.load(); }
    // Main thread: a click inspects the item (unless prevented); uninspecting clears it.
    virtual void inspectUnderlyingItem();
    virtual void uninspectUnderlyingItem();

    // ---- offscreen rendering (render thread; tests may call it on main)
    // Renders into the back image: nothing on a deleted view or without a window or a size (the
    // request stays); else lays out when needed, fills the clear colour, renderContents, the
    // drop and disabled overlays, swaps back and front, clears the request and marks the view
    // for display. Kinds that need more override renderContents.
    virtual void renderToBitmap();
    QImage renderedImage() const;   // the last finished image; null before the first
    QSizeF bitmapSize() const;      // the point size it was made for

    // ---- showing (main thread)
    // The surface painting this view, or null (not shown in a parent, or no render kind).
    UIItemSurface* hostingSurface() const;
    // Paints what the view shows into `painter`, set at the view's top left and clipped to it:
    // the front image of a kind view, else its sprites. The surface and paintEvent call it.
    void paintShown(QPainter& painter);

    // ---- what items ask of their views (any thread)
    bool mouseIsDown() const override { return mouseIsDownAtomic_.load(); }
    // From the mirrors only (refreshed on every move, resize, show, hide and window change): a
    // window and a visible rectangle with an area.
    bool viewIsVisible() const override { return !deleted() && localCopies()->hasVisibleView(); }
    bool deleted() const { return retired_.load(); }

    // ---- vertical mode (any thread)
    bool vertFlag() const { return vertFlag_.load(); }
    void setVertFlag(bool vertical);
    bool skipBoundsRotation() const { return skipBoundsRotation_.load(); }
    void setSkipBoundsRotation(bool skip);
    double boundsRotation() const { return rotated_.load() ? 90.0 : 0.0; }
    // The rectangle kinds lay out and draw in (the view's bounds, sides swapped when rotated).
    QRectF drawBounds() const;
    // Draw coordinates to widget coordinates and back.
    QTransform drawToWidgetTransform() const;
    QPointF widgetToDrawPoint(const QPointF& point) const;

    // ---- sprites
    std::shared_ptr<PLSprite> bgSprite() const { return sprites_.bgSprite(); }
    // In preset order; a sprite's userInfo is its preset index.
    QList<std::shared_ptr<PLSprite>> presetSprites() const { return sprites_.presetSprites(); }

    // ---- outline and corner masks, in backing pixels of draw coordinates (y down)
    using VertTriplet = UIItemSpriteLayout::VertTriplet;
    // Builds the view's outline and masks (UIItemGeometry::outlineGeometry) for radius r (backing
    // pixels) and n vertices per corner from its current backing bounds and background sprite;
    // kinds call it from updateSprites. Nothing once deleted.
    void populateStrokeAndCornerVertices(double radius, int verticesPerCorner);
    std::vector<VertTriplet> strokeVerts() const { return sprites_.strokeVerts(); }
    std::vector<VertTriplet> cornerVerts() const { return sprites_.cornerVerts(); }
    // UIItemDrawing's fan and strip at this view's backing multiplier.
    bool encodeFanVertTriplets(const VertTriplet* verts, int count, QPainter& painter, const QColor& color) const;
    bool encodeLineStripVertTriplets(const VertTriplet* verts, int count, QPainter& painter, double lineWidth,
                                     const QColor& color) const;

    QColor clearColor() const { return PLSpriteControl::clearColor(); }
    // Asks for a render when the colour changed. Ignored once deleted.
    void setClearColor(const QColor& color);

    // ---- grid frame, in grid cells (zero: unset); stored as "grdFrm" in the snapshot
    QRectF gridFrame() const;
    void setGridFrame(const QRectF& frame);
    static QSize minGridSize() { return {4, 1}; }
    static QSize initialGridSize() { return {8, 2}; }

    // ---- forwarded to the bound item: UIItemForwards (nothing, 0, false or an empty value when
    // deleted or unbound)
    // The item's snapshot plus "grdFrm" (an empty map without an item, none when deleted).
    QVariantMap createSnapshot() const;
    // Takes "grdFrm" (absent: zero), then the item's load. Nothing for an empty map or deleted.
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    virtual void resetToDefault(bool andOutput = true);

    // Settings stored with the control in an interface description (keys per kind; unknown keys
    // and values of the wrong type are ignored). Nothing when deleted, unbound or empty.
    virtual void loadCoderDict(const QVariantMap& coderDict) { (void)coderDict; }

    // ---- theme (main thread): lazy, through the nearest format supplier (ui/controls/theme).
    // Takes the supplier's background colour at the view's centre as the clear colour and marks
    // the theme colours stale; they are read again before the next paint, which renders again.
    // Showing the view applies stale colours at once, so its first image is themed.
    void formatSupplierMayHaveChanged() { theme_.formatSupplierMayHaveChanged(); }
    bool needsColors() const { return theme_.needsColors(); }

    // Leaves the render list (waiting for a render in flight), unbinds, stops forwarding. Kinds
    // tear their own item down after calling this. Idempotent.
    void prepareToBeDeleted() override;

    // ---- drag and drop (main thread)
    static const QString kDataSourceDragType;      // "com.palund.DataSourceDrag"
    static const QString kOSCSendDragValueType;    // "com.palund.OSCSendDrag_Value"
    // Pasteboard payloads: a keyed archive of a dictionary. Invalid data gives nothing.
    static QByteArray archiveDragDict(const QVariantMap& dict);
    static std::optional<QVariantMap> unarchiveDragDict(const QByteArray& data);
    // Starts a data-source drag of the item's drag-source snapshots (kinds call it from a drag
    // that began with a secondary press). Blocks in the system drag loop until the drop; the item
    // is held as the source meanwhile (UIItemDragSession).
    void beginDataSourceDrag();
    void endDataSourceDrag();
    bool targetOfDataSourceDrop() const;
    bool targetOfOSCSendDrop() const;
    // What the Qt drag events call; public so a drop can be driven without a system drag.
    // dropEntered answers whether the drag is taken (kinds may replace the acceptance rules).
    virtual bool dropEntered(const QMimeData* mime);
    bool dropUpdated() const { return !refusesDrops(); }
    void dropExited();
    // `point` in widget coordinates; hands the payload to the preset under it or to the item.
    void dropConcluded(const QMimeData* mime, const QPointF& point);

protected:
    // Kinds choose their render list in their constructor, before any render request.
    void setRenderKind(UIItemRenderPass::Kind kind);

    // ---- sprite layout (render thread for kind views, main otherwise)
    // The base layout: the vertical flag from the shape, then the background and preset sprites.
    // Kinds extend it after calling this one.
    void updateSprites() override;
    virtual void updateBGAndPresetSprites();
    // Draw and action callbacks of the background and preset sprites; empty in the base except
    // actionPresetSprite, which triggers the sprite's preset (kinds call it from an override).
    virtual void drawBgSprite(PLSprite& sprite, QPainter& painter) { (void)sprite, (void)painter; }
    virtual void drawPresetSprite(PLSprite& sprite, QPainter& painter) { (void)sprite, (void)painter; }
    virtual void actionBgSprite(PLSprite& sprite) { (void)sprite; }
    virtual void actionPresetSprite(PLSprite& sprite);
    // What renderToBitmap draws, in draw coordinates over `bounds` (drawBounds); by default the
    // sprites. Render thread.
    virtual void renderContents(QPainter& painter, const QRectF& bounds);
    // Width of a preset label drawn with `attribs` (its "NSFont"; none: the default font), for the
    // column layout; any thread.
    virtual double presetLabelWidth(const QString& label, const QVariantMap& attribs) const;

    // Main thread: the bound item changed; subclasses re-read it. The base repaints a view that
    // has no render kind (kind views repaint when their render is done).
    virtual void itemDidChange();
    // Whether item changes reach itemDidChange on main: a view without a render kind repaints
    // there; kind views that re-read the item on main answer true. A kind view that answers
    // false costs its item's value changes no call on main (they come by the thousand a second).
    virtual bool followsItemChangesOnMain() const { return renderKind_ == UIItemRenderPass::None; }
    void setMouseIsDown(bool down) { mouseIsDownAtomic_.store(down); }
    // Subclasses theme themselves here once, at creation: `apply` copies what they paint with
    // from the supplier; `notifications` are the redraw family names they follow.
    void setUpTheming(const QStringList& notifications, std::function<void(FormatSupplier&)> apply)
    {
        theme_.setUp(notifications, std::move(apply));
    }
    // The drop refusal rules: deleted, preventClickInspect, no item, item disabled, or the item
    // is the drag source itself.
    bool refusesDrops() const;
    // Sets or clears the drop-target flags (and asks for a render).
    void setDropTargets(bool dataSource, bool oscSend);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _refreshVisible();
    // Main thread: joins the surface of the parent when shown there, leaves it otherwise.
    void _updateHosting();
    void _queueItemDidChange();
    std::shared_ptr<PLUIObjectProtocol> forwardedItem() const override { return myUIObject(); }
    // UIItemThemingHost
    QWidget* themedWidget() override { return this; }
    bool themedViewRetired() const override { return deleted(); }
    QColor themedClearColor() const override { return clearColor(); }
    void setThemedClearColor(const QColor& color) override { setClearColor(color); }
    void themeDidChange() override { setNeedsRender(true); }
    // UIItemSpriteHost
    void wireBgSprite(PLSprite& sprite) override;
    void wirePresetSprite(PLSprite& sprite) override;
    double layoutLabelWidth(const QString& label, const QVariantMap& attribs) const override
    {
        return presetLabelWidth(label, attribs);
    }
    QRectF _drawBoundsFor(const QRectF& widgetBounds) const;

    std::shared_ptr<PLUIRenderSlot> slot_;
    UIItemRenderPass::Kind renderKind_ = UIItemRenderPass::None;
    std::atomic<bool> retired_{false};
    std::atomic<bool> needsRender_{true};
    std::atomic<bool> needsExtraRedraw_{false};
    std::atomic<bool> renderedNeedsDisplay_{false};
    std::atomic<bool> layoutNeeded_{true};
    std::atomic<bool> mouseIsDownAtomic_{false};
    std::atomic<bool> refreshQueued_{false};
    std::atomic<bool> vertFlag_{false};
    std::atomic<bool> skipBoundsRotation_{false};
    std::atomic<bool> rotated_{false};
    UIItemDragSession drag_;
    UIItemTheming theme_{*this};
    UIItemSurfaceLink surface_{*this}; // main thread only
    QPoint lastShownAt_{-1, -1};       // main thread only: the origin in its window when last shown
    mutable std::mutex objectLock_;    // a leaf: guards myObject_ and selfHandle_ only
    std::weak_ptr<PLUIObjectProtocol> myObject_;
    // Owns nothing (no-op deleter): only gives items a handle that expires at teardown.
    std::shared_ptr<PLUIObjectViewProtocol> selfHandle_;
    UIItemImageBuffers images_;
    UIItemSpriteLayout sprites_{*this};
    UIItemGridFrame gridFrame_;
    UIItemDropTarget drops_;
};
