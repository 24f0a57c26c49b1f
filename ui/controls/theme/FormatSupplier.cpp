/*
 * Finds the theme supplier for a widget by climbing its parents, and keeps a view's cached colours
 * in step with it. A LazyTheming helper marks colours stale on re-parenting and reapplies them on
 * a notification or just before a paint. Both routes end in applyFrom, which clears the stale flag
 * and records the supplier widget that later paints compare against.
 */
#include "ui/controls/theme/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"

#include <QEvent>
#include <QWidget>

namespace {

// The supplier and the widget it is, by the lookup rule of nearestFormatSupplier.
std::pair<FormatSupplier*, QWidget*> lookup(QWidget* view)
{
    FormatSupplier* fallback = nullptr;
    QWidget* fallbackWidget = nullptr;
    for (QWidget* w = view; w; w = w->parentWidget()) {
        auto* s = dynamic_cast<FormatSupplier*>(w);
        if (!s)
            continue;
        // An ordinary supplier wins even when a window-level one was met closer to the view; the
        // fallback counts only once the climb reaches the top.
        if (!s->isWindowLevelFormatSupplier())
            return {s, w};
        if (!fallback) {
            fallback = s;
            fallbackWidget = w;
        }
    }
    return {fallback, fallbackWidget};
}

} // namespace

FormatSupplier* nearestFormatSupplier(QWidget* view)
{
    return lookup(view).first;
}

QWidget* nearestFormatSupplierWidget(QWidget* view)
{
    return lookup(view).second;
}

void formatSupplierMayHaveChanged(QWidget* view)
{
    if (!view)
        return;
    // Collected first: a hook may add or remove children.
    const QList<LazyTheming*> helpers = view->findChildren<LazyTheming*>();
    // The QPointer copies turn null when an earlier hook deletes a helper, so it is skipped.
    // Helpers created during the loop are not visited.
    for (const QPointer<LazyTheming>& h : QList<QPointer<LazyTheming>>(helpers.begin(), helpers.end()))
        if (h)
            h->formatSupplierMayHaveChanged();
}

bool hierarchyContainsFirstResponder(const QWidget* view)
{
    if (!view)
        return false;
    const QWidget* focus = view->window()->focusWidget();
    if (!focus || focus->isWindow())
        return false;
    return focus == view || view->isAncestorOf(focus);
}

// ---- LazyTheming

LazyTheming::LazyTheming(QWidget* view, const QStringList& notifications, Apply apply)
    : QObject(view), view_(view), apply_(std::move(apply))
{
    if (view)
        view->installEventFilter(this);
    QPointer<LazyTheming> self(this);
    for (const QString& name : notifications)
        observers_.emplace_back(NotificationCenter::defaultCenter().addMainThreadObserver(
            name, nullptr, [self](const PLNotification&) {
                if (self)
                    self->applyTheme();
            }));
    setNeedsColors();
}

LazyTheming::~LazyTheming()
{
    observers_.clear();
    // view_ may already be null here, when the helper is deleted as a child of a dying view.
    if (view_)
        view_->removeEventFilter(this);
}

void LazyTheming::setNeedsColors()
{
    needsColors_ = true;
    if (view_)
        view_->update();
}

bool LazyTheming::applyTheme()
{
    setNeedsColors();
    if (!view_ || applying_)
        return false;
    return applyFrom(nearestFormatSupplier(view_));
}

bool LazyTheming::applyFrom(FormatSupplier* supplier)
{
    if (!supplier)
        return false;
    // While this is set, an applyTheme call or a paint caused by apply_ does not start a second
    // application.
    applying_ = true;
    if (apply_)
        apply_(*supplier);
    applying_ = false;
    needsColors_ = false;
    appliedFrom_ = dynamic_cast<QWidget*>(supplier);
    return true;
}

bool LazyTheming::applyThemeIfNeeded()
{
    // A clear flag answers true without a lookup; a supplier change caused by moving an ancestor
    // is noticed in the paint branch of eventFilter.
    return needsColors_ ? applyTheme() : true;
}

void LazyTheming::formatSupplierMayHaveChanged()
{
    setNeedsColors();
    if (mayHaveChanged_)
        mayHaveChanged_();
}

bool LazyTheming::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        switch (event->type()) {
        // The :: picks the free function over the member of the same name. It reaches this helper
        // as well, since the helper is a child of the view.
        case QEvent::ParentChange:
            // Its own supplier and those of everything inside it may be different now.
            ::formatSupplierMayHaveChanged(view_);
            break;
        case QEvent::Paint:
            if (!applying_) {
                // Applying here asks for no display: the paint under way covers it.
                const auto [supplier, widget] = lookup(view_);
                // With the flag clear, a different supplier still triggers an application, as
                // after a grandparent has moved. Finding no supplier does not, so the view keeps
                // its colours.
                if (needsColors_ || (supplier && widget != appliedFrom_.data()))
                    applyFrom(supplier);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
