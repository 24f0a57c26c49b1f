/*
 * Wraps receiver edits in undo steps, starts learning by kind and offers the receiver menu.
 * editReceiver compares snapshots from before and after an edit and passes a pair of loaders to
 * registerStep, which keeps undo and redo alternating. Without a main workspace there is no undo
 * manager, and the edit stands with no step registered.
 */
#include "ui/items/views/ItemInspSupport.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace ItemInspSupport {

PLUndoManager* undoManager()
{
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

void registerStep(const void* target, const QString& name, std::function<void()> undo, std::function<void()> redo)
{
    PLUndoManager* manager = undoManager();
    if (!manager || !undo || !redo)
        return;
    // Running the step registers it again with the two actions swapped. After an edit from A to B,
    // undoing loads A and registers a step that loads B, and so on. The target is only passed
    // along as a pointer, never dereferenced here.
    manager->registerUndoWithTarget(target, [target, name, undo, redo] {
        undo();
        registerStep(target, name, redo, undo);
    });
    manager->setActionName(name);
}

void editReceiver(const std::shared_ptr<PLNodeReceiver>& receiver, const QString& name, const std::function<void()>& edit)
{
    if (!receiver || !edit)
        return;
    const QVariantMap before = receiver->createSnapshot();
    edit();
    const QVariantMap after = receiver->createSnapshot();
    // An edit that changes nothing in the snapshot leaves no empty undo step.
    if (before == after)
        return;
    // The step holds the receiver weakly, so undo history does not keep it alive; a receiver that
    // is gone or marked deleted is skipped.
    std::weak_ptr<PLNodeReceiver> weak = receiver;
    const auto load = [weak](const QVariantMap& snap) {
        return [weak, snap] {
            if (const auto r = weak.lock(); r && !r->deleted())
                r->loadSnapshot(snap);
        };
    };
    registerStep(receiver.get(), name, load(before), load(after));
}

bool startDetect(PLNodeReceiver& receiver, int kind)
{
    switch (kind) {
    case DetectAll: receiver.startAllDetects(); return true;
    case DetectMIDI: receiver.startMIDIDetect(); return true;
    case DetectOSC: receiver.startOSCDetect(); return true;
    case DetectDMX: receiver.startDMXDetect(); return true;
    case DetectKey: receiver.startKeyDetect(); return true;
    case DetectButton: receiver.startButtonDetect(); return true;
    default: return false;
    }
}

const QStringList& detectKindTitles()
{
    static const QStringList titles = {QStringLiteral("Any"),  QStringLiteral("MIDI"), QStringLiteral("OSC"),
                                       QStringLiteral("DMX"),  QStringLiteral("Keys"), QStringLiteral("Buttons")};
    return titles;
}

void popUpReceiverMenu(const QPoint& globalPosition, const std::function<void(const QString& address)>& chosen)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Clear Receiver"), &menu, [chosen] { chosen(QString()); });
    menu.addSeparator();
    // addActions does not take ownership, so the tree must live until exec returns. Declared after
    // menu, it is destroyed first, which avoids a double delete should it be a child of menu.
    const std::unique_ptr<QMenu> tree(OSCAddressSpaceMenu::makeMenuForNode(
        OSCAddressSpace::mainAddressSpace(), &menu, [chosen](QAction* item) { chosen(item->data().toString()); }));
    if (tree)
        menu.addActions(tree->actions());
    // Blocks until the menu closes; dismissing it without a choice never calls chosen.
    menu.exec(globalPosition);
}

} // namespace ItemInspSupport
