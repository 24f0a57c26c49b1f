#pragma once
// The model of a group's layout editor: the sprites of the group's layers (a body and four
// corner handles per layer, by layer name, in one dictionary for quad-warped layers and one for
// the others), the group's render size, the rebuild flag, the mouse-over state and the drag
// selection. Two hosts use one each: the editor view in the group tab (LayerGroupSpriteView),
// and the group controller's own manager (canvasSpriteManager), which the compositor draws over
// the group's frame while the controller shows its handles and which the output windows feed
// with the mouse in canvas pixels.
// It makes no sprites of its own: its dictionaries stay empty, no click is taken, and the
// overlay it appends is the drag-selection rectangle.
//
// Threads: any thread. The size, the rebuild flag and `deleted` are atomics or behind sizeLock_;
// the mouse-over fields behind mouseoverLock_; the selection behind selectionLock_ (all leaves,
// never held while calling out). The mouse entry points run on the thread that delivers the
// event (main, or an output window's); appendResizeHandlesToDrawObject on the rendering thread.
// Teardown: prepareToBeDeleted (later calls do nothing, the dictionaries answer null); the
// destructor runs it when it was skipped. The group controller is held weakly (it owns this).
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/MirxObject.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class CMVMTLDrawObject;
class LayerGroupController;
class PLSprite;

// The view that shows a manager's sprites (the group panel's layout editor), held weakly by it.
class LayerGroupSpriteManagerView {
public:
    virtual ~LayerGroupSpriteManagerView() = default;
    // Main thread.
    virtual void spriteManagerNeedsDisplay() = 0;
};

class LayerGroupSpriteManager : public MirxObject, public std::enable_shared_from_this<LayerGroupSpriteManager> {
public:
    using SpriteArray = MutLockArray<std::shared_ptr<PLSprite>>;
    using SpriteArrayDict = MutLockDict<std::shared_ptr<SpriteArray>>;

    static std::shared_ptr<LayerGroupSpriteManager> create();
    LayerGroupSpriteManager();
    ~LayerGroupSpriteManager() override;
    LayerGroupSpriteManager(const LayerGroupSpriteManager&) = delete;
    LayerGroupSpriteManager& operator=(const LayerGroupSpriteManager&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    QString description() const override;

    // ---- set-up
    std::shared_ptr<LayerGroupController> groupController() const;
    void setGroupController(const std::shared_ptr<LayerGroupController>& controller);
    // The editor view, or null for the overlay manager (and once the view is gone).
    std::shared_ptr<LayerGroupSpriteManagerView> myView() const;
    void setMyView(const std::weak_ptr<LayerGroupSpriteManagerView>& view);
    bool allowMultiSpriteInteraction() const { return allowMultiSpriteInteraction_.load(); }
    void setAllowMultiSpriteInteraction(bool allow) { allowMultiSpriteInteraction_.store(allow); }

    // ---- group size: 640 x 480 at creation
    QSizeF lastGroupSize() const;
    // False once deleted, for an equal size, and for an empty or non-finite one; otherwise
    // stores it, recomputes the resize rectangle, marks the sprites for update and answers true.
    bool setLastGroupSize(const QSizeF& size);

    // ---- sprites
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void setSpritesNeedUpdate(bool needsUpdate) { spritesNeedUpdate_.store(needsUpdate); }
    void setSpritesNeedUpdate() { setSpritesNeedUpdate(true); }
    // Rebuilds the sprites from the group's layers and clears the flag; nothing once deleted.
    void updateSprites();
    // Layer name to that layer's sprites (body first, then its corner handles); null once deleted.
    std::shared_ptr<SpriteArrayDict> quadSpriteArrayDict() const;
    std::shared_ptr<SpriteArrayDict> rectSpriteArrayDict() const;
    std::shared_ptr<PLSprite> bgSprite() const { return nullptr; }
    void bgSpriteAction(const std::shared_ptr<PLSprite>& sprite);

    // ---- selection, in group coordinates
    // The rubber band (the zero rectangle when none) and the bounding box of the selected
    // vertices (the zero rectangle when fewer than three are selected).
    QRectF selectionRect() const;
    QRectF resizeRect() const;
    void _updateResizeRect();
    float zoomFactor() const { return zoomFactor_.load(); }

    // ---- mouse-over
    std::shared_ptr<PLSprite> mouseoverSprite() const;
    QString mouseoverText() const;
    // Shows the name of the first unlocked layer sprite under the point (canvas coordinates).
    void updateMouseoverQuadNameWithPoint(const QPointF& point);
    // Forgets the sprite under the mouse and clears the text, then asks the view to redraw.
    void updateMouseoverQuadForExit();

    // ---- mouse entry points (canvas coordinates); the downs answer whether a sprite took it
    bool localMouseDown(const QPointF& point, quint64 modifierFlag);
    bool localRightMouseDown(const QPointF& point, quint64 modifierFlag);
    void localMouseDragged(const QPointF& point);
    void localMouseUp(const QPointF& point);
    void localRightMouseUp(const QPointF& point);

    // Appends the editor's own overlay in canvas space: the drag-selection rectangle in white at
    // alpha 0.5 when it has a positive size, and the resize handles. Nothing for null.
    void appendResizeHandlesToDrawObject(CMVMTLDrawObject* drawObject) const;

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> spritesNeedUpdate_{true};
    std::atomic<bool> allowMultiSpriteInteraction_{true};
    std::atomic<float> zoomFactor_{1.0f};

    mutable std::mutex fieldLock_;   // groupController_, lastGroupSize_, dictionaries (a leaf)
    std::weak_ptr<LayerGroupController> groupController_;
    QSizeF lastGroupSize_{640, 480};
    std::shared_ptr<SpriteArrayDict> quadSpriteArrayDict_;
    std::shared_ptr<SpriteArrayDict> rectSpriteArrayDict_;

    mutable std::mutex selectionLock_;   // selectionRect_, resizeRect_ (a leaf)
    QRectF selectionRect_;
    QRectF resizeRect_;

    mutable std::mutex mouseoverLock_;   // the mouse-over fields (a leaf)
    std::weak_ptr<PLSprite> mouseoverSprite_;
    QPointF mouseoverPoint_;
    QString mouseoverText_;

    std::weak_ptr<LayerGroupSpriteManagerView> myView_;   // under fieldLock_
};
