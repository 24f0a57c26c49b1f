#pragma once
// A builder's undo of adding and deleting items, registered on the plugin list's behalf: an action
// keeps the owning plugin's name and class and the way to find that plugin's current builder, never
// a builder, so it acts on a rebuilt builder and does nothing once the plugin is gone or renamed.
// After an action ran, the workspace inspector shows that plugin.
//
// Main thread only (the undo manager's thread).
#include "ui/builder/models/UIBuilderItem.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PLUndoManager;
class UIBuilder;

// The plugin that owns a builder, as undo actions keep it: by name and class, with the way to find
// that plugin's current builder when an action runs (null when there is no such plugin of that
// class now).
struct UIBuilderUndoOwner {
    QString pluginName;
    QString pluginClass;
    std::function<std::shared_ptr<UIBuilder>(const QString& pluginName, const QString& pluginClass)> findBuilder;
};

class UIBuilderUndoActions {
public:
    using Handler = std::function<void(UIBuilder& builder)>;
    using RecordExtra = std::function<void(UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item)>;

    // Registers handler as the action named name; nothing without a manager, a way to find the
    // builder, a name or a handler. The name is set only outside an undo or redo.
    static void registerAction(PLUndoManager* manager, const UIBuilderUndoOwner& owner, const QString& name,
                               const Handler& handler);
    // The records of the items bearing one of the keys, in list order, each at its index in the
    // list and given extra's fields.
    static QList<std::shared_ptr<UIItemUndoRecord>> deletionRecords(const UIBuilderUndoOwner& owner,
                                                                    const QList<std::shared_ptr<UIBuilderItem>>& items,
                                                                    const QStringList& keys, const RecordExtra& extra);
};
