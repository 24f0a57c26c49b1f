#pragma once
// The plugin list's copy, paste and duplicate: the selected plugins' snapshots go to the
// "copypasta" pasteboard (each under its class name, all together under "genPluginsPboard"); a
// paste loads one into the selected plugin of its class or makes new plugins of them; a
// duplicate makes a new plugin of the selected one's snapshot. Each is one undo step, and the
// workspace flashes for a copy and a paste.
//
// Threads: main thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class PLPlugin;

// What the clipboard asks of the list that owns it. Main thread.
class PluginListClipboardHost {
public:
    virtual ~PluginListClipboardHost() = default;
    virtual std::shared_ptr<PLPlugin> selectedPlugin() const = 0;
    virtual QList<std::shared_ptr<PLPlugin>> selectedPlugins() const = 0;
    virtual void applySnapshots(const QVariantList& snaps, const QStringList& names, const QString& undoActionName) = 0;
    // Made, named uniquely and listed (not sorted yet); null when the kind cannot be made.
    virtual std::shared_ptr<PLPlugin> createPluginFromSnapshot(const QVariantMap& snapshot) = 0;
    // Lists a plugin made here (not sorted yet).
    virtual void addPlugin(const std::shared_ptr<PLPlugin>& plugin) = 0;
    virtual bool listsPlugin(const std::shared_ptr<PLPlugin>& plugin) const = 0;
    virtual void sortAndReload() = 0;
    // One undo step whose undo removes the named plugins.
    virtual void registerRemovalUndo(const QStringList& names, const QString& actionName) = 0;
    virtual void tableViewSelectionDidChange() = 0;
};

class PluginListClipboard {
public:
    // Where all the copied plugins' snapshots go together.
    static constexpr const char* kGenPluginsPboardKey = "genPluginsPboard";

    // `host` outlives the clipboard (the list owns it).
    explicit PluginListClipboard(PluginListClipboardHost& host) : host_(host) {}

    void copySelected();
    void pasteIntoSelected();
    void pasteIntoNew();
    void duplicateSelected();

private:
    static void flashWorkspace(bool paste);

    PluginListClipboardHost& host_;
};
