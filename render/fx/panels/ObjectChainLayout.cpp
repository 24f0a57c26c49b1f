/*
 * Stacks the panels of a chain's objects inside the chain's view and fits the view's height to
 * them. A refit first makes the view's children match the chain (syncSubviews), then sums the
 * panel heights and sets the view's frame, which leads to the re-stacking. Model and widgets meet
 * through viewForChain and viewForObject; a chain without a view is left alone. Edits made off the
 * main thread come in through scheduleRefit.
 */
#include "render/fx/panels/ObjectChainLayout.h"

#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/ObjectChainView.h"

#include "platform/foundation/MainThread.h"

#include <QHash>

#include <algorithm>
#include <mutex>

int32_t ObjectChainLayout::calculateChainHeight(const ObjectChain* chain)
{
    if (!chain || chain->deleted() || !ObjectChainView::viewForChain(chain))
        return 0;
    int32_t h = 0;
    for (const auto& o : chain->objects()) {
        const auto* panel = ObjectChainObjectView::viewForObject(o.get());
        // Panels of 100 and 20 with a panel-less object between them give 101, then 102, then 123.
        h = int32_t(double(h) + (panel ? panel->height() : 0) + 1);   // truncated after each step
    }
    return h;
}

int32_t ObjectChainLayout::calculateMinChainWidth(const ObjectChain* chain)
{
    if (!chain || chain->deleted())
        return 0;
    double w = 0;
    // This uses the smallest size each panel allows, not its present width, so the result does not
    // grow when the user widens the view.
    for (const auto& o : chain->objects())
        if (const auto* panel = ObjectChainObjectView::viewForObject(o.get()))
            w = std::max(w, panel->minSize().width());
    return int32_t(w);
}

void ObjectChainLayout::syncSubviews(ObjectChain* chain)
{
    ObjectChainView* view = ObjectChainView::viewForChain(chain);
    if (!view)
        return;
    QList<ObjectChainObjectView*> wanted;
    // A deleted chain leaves the list empty, so the loop below takes its remaining panels out of
    // the view.
    if (!chain->deleted())
        for (const auto& o : chain->objects())
            if (auto* panel = ObjectChainObjectView::viewForObject(o.get())) {
                // setCollapsedFlag refits the chain and so re-enters this method. The panel's flag
                // has changed by then, so the nested pass does not handle the same panel again.
                if (panel->collapsedFlag() != o->collapsed())
                    panel->setCollapsedFlag(o->collapsed());
                wanted.append(panel);
            }
    // The panels have no meta-object of their own: findChildren would match any widget.
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* child = dynamic_cast<ObjectChainObjectView*>(w); child && !wanted.contains(child)) {
            // The panel is detached, not deleted: its object still finds it through viewForObject
            // and may now belong to another chain.
            child->hide();
            child->setParent(nullptr);
        }
    for (auto* panel : wanted)
        if (panel->parentWidget() != view) {
            // QWidget::setParent hides the widget, hence the show() after it.
            panel->setParent(view);
            panel->show();
        }
}

void ObjectChainLayout::recalculateObjectLocations(ObjectChain* chain)
{
    ObjectChainView* view = ObjectChainView::viewForChain(chain);
    if (!chain || chain->deleted() || !view)
        return;
    syncSubviews(chain);   // panels made since the last re-fit join the view
    const double w = view->width();
    double y = view->height();
    for (const auto& o : chain->objects()) {
        auto* panel = ObjectChainObjectView::viewForObject(o.get());
        if (!panel)
            continue;
        const double h = panel->height();
        // y counts upwards from the bottom of the view. In a view 123 high, a first panel of 100
        // gets y = 22 and a next one of 20 gets y = 1.
        y = y - 1 - h;
        panel->setSpecFrame(QRectF(0, y, w, h));
    }
    view->update();
    if (const auto d = chain->delegate())
        d->chainSizeChanged(chain);
}

void ObjectChainLayout::updateChainViewSize(ObjectChain* chain)
{
    ObjectChainView* view = ObjectChainView::viewForChain(chain);
    if (!chain || chain->deleted() || !view)
        return;
    syncSubviews(chain);
    const int32_t h = calculateChainHeight(chain);
    // A reorder leaves the height as it was, so nothing is re-stacked here; refit is the call for
    // that case.
    if (view->height() != h)
        view->setFrameSize(QSizeF(view->width(), h));
}

void ObjectChainLayout::refit(ObjectChain* chain)
{
    ObjectChainView* view = ObjectChainView::viewForChain(chain);
    if (!chain || !view)
        return;
    syncSubviews(chain);
    view->setFrameSize(QSizeF(view->width(), calculateChainHeight(chain)));
}

void ObjectChainLayout::scheduleRefit(const ObjectChain::Ptr& chain)
{
    if (!chain)
        return;
    static std::mutex lock;   // a leaf
    static QHash<const ObjectChain*, bool> queued;
    {
        std::lock_guard g(lock);
        if (queued.value(chain.get()))
            return;
        queued.insert(chain.get(), true);
    }
    // The raw pointer serves as a hash key and is not dereferenced; a chain freed before this runs
    // is skipped through the weak pointer.
    runOnMain([weak = std::weak_ptr<ObjectChain>(chain), key = chain.get()] {
        {
            std::lock_guard g(lock);
            // The mark goes before the refit starts, so an edit made during the refit can queue
            // another one.
            queued.remove(key);
        }
        if (const auto c = weak.lock())
            refit(c.get());
    });
}
