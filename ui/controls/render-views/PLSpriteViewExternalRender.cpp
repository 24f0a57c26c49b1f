/*
 * Adds a locked needs-render flag to the sprite view: render and layout requests raise it, while
 * drawing and teardown clear it. Reads and writes also test deleted(), which comes from the base.
 */
#include "ui/controls/render-views/PLSpriteViewExternalRender.h"

PLSpriteViewExternalRender::PLSpriteViewExternalRender(QWidget* parent) : PLSpriteView(parent) {}

PLSpriteViewExternalRender::~PLSpriteViewExternalRender()
{
    if (!deleted())
        PLSpriteViewExternalRender::prepareToBeDeleted();
}

void PLSpriteViewExternalRender::setNeedsRender(bool needsRender)
{
    std::lock_guard g(renderLock_);
    if (!deleted())
        needsRender_ = needsRender;
}

bool PLSpriteViewExternalRender::needsRender() const
{
    std::lock_guard g(renderLock_);
    return !deleted() && needsRender_;
}

void PLSpriteViewExternalRender::setSpritesNeedUpdate(bool needed)
{
    PLSpriteView::setSpritesNeedUpdate(needed);
    if (needed)
        setNeedsRender(true);
}

// The inner scope releases renderLock_ before the base teardown runs. The mutex is not recursive,
// so a base that came back to the flag under the lock would deadlock.
void PLSpriteViewExternalRender::prepareToBeDeleted()
{
    {
        std::lock_guard g(renderLock_);
        needsRender_ = false;
    }
    PLSpriteView::prepareToBeDeleted();
}

void PLSpriteViewExternalRender::drawRect(QPainter& painter, const QRectF& dirty)
{
    PLSpriteView::drawRect(painter, dirty);
    std::lock_guard g(renderLock_);
    needsRender_ = false;
}
