#pragma once
// The plugin list as the store of its undo steps (PluginListEdits): rows found by plugin name,
// snapshots taken and loaded by row, plugins made into a row (their window first) and taken out.
// Shared-owned by the list, so that a step left on the undo stack after the list went does
// nothing; the steps are registered under the list's identity.
//
// Threads: main thread (the undo manager's).
#include "platform/basics/MutLockArray.h"
#include "plugins/core/models/PluginListEdits.h"

#include <memory>

class PLPlugin;

// What the store asks of the list that owns it. Main thread.
class PluginListUndoStoreHost {
public:
    virtual ~PluginListUndoStoreHost() = default;
    virtual PLUndoManager* undoManager() const = 0;
    // Steps of a list that is not shared-owned do nothing.
    virtual bool sharedOwned() const = 0;
    // Sorts (when asked) and reloads the table.
    virtual void pluginsChanged(bool resort) = 0;
    virtual void selectItemInList(const std::shared_ptr<PLPlugin>& plugin) = 0;
    virtual void showPluginsTab(const QString& name) = 0;
};

class PluginListUndoStore : public PluginListStore, public std::enable_shared_from_this<PluginListUndoStore> {
public:
    using Plugins = MutLockArray<std::shared_ptr<PLPlugin>>;
    // `host` and `plugins` outlive the store's use (the list owns both and is the one caller);
    // `identity` is the list's, under which the steps are registered.
    PluginListUndoStore(PluginListUndoStoreHost& host, Plugins& plugins, const void* identity)
        : host_(host), plugins_(plugins), identity_(identity)
    {
    }

    // The window a snapshot sat in: the open one that matches it, else one made from it, raised.
    static void ensureWindowForSnapshot(const QVariantMap& snapshot);

    std::weak_ptr<PluginListStore> weakStore() override
    {
        if (host_.sharedOwned())
            return weak_from_this();
        return {};
    }
    PLUndoManager* undoManager() const override { return host_.undoManager(); }
    const void* undoTarget() const override { return identity_; }
    qsizetype rowOfPluginNamed(const QString& name) const override;
    QVariantMap snapshotAtRow(qsizetype row) const override;
    QString insertPluginFromSnapshot(const QVariantMap& snapshot, qsizetype row) override;
    void removePluginAtRow(qsizetype row) override;
    void loadSnapshotAtRow(qsizetype row, const QVariantMap& snapshot) override;
    QString renamePluginAtRow(qsizetype row, const QString& to, bool resort) override;
    void pluginsChanged(bool resort) override { host_.pluginsChanged(resort); }
    void showPluginsTab(const QString& name) override { host_.showPluginsTab(name); }

private:
    std::shared_ptr<PLPlugin> pluginAtRow(qsizetype row) const;

    PluginListUndoStoreHost& host_;
    Plugins& plugins_;
    const void* const identity_;
};
