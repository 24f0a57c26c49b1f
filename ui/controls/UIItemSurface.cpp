#include "ui/controls/UIItemSurface.h"

#include "ui/controls/PLUIObjectControl.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {
const char* const kSurfaceProperty = "mirxUIItemSurface";
} // namespace

UIItemSurface* UIItemSurface::existingSurfaceFor(const QWidget* host)
{
    if (!host)
        return nullptr;
    // A surface taken away from its host (a container releasing its children) no longer counts.
    auto* s = dynamic_cast<UIItemSurface*>(host->property(kSurfaceProperty).value<QObject*>());
    return s && s->parentWidget() == host ? s : nullptr;
}

UIItemSurface* UIItemSurface::surfaceFor(QWidget* host)
{
    if (!host)
        return nullptr;
    if (UIItemSurface* s = existingSurfaceFor(host))
        return s;
    return new UIItemSurface(host);
}

UIItemSurface::UIItemSurface(QWidget* host) : QWidget(host), host_(host)
{
    setObjectName(QStringLiteral("UIItemSurface"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(QRect());
    host->setProperty(kSurfaceProperty, QVariant::fromValue<QObject*>(this));
    lower();
    show();
}

bool UIItemSurface::hosts(const PLUIObjectControl* item) const
{
    return item && std::any_of(items_.begin(), items_.end(), [item](const auto& p) { return p.data() == item; });
}

void UIItemSurface::addItem(PLUIObjectControl* item)
{
    if (!item || item->parentWidget() != host() || hosts(item))
        return;
    std::erase_if(items_, [](const auto& p) { return p.isNull(); });
    items_.emplace_back(item);
    placeUnder(item);
    refit();
    updateHostRect(item->geometry());
}

void UIItemSurface::removeItem(PLUIObjectControl* item, bool repaint)
{
    const auto before = items_.size();
    std::erase_if(items_, [item](const auto& p) { return p.isNull() || p.data() == item; });
    if (!repaint)
        return;
    if (items_.size() != before && item && item->parentWidget() == host())
        updateHostRect(item->geometry());
    refit();
}

void UIItemSurface::itemGeometryChanged(const QRect& before, const QRect& now)
{
    refit();
    updateHostRect(before.united(now));
}

void UIItemSurface::updateHostRect(const QRect& hostRect)
{
    update(hostRect.translated(-pos()));
}

void UIItemSurface::refit()
{
    // As large as its items together, so the host's children rectangle stays what it was.
    QRect r;
    for (const auto& p : items_)
        if (p && p->parentWidget() == host())
            r |= p->geometry();
    if (r != geometry())
        setGeometry(r);
}

void UIItemSurface::placeUnder(PLUIObjectControl* item)
{
    QWidget* h = host();
    if (!h || !item || item->parentWidget() != h)
        return;
    const QObjectList& order = h->children();
    if (order.indexOf(item) < order.indexOf(this))
        stackUnder(item);
}

void UIItemSurface::itemsRendered(const std::vector<PLUIObjectControl*>& items)
{
    // One update per surface: the bounding rectangle of its new images (an item inside it that
    // did not change only copies its image again).
    std::vector<std::pair<UIItemSurface*, QRect>> dirty;
    for (PLUIObjectControl* item : items) {
        UIItemSurface* s = item->hostingSurface();
        if (!s) {
            item->update();
            continue;
        }
        const auto it = std::find_if(dirty.begin(), dirty.end(), [s](const auto& d) { return d.first == s; });
        if (it == dirty.end())
            dirty.emplace_back(s, item->geometry());
        else
            it->second |= item->geometry();
    }
    for (const auto& [surface, rect] : dirty)
        surface->updateHostRect(rect);
}

void UIItemSurface::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Taken from its host: it shows nothing any more.
    if (event->type() == QEvent::ParentChange && parentWidget() != host_)
        deleteLater();
}

void UIItemSurface::paintEvent(QPaintEvent* event)
{
    QWidget* h = host();
    if (!h || items_.empty())
        return;
    // In the host's coordinates, like the items' geometry.
    const QRect dirty = event->rect().translated(pos());
    QPainter p(this);
    p.translate(-pos());
    // The host's children in stacking order, bottom first: an item over another paints later.
    for (QObject* child : h->children()) {
        auto* item = dynamic_cast<PLUIObjectControl*>(child);
        if (!item || item->hostingSurface() != this || item->isHidden())
            continue;
        const QRect r = item->geometry();
        if (!r.intersects(dirty))
            continue;
        p.save();
        p.translate(r.topLeft());
        p.setClipRect(QRect(QPoint(0, 0), r.size()));
        item->paintShown(p);
        p.restore();
    }
}
