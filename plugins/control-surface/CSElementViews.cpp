/*
 * Ties mouse presses on position and colour items to the inspector panes. A press on the item's
 * box arrives at mousePressEvent, while one on the pad or wheel inside it is seen by an event
 * filter, which passes the event on to the base class. Both ways ask the named pane whether it
 * already shows the item and inspect it only if not. The views hold their items weakly, so each
 * handler locks the item and leaves it alone when it is gone or marked deleted.
 */
#include "plugins/control-surface/CSElementViews.h"

#include "plugins/control-surface/CSItemInspKinds.h"
#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSPositionElement.h"
#include "ui/builder/ElementViewParts.h"
#include "ui/builder/PositionUI.h"
#include "ui/workspace/models/InspSeams.h"

#include <QEvent>
#include <QMouseEvent>

namespace {

std::shared_ptr<InspectorPaneProtocol> paneNamed(const char* name)
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(name)).value_or(nullptr);
}

// False also when no pane of that name exists, so callers then go on to ask for the item to be
// inspected.
template <class Item>
bool shownIn(const char* paneName, const std::shared_ptr<Item>& item)
{
    const auto pane = paneNamed(paneName);
    return pane && pane->isInspecting(item.get());
}

// The pad's own menu gesture (right button, or Control with the left) moves nothing, so it
// inspects nothing either.
bool movesThePad(const QMouseEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress)
        return e->button() == Qt::LeftButton && !e->modifiers().testFlag(Qt::ControlModifier);
    // A move has no button of its own, so the held buttons are compared. They must be exactly the
    // left one: left and right together do not count as a drag.
    return e->type() == QEvent::MouseMove && e->buttons() == Qt::LeftButton
           && !e->modifiers().testFlag(Qt::ControlModifier);
}

} // namespace

// ---- position

CSPositionElementView::CSPositionElementView(const std::shared_ptr<CSPositionElement>& element, QWidget* parent)
    : PositionElementView(element, parent), item_(element)
{
    setObjectName(QStringLiteral("positionItem"));
    if (pad()) {
        pad()->setObjectName(QStringLiteral("positionPad"));
        pad()->installEventFilter(this);
    }
}

void CSPositionElementView::mousePressEvent(QMouseEvent* event)
{
    // Read before the box's own press handling, which takes every low-level item (this one too)
    // out of its pane.
    const auto item = item_.lock();
    const bool wasShown = item && !item->deleted() && shownIn(CSPositionElementInspector::kInspectorName, item);
    PositionElementView::mousePressEvent(event);
    if (!item || item->deleted())
        return;
    // A plain click on a shown item ends with it shown again: the base press took it out, so the
    // second branch puts it back. With Shift, the state saved before the press decides, and the
    // item stays out.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && wasShown) {
        if (const auto pane = paneNamed(CSPositionElementInspector::kInspectorName))
            pane->uninspectThisObject(item);
        InspectionSeams::recalculateChainViews();
    } else if (!shownIn(CSPositionElementInspector::kInspectorName, item)) {
        csInspectItem(item);
    }
}

bool CSPositionElementView::eventFilter(QObject* watched, QEvent* event)
{
    // The type is checked before the cast, since other kinds of event pass through this filter
    // too.
    if (watched == pad() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
        && movesThePad(static_cast<QMouseEvent*>(event))) {
        const auto item = item_.lock();
        // A drag sends many moves; this check lets the first one inspect the item and the rest
        // pass without doing it again.
        if (item && !item->deleted() && !shownIn(CSPositionElementInspector::kInspectorName, item))
            csInspectItem(item);
    }
    return PositionElementView::eventFilter(watched, event);
}

// ---- colour

CSColorElementHSVView::CSColorElementHSVView(const std::shared_ptr<CSColorElementHSV>& element, QWidget* parent)
    : ColorElementHSVView(element, parent), item_(element)
{
    setObjectName(QStringLiteral("colorItem"));
    if (wheelView()) {
        wheelView()->setObjectName(QStringLiteral("colorWheel"));
        wheelView()->installEventFilter(this);
    }
}

void CSColorElementHSVView::inspect()
{
    const auto item = item_.lock();
    if (item && !item->deleted() && !shownIn(CSColorElementHSVInspector::kInspectorName, item))
        csInspectItem(item);
}

void CSColorElementHSVView::mousePressEvent(QMouseEvent* event)
{
    // The base handling comes first, so that whatever it does to the panes is over before the item
    // is inspected.
    ColorElementHSVView::mousePressEvent(event);
    inspect();
}

bool CSColorElementHSVView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == wheelView() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        inspect();
    return ColorElementHSVView::eventFilter(watched, event);
}

void registerCSElementViews()
{
    ElementViewParts::registerView<CSPositionElement, CSPositionElementView>();
    ElementViewParts::registerView<CSColorElementHSV, CSColorElementHSVView>();
}
