/*
 * Binds a view to a chain, sizes it around the stacked panels and answers the drop questions of
 * the scroll view. A registry shared by the class maps a chain's address to its view; setChain and
 * the destructor keep it current. Size requests pass from setMinSize to setFrameSize, which
 * applies the limits and hands the stacking to ObjectChainLayout.
 */
#include "render/fx/panels/ObjectChainView.h"

#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/VidFXObject.h"

#include "control/chains/ObjectChainManager.h"

#include "platform/foundation/MainThread.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
QHash<const ObjectChain*, QPointer<ObjectChainView>>& views()
{
    static QHash<const ObjectChain*, QPointer<ObjectChainView>> map;
    return map;
}
} // namespace

ObjectChainView::ObjectChainView(QWidget* parent) : QWidget(parent)
{
    resize(280, 280);
}

ObjectChainView::~ObjectChainView()
{
    // Another view may have registered for the same chain since, so the entry goes only while it
    // still names this view.
    if (chainKey_ && views().value(chainKey_) == this)
        views().remove(chainKey_);
}

ObjectChainView* ObjectChainView::viewForChain(const ObjectChain* chain)
{
    return chain ? views().value(chain).data() : nullptr;
}

void ObjectChainView::setChainView(const ObjectChain::Ptr& chain, ObjectChainView* view)
{
    if (!chain)
        return;
    // The old view lets go first, while the registry still names it; setChain(nullptr) then
    // removes its entry and the new view adds its own.
    if (ObjectChainView* old = viewForChain(chain.get()); old && old != view)
        old->setChain(nullptr);
    if (view)
        view->setChain(chain);
}

void ObjectChainView::setChain(const ObjectChain::Ptr& chain)
{
    if (chainKey_ && views().value(chainKey_) == this)
        views().remove(chainKey_);
    chain_ = chain;
    chainKey_ = chain.get();
    if (chain) {
        // Registered before the refit, so viewForChain already finds this view while the layout
        // runs.
        views().insert(chainKey_, this);
        ObjectChainLayout::refit(chain.get());
    }
}

void ObjectChainView::setFrameSize(const QSizeF& size)
{
    if (!isMainThread()) {
        QPointer<ObjectChainView> self(this);
        // The QPointer turns null if the view is destroyed before the queued call runs, and the
        // request is then dropped.
        runOnMain([self, size] {
            if (self)
                self->setFrameSize(size);
        });
        return;
    }
    const auto c = chain();
    if (!c) {
        resize(int(std::round(size.width())), int(std::round(size.height())));
        return;
    }
    const double w = std::max(size.width(), double(ObjectChainLayout::calculateMinChainWidth(c.get())));
    // With a minimum height of 400 and a chain height of 250 the view becomes 400 high, whatever
    // height was asked for; a chain of 600 makes it 600.
    const double h = std::max(minSize_.height(), double(ObjectChainLayout::calculateChainHeight(c.get())));
    const QSize target(int(std::round(w)), int(std::round(h)));
    if (target != QWidget::size())
        resize(target);
    ObjectChainLayout::recalculateObjectLocations(c.get());
}

void ObjectChainView::setMinSize(const QSizeF& size)
{
    const auto c = chain();
    const double w = std::max(size.width(), double(ObjectChainLayout::calculateMinChainWidth(c.get())));
    // Stored before setFrameSize is called below, because that method takes its height limit from
    // minSize_.
    minSize_ = QSizeF(w, size.height());
    const QSize target(int(std::round(w)),
                       int(std::round(std::max(size.height(), double(ObjectChainLayout::calculateChainHeight(c.get()))))));
    if (target == QWidget::size()) {
        if (c)
            ObjectChainLayout::recalculateObjectLocations(c.get());
    } else {
        setFrameSize(QSizeF(target));
    }
}

void ObjectChainView::mousePressEvent(QMouseEvent*)
{
    if (window())
        if (QWidget* f = window()->focusWidget())
            f->clearFocus();
}

QString ObjectChainView::dropDragType() const
{
    const auto c = chain();
    const QString t = c && c->chainManager() ? c->chainManager()->chainType() : QString();
    return t.isEmpty() ? QString() : QStringLiteral("com.palund.Mirx6.drag.%1").arg(t);
}

ObjectChainObject::Ptr ObjectChainView::draggedObject(QObject* source, Qt::DropActions* mask) const
{
    const auto* panel = dynamic_cast<ObjectChainObjectView*>(source);
    // A panel from a chain of another type is refused here, since both drag types are built from
    // the chain type.
    if (!panel || panel->deleted() || panel->dragType() != dropDragType())
        return nullptr;
    if (mask)
        *mask = panel->sourceOperationMask(true);
    return panel->object();
}

ObjectChainObject::Ptr ObjectChainView::copyOfObject(const ObjectChainObject::Ptr& object) const
{
    const auto* fx = dynamic_cast<const VidFXObject*>(object.get());
    return fx ? fx->copy() : nullptr;
}

void ObjectChainView::refitChainView(ObjectChain* chain) const
{
    ObjectChainLayout::refit(chain);
}
