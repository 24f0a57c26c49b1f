/*
 * Gives a pad its three sprites and enters it in its class's render list through a shared handle.
 * A tick on the render thread finds the pads that need a render and queues one update() on main
 * for each. The handle's view pointer, read and cleared under the handle's lock, is what the two
 * threads share. Teardown clears it before the handle leaves the list, so a redraw already queued
 * finds null and does nothing.
 */
#include "ui/builder/ElementPadView.h"

#include "platform/foundation/MainThread.h"
#include "platform/sprites/PLSprite.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

ElementPadView::ElementPadView(RenderList& list, bool takesMouse, QWidget* parent)
    : PLSpriteViewExternalRender(parent), list_(list), handle_(std::make_shared<Handle>())
{
    const auto m = spriteManager();
    // The unit rects only hold a place until the first layout, which the flag set below asks for.
    bgSprite_ = m->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
    canvasSprite_ = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
    markSprite_ = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
    for (const auto& s : {bgSprite_, canvasSprite_, markSprite_}) {
        s->setDrawCallback([this](PLSprite& sprite, QPainter& painter) { drawSprite(sprite, painter); });
        if (takesMouse)
            s->setActionCallback([this](PLSprite& sprite) { actionSprite(sprite); });
    }
    setSpritesNeedUpdate(true);
    // Set before the handle joins the list: until then no other thread can see it, so no lock is
    // needed.
    handle_->view = this;
    list_.lockAddObject(handle_);
    const QStringList redraws = {QString::fromLatin1(RedrawNotifications::kTables),
                                 QString::fromLatin1(RedrawNotifications::kLabels)};
    theming_ = new LazyTheming(this, redraws, [this](FormatSupplier& supplier) {
        bgColor_ = supplier.bgColor();
        labelColor_ = supplier.textLabelAttribs().value(QString::fromLatin1(ThemeKeys::kColor)).value<QColor>();
        frameColor_ = supplier.tableAttribs().value(QString::fromLatin1(ThemeKeys::kFrame)).value<QColor>();
    });
}

ElementPadView::~ElementPadView()
{
    // Named with its class because the subclass part is already gone when this destructor runs.
    if (!deleted())
        ElementPadView::prepareToBeDeleted();
}

void ElementPadView::prepareToBeDeleted()
{
    if (deleted())
        return;
    {
        // Waits for a tick that is reading the view. The lock is let go before the list's write
        // lock is taken: a tick takes the list first and then the handle, and holding both here in
        // the other order could deadlock.
        std::lock_guard<std::mutex> lock(handle_->lock);
        handle_->view = nullptr;
    }
    {
        auto guard = list_.writeGuard();
        list_.removeIdenticalPtr(handle_.get());
        list_.purgeEmptyHolders();
    }
    PLSpriteViewExternalRender::prepareToBeDeleted();
}

void ElementPadView::mousePressEvent(QMouseEvent* event)
{
    // The flag stays set: the next drawing lays them out again, for the same size.
    if (!deleted() && spritesNeedUpdate())
        updateSprites();
    PLSpriteViewExternalRender::mousePressEvent(event);
}

void ElementPadView::renderList(RenderList& list)
{
    list.lockBruteForceMakeObjectsPerform([](const std::shared_ptr<Handle>& handle) {
        {
            std::lock_guard<std::mutex> lock(handle->lock);
            if (!handle->view || !handle->view->needsRender())
                return;
        }
        // One redraw in flight per pad: a slow main thread does not pile them up.
        if (handle->displayQueued.exchange(true))
            return;
        // Weak, so a queued redraw does not keep the handle of a pad that is gone.
        std::weak_ptr<Handle> weak = handle;
        runOnMain([weak] {
            const auto h = weak.lock();
            if (!h)
                return;
            // Cleared before update(), so a request made from here on can queue the next redraw.
            h->displayQueued.store(false);
            std::lock_guard<std::mutex> lock(h->lock);
            if (h->view)
                h->view->update();
        });
    });
}
