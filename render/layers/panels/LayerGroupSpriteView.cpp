#include "render/layers/panels/LayerGroupSpriteView.h"

#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerGroupSpriteManager.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
// The manager's weak hold on the view: a view gone or torn down is not asked to redraw.
class ManagerLink final : public LayerGroupSpriteManagerView {
public:
    explicit ManagerLink(LayerGroupSpriteView* view) : view_(view) {}
    void spriteManagerNeedsDisplay() override
    {
        if (view_ && !view_->deleted())
            view_->setNeedsDisplay(true);
    }

private:
    QPointer<LayerGroupSpriteView> view_;
};
} // namespace

LayerGroupSpriteView::LayerGroupSpriteView(QWidget* parent)
    : QWidget(parent), spriteManager_(LayerGroupSpriteManager::create()), managerLink_(std::make_shared<ManagerLink>(this))
{
    spriteManager_->setMyView(managerLink_);
    spriteManager_->setAllowMultiSpriteInteraction(false);
    setMinimumSize(120, 90);
}

LayerGroupSpriteView::~LayerGroupSpriteView()
{
    prepareToBeDeleted();
    spriteManager_->setMyView({});
}

std::shared_ptr<LayerGroupController> LayerGroupSpriteView::groupController() const
{
    return groupController_.lock();
}

void LayerGroupSpriteView::setGroupController(const std::shared_ptr<LayerGroupController>& controller)
{
    groupController_ = controller;
    spriteManager_->setGroupController(controller);
}

bool LayerGroupSpriteView::setLastGroupSize(const QSizeF& size)
{
    if (deleted_.load())
        return false;
    if (!spriteManager_->setLastGroupSize(size))
        return false;
    setNeedsDisplay(true);
    return true;
}

void LayerGroupSpriteView::setSpritesNeedUpdate(bool needsUpdate)
{
    if (deleted_.load())
        return;
    spriteManager_->setSpritesNeedUpdate(needsUpdate);
}

void LayerGroupSpriteView::setNeedsDisplay(bool needsDisplay)
{
    if (!needsDisplay || deleted_.load())
        return;
    ++redrawRequests_;
    update();
}

void LayerGroupSpriteView::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    spriteManager_->prepareToBeDeleted();
}

void LayerGroupSpriteView::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (deleted_.load())
        return;
    if (spriteManager_->spritesNeedUpdate())
        spriteManager_->updateSprites();
    // The group picture, centred with a margin of half its size on each side, as the editor
    // lays it out.
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    const QSizeF group = spriteManager_->lastGroupSize();
    if (group.width() <= 0 || group.height() <= 0)
        return;
    const double scale = std::min(width() / (group.width() * 2.0), height() / (group.height() * 2.0));
    const QSizeF shown(group.width() * scale, group.height() * scale);
    const QRectF picture(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), shown);
    p.fillRect(picture, QColor(0, 0, 0));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(picture);
}
