/*
 * Registers undo actions that look their builder up when they run, and makes the records from
 * which deleted items can be restored. Records have to be made before the deletion, while the
 * items and their positions still exist.
 */
#include "ui/builder/models/UIBuilderUndoActions.h"

#include "ui/builder/models/UIBuilder.h"
#include "ui/workspace/models/PLUndoManager.h"

namespace {
// Undo actions act on whatever builder the plugin has when they run: they are registered on the
// plugin list's behalf, never on a builder's.
const char kPluginListUndoTarget = 0;
} // namespace

void UIBuilderUndoActions::registerAction(PLUndoManager* manager, const UIBuilderUndoOwner& owner, const QString& name,
                                   const Handler& handler)
{
    if (!manager || !owner.findBuilder || name.isEmpty() || !handler)
        return;
    // The lambda holds copies of owner and handler, so it does not depend on the caller's objects
    // staying alive.
    manager->registerUndoWithTarget(&kPluginListUndoTarget, [owner, handler] {
        if (owner.pluginName.isEmpty() || owner.pluginClass.isEmpty())
            return;
        auto builder = owner.findBuilder(owner.pluginName, owner.pluginClass);
        if (!builder || builder->deleted())
            return;
        handler(*builder);
        UIBuilderSeams::showAndInspectPlugin(owner.pluginName);
    });
    // A handler may register the reverse action while an undo or redo runs; the name already set
    // is then left alone.
    if (!manager->isUndoing() && !manager->isRedoing())
        manager->setActionName(name);
}

QList<std::shared_ptr<UIItemUndoRecord>> UIBuilderUndoActions::deletionRecords(const UIBuilderUndoOwner& owner,
                                                                        const QList<std::shared_ptr<UIBuilderItem>>& items,
                                                                        const QStringList& keys, const RecordExtra& extra)
{
    QList<std::shared_ptr<UIItemUndoRecord>> records;
    // i is the position in the full list: for b, c and e out of a to e the records carry 1, 2 and
    // 4, so restoring them in that order puts each back in its place.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto& item = items.at(i);
        if (!keys.contains(item->key()))
            continue;
        auto record = UIItemUndoRecord::createWithPluginName(owner.pluginName, owner.pluginClass, item->key(), i,
                                                             item->createSnapshot());
        if (!record)
            continue;
        if (extra)
            extra(*record, item);
        records.append(record);
    }
    return records;
}
