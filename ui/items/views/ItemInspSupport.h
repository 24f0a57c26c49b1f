#pragma once
// Small pieces the item inspectors' tabs share: undo steps of their edits (through the
// application's one undo history, the workspace's), learning of a detect kind, and the receiver
// source menu of the address cells.
//
// Main thread only.
#include "platform/foundation/MainThread.h"
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/workspace/InspObject.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PLNodeReceiver;
class PLUndoManager;

namespace ItemInspSupport {

// The application's undo history; null before the workspace exists (edits then register nothing).
PLUndoManager* undoManager();
// Registers the step named `name`: undoing runs `undo` and registers `redo` as its inverse, and
// so on, back and forth. `target` is an identity for the history.
void registerStep(const void* target, const QString& name, std::function<void()> undo, std::function<void()> redo);
// Runs `edit` on the receiver and registers the step that puts its snapshot from before back
// (nothing registered when the edit changed nothing).
void editReceiver(const std::shared_ptr<PLNodeReceiver>& receiver, const QString& name, const std::function<void()>& edit);

// Detect kinds of the inspectors' kind pop-ups.
enum DetectKind { DetectAll = 0, DetectMIDI = 1, DetectOSC = 2, DetectDMX = 3, DetectKey = 4, DetectButton = 5 };
// Starts learning of that kind on the receiver; another index starts nothing (false).
bool startDetect(PLNodeReceiver& receiver, int kind);
// The titles of the kind pop-up, by index.
const QStringList& detectKindTitles();

// Pops up "Clear Receiver", a separator and the application-wide address tree at the point;
// `chosen` gets the address, or a null string for "Clear Receiver".
void popUpReceiverMenu(const QPoint& globalPosition, const std::function<void(const QString& address)>& chosen);

// A control's action for a tab of `inspector`: runs on main while the inspector lives.
template <class Fn>
PLUIAction action(InspectorObject& inspector, Fn fn)
{
    std::weak_ptr<InspectorObject> weak = inspector.sharedInspector();
    return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain(
            [weak, fn] {
                if (const auto self = weak.lock(); self && !self->deleted())
                    fn();
            },
            true);
    };
}

} // namespace ItemInspSupport
