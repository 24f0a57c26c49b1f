#pragma once
// The quad-warp editor of a composition tab, without its widget: the sprites that show one quad's
// corners over a picture of the canvas, the mapping between canvas pixels (y up) and the view's
// points (Qt's, y down), the selection of corners (click, shift-click, rubber band, click inside
// the quad), the drag with clamping and snapping, the selection box that scales three or four
// selected corners together, the arrow-key nudges, the zoom factor and the reset. The panel's
// widget (CompositeeQuadSpriteWidget) draws the sprite manager, feeds it the mouse, asks for
// updateSprites with its frame before drawing and scrolls to the zoom; the model holds no widget.
//
// The selection is the vertex inspector's class-wide list (CompositeeQuadVertex::inspectThisObject
// and friends), shared with the layer-group layout editor and the vertex inspector.
//
// Threads: the composition controller calls setCompQuad, setLastCanvasSize, setSpritesNeedUpdate
// and setNeedsRender from any thread (quads report from control threads); those are atomics or
// sit behind lock_. Sprites, gestures, keys, updateSprites and drawing run on the main thread.
// trans_ and invTrans_ are replaced under transLock_ and used through copies. lock_ and
// transLock_ are leaves, never held while calling out.
// Teardown: prepareToBeDeleted; afterwards every call does nothing.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/sprites/PLSpriteManager.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CompositeeQuad;
class CompositeeQuadVertex;
class PLSprite;

class CompositeeQuadSpriteView : public std::enable_shared_from_this<CompositeeQuadSpriteView> {
public:
    using VertexArray = MutLockArray<std::shared_ptr<CompositeeQuadVertex>>;
    // Corner handles and selection-box handles are squares of this many points.
    static constexpr double kHandleSize = 7.0;
    static constexpr double kResizeHandleSize = 7.0;
    // A dragged corner stays within this share of the canvas size beyond each canvas edge.
    static constexpr double kClampMargin = 0.35;
    // Snapping distance, view points.
    static constexpr double kSnapDistance = 4.0;
    enum Corner : int { TopLeft = 0, TopRight = 1, BotLeft = 2, BotRight = 3 };

    static std::shared_ptr<CompositeeQuadSpriteView> create();
    CompositeeQuadSpriteView();   // use create (the sprites' callbacks need the shared pointer)
    ~CompositeeQuadSpriteView();
    CompositeeQuadSpriteView(const CompositeeQuadSpriteView&) = delete;
    CompositeeQuadSpriteView& operator=(const CompositeeQuadSpriteView&) = delete;

    // ---- what the composition controller calls (any thread)
    std::shared_ptr<CompositeeQuad> compQuad() const;
    void setCompQuad(const std::shared_ptr<CompositeeQuad>& quad);   // held weakly
    QSizeF lastCanvasSize() const;
    // Sizes that are not finite or not positive are ignored.
    void setLastCanvasSize(const QSizeF& size);
    // Clears the whole vertex selection when a corner of this quad is selected.
    void uninspectVertices();
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void setSpritesNeedUpdate(bool flag) { spritesNeedUpdate_.store(flag); }
    bool needsRender() const { return needsRender_.load(); }
    void setNeedsRender() { needsRender_.store(true); }
    // Takes the redraw request (answers whether there was one).
    bool takeNeedsRender() { return needsRender_.exchange(false); }

    // ---- the widget's side (main thread)
    std::shared_ptr<PLSpriteManager> spriteManager() const { return spriteManager_; }
    // Lays the sprites out for a view of that frame size; visible is the part its scroll area
    // shows (empty when it sits in none), from which the zoom factor is read back.
    void updateSprites(const QSizeF& frameSize, const QRectF& visible = QRectF());
    QTransform trans() const;      // canvas pixels -> view points
    QTransform invTrans() const;   // view points -> canvas pixels
    // A corner's handle square as last laid out (view points; Corner order).
    QRectF cornerHandleRect(int corner) const;
    // The rubber band (view points), the zero rectangle when none.
    QRectF selectionRect() const { return selectionRect_; }
    // The selection box (canvas pixels), the zero rectangle when none.
    QRectF resizeRect() const;
    // Arrow keys (Qt key codes) nudge this quad's selected corners by one pixel; answers false
    // for every other key, which the widget hands to the application's key handler.
    bool keyDown(int qtKey);
    // The canvas area's fill (the theme's table fill, light grey when the widget sets none).
    void setCanvasFillColor(const QColor& color);
    // The modifiers held now (Ctrl is the editor's Command); tests replace it.
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source);

    // ---- zoom (any thread) and reset
    double zoomFactor() const { return zoomFactor_.load(); }
    void zoomInUsed();
    void zoomOutUsed();
    void zoomIn();
    void zoomOut();
    // Stores max(1, z) (NaN: 1) and asks the widget to push it to its scroll area.
    void _setZoom(double z);
    // Takes the widget's push request.
    bool takeZoomNeedsPush() { return zoomNeedsPush_.exchange(false); }
    // The quad onto the whole surface (0, 0, W, H), then the quad's delegate hears.
    void resetButtonUsed();

    // ---- the arithmetic, pure (tests use them as they stand)
    // round((z + 0.75) x 2) / 2 and round((z - 0.75) x 2) / 2, halves away from zero.
    static double zoomInStep(double z);
    static double zoomOutStep(double z);
    // The shown area: the surface grown by half its size on every side.
    static QRectF shownArea(const QSizeF& canvasSize);
    // The fitting transform of shownArea into a frame (y flipped to the view's).
    static QTransform transformForFrame(const QSizeF& canvasSize, const QSizeF& frameSize);
    // A proposed handle square held inside the canvas rectangle (view points) grown by kClampMargin
    // of its size on each side; a NaN proposal takes the bound.
    static QRectF clampHandleRect(const QRectF& proposal, const QRectF& canvasViewRect);
    // A handle square whose centre lies within kSnapDistance of a canvas edge moves onto it.
    static QRectF edgeSnapHandleRect(const QRectF& handle, const QRectF& canvasViewRect);
    // The selection box after a handle drag. box: the box (canvas pixels, y up); corner: the
    // handle; delta: the pointer's movement since the previous event in view points, y up;
    // scale: view points per canvas pixel (x, y); shift: keep the aspect ratio (no snapping);
    // canvasSize: the edges it snaps to.
    static QRectF resizedBox(const QRectF& box, Corner corner, const QPointF& delta, const QSizeF& scale, bool shift,
                             const QSizeF& canvasSize);

    // ---- the selection box
    // The quad's selected corners (top-left, top-right, bottom-left, bottom-right order).
    void _pushSelectedVerticesToArray(VertexArray* array) const;
    void _updateResizeRect();

    // ---- the snapping shared with the layer-group layout editor
    // The stored setting "layerGroupSpriteManagerSnapGlobal" (YES when unset).
    static bool snapGlobal();
    // Whether Command (Ctrl) was held at the last action of a corner in either editor.
    static bool commandFlag();
    static void setCommandFlag(bool held);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void _makeSprites();
    std::shared_ptr<CompositeeQuadVertex> _vertexForCorner(int corner) const;
    std::shared_ptr<PLSprite> _handleForCorner(int corner) const;
    int _cornerOfHandle(const PLSprite& sprite) const;
    void _placeResizeHandles(const QTransform& t);
    void _fillSelectedVerticesOnMD();
    Qt::KeyboardModifiers _modifiers() const;
    void _redraw();

    void handleSpriteAction(PLSprite& sprite);
    void quadSpriteAction(PLSprite& sprite);
    void bgSpriteAction(PLSprite& sprite);
    void resizeSpriteAction(PLSprite& sprite);
    void drawCanvasSprite(PLSprite& sprite, QPainter& painter);
    void drawQuadSprite(PLSprite& sprite, QPainter& painter);
    void drawHandleSprite(PLSprite& sprite, QPainter& painter);
    void drawResizeSprite(PLSprite& sprite, QPainter& painter);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> spritesNeedUpdate_{true};
    std::atomic<bool> needsRender_{false};
    std::atomic<bool> zoomNeedsPush_{false};
    std::atomic<double> zoomFactor_{1.0};

    mutable std::mutex lock_;   // quad_, lastCanvasSize_, resizeRect_, canvasFill_ (leaf)
    std::weak_ptr<CompositeeQuad> quad_;
    QSizeF lastCanvasSize_;
    QRectF resizeRect_;
    QColor canvasFill_;

    mutable std::mutex transLock_;   // trans_, invTrans_ (leaf)
    QTransform trans_;
    QTransform invTrans_;

    // Main thread only.
    std::shared_ptr<PLSpriteManager> spriteManager_;
    std::shared_ptr<PLSprite> bgSprite_, canvasSprite_, quadSprite_;
    std::shared_ptr<PLSprite> cornerSprites_[4];   // Corner order
    std::shared_ptr<PLSprite> resizeSprites_[4];   // Corner order; only while the box is not zero
    VertexArray selectedVerticesOnMD_;
    QRectF selectionRect_;
    std::function<Qt::KeyboardModifiers()> modifierSource_;
    PLObserverToken redrawObserver_;   // "PLRedrawCompQuadNotification"
};
