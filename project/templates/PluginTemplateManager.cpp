/*
 * Keeps one process-wide manager of plugin templates and answers, for a plugin class, which folder
 * and which menu items belong to it. `setPluginKinds` stores the pairs of class and asset name,
 * makes the user folders and reloads the trees that the base class holds. A folder lookup goes
 * from class name to asset name and from there to a node of the merged tree. The menu is built
 * from a copy of that tree filtered by class, so templates kept outside the class's own folder are
 * found too.
 */
#include "project/templates/PluginTemplateManager.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPaths.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>

namespace {

// Walks the finished menu and its submenus recursively; separators are left alone.
void giveTargetAndAction(const std::shared_ptr<PLMenuRep>& menu, const std::shared_ptr<MirxObject>& target,
                         const PLMenuAction& action)
{
    for (const auto& item : menu->itemArray().lockCreateArrayCopy()) {
        if (!item || item->isSeparatorItem())
            continue;
        item->setTarget(target);
        item->setAction(action);
        if (const auto sub = item->submenu())
            giveTargetAndAction(sub, target, action);
    }
}

} // namespace

PluginTemplateManager::PluginTemplateManager()
    : TemplateManager(systemLibraryPluginTemplatesURL(), userLibraryPluginTemplatesURL(), TemplateLeafKind::Plugin,
                      kPluginTemplatesChangedNotificationName, "-[PluginTemplateManager init]")
{
}

namespace {

// `setAside` holds managers retired by `_resetForTests`, so that they are not destroyed while the
// program runs.
struct GlobalSlot {
    std::mutex lock;   // made and started under it, so that two first askers share one
    std::shared_ptr<PluginTemplateManager> manager;
    QList<std::shared_ptr<PluginTemplateManager>> setAside;
};

GlobalSlot& globalSlot()
{
    static GlobalSlot slot;
    return slot;
}

} // namespace

std::shared_ptr<PluginTemplateManager> PluginTemplateManager::global()
{
    GlobalSlot& slot = globalSlot();
    std::lock_guard<std::mutex> g(slot.lock);
    if (!slot.manager) {
        // The constructor is private, which rules out `std::make_shared`.
        std::shared_ptr<PluginTemplateManager> m(new PluginTemplateManager());
        // Started before it is stored and with the lock held, so no other caller of `global` can
        // get a manager whose trees are not loaded yet.
        m->start();
        slot.manager = std::move(m);
    }
    return slot.manager;
}

void PluginTemplateManager::_resetForTests()
{
    std::shared_ptr<PluginTemplateManager> old;
    {
        GlobalSlot& slot = globalSlot();
        std::lock_guard<std::mutex> g(slot.lock);
        old = std::move(slot.manager);
        if (old)
            slot.setAside.append(old);
    }
    if (!old)
        return;
    // This waits for a watcher call in flight. The slot's lock is already released, so such a call
    // could still ask for `global` without a deadlock.
    old->stopWatching();
    QList<Kind> kinds;
    {
        std::lock_guard<std::mutex> g(old->kindsLock_);
        kinds = old->kinds_;
    }
    // Goes through `global`, which makes the new manager; the slot's lock is not recursive and
    // must be free here.
    if (!kinds.isEmpty())
        setPluginKinds(kinds);
}

void PluginTemplateManager::setPluginKinds(const QList<Kind>& kinds)
{
    const auto m = global();
    {
        // Stored before the reload, so that a listener told of the change already finds the new
        // kinds. The lock is not held during the disk work below.
        std::lock_guard<std::mutex> g(m->kindsLock_);
        m->kinds_ = kinds;
    }
    const QString root = userLibraryPluginTemplatesURL().toLocalFile();
    // A name that is skipped here, such as "a/b" or "..", gets no folder, but its kind stays in
    // `kinds_`. A folder that cannot be made is logged and the others are still tried.
    for (const Kind& k : kinds) {
        // Asset names come from the fixed kind table; still, none may climb out of the root.
        if (k.assetName.isEmpty() || k.assetName.contains(QLatin1Char('/')) || k.assetName.startsWith(QLatin1Char('.')))
            continue;
        QString why;
        const QString folder = root + QLatin1Char('/') + k.assetName;
        if (!PLMakeTemplateFolder(folder, &why))
            PLLog("ERR: cannot create folder %s (%s)", PLLogBoundedPath(folder).constData(), PLLogBounded(why).constData());
    }
    // Besides reading the trees again this puts the new folders under watch, even while they are
    // empty and have no node in the tree.
    m->reloadTemplates();
}

QUrl PluginTemplateManager::systemLibraryPluginTemplatesURL()
{
    return QUrl::fromLocalFile(QDir::cleanPath(PLInstalledSupportFolder(QLatin1String(kFolderName))));
}

QUrl PluginTemplateManager::userLibraryPluginTemplatesURL()
{
    // Made when missing (0755), so that callers can save into it at once.
    const QString path = QDir::cleanPath(PLSupportFolder() + QLatin1Char('/') + QLatin1String(kFolderName));
    PLMakeTemplateFolder(path);
    return QUrl::fromLocalFile(path);
}

QString PluginTemplateManager::assetNameForClassName(const QString& className) const
{
    if (className.isEmpty())
        return QString();
    std::lock_guard<std::mutex> g(kindsLock_);
    for (const Kind& k : kinds_)
        if (k.className == className)
            return k.assetName;
    return QString();
}

TemplateDir::Ptr PluginTemplateManager::templateDirForPluginClassName(const QString& className) const
{
    const QString asset = assetNameForClassName(className);
    if (asset.isEmpty())
        return nullptr;
    const TemplateDir::Ptr root = pluginTemplates();
    if (!root)
        return nullptr;
    QList<TemplateObject::Ptr> found;
    root->addTemplatesNamed(asset, found, false);
    // Leaves can carry the name too, so the first match that is a folder is taken.
    for (const TemplateObject::Ptr& node : found)
        if (node->isTemplateDir())
            return std::static_pointer_cast<TemplateDir>(node);
    return nullptr;
}

std::shared_ptr<PLMenuRep> PluginTemplateManager::menuRepForAllTemplatesWithClassName(
    const QString& className, const std::shared_ptr<MirxObject>& target, const PLMenuAction& action) const
{
    auto menu = PLMenuRep::create();
    const TemplateDir::Ptr root = pluginTemplates();
    const TemplateObject::Ptr filtered = root ? root->createFilteredCopyForPluginClassName(className) : nullptr;
    if (!filtered || !filtered->isTemplateDir())
        return menu;
    const auto rest = std::static_pointer_cast<TemplateDir>(filtered);
    const QString asset = assetNameForClassName(className);
    TemplateObject::Ptr own = asset.isEmpty() ? nullptr : rest->childTemplateWithName(asset);
    if (own && own->isTemplateDir()) {
        // Taken out of the filtered copy, not out of the public tree; left in, its templates would
        // appear a second time among the others below.
        rest->removeChildTemplate(own);
        if (const auto sub = own->createPLMenuItemFromMe()->submenu())
            menu->addItemsFromMenuRep(sub);
    } else {
        own.reset();
    }
    const auto others = rest->createPLMenuItemFromMe()->submenu();
    if (others && others->numberOfItems() > 0) {
        menu->addSeparatorItem();
        menu->addItemsFromMenuRep(others);
    }
    // Done last, so that it covers both groups of items.
    giveTargetAndAction(menu, target, action);
    return menu;
}
