#pragma once
// The project's plugin list: the one owner of every PLPlugin of the open project. It keeps plugin
// names unique, finds plugins by name, creates them by class name, from a snapshot, from a
// template file or from a composition file in the plugins folders, saves them into one snapshot
// and reconciles such a snapshot with the plugins that exist (by kind and name, then by kind).
// Every edit of the set of plugins (create, delete, rename, paste, duplicate, apply a template)
// is one undo step on the workspace inspector's undo manager; steps name plugins by name. The
// steps themselves are PluginListEdits' (widget-free), over PluginListUndoStore as their store;
// the project snapshot's part (PluginListSnapshot), the selected rows (PluginListSelection),
// copy, paste and duplicate (PluginListClipboard), the folder watch (PluginFolderWatch), the
// file lists, name rules and template files are classes of their own too.
//
// Its panel (ProjPluginsPanel) is the WorkspaceInspector's "Plugins" tab: the table, its plus menu
// (kinds, plugin files, templates) and the per-plugin menu live in PluginListView, which the panel
// makes; the list reaches them through the panel, its display (ProjPluginsDisplay).
//
// Threads: main thread for everything that creates, tears down, restores or edits plugins, and
// for the menus. The name tests and look-ups (isThisNameUnique, findPluginNamed, createSnapshot)
// may run on any thread: pluginArray_ is a reader/writer-locked array, and the three plugin-file
// lists sit behind their own lock (PluginFileLists). Neither lock is held while a plugin is called
// into (a copy of the list is taken first), and plugins are torn down outside both. The file
// lists' lock and the array's lock are never held together.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "plugins/core/models/PluginCreationMenu.h"
#include "plugins/core/models/PluginFileLists.h"
#include "plugins/core/models/PluginListEdits.h"
#include "plugins/core/PluginListClipboard.h"
#include "plugins/core/PluginListSelection.h"
#include "plugins/core/PluginListSnapshot.h"
#include "plugins/core/PluginListUndoStore.h"
#include "ui/workspace/InspWorkspace.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class PLPlugin;
class PluginFolderWatch;
class PLUndoManager;
class PLMenuRep;

// What the list asks of its table (the panel above it, ProjPluginsPanel). Main thread.
class ProjPluginsDisplay {
public:
    virtual ~ProjPluginsDisplay() = default;
    virtual void reloadData() = 0;
    virtual void reloadRow(int row) = 0;
    virtual void syncSelection() = 0;
    virtual void endEditing() = 0;
    virtual void setPlusMenu(const std::shared_ptr<PLMenuRep>& menu) = 0;
    // The table is on screen.
    virtual bool isShown() const = 0;
    // The save panel for a plugin's template; nothing when cancelled.
    virtual std::optional<QString> runTemplateSavePanel(const QString& folder, const QString& suggestedName) = 0;
    // The panel is the workspace inspector's Plugins tab.
    virtual bool isPluginsTab() const = 0;
};

class ProjPlugins : public MirxObject,
                    public PluginListUndoStoreHost,
                    public PluginListClipboardHost,
                    public PluginListSnapshotHost,
                    public PluginCreationTarget,
                    public std::enable_shared_from_this<ProjPlugins> {
public:
    static constexpr const char* kPasteboardName = "copypasta";
    static constexpr const char* kGenPluginsPboardKey = PluginListClipboard::kGenPluginsPboardKey;
    static constexpr const char* kSystemPluginsFolder = "/Library/Application Support/Mirx/plugins";

    // Null until the shell makes the list (makeMainInstance).
    static std::shared_ptr<ProjPlugins> mainInstance();
    static std::shared_ptr<ProjPlugins> makeMainInstance();
    static void _resetForTests();

    // How a composition kind makes its plugin from a plugin file (registered by that kind's
    // class set-up under its class name: "PLQCPlugin", "PLVuoPlugin", "PLTDPlugin").
    using PluginFileFactory = std::function<std::shared_ptr<PLPlugin>(const QString& path)>;
    static void registerPluginFileFactory(const QString& className, PluginFileFactory factory);

    ProjPlugins();   // use makeMainInstance
    ~ProjPlugins() override;
    QString description() const override { return QStringLiteral("<ProjPlugins>"); }

    // ---- Names (class operations on the main instance)
    static bool isThisNameUnique(const QString& name);
    static QString generateUniqueNameForPlugin(const PLPlugin& plugin);
    static QString generateUniqueNameForPluginBaseName(const QString& base, bool formatForControlSurface);
    static std::shared_ptr<PLPlugin> findPluginNamed(const QString& name);
    // Names a performer may give: not empty, no reserved data-source category, no "/".
    static bool nameIsAcceptable(const QString& name);
    // A stored kind as today's class name ("DataRecorder" is the data looper's older name).
    static QString normalizedKind(const QString& kind);

    // ---- Snapshots
    QVariantMap createSnapshot();
    void loadSnapshot(const QVariantMap& snapshot);
    void _parsePluginSnapDict(const QVariantMap& snapshot, QVariantList& addingWindowsTo);
    void _parsePluginsAddingWindowsTo(QVariantList& windows);
    bool restorePlugins() const { return snapshot_.restorePlugins(); }
    void setRestorePlugins(bool v) { snapshot_.setRestorePlugins(v); }

    // ---- Plugins folders
    void loadPluginsFromDisk();
    // The user folder ("%@/plugins" of the user resource folder); empty when there is none.
    static QString userPluginsFolder();
    static QString systemPluginsFolder();
    // Folders scanned, user folder first; tests point them elsewhere.
    void setPluginFoldersForTests(const QStringList& folders);
    QString _pathForQCPluginNamed(const QString& name) const;
    QString _pathForVuoPluginNamed(const QString& name) const;
    QString _pathForTDPluginNamed(const QString& name) const;
    QList<NamedURL> qcPluginNames() const;
    QList<NamedURL> vuoPluginNames() const;
    QList<NamedURL> tdPluginNames() const;

    // ---- The list
    QList<std::shared_ptr<PLPlugin>> plugins() const override;
    MutLockArray<std::shared_ptr<PLPlugin>>& pluginArray() { return pluginArray_; }
    void sortList();
    // The table's sort column ("pluginName", "basePluginName"; empty: by name, ignoring case).
    void setSortDescriptor(const QString& key, bool ascending = true);
    void newProject();
    void createNewProjectPlugins();
    // Once every window of the launch has opened: the windows the plugins opened on a free spot
    // move beside them, unless a layout or the user placed them since.
    void placeNewWindowsApart();
    void deleteAllPlugins();
    // The program quits (main thread): every plugin hears it, then all are deleted while every
    // subsystem they use still runs.
    void endForQuit();
    std::shared_ptr<PLPlugin> createPluginFromTemplateAtURL(const QUrl& url);
    std::shared_ptr<PLPlugin> createPluginOfClassName(const QString& className);
    std::shared_ptr<PLPlugin> createPluginFromClassName(const QString& className) { return createPluginOfClassName(className); }
    std::shared_ptr<PLPlugin> createPluginFromSnapshot(const QVariantMap& snapshot) override;

    // ---- Editing with undo (each a single step; steps register their own inverse)
    void createPluginsFromSnapshots(const QVariantList& snaps, const QList<qsizetype>& atIndexes, const QString& undoActionName);
    void deletePluginsNamed(const QStringList& names, const QString& undoActionName);
    void applySnapshots(const QVariantList& snaps, const QStringList& names, const QString& undoActionName) override;
    void renamePluginFrom(const QString& from, const QString& to, const QString& undoActionName, bool resortList = true);
    void copyPluginUsed();
    void pasteIntoSelectedPlugin();
    void replaceSelectedPluginsFromClipboard() {}
    void pasteIntoNewPlugin();
    void duplicateSelectedPlugin();
    void createPluginTemplateUsed();
    // The save panel's answer: a chosen file, or nothing (cancelled). The shell's default asks
    // with a file dialog; tests answer it.
    using TemplateSavePanel = std::function<std::optional<QString>(const QString& folder, const QString& suggestedName)>;
    void setTemplateSavePanel(TemplateSavePanel panel) { templateSavePanel_ = std::move(panel); }
    // Writes the plugin's snapshot as a template into `folder`-relative `file` (extension
    // replaced by "plist"); false (logged, alerted) when it cannot.
    bool writeTemplateForPlugin(const PLPlugin& plugin, const QString& file);
    QString templateFolderForPlugin(const PLPlugin& plugin);   // made 0755 when missing; empty on failure
    void deleteSelectedPluginsUsed();
    void barMinusSpriteAction(int lastActionType);

    // ---- Table and menus
    void showAndInspectPluginNamed(const QString& name);
    void refresh();
    void selectItemInList(const std::shared_ptr<PLPlugin>& plugin) override;
    std::shared_ptr<PLPlugin> selectedPlugin() const override;
    QList<std::shared_ptr<PLPlugin>> selectedPlugins() const override;
    QList<int> selectedRows() const;
    void setSelectedRows(const QList<int>& rows);
    // The name column's edit: validated after cleaning, refused silently.
    bool tableViewSetObjectValue(const QString& value, int row);
    void tableViewSelectionDidChange() override;
    // The plus menu's model, also installed on the plus button when the table exists.
    std::shared_ptr<PLMenuRep> createAndApplyPluginsMenu();
    void createPluginFromBaseClassItem(const QString& classOrFileName) override;
    void createPluginFromTemplateItem(const QUrl& url) override;
    // The per-plugin menu's template submenu for the selected plugin (null: none).
    std::shared_ptr<PLMenuRep> perPluginTemplateMenu();
    // Cleans a name typed for a plugin of `className` (control surfaces: ASCII, "_" for " ",
    // none of "#*,/?[]{}").
    static QString cleanedNameForPluginClass(const QString& name, const QString& className);
    // An item aimed at the list is enabled while a plugin is selected.
    bool validateMenuItemTargetingList() const;

    // The panel's calls: what its table shows, and "Plugin" inspections.
    void setDisplay(std::weak_ptr<ProjPluginsDisplay> display) { display_ = std::move(display); }
    void showAndInspectNamed(const QString& kind, const QString& name);

    // The undo manager of every plugin edit (the workspace inspector's); tests may set their own.
    PLUndoManager* undoManager() const override;
    void setUndoManagerForTests(PLUndoManager* manager) { undoManagerOverride_ = manager; }

    // Told after every change of the list (rows, names) and of the plus menu, on main.
    void setChangeObserver(std::function<void()> observer) { changeObserver_ = std::move(observer); }
    std::shared_ptr<PLMenuRep> pluginsMenu() const { return pluginsMenu_; }

    // Folder watching and template-change observation (makeMainInstance starts them).
    void startWatching();
    // A plugins folder changed (watcher thread): rescans and rebuilds the menu, throttled, on main.
    static void pluginFoldersChanged(const std::weak_ptr<ProjPlugins>& list);

private:
    // PluginListUndoStoreHost
    bool sharedOwned() const override { return !weak_from_this().expired(); }
    void pluginsChanged(bool resort) override;
    void showPluginsTab(const QString& name) override { _showPluginsTab(name); }
    // PluginListClipboardHost
    void addPlugin(const std::shared_ptr<PLPlugin>& plugin) override { pluginArray_.lockAddObject(plugin); }
    bool listsPlugin(const std::shared_ptr<PLPlugin>& plugin) const override
    {
        return pluginArray_.lockContainsIdenticalPtr(plugin);
    }
    void sortAndReload() override { pluginsChanged(true); }
    void registerRemovalUndo(const QStringList& names, const QString& actionName) override;
    // PluginListSnapshotHost
    void removePlugins(const QList<std::shared_ptr<PLPlugin>>& plugins) override;
    std::shared_ptr<PLPlugin> projectPluginNamed(const QString& name) const override;

    void _reload();
    std::shared_ptr<PLPlugin> _findNamed(const QString& name) const;
    void _showPluginsTab(const QString& name);
    void _tearDown(const QList<std::shared_ptr<PLPlugin>>& plugins);

    MutLockArray<std::shared_ptr<PLPlugin>> pluginArray_;
    PluginFileLists files_;
    QStringList folderOverride_;
    QString sortKey_;
    bool sortAscending_ = true;
    std::weak_ptr<ProjPluginsDisplay> display_;
    PluginListSelection selection_;
    const std::shared_ptr<PluginListUndoStore> store_ =
        std::make_shared<PluginListUndoStore>(*this, pluginArray_, static_cast<const void*>(this));
    PluginListClipboard clipboard_{*this};
    PluginListSnapshot snapshot_{*this};
    std::shared_ptr<PLMenuRep> pluginsMenu_;
    PLUndoManager* undoManagerOverride_ = nullptr;   // non-owning, tests
    TemplateSavePanel templateSavePanel_;
    std::function<void()> changeObserver_;
    std::shared_ptr<PluginFolderWatch> watcher_;   // main thread
};
