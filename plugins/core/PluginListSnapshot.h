#pragma once
// The plugin list's part of a project or preset snapshot: "snapArray" (every plugin's snapshot
// that is not empty) and "RestPlugins" (1 while plugins are restored). A load reconciles the
// stored plugins with the listed ones (PluginSnapshotPlan: by kind and name, then by kind):
// reused ones load their entry, the rest are torn down, missing ones made. Also the windows such
// a snapshot, or the listed plugins, sit in.
//
// Threads: main thread (the list's edits); create() reads a copy of the list on any thread.
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class PLPlugin;

// What the snapshot asks of the list that owns it.
class PluginListSnapshotHost {
public:
    virtual ~PluginListSnapshotHost() = default;
    virtual QList<std::shared_ptr<PLPlugin>> plugins() const = 0;   // any thread
    // Takes them out of the list, then tears them down.
    virtual void removePlugins(const QList<std::shared_ptr<PLPlugin>>& plugins) = 0;
    virtual void addPlugin(const std::shared_ptr<PLPlugin>& plugin) = 0;
    // Sorts (when asked) and reloads the table.
    virtual void pluginsChanged(bool resort) = 0;
    // The plugin of that name in the project's list.
    virtual std::shared_ptr<PLPlugin> projectPluginNamed(const QString& name) const = 0;
};

class PluginListSnapshot {
public:
    // `host` outlives this (the list owns it).
    explicit PluginListSnapshot(PluginListSnapshotHost& host) : host_(host) {}

    bool restorePlugins() const { return restorePlugins_.load(); }
    void setRestorePlugins(bool on) { restorePlugins_.store(on); }

    QVariantMap create() const;
    // Nothing unless "RestPlugins" is 1.
    void load(const QVariantMap& snapshot);
    // The windows of the snapshot's plugins (their stored one when restored, else the open
    // plugin's), each once, added to `windows`.
    void addWindowsOfSnapshot(const QVariantMap& snapshot, QVariantList& windows) const;
    // The windows of the listed plugins, each once.
    void addWindowsOfPlugins(QVariantList& windows) const;

private:
    PluginListSnapshotHost& host_;
    std::atomic<bool> restorePlugins_{true};
};
