/*
 * Owns the project's plugins in pluginArray_ and carries out the app's edits to them: creating,
 * naming, sorting, selecting, deleting and saving as templates. Much of the work goes to helpers:
 * selection_ for rows, files_ for plugins found on disk, snapshot_ and clipboard_, and the
 * PluginListEdits functions, which get store_. An edit typically changes the array under its lock,
 * releases the lock before running plugin code, then sorts and calls _reload() to refresh the
 * view, which is held weakly in display_. The inspector is a separate step, done by
 * tableViewSelectionDidChange(). Name lookups go through the main instance, so makeMainInstance()
 * has to run before names can be checked against the list.
 */
#include "plugins/core/ProjPlugins.h"

#include "app/services/TheApplication.h"
#include "platform/basics/GCDThrottle.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/PluginFolderWatch.h"
#include "plugins/core/PluginListInspFeed.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/core/models/PluginCreationMenu.h"
#include "plugins/core/models/PluginNames.h"
#include "plugins/core/models/PluginTemplateFiles.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>

#include <algorithm>

namespace {

// Keys of a plugin's snapshot map. They have to match the spelling in template files, because
// createPluginFromTemplateAtURL() looks the kind up directly in the parsed file.
const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");
const QString kRestWin = QStringLiteral("RestWin");
// Plugin class names, compared with pluginClassName() or passed to the class lookup; they are not
// snapshot keys.
const QString kControlSurface = QStringLiteral("ControlSurface");
const QString kClockPlugin = QStringLiteral("ClockPlugin");

// Guards the pointer gInstance, not the list's contents; pluginArray_ has its own lock.
std::mutex gInstanceLock;
std::shared_ptr<ProjPlugins> gInstance;

// Guards gFileFactories, which maps a plugin class name to the function that builds such a plugin
// from a file path.
std::mutex gFileFactoryLock;
QHash<QString, ProjPlugins::PluginFileFactory> gFileFactories;

} // namespace

// ---- Instance

std::shared_ptr<ProjPlugins> ProjPlugins::mainInstance()
{
    // Null until makeMainInstance() has run, and again after _resetForTests(). The returned
    // pointer keeps the list alive for the caller even if the global is reset meanwhile.
    std::lock_guard lock(gInstanceLock);
    return gInstance;
}

// Creates the list on the first call and returns the existing one afterwards. Only the call that
// creates it starts the folder watch.
std::shared_ptr<ProjPlugins> ProjPlugins::makeMainInstance()
{
    {
        std::lock_guard lock(gInstanceLock);
        if (gInstance)
            return gInstance;
        gInstance = std::make_shared<ProjPlugins>();
    }
    // The lock's scope has ended by here because mainInstance() takes the same non-recursive mutex
    // and would deadlock. Watching starts here and not in the constructor because weak_from_this()
    // needs a shared_ptr that already owns the list.
    const auto list = mainInstance();
    list->startWatching();
    return list;
}

void ProjPlugins::_resetForTests()
{
    // The pointer is swapped out under the lock and the plugins are deleted after it is released,
    // so plugin code that calls mainInstance() during teardown gets null instead of blocking on
    // the mutex.
    std::shared_ptr<ProjPlugins> old;
    {
        std::lock_guard lock(gInstanceLock);
        old.swap(gInstance);
    }
    if (old)
        old->deleteAllPlugins();
}

ProjPlugins::ProjPlugins()
    : selection_(pluginArray_, [this] {
          // Brings the view in line with the selection. The view is looked up at each call, so the
          // list works with no view and with one attached later. The inspector is not updated
          // here.
          if (const auto d = display_.lock())
              d->syncSelection();
      })
{
}

ProjPlugins::~ProjPlugins() = default;

// Registering a class name a second time replaces its factory, and an empty factory removes the
// entry.
void ProjPlugins::registerPluginFileFactory(const QString& className, PluginFileFactory factory)
{
    std::lock_guard lock(gFileFactoryLock);
    if (factory)
        gFileFactories.insert(className, std::move(factory));
    else
        gFileFactories.remove(className);
}

// Sets up two callbacks: one rescans the folders and rebuilds the plus menu, the other only
// rebuilds the menu. Both capture the list weakly, since the list owns the watcher and a strong
// capture would keep the list alive forever.
void ProjPlugins::startWatching()
{
    const std::weak_ptr<ProjPlugins> weak = weak_from_this();
    watcher_ = std::make_shared<PluginFolderWatch>(
        QStringList{systemPluginsFolder(), userPluginsFolder()}, [weak] { pluginFoldersChanged(weak); },
        [weak] {
            const auto list = weak.lock();
            if (!list)
                return;
            GCDThrottle::throttle(0.1, list.get(), 1, GCDThrottle::Queue::Main, [weak] {
                // Locked again because this block runs later on the main queue, when the list may
                // already be gone.
                if (const auto l = weak.lock())
                    l->createAndApplyPluginsMenu();
            });
        });
}

void ProjPlugins::pluginFoldersChanged(const std::weak_ptr<ProjPlugins>& weak)
{
    const auto list = weak.lock();
    if (!list)
        return;
    GCDThrottle::throttle(0.1, list.get(), 1, GCDThrottle::Queue::Main, [weak] {
        if (const auto l = weak.lock()) {
            // The scan comes first because the menu is built from files_; the other way round, the
            // menu would show the previous scan.
            l->loadPluginsFromDisk();
            l->createAndApplyPluginsMenu();
        }
    });
}

// ---- Names

bool ProjPlugins::isThisNameUnique(const QString& name)
{
    // Reserved names count as taken even when no plugin uses them. Otherwise the comparison is
    // exact and case-sensitive, so "Blur" and "blur" can both exist. With no main instance, a name
    // that is not reserved is unique.
    if (PluginNames::isReservedName(name))
        return false;
    const auto list = mainInstance();
    if (!list)
        return true;
    auto g = list->pluginArray_.readGuard();
    for (const auto& plugin : list->pluginArray_.array())
        if (plugin && plugin->pluginName() == name)
            return false;
    return true;
}

QString ProjPlugins::generateUniqueNameForPlugin(const PLPlugin& plugin)
{
    // The plain base name is tried first; a generated variant is used only if that is taken or
    // reserved.
    const QString base = plugin.basePluginName();
    if (isThisNameUnique(base))
        return base;
    return generateUniqueNameForPluginBaseName(base, PluginNames::isControlSurfaceClass(plugin.pluginClassName()));
}

QString ProjPlugins::generateUniqueNameForPluginBaseName(const QString& base, bool formatForControlSurface)
{
    return PluginNames::uniqueNameForBaseName(base, formatForControlSurface, &ProjPlugins::isThisNameUnique);
}

std::shared_ptr<PLPlugin> ProjPlugins::findPluginNamed(const QString& name)
{
    const auto list = mainInstance();
    // A null name finds nothing. An empty name that is not null is still looked up.
    if (!list || name.isNull())
        return nullptr;
    return list->_findNamed(name);
}

std::shared_ptr<PLPlugin> ProjPlugins::_findNamed(const QString& name) const
{
    // Returns the first match in list order. The shared pointer keeps the plugin alive after the
    // guard is released.
    auto g = pluginArray_.readGuard();
    for (const auto& plugin : pluginArray_.array())
        if (plugin && plugin->pluginName() == name)
            return plugin;
    return nullptr;
}

// ---- Snapshots

QList<std::shared_ptr<PLPlugin>> ProjPlugins::plugins() const
{
    return pluginArray_.lockCreateArrayCopy();
}

QVariantMap ProjPlugins::createSnapshot()
{
    return snapshot_.create();
}

QString ProjPlugins::normalizedKind(const QString& kind)
{
    return PluginNames::normalizedKind(kind);
}

void ProjPlugins::loadSnapshot(const QVariantMap& snapshot)
{
    PLLog("%s", __PRETTY_FUNCTION__);
    snapshot_.load(snapshot);
}

void ProjPlugins::_parsePluginSnapDict(const QVariantMap& snapshot, QVariantList& addingWindowsTo)
{
    snapshot_.addWindowsOfSnapshot(snapshot, addingWindowsTo);
}

void ProjPlugins::_parsePluginsAddingWindowsTo(QVariantList& windows)
{
    snapshot_.addWindowsOfPlugins(windows);
}

void ProjPlugins::removePlugins(const QList<std::shared_ptr<PLPlugin>>& doomed)
{
    // Plugins leave the list before they are torn down, so a lookup by name no longer finds them
    // while they stop. There is no _reload() and no undo step here; both are left to the caller.
    for (const auto& plugin : doomed)
        pluginArray_.lockRemoveIdenticalPtr(plugin);
    _tearDown(doomed);
}

std::shared_ptr<PLPlugin> ProjPlugins::projectPluginNamed(const QString& name) const
{
    // Searches the main instance's list, not necessarily this object's.
    return findPluginNamed(name);
}

// ---- Plugins folders

QString ProjPlugins::userPluginsFolder()
{
    // One trailing slash is dropped before the folder name is added: "/data/show/" becomes
    // "/data/show" and then "/data/show/plugins". An empty user path gives a null string, which
    // loadPluginsFromDisk() treats as nothing to scan.
    QString user = TheApplication::expandTilde(TheApplication::customUserPath());
    if (user.isEmpty())
        return QString();
    if (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    return user + QStringLiteral("/plugins");
}

QString ProjPlugins::systemPluginsFolder()
{
    return PLInstalledSupportFolder(QStringLiteral("plugins"));
}

void ProjPlugins::setPluginFoldersForTests(const QStringList& folders)
{
    folderOverride_ = folders;
}

void ProjPlugins::loadPluginsFromDisk()
{
    // Off the main thread the scan is passed on and this call returns, so the caller can't count
    // on files_ being up to date yet.
    if (!isMainThread()) {
        const std::weak_ptr<ProjPlugins> weak = weak_from_this();
        runOnMain([weak] {
            if (const auto l = weak.lock())
                l->loadPluginsFromDisk();
        });
        return;
    }
    // A non-empty override replaces both standard folders, and the user path is then not consulted
    // at all.
    QStringList folders = folderOverride_;
    if (folders.isEmpty()) {
        const QString user = userPluginsFolder();
        if (user.isEmpty()) {
            PLLog("\t\terr: plugins folder was nil");
            return;
        }
        folders = {user, systemPluginsFolder()};
    }
    files_.rescan(folders);
}

QString ProjPlugins::_pathForQCPluginNamed(const QString& name) const
{
    return files_.pathForName(PluginFileLists::QCKind, name);
}

QString ProjPlugins::_pathForVuoPluginNamed(const QString& name) const
{
    return files_.pathForName(PluginFileLists::VuoKind, name);
}

QString ProjPlugins::_pathForTDPluginNamed(const QString& name) const
{
    return files_.pathForName(PluginFileLists::TDKind, name);
}

QList<NamedURL> ProjPlugins::qcPluginNames() const
{
    return files_.names(PluginFileLists::QCKind);
}

QList<NamedURL> ProjPlugins::vuoPluginNames() const
{
    return files_.names(PluginFileLists::VuoKind);
}

QList<NamedURL> ProjPlugins::tdPluginNames() const
{
    return files_.names(PluginFileLists::TDKind);
}

// ---- The list

void ProjPlugins::setSortDescriptor(const QString& key, bool ascending)
{
    // The key and direction are remembered, so later calls to sortList(), such as after creating a
    // plugin, keep the order chosen here.
    sortKey_ = key;
    sortAscending_ = ascending;
    sortList();
    _reload();
}

void ProjPlugins::sortList()
{
    // Names are read outside the lock; only the main thread reorders the list.
    QList<std::shared_ptr<PLPlugin>> sorted = plugins();
    // Any other key, including an empty one, falls through to pluginNameCompare(), and
    // sortAscending_ has no effect there.
    if (sortKey_ == QLatin1String("pluginName") || sortKey_ == QLatin1String("basePluginName")) {
        const bool byName = sortKey_ == QLatin1String("pluginName");
        const bool ascending = sortAscending_;
        // A stable sort keeps ties in their previous order in both directions: two plugins with
        // the base name "Blur" don't swap when sorted by base name. Equal names give c == 0, so
        // the comparison is false either way, as std::stable_sort requires.
        std::stable_sort(sorted.begin(), sorted.end(), [byName, ascending](const auto& a, const auto& b) {
            const QString ka = byName ? a->pluginName() : a->basePluginName();
            const QString kb = byName ? b->pluginName() : b->basePluginName();
            const int c = ka.compare(kb);
            return ascending ? c < 0 : c > 0;
        });
    } else {
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a->pluginNameCompare(b.get()) < 0; });
    }
    auto g = pluginArray_.writeGuard();
    // If the count changed since the copy was taken, the sorted copy is dropped and the list keeps
    // its order. With 5 plugins copied and a sixth added meanwhile, storing the copy would lose
    // the new one.
    if (pluginArray_.array().size() == sorted.size())
        pluginArray_.array() = sorted;
}

void ProjPlugins::_tearDown(const QList<std::shared_ptr<PLPlugin>>& doomed)
{
    // Callers take the plugins out of pluginArray_ first and hold no list lock here, so
    // prepareToBeDeleted() is free to use the list. Null entries are skipped.
    for (const auto& plugin : doomed)
        if (plugin)
            plugin->prepareToBeDeleted();
}

void ProjPlugins::newProject()
{
    // An open name edit is ended while its row still exists.
    if (const auto d = display_.lock())
        d->endEditing();
    QList<std::shared_ptr<PLPlugin>> all;
    {
        // Swapping empties the list in one step, so other threads see either the old plugins or
        // none, and teardown runs after the guard is released.
        auto g = pluginArray_.writeGuard();
        all.swap(pluginArray_.array());
    }
    // Clocks go last: the others may still follow them while they stop.
    QList<std::shared_ptr<PLPlugin>> clocks, others;
    // A null entry lands in others, where _tearDown() skips it.
    for (const auto& plugin : all)
        (plugin && plugin->pluginClassName() == kClockPlugin ? clocks : others).append(plugin);
    _tearDown(others);
    _tearDown(clocks);
    selection_.clear();
    _reload();
    // _reload() updates the table; refresh() makes the inspector follow the cleared selection.
    refresh();
}

void ProjPlugins::createNewProjectPlugins()
{
    // The clock is appended directly, without the sorting and selecting that
    // createPluginOfClassName() does.
    if (const PLPluginFactory clock = SafePluginClassFromPluginClassName(kClockPlugin))
        if (const auto plugin = clock())
            pluginArray_.lockAddObject(plugin);
    // The class is checked first because createPluginOfClassName() falls back to plugin files, and
    // could otherwise build one from a file named "MediaBrowser".
    if (SafePluginClassFromPluginClassName(QStringLiteral("MediaBrowser")))
        if (const auto bin = createPluginOfClassName(QStringLiteral("MediaBrowser")))
            bin->openInNewWindow();
    // Needed for the clock, which would not show up in the table if no media browser was created.
    _reload();
}

void ProjPlugins::placeNewWindowsApart()
{
    // Iterates over a copy, so the windows are moved without holding the list's lock.
    for (const auto& plugin : plugins())
        if (plugin)
            plugin->placeWindowApart();
}

void ProjPlugins::deleteAllPlugins()
{
    // Works like newProject(), but tears plugins down in list order without putting clocks last,
    // and leaves the inspector as it is.
    QList<std::shared_ptr<PLPlugin>> all;
    {
        auto g = pluginArray_.writeGuard();
        all.swap(pluginArray_.array());
    }
    _tearDown(all);
    selection_.clear();
    _reload();
}

void ProjPlugins::endForQuit()
{
    // Every plugin hears about the quit while the whole list still exists; only then does deletion
    // begin.
    for (const auto& plugin : plugins())
        if (plugin)
            plugin->applicationWillTerminateNotification();
    deleteAllPlugins();
}

std::shared_ptr<PLPlugin> ProjPlugins::createPluginFromTemplateAtURL(const QUrl& url)
{
    PLLog("%s", __PRETTY_FUNCTION__);
    if (!url.isLocalFile())
        return nullptr;
    const QString path = url.toLocalFile();
    const QVariant read = PLPropertyList::readFile(path);
    // A file that can't be read as a dictionary ends here, before anything is added to the list.
    if (read.typeId() != QMetaType::QVariantMap)
        return nullptr;
    QVariantMap snap = read.toMap();
    // Held at false while the snapshot loads, because this method places the window itself further
    // down; setRestoreWin(true) follows once the plugin exists.
    snap.insert(kRestWin, false);
    const bool surface = PluginNames::isControlSurfaceClass(snap.value(kKind).toString());
    // The new plugin is named after the file, and any name stored in the template is overwritten.
    // For a control surface, spaces become underscores: "My Desk" gives "My_Desk".
    QString fileName = PluginFileLists::fileNameWithoutExtension(path);
    if (surface)
        fileName.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString name = fileName;
    if (!isThisNameUnique(name))
        name = generateUniqueNameForPluginBaseName(fileName, surface);
    snap.insert(kName, name);
    const auto plugin = createPluginFromSnapshot(snap);
    if (!plugin)
        return nullptr;
    plugin->setRestoreWin(true);
    // A new window at the mouse position is opened only if dragTabWindow() returns false.
    if (!plugin->dragTabWindow())
        plugin->openInNewWindowFromEventCoords(QPointF(QCursor::pos()));
    // The name is read back from the plugin, since loading may have left it with another one than
    // requested. The undo step refers to the plugin by name, so none is registered for an empty
    // name.
    const QString made = plugin->pluginName();
    if (!made.isEmpty()) {
        PluginListEdits::registerRemovalUndo(*store_, {made}, QString(),
                                             QStringLiteral("New Plugin From Template \"%1\"").arg(fileName));
    }
    sortList();
    _reload();
    // Window code has run since the plugin was added, so it is selected only if it is still in the
    // list.
    if (pluginArray_.lockContainsIdenticalPtr(plugin))
        selectItemInList(plugin);
    return plugin;
}

std::shared_ptr<PLPlugin> ProjPlugins::createPluginOfClassName(const QString& className)
{
    if (className.isEmpty())
        return nullptr;
    std::shared_ptr<PLPlugin> plugin;
    // A built-in class takes precedence over a plugin file with the same name. Neither path
    // registers an undo step; callers such as createPluginFromBaseClassItem() do that.
    if (const PLPluginFactory factory = SafePluginClassFromPluginClassName(className)) {
        plugin = factory();
    } else {
        // Indexed by kind below, so the order must match the values of QCKind, VuoKind and TDKind.
        const QString paths[] = {_pathForQCPluginNamed(className), _pathForVuoPluginNamed(className),
                                 _pathForTDPluginNamed(className)};
        for (const auto kind : {PluginFileLists::QCKind, PluginFileLists::VuoKind, PluginFileLists::TDKind}) {
            if (paths[kind].isEmpty())
                continue;
            PluginFileFactory make;
            {
                // The factory is copied out so that it runs without the lock and may itself
                // register factories.
                std::lock_guard lock(gFileFactoryLock);
                make = gFileFactories.value(PluginFileLists::pluginClassForKind(kind));
            }
            if (make)
                plugin = make(paths[kind]);
            // The first kind that has a file decides, even if it has no factory. If "Glow" exists
            // as both a QC and a Vuo file and no QC factory is registered, the result is null and
            // the Vuo file is not tried.
            break;
        }
    }
    if (!plugin)
        return nullptr;
    pluginArray_.lockAddObject(plugin);
    sortList();
    _reload();
    if (const auto d = display_.lock(); d && d->isShown()) {
        // Both captures are weak because the block may run after the plugin or the list is gone;
        // the check inside also covers a plugin that is alive but already removed from the list.
        const std::weak_ptr<ProjPlugins> weak = weak_from_this();
        const std::weak_ptr<PLPlugin> weakPlugin = plugin;
        runOnMain([weak, weakPlugin] {
            const auto l = weak.lock();
            const auto p = weakPlugin.lock();
            if (!l || !p || !l->pluginArray_.lockContainsIdenticalPtr(p))
                return;
            l->selectItemInList(p);
            const QString kind = p->pluginClassName();
            // These two kinds are selected in the table but not sent to the inspector.
            if (kind != kControlSurface && kind != QLatin1String("OSCQueryClient"))
                l->tableViewSelectionDidChange();
        });
    }
    return plugin;
}

std::shared_ptr<PLPlugin> ProjPlugins::createPluginFromSnapshot(const QVariantMap& snapshot)
{
    const QString kind = snapshot.value(kKind).toString();
    if (kind.isEmpty())
        return nullptr;
    const PLPluginFactory factory = SafePluginClassFromPluginClassName(normalizedKind(kind));
    const auto plugin = factory ? factory() : nullptr;
    if (!plugin)
        return nullptr;
    // The caller's map stays unchanged. If the name is taken, the replacement is built from the
    // new plugin's own base name, not from the name in the snapshot.
    QVariantMap copy = snapshot;
    if (copy.contains(kName) && findPluginNamed(copy.value(kName).toString()))
        copy.insert(kName, generateUniqueNameForPlugin(*plugin));
    // The plugin is already in the list, and so can be found, while loadSnapshot() runs. Sorting
    // and _reload() are left to the caller.
    pluginArray_.lockAddObject(plugin);
    plugin->loadSnapshot(copy);
    return plugin;
}

// ---- Undo plumbing

PLUndoManager* ProjPlugins::undoManager() const
{
    // The override wins when set. Without it and without a workspace the result is null, so
    // callers need to check.
    if (undoManagerOverride_)
        return undoManagerOverride_;
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

void ProjPlugins::_showPluginsTab(const QString& name)
{
    const auto workspace = WorkspaceInspector::mainInstance();
    const auto d = display_.lock();
    // The workspace is used only when the view is its Plugins tab. In any other case the plugin is
    // inspected through the list, and an empty name does nothing.
    if (workspace && d && d->isPluginsTab())
        workspace->makeVisibleAndInspectPluginNamed(name);
    else if (!name.isEmpty())
        showAndInspectPluginNamed(name);
}

// ---- Editing with undo

void ProjPlugins::createPluginsFromSnapshots(const QVariantList& snaps, const QList<qsizetype>& atIndexes,
                                             const QString& undoActionName)
{
    PluginListEdits::createFromSnapshots(*store_, snaps, atIndexes, undoActionName);
}

void ProjPlugins::deletePluginsNamed(const QStringList& names, const QString& undoActionName)
{
    PluginListEdits::deleteNamed(*store_, names, undoActionName);
}

void ProjPlugins::applySnapshots(const QVariantList& snaps, const QStringList& names, const QString& undoActionName)
{
    PluginListEdits::applySnapshots(*store_, snaps, names, undoActionName);
}

void ProjPlugins::renamePluginFrom(const QString& from, const QString& to, const QString& undoActionName, bool resortList)
{
    PluginListEdits::rename(*store_, from, to, undoActionName, resortList);
}

// ---- The undo steps' store

void ProjPlugins::pluginsChanged(bool resort)
{
    // Sorting precedes the reload so that the table shows the final order. With resort false, rows
    // keep their places.
    if (resort)
        sortList();
    _reload();
}

void ProjPlugins::registerRemovalUndo(const QStringList& names, const QString& actionName)
{
    PluginListEdits::registerRemovalUndo(*store_, names, actionName, actionName);
}

// ---- Copy, paste, duplicate

void ProjPlugins::copyPluginUsed()
{
    clipboard_.copySelected();
}

void ProjPlugins::pasteIntoSelectedPlugin()
{
    clipboard_.pasteIntoSelected();
}

void ProjPlugins::pasteIntoNewPlugin()
{
    clipboard_.pasteIntoNew();
}

void ProjPlugins::duplicateSelectedPlugin()
{
    clipboard_.duplicateSelected();
}

// ---- Templates

QString ProjPlugins::templateFolderForPlugin(const PLPlugin& plugin)
{
    return PluginTemplateFiles::templateFolderForPluginClass(plugin.pluginClassName());
}

bool ProjPlugins::writeTemplateForPlugin(const PLPlugin& plugin, const QString& file)
{
    // createSnapshot() is not const, hence the cast; the plugin passed in must not itself be a
    // const object.
    return PluginTemplateFiles::writeTemplate(const_cast<PLPlugin&>(plugin).createSnapshot(), file);
}

void ProjPlugins::createPluginTemplateUsed()
{
    const auto plugin = selectedPlugin();
    // This snapshot only tests whether there is anything to save. The one written is taken after
    // the panel closes, so it holds the plugin's state at that moment.
    if (!plugin || plugin->createSnapshot().isEmpty())
        return;
    const QString folder = templateFolderForPlugin(*plugin);
    if (folder.isEmpty())
        return;
    // The menu item is the list view's, so the view asks unless a test answers.
    std::optional<QString> chosen;
    if (templateSavePanel_)
        chosen = templateSavePanel_(folder, plugin->pluginName());
    else if (const auto d = display_.lock())
        chosen = d->runTemplateSavePanel(folder, plugin->pluginName());
    if (chosen && !chosen->isEmpty())
        writeTemplateForPlugin(*plugin, *chosen);
}

void ProjPlugins::deleteSelectedPluginsUsed()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Remembered before deletion, so a neighbouring row can be selected afterwards.
    const int first = rows.first();
    const QList<std::shared_ptr<PLPlugin>> all = plugins();
    QStringList names;
    // Rows are turned into names up front because row numbers shift once plugins are removed.
    for (int row : rows)
        if (row >= 0 && row < all.size() && all[row])
            names.append(all[row]->pluginName());
    if (names.isEmpty())
        return;
    const QString action = rows.size() == 1 ? QStringLiteral("Delete %1").arg(names.first())
                                            : QStringLiteral("Delete Plugins");
    deletePluginsNamed(names, action);
    const QList<std::shared_ptr<PLPlugin>> left = plugins();
    if (left.isEmpty()) {
        setSelectedRows({});
        tableViewSelectionDidChange();
        return;
    }
    // Selects whatever now sits at the first deleted row, or the last plugin if that row is past
    // the end. Deleting rows 2 and 3 of 5 leaves 3 plugins and selects min(2, 2) = 2, formerly row
    // 4; deleting row 4 of 5 selects min(4, 3) = 3.
    selectItemInList(left.value(std::min<qsizetype>(first, left.size() - 1)));
    tableViewSelectionDidChange();
}

void ProjPlugins::barMinusSpriteAction(int lastActionType)
{
    if (lastActionType == 1)
        deleteSelectedPluginsUsed();
}

// ---- Table and selection

void ProjPlugins::_reload()
{
    const qsizetype count = pluginArray_.lockCount();
    // Rows beyond the end are dropped before the view reloads, so it is not asked to show a
    // selection that no longer exists. With 3 plugins left, rows 3 and up go.
    selection_.dropRowsFrom(count);
    if (const auto d = display_.lock())
        d->reloadData();
    // Runs whether or not a view is attached.
    if (changeObserver_)
        changeObserver_();
}

QList<int> ProjPlugins::selectedRows() const
{
    return selection_.rows();
}

void ProjPlugins::setSelectedRows(const QList<int>& rows)
{
    selection_.setRows(rows);
}

void ProjPlugins::selectItemInList(const std::shared_ptr<PLPlugin>& plugin)
{
    selection_.select(plugin);
}

std::shared_ptr<PLPlugin> ProjPlugins::selectedPlugin() const
{
    // With several plugins selected, this is the first one; the template actions work on it.
    return selection_.firstPlugin();
}

QList<std::shared_ptr<PLPlugin>> ProjPlugins::selectedPlugins() const
{
    return selection_.selectedPlugins();
}

void ProjPlugins::refresh()
{
    tableViewSelectionDidChange();
}

void ProjPlugins::tableViewSelectionDidChange()
{
    // While the view is hidden the inspector is left alone. Code that changes the selection itself
    // has to call this too, since the selection's callback updates only the table.
    if (const auto d = display_.lock(); d && d->isShown())
        PluginListInspFeed::showSelection(selection_);
}

void ProjPlugins::showAndInspectPluginNamed(const QString& name)
{
    if (name.isNull())
        return;
    // The selection and the other inspected items are cleared before the lookup, so an unknown
    // name leaves no plugin selected.
    setSelectedRows({});
    TheApplication::uninspectAssets();
    TheApplication::uninspectFiles();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPresets();
    TheApplication::uninspectLayers();
    const auto plugin = _findNamed(name);
    if (!plugin) {
        PLLog("\t\terr: %s, plugin nil.  name %s", __PRETTY_FUNCTION__, qPrintable(name));
        return;
    }
    selectItemInList(plugin);
    plugin->selectMyWindowTab();
    tableViewSelectionDidChange();
}

void ProjPlugins::showAndInspectNamed(const QString& kind, const QString& name)
{
    if (kind == QLatin1String("Plugin"))
        showAndInspectPluginNamed(name);
}

QString ProjPlugins::cleanedNameForPluginClass(const QString& name, const QString& className)
{
    return PluginNames::cleanedNameForPluginClass(name, className);
}

bool ProjPlugins::nameIsAcceptable(const QString& name)
{
    return PluginNames::nameIsAcceptable(name);
}

bool ProjPlugins::tableViewSetObjectValue(const QString& value, int row)
{
    if (!nameIsAcceptable(value))
        return false;
    std::shared_ptr<PLPlugin> plugin;
    {
        auto g = pluginArray_.readGuard();
        plugin = pluginArray_.objectAtIndex(row);
    }
    if (!plugin)
        return false;
    // Checked again after cleaning: cleaning can empty a name or make a reserved one.
    const QString cleaned = cleanedNameForPluginClass(value, plugin->pluginClassName());
    bool renamed = false;
    // Retyping the current name changes nothing: the plugin itself already holds it, so it is not
    // unique, and no undo step is made. The list is not re-sorted after a rename, so the row
    // number still fits for reloadRow().
    if (nameIsAcceptable(cleaned) && isThisNameUnique(cleaned)) {
        renamePluginFrom(plugin->pluginName(), cleaned, QStringLiteral("Rename %1").arg(plugin->basePluginName()), false);
        renamed = true;
    }
    // Reloaded even when the rename was refused, so the cell returns to the plugin's real name.
    if (const auto d = display_.lock(); d && row < pluginArray_.lockCount())
        d->reloadRow(row);
    return renamed;
}

// ---- Menus

std::shared_ptr<PLMenuRep> ProjPlugins::createAndApplyPluginsMenu()
{
    // Off the main thread the result is null even though the menu will still be built later.
    if (!isMainThread()) {
        const std::weak_ptr<ProjPlugins> weak = weak_from_this();
        runOnMain([weak] {
            if (const auto l = weak.lock())
                l->createAndApplyPluginsMenu();
        });
        return nullptr;
    }
    const auto menu = PluginCreationMenu::build(shared_from_this(), files_);
    // Kept even when no view is attached to show it.
    pluginsMenu_ = menu;
    if (const auto d = display_.lock())
        d->setPlusMenu(menu);
    if (changeObserver_)
        changeObserver_();
    return menu;
}

void ProjPlugins::createPluginFromBaseClassItem(const QString& classOrFileName)
{
    const auto plugin = createPluginOfClassName(classOrFileName);
    if (!plugin) {
        // A kind of the table that this system builds nothing for (its framework is missing).
        const bool listedKind = std::any_of(PLPluginKinds().cbegin(), PLPluginKinds().cend(),
                                            [&](const PLPluginKind& k) { return k.className == classOrFileName; });
        // The alert appears only for a listed kind with no class behind it. Other failures, such
        // as a plugin file that yields nothing, end silently.
        if (listedKind && !SafePluginClassFromPluginClassName(classOrFileName)) {
            const QString name = HumanReadablePluginNameFromPluginClassName(classOrFileName);
            PLRunAlertPanel(name, QStringLiteral("%1 is not available on this system.").arg(name));
        }
        return;
    }
    plugin->openInNewWindowFromEventCoords(QPointF(QCursor::pos()));
    // Opening the window runs plugin code, so the undo step is registered only if the plugin is
    // still in the list.
    if (!pluginArray_.lockContainsIdenticalPtr(plugin))
        return;
    const QString name = plugin->pluginName();
    const QString action = QStringLiteral("Create %1").arg(plugin->basePluginName());
    PluginListEdits::registerRemovalUndo(*store_, {name}, action, action);
}

void ProjPlugins::createPluginFromTemplateItem(const QUrl& url)
{
    createPluginFromTemplateAtURL(url);
}

std::shared_ptr<PLMenuRep> ProjPlugins::perPluginTemplateMenu()
{
    const auto plugin = selectedPlugin();
    const auto templates = PluginTemplateManager::global();
    if (!plugin || !templates)
        return nullptr;
    // The menu is bound to the plugin selected now, so a later choice applies to that plugin even
    // if the selection has changed.
    const auto menu = templates->menuRepForAllTemplatesWithClassName(
        plugin->pluginClassName(), plugin, [](const std::shared_ptr<MirxObject>& target, const PLMenuSender& sender) {
            const auto p = std::dynamic_pointer_cast<PLPlugin>(target);
            if (!p)
                return;
            // A sender with a menu item hands the item over; one without carries the template's
            // URL as its value.
            if (sender.item)
                p->loadStateFromTemplateMenuItem(*sender.item);
            else
                p->loadStateFromTemplateURL(PluginCreationMenu::senderValue(sender).toUrl());
        });
    // An empty menu is returned as null, so callers have one case to test for nothing to offer.
    if (!menu || menu->numberOfItems() < 1)
        return nullptr;
    return menu;
}

bool ProjPlugins::validateMenuItemTargetingList() const
{
    return !selection_.isEmpty();
}

