#include "render/layers/LayerGroupSpriteManager.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "render/layers/LayerGroupController.h"

#include <QColor>

#include <cmath>

std::shared_ptr<LayerGroupSpriteManager> LayerGroupSpriteManager::create()
{
    return std::make_shared<LayerGroupSpriteManager>();
}

LayerGroupSpriteManager::LayerGroupSpriteManager()
    : quadSpriteArrayDict_(std::make_shared<SpriteArrayDict>()), rectSpriteArrayDict_(std::make_shared<SpriteArrayDict>())
{
}

LayerGroupSpriteManager::~LayerGroupSpriteManager()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

void LayerGroupSpriteManager::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<SpriteArrayDict> quads, rects;
    {
        std::lock_guard g(fieldLock_);
        quads = std::move(quadSpriteArrayDict_);
        rects = std::move(rectSpriteArrayDict_);
        groupController_.reset();
    }
    {
        std::lock_guard g(mouseoverLock_);
        mouseoverSprite_.reset();
        mouseoverText_.clear();
    }
    std::lock_guard g(selectionLock_);
    selectionRect_ = QRectF();
    resizeRect_ = QRectF();
}

QString LayerGroupSpriteManager::description() const
{
    return QStringLiteral("<LayerGroupSpriteManager %1 x %2>").arg(lastGroupSize().width()).arg(lastGroupSize().height());
}

std::shared_ptr<LayerGroupController> LayerGroupSpriteManager::groupController() const
{
    std::lock_guard g(fieldLock_);
    return groupController_.lock();
}

void LayerGroupSpriteManager::setGroupController(const std::shared_ptr<LayerGroupController>& controller)
{
    if (deleted_.load())
        return;
    std::lock_guard g(fieldLock_);
    groupController_ = controller;
}

std::shared_ptr<LayerGroupSpriteManagerView> LayerGroupSpriteManager::myView() const
{
    std::lock_guard g(fieldLock_);
    return myView_.lock();
}

void LayerGroupSpriteManager::setMyView(const std::weak_ptr<LayerGroupSpriteManagerView>& view)
{
    std::lock_guard g(fieldLock_);
    myView_ = view;
}

QSizeF LayerGroupSpriteManager::lastGroupSize() const
{
    std::lock_guard g(fieldLock_);
    return lastGroupSize_;
}

bool LayerGroupSpriteManager::setLastGroupSize(const QSizeF& size)
{
    if (deleted_.load())
        return false;
    // The size comes from the group's render size and every sprite transform divides by it: an
    // empty or unusable one is refused here.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) || !(size.height() > 0)) {
        PLLog("\t\terr: group size %g x %g refused - %s", size.width(), size.height(),
              "-[LayerGroupSpriteManager setLastGroupSize:]");
        return false;
    }
    {
        std::lock_guard g(fieldLock_);
        if (lastGroupSize_ == size)
            return false;
        lastGroupSize_ = size;
    }
    _updateResizeRect();
    setSpritesNeedUpdate(true);
    return true;
}

void LayerGroupSpriteManager::updateSprites()
{
    if (deleted_.load())
        return;
    // No sprites are made here, so a rebuild only settles the flag.
    setSpritesNeedUpdate(false);
}

std::shared_ptr<LayerGroupSpriteManager::SpriteArrayDict> LayerGroupSpriteManager::quadSpriteArrayDict() const
{
    std::lock_guard g(fieldLock_);
    return quadSpriteArrayDict_;
}

std::shared_ptr<LayerGroupSpriteManager::SpriteArrayDict> LayerGroupSpriteManager::rectSpriteArrayDict() const
{
    std::lock_guard g(fieldLock_);
    return rectSpriteArrayDict_;
}

void LayerGroupSpriteManager::bgSpriteAction(const std::shared_ptr<PLSprite>& sprite)
{
    if (!sprite || deleted_.load())
        return;
    std::lock_guard g(mouseoverLock_);
    mouseoverText_.clear();
}

QRectF LayerGroupSpriteManager::selectionRect() const
{
    std::lock_guard g(selectionLock_);
    return selectionRect_;
}

QRectF LayerGroupSpriteManager::resizeRect() const
{
    std::lock_guard g(selectionLock_);
    return resizeRect_;
}

void LayerGroupSpriteManager::_updateResizeRect()
{
    if (deleted_.load())
        return;
    // The resize handles frame a selection of three or more vertices; no vertex is selected
    // through this manager, so there is no box to frame.
    std::lock_guard g(selectionLock_);
    resizeRect_ = QRectF();
}

std::shared_ptr<PLSprite> LayerGroupSpriteManager::mouseoverSprite() const
{
    std::lock_guard g(mouseoverLock_);
    return mouseoverSprite_.lock();
}

QString LayerGroupSpriteManager::mouseoverText() const
{
    std::lock_guard g(mouseoverLock_);
    return mouseoverText_;
}

void LayerGroupSpriteManager::updateMouseoverQuadNameWithPoint(const QPointF& point)
{
    if (deleted_.load() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    // No layer sprite lies under any point: the label is cleared.
    std::lock_guard g(mouseoverLock_);
    mouseoverSprite_.reset();
    mouseoverPoint_ = point;
    mouseoverText_.clear();
}

void LayerGroupSpriteManager::updateMouseoverQuadForExit()
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(mouseoverLock_);
        mouseoverSprite_.reset();
        mouseoverText_.clear();
    }
    // The view is a widget: it redraws on the main thread, if manager and view are still there.
    runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && !self->deleted())
            if (const auto v = self->myView())
                v->spriteManagerNeedsDisplay();
    }, true);
}

bool LayerGroupSpriteManager::localMouseDown(const QPointF& point, quint64 modifierFlag)
{
    (void)point;
    (void)modifierFlag;
    return false;
}

bool LayerGroupSpriteManager::localRightMouseDown(const QPointF& point, quint64 modifierFlag)
{
    (void)point;
    (void)modifierFlag;
    return false;
}

void LayerGroupSpriteManager::localMouseDragged(const QPointF& point)
{
    (void)point;
}

void LayerGroupSpriteManager::localMouseUp(const QPointF& point)
{
    (void)point;
}

void LayerGroupSpriteManager::localRightMouseUp(const QPointF& point)
{
    (void)point;
}

void LayerGroupSpriteManager::appendResizeHandlesToDrawObject(CMVMTLDrawObject* drawObject) const
{
    if (!drawObject || deleted_.load())
        return;
    const QRectF band = selectionRect();
    if (band.width() > 0 && band.height() > 0)
        drawObject->encodeQuad(band, QColor::fromRgbF(1, 1, 1, 0.5));
}
