#pragma once
// The model of a group's layout editor: a sprite manager whose sprites are the group's layers (a
// body through the four corners and four corner handles per layer, by layer name, in one
// dictionary for quad-warped layers and one for the others), a background that starts rubber
// bands, the group picture, and four resize handles around a selection of three or more corners.
// What it selects are CompositeeQuadVertex objects (the vertex inspector's selection); edits go
// into the layers' CompositeeQuad vertices.
// Two hosts use one each: the editor view in the group tab (LayerGroupSpriteView; sprites in view
// points, y down, `trans` maps group pixels there), and the group controller's own manager
// (canvasSpriteManager; sprites in group pixels, y up, identity transforms), which the output
// windows feed with the mouse in canvas pixels and which the compositor draws over the group's
// frame while the controller shows its handles. The compositor never rebuilds sprites: the
// manager turns them into a draw list on the main thread (updateOverlay) and publishes it;
// the render pass only borrows the published list (no lock, no allocation). The overlay is
// LayerGroupOverlay, the view's drawing LayerGroupSpritePainter, the hover LayerGroupMouseover;
// a drag's snapping LayerGroupSnapping; the manager keeps the calls its hosts make and forwards
// them.
//
// Threads: main for set-up, sprites, mouse, keys, zoom and updateOverlay. The size, the transforms,
// the selection and the hover fields are behind small leaf locks; spritesNeedUpdate and `deleted`
// are atomics; overlayDrawObject is lock-free for the render thread.
// Teardown: prepareToBeDeleted (later calls do nothing, the dictionaries answer null); the
// destructor runs it when it was skipped. The group controller is held weakly (it owns this).
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/sprites/PLSpriteManager.h"
#include "render/layers/LayerGroupMouseover.h"
#include "render/layers/LayerGroupOverlay.h"
#include "render/layers/LayerGroupSpritePainter.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CMVMTLDrawObject;
class CompositeeQuad;
class CompositeeQuadVertex;
class Layer;
class LayerGroupController;
class LayerTreeItem;
class QPainter;

// The view that shows a manager's sprites (the group panel's layout editor), held weakly by it.
class LayerGroupSpriteManagerView {
public:
    virtual ~LayerGroupSpriteManagerView() = default;
    // Main thread.
    virtual void spriteManagerNeedsDisplay() = 0;
    // The view's frame size in points.
    virtual QSizeF viewFrameSize() const = 0;
    // The visible part of the view inside its scroll area (view points); empty when not scrolled.
    virtual QRectF visibleRect() const { return {}; }
    // The modifiers held now.
    virtual Qt::KeyboardModifiers currentModifierFlags() const { return {}; }
    // Zoom: the view becomes `zoom` times the size that fits its scroll area, keeping the centre.
    virtual void applyZoom(float zoom) { (void)zoom; }
    // Colours of the nearest format supplier.
    virtual QColor canvasFillColor() const { return QColor(211, 211, 211); }
};

class LayerGroupSpriteManager : public PLSpriteManager,
                                public MirxObject,
                                public std::enable_shared_from_this<LayerGroupSpriteManager> {
public:
    using SpriteArray = MutLockArray<std::shared_ptr<PLSprite>>;
    using SpriteArrayDict = MutLockDict<std::shared_ptr<SpriteArray>>;
    using VertexArray = MutLockArray<std::shared_ptr<CompositeeQuadVertex>>;

    // Editor constants, in sprite units (view points, or group pixels on the output).
    static constexpr double kHandleSize = 7.0;
    static constexpr double kSnapDistance = 4.0;
    static constexpr double kRubberBandStart = 2.0;
    static constexpr double kClampGrowth = 0.35;
    static constexpr float kZoomStep = 0.75f;

    static std::shared_ptr<LayerGroupSpriteManager> create();
    LayerGroupSpriteManager();   // use create (the sprites hold the manager weakly)
    ~LayerGroupSpriteManager() override;
    LayerGroupSpriteManager(const LayerGroupSpriteManager&) = delete;
    LayerGroupSpriteManager& operator=(const LayerGroupSpriteManager&) = delete;

    void prepareToBeDeleted() override;
    QString description() const override;

    // ---- process-wide, shared with the quad-warp editor (main thread)
    // "layerGroupSpriteManagerSnapGlobal" (true when absent), read at first use.
    static bool snapGlobal();
    static void setSnapGlobal(bool on);
    // Whether Ctrl (the Command key) was held at the latest handle action of either editor.
    static bool commandFlag();
    static void setCommandFlag(bool on);

    // ---- set-up
    std::shared_ptr<LayerGroupController> groupController() const;
    void setGroupController(const std::shared_ptr<LayerGroupController>& controller);
    // The editor view, or null for the overlay manager (and once the view is gone).
    std::shared_ptr<LayerGroupSpriteManagerView> myView() const;
    void setMyView(const std::weak_ptr<LayerGroupSpriteManagerView>& view);

    // ---- group size: 640 x 480 at creation
    QSizeF lastGroupSize() const;
    // False once deleted, for an equal size, and for an empty or non-finite one; otherwise
    // stores it, recomputes the resize rectangle, marks the sprites for update and answers true.
    bool setLastGroupSize(const QSizeF& size);

    // ---- sprites
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void setSpritesNeedUpdate(bool needsUpdate) { spritesNeedUpdate_.store(needsUpdate); }
    void setSpritesNeedUpdate() { setSpritesNeedUpdate(true); }
    // Rebuilds the sprites from the group's layers and clears the flag. Main thread.
    void updateSprites();
    // Layer name to that layer's five sprites (body, then the BL, BR, TR, TL handles); null once
    // deleted.
    std::shared_ptr<SpriteArrayDict> quadSpriteArrayDict() const;
    std::shared_ptr<SpriteArrayDict> rectSpriteArrayDict() const;
    std::shared_ptr<PLSprite> bgSprite() const { return bgSprite_; }
    std::shared_ptr<PLSprite> canvasSprite() const { return canvasSprite_; }
    // Top left, top right, bottom left, bottom right; null while there are no resize handles.
    std::array<std::shared_ptr<PLSprite>, 4> resizeSprites() const;
    QTransform trans() const;
    QTransform invTrans() const;
    float zoomFactor() const { return zoomFactor_.load(); }

    // ---- selection
    // The rubber band in sprite coordinates (the zero rectangle when none) and the bounding box of
    // the selected vertices in group coordinates (the zero rectangle with two or fewer).
    QRectF selectionRect() const;
    QRectF resizeRect() const;
    void _updateResizeRect();
    void uninspectVertices();
    // The selected vertices of the group's layers (each layer's quad in use).
    void _pushSelectedVerticesToArray(VertexArray& array) const;
    // The vertex a handle stands for (handle index 0...3: BL, BR, TR, TL), or null.
    std::shared_ptr<CompositeeQuadVertex> vertexForLayerNamed(const QString& name, int index) const;

    // ---- zoom (main thread)
    void zoomIn();
    void zoomOut();
    void _setZoom(float zoom);

    // ---- mouse-over
    std::shared_ptr<PLSprite> mouseoverSprite() const;
    QString mouseoverText() const;
    QPointF mouseoverPoint() const;
    // The text of the first unlocked sprite under the point (sprite coordinates): the layer's
    // name on its body, "<name> BL" and so on on its handles, none elsewhere.
    void updateMouseoverQuadNameWithPoint(const QPointF& point);
    // Forgets the sprite under the mouse and clears the text, then asks the view to redraw.
    void updateMouseoverQuadForExit();

    // ---- mouse entry points of the output windows (canvas pixels); the downs answer whether a
    // sprite took it. Modifiers: Qt's, or the Command-key layout (shift bit 17, command bit 20).
    bool localMouseDown(const QPointF& point, quint64 modifierFlag);
    bool localRightMouseDown(const QPointF& point, quint64 modifierFlag);
    void localMouseDragged(const QPointF& point) { PLSpriteManager::localMouseDragged(point); }
    void localMouseUp(const QPointF& point) { PLSpriteManager::localMouseUp(point); }
    void localRightMouseUp(const QPointF& point) { PLSpriteManager::localRightMouseUp(point); }
    static Qt::KeyboardModifiers modifiersFromFlags(quint64 modifierFlag);

    // ---- sprite callbacks (main thread)
    void bgSpriteAction(PLSprite& sprite);
    void bgSpriteAction(const std::shared_ptr<PLSprite>& sprite)
    {
        if (sprite)
            bgSpriteAction(*sprite);
    }
    void quadAction(PLSprite& sprite);
    void handleAction(PLSprite& sprite);
    void resizeSpriteAction(PLSprite& sprite);
    void drawCanvasSprite(PLSprite& sprite, QPainter& painter);
    void drawQuad(PLSprite& sprite, QPainter& painter);
    void drawHandle(PLSprite& sprite, QPainter& painter);
    void drawResizeSprite(PLSprite& sprite, QPainter& painter);
    // The view's drawing after the sprites: the rubber band and the hover text.
    void drawRect(QPainter& painter);

    // ---- the output overlay
    // Main thread: turns the sprites into a draw list in group pixels (outlines, handles, the
    // hovered body, resize brackets, rubber band, hover label as a texture) and publishes it
    // when it differs from the last one. Rebuilds the sprites first when they need it.
    void updateOverlay();
    // Any thread, the render pass too: the published list, valid while the Borrowed lives.
    PLPublished<CMVMTLDrawObject>::Borrowed overlayDrawObject() const { return overlay_.borrow(); }
    // The layer a body or handle sprite belongs to, a handle's index (0...3: BL, BR, TR, TL), and
    // the two strips a resize sprite draws.
    static QString layerNameOfSprite(const PLSprite& sprite);
    static int handleIndexOfSprite(const PLSprite& sprite);
    static std::array<QRectF, 2> resizeBracketStrips(const PLSprite& resizeSprite);
    // The hover label as drawn into the overlay (for tests); null without text.
    QImage mouseoverLabelImage() const;
    // Kept for callers that append the editor's own layer to a draw object of theirs: the rubber
    // band, the resize brackets and the label.
    void appendResizeHandlesToDrawObject(CMVMTLDrawObject* drawObject) const;

private:
    struct Group {
        std::shared_ptr<LayerTreeItem> item;
        QList<std::shared_ptr<Layer>> layers;   // position 0 is the top-most
    };
    std::optional<Group> _group() const;
    std::shared_ptr<Layer> _layerNamed(const QString& name) const;
    static std::shared_ptr<CompositeeQuad> _activeQuad(const Layer& layer);
    std::shared_ptr<SpriteArray> _spritesForName(const QString& name) const;
    void _clearMouseover();
    void _askViewToRender();
    void _pushZoomToView();
    void _beginDragSelectSpriteAction(PLSprite& sprite);
    void _performDragSelectSpriteAction(PLSprite& sprite);
    void _finishDragSelectSpriteAction(PLSprite& sprite);
    void _dragHandle(PLSprite& sprite, const QString& name, int index);
    bool _selectedOnMDHolds(const std::shared_ptr<CompositeeQuadVertex>& v) const;
    std::shared_ptr<PLSprite> _makeLayerSprite(const QString& name, int index);
    std::shared_ptr<PLSprite> _makeResizeSprite(int corner);

    std::atomic<bool> spritesNeedUpdate_{true};
    std::atomic<float> zoomFactor_{1.0f};

    mutable std::mutex fieldLock_;   // groupController_, lastGroupSize_, dictionaries, myView_ (a leaf)
    std::weak_ptr<LayerGroupController> groupController_;
    QSizeF lastGroupSize_{640, 480};
    std::shared_ptr<SpriteArrayDict> quadSpriteArrayDict_;
    std::shared_ptr<SpriteArrayDict> rectSpriteArrayDict_;
    std::weak_ptr<LayerGroupSpriteManagerView> myView_;

    mutable std::mutex transLock_;   // trans_, invTrans_ (a leaf)
    QTransform trans_;
    QTransform invTrans_;

    mutable std::mutex selectionLock_;   // selectionRect_, resizeRect_, resizeSprites_ (a leaf)
    QRectF selectionRect_;
    QRectF resizeRect_;
    std::array<std::shared_ptr<PLSprite>, 4> resizeSprites_;

    LayerGroupMouseover mouseover_;   // the hover fields, under their own leaf lock
    LayerGroupSpritePainter painter_{*this, mouseover_};   // the view's drawing (main)

    // Main thread only.
    std::shared_ptr<PLSprite> bgSprite_;
    std::shared_ptr<PLSprite> canvasSprite_;
    VertexArray selectedVerticesOnMD_;
    QPointF dragStartOrigin_;   // the dragged handle's origin at the mouse-down

    LayerGroupOverlay overlay_{*this};   // built and published on main, borrowed by the render pass
};
