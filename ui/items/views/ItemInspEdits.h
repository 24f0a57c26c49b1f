#pragma once
// The undoable receiver edits of the item inspectors' tabs (navigation and item receivers):
// the source address and the enabled flag are put back together. Main thread only.
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "ui/items/views/ItemInspControls.h"

#include <functional>
#include <utility>
#include <vector>

namespace ItemInspEdits {

// One undo step named `name` that runs `undo` and registers `redo` as its own inverse, back and
// forth (edits of structure: items added, deleted, moved, renamed).
inline void registerBackAndForth(const QString& name, std::function<void()> undo, std::function<void()> redo)
{
    if (!undo || !redo)
        return;
    CellInsp::registerUndoStep(name, [name, undo, redo] {
        undo();
        registerBackAndForth(name, redo, undo);
    });
}

inline void setReceiverSource(const QString& name, const std::shared_ptr<PLNodeReceiver>& receiver, const QString& src, bool enabled)
{
    if (!receiver)
        return;
    CellInsp::editWithUndo<PLNodeReceiver, ItemInsp::SourceState>(name, {receiver}, ItemInsp::readSource, ItemInsp::writeSource,
                                                                  ItemInsp::SourceState{src, enabled});
}

// "Clear Receiver" (a null address) or an address from the receiver menu.
inline void applyChosenNode(const std::shared_ptr<PLNodeReceiver>& receiver, const QString& address)
{
    const ItemInsp::SourceState s = ItemInsp::chosenSource(address);
    setReceiverSource(address.isEmpty() ? QStringLiteral("Clear Receiver") : QStringLiteral("Receiver Source"), receiver, s.first, s.second);
}

// Runs `change` (which may bind, enable or re-point the receivers) and registers the step that
// puts every receiver's snapshot from before back.
inline void changeReceivers(const QString& name, const std::vector<std::shared_ptr<PLNodeReceiver>>& receivers,
                            const std::function<void()>& change)
{
    CellInsp::KeptValues<PLNodeReceiver, QVariantMap> kept{
        {}, [](PLNodeReceiver& r) { return r.createSnapshot(); }, [](PLNodeReceiver& r, const QVariantMap& s) { r.loadSnapshot(s); }};
    for (const auto& r : receivers)
        if (r)
            kept.values.emplace_back(r, r->createSnapshot());
    change();
    CellInsp::registerRestore(name, std::move(kept));
}

} // namespace ItemInspEdits
