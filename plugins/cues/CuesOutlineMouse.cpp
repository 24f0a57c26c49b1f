/*
 * Sorts mouse input on the cue outline into value-cell clicks, data-source drags and context-menu
 * requests, by button, modifier and movement. A press stores its viewport point and, in the two
 * should-down methods, clears the drag flag. Drag events then look up the row at that stored
 * point, so a drag carries the row it began on even after the pointer has left it. The flag makes
 * later moves of the same drag do nothing and tells the release to end the drag instead of opening
 * a menu.
 */
#include "plugins/cues/CuesOutlineMouse.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "plugins/cues/CuesOutlineController.h"
#include "plugins/cues/CuesOutlineMenus.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"

#include <QMenu>
#include <QMouseEvent>

namespace {
// Data-source drags come from the Control key, which is Meta here.
constexpr Qt::KeyboardModifier kControlKey = Qt::MetaModifier;
} // namespace

bool CuesOutlineMouse::shouldMouseDown(QMouseEvent* event)
{
    actingAsDSDragSource_ = false;
    if (event->modifiers() & kControlKey) {
        mouseDownLoc_ = event->position().toPoint();
        return false;   // a Control-drag becomes a data-source drag
    }
    return true;
}

void CuesOutlineMouse::mouseDown(QMouseEvent* event)
{
    mouseDownLoc_ = event->position().toPoint();
    PLNSCuesOutlineView* view = outline_.view();
    if (event->button() != Qt::LeftButton || !view)
        return;
    const QModelIndex index = view->indexAt(mouseDownLoc_);
    const CuePtr cue = outline_.cueAtIndex(index);
    if (!cue || index.column() != CuesOutlineController::ValueColumn || cue->type() != CueTypes::Media)
        return;
    // On macOS Qt reports the Command key as ControlModifier, so this doesn't collide with
    // kControlKey, which starts drags.
    if (event->modifiers() & Qt::ControlModifier) {
        host_.inspectMediaFile(cue);
        return;
    }
    // popup() returns at once and the menu outlives this call; makeMediaMenu arranges its
    // deletion.
    if (QMenu* menu = menus_.makeMediaMenu(cue))
        menu->popup(view->viewport()->mapToGlobal(mouseDownLoc_));
}

bool CuesOutlineMouse::mouseDragged(QMouseEvent* event)
{
    if (!(event->modifiers() & kControlKey))
        return false;
    if (!actingAsDSDragSource_)
        startDSDrag(event->position().toPoint());
    return true;
}

void CuesOutlineMouse::rightMouseDragged(QMouseEvent* event)
{
    if (!actingAsDSDragSource_)
        startDSDrag(event->position().toPoint());
}

void CuesOutlineMouse::mouseUp(QMouseEvent* event)
{
    if (event->modifiers() & kControlKey) {
        // The drag flag is left set here: shouldRightMouseUp reads it to tell a finished
        // Control-drag from a Control-click, then clears it.
        shouldRightMouseUp(event);   // Control-click opens the context menu
        return;
    }
    actingAsDSDragSource_ = false;
}

bool CuesOutlineMouse::shouldRightMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    actingAsDSDragSource_ = false;
    mouseDownLoc_ = event->position().toPoint();
    // Over a row the answer is false, and the release decides between menu and drag.
    return !view->indexAt(mouseDownLoc_).isValid();
}

bool CuesOutlineMouse::shouldRightMouseUp(QMouseEvent* event)
{
    if (actingAsDSDragSource_) {
        actingAsDSDragSource_ = false;
        return false;
    }
    // Position and modifiers are copied now because the event is gone by the time a deferred call
    // runs.
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The closure holds a bare `this`, so it must find this token alive before it touches menus_.
    std::weak_ptr<void> life = life_;
    runOnMain(
        [this, life, pos, global, modifiers] {
            if (!life.expired())
                menus_.openContextMenu(pos, modifiers, global);
        },
        true);
    return false;
}

QVariantMap CuesOutlineMouse::dataSourceDragDict(const CuePtr& cue) const
{
    QVariantMap dict;
    if (!cue || cue->targetName().isEmpty())
        return dict;
    const QString address = QStringLiteral("/%1/%2").arg(host_.pluginName(), cue->targetName());
    // Takes the snapshot by value and adds the address to follow: plugin "Cue List" and target
    // "fade" give "/Cue List/fade".
    auto with = [&address](QVariantMap snapshot) {
        snapshot.insert(QStringLiteral("src"), address);
        return snapshot;
    };
    switch (cue->type()) {
    case CueTypes::Index:
        dict.insert(QStringLiteral("IndexNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        dict.insert(QStringLiteral("BoolNodeReceiver"), with(BoolNodeReceiver::createGenericValFromInputSnapshot()));
        dict.insert(QStringLiteral("FloatNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        break;
    case CueTypes::Color: dict.insert(QStringLiteral("ColorNodeReceiver"), with(ColorNodeReceiver::createGenericSnapshot())); break;
    case CueTypes::String: dict.insert(QStringLiteral("StringNodeReceiver"), with(StringNodeReceiver::createGenericSnapshot())); break;
    case CueTypes::Media: break;
    case CueTypes::Event:
        dict.insert(QStringLiteral("BoolNodeReceiver"), with(BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()));
        dict.insert(QStringLiteral("FloatNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        break;
    default:
        dict.insert(QStringLiteral("BoolNodeReceiver"), with(BoolNodeReceiver::createGenericValFromInputSnapshot()));
        dict.insert(QStringLiteral("FloatNodeReceiver"), with(FloatNodeReceiver::createGenericSnapshot()));
        break;
    }
    return dict;
}

void CuesOutlineMouse::startDSDrag(const QPoint& viewportPos)
{
    PLNSCuesOutlineView* view = outline_.view();
    if (!view)
        return;
    // Set before the checks, so a row with nothing to offer still claims the gesture: later moves
    // skip the lookup and a right-button release opens no menu.
    actingAsDSDragSource_ = true;
    const CuePtr cue = outline_.cueAtIndex(view->indexAt(mouseDownLoc_));
    const QVariantMap dict = dataSourceDragDict(cue);
    if (dict.isEmpty() || viewportPos == mouseDownLoc_)
        return;   // the flag stays until the mouse goes up
    DataSourceDrag::runSession(view, dict, view->viewport()->mapToGlobal(QPointF(mouseDownLoc_)), "-[CuesPlugin startDSDragWithEvent:]");
}
