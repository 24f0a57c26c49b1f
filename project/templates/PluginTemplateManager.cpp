#include "project/templates/PluginTemplateManager.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLKQueueCenterDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPaths.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace {

// Template folders are created 0755 whatever the umask; folders that exist keep their mode.
bool ensureFolder0755(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() && !ensureFolder0755(parent))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0755) != 0 && !QFileInfo(path).isDir()) {
        PLLog("ERR: cannot create folder %s", PLLogBoundedPath(path).constData());
        return false;
    }
    ::chmod(native.constData(), 0755);
    return true;
}

QString userRootPath()
{
    return QDir::cleanPath(PLSupportFolder() + QLatin1Char('/') + QLatin1String(PluginTemplateManager::kFolderName));
}

QString systemRootPath()
{
    return QDir::cleanPath(PLInstalledSupportFolder(QLatin1String(PluginTemplateManager::kFolderName)));
}

void collectFolders(const TemplateObject::Ptr& node, QStringList& out)
{
    if (!node->isTemplateDir())
        return;
    out.append(node->url().toLocalFile());
    for (const TemplateObject::Ptr& child : node->contents())
        collectFolders(child, out);
}

void giveTargetAndAction(const std::shared_ptr<PLMenuItemRep>& item, const std::shared_ptr<MirxObject>& target,
                         const PLMenuAction& action)
{
    item->setTarget(target);
    item->setAction(action);
    if (const auto sub = item->submenu())
        for (const auto& child : sub->allItemsRecursively()) {
            child->setTarget(target);
            child->setAction(action);
        }
}

} // namespace

// Watches the template folders; a change rebuilds the tree. Called on the watcher's thread.
class PluginTemplateManager::Watch : public PLKQueueCenterDelegate {
public:
    explicit Watch(std::weak_ptr<PluginTemplateManager> manager) : manager_(std::move(manager)) {}
    void file(const QString& path, uint32_t changed) override
    {
        (void)path;
        (void)changed;
        if (auto m = manager_.lock())
            m->reloadTemplates();
    }
    // Paths not yet watched (the watcher's thread and the setter may both ask).
    QStringList newPaths(const QStringList& paths)
    {
        std::lock_guard<std::mutex> g(lock_);
        QStringList fresh;
        for (const QString& p : paths)
            if (!watched_.contains(p)) {
                watched_.insert(p);
                fresh.append(p);
            }
        return fresh;
    }

private:
    std::weak_ptr<PluginTemplateManager> manager_;
    std::mutex lock_;   // a leaf
    QSet<QString> watched_;
};

PluginTemplateManager::PluginTemplateManager()
    : root_(std::make_shared<TemplateDir>(QLatin1String(kFolderName), QUrl::fromLocalFile(userRootPath()),
                                          QList<TemplateObject::Ptr>{}))
{
}

PluginTemplateManager::~PluginTemplateManager()
{
    if (watch_)
        PLKQueueCenter::removeObserver(watch_.get());
}

std::shared_ptr<PluginTemplateManager> PluginTemplateManager::global()
{
    static const std::shared_ptr<PluginTemplateManager> manager(new PluginTemplateManager());
    return manager;
}

void PluginTemplateManager::setPluginKinds(const QList<Kind>& kinds)
{
    const auto m = global();
    {
        std::lock_guard<std::mutex> g(m->lock_);
        m->kinds_ = kinds;
    }
    m->_rebuild();
    m->_watchFolders();
}

QUrl PluginTemplateManager::userLibraryPluginTemplatesURL()
{
    const QString path = userRootPath();
    ensureFolder0755(path);
    return QUrl::fromLocalFile(path);
}

QUrl PluginTemplateManager::systemPluginTemplatesURL()
{
    return QUrl::fromLocalFile(systemRootPath());
}

std::shared_ptr<TemplateDir> PluginTemplateManager::pluginTemplates() const
{
    std::lock_guard<std::mutex> g(lock_);
    return root_;
}

std::shared_ptr<TemplateDir> PluginTemplateManager::templateDirForPluginClassName(const QString& className) const
{
    std::shared_ptr<TemplateDir> root;
    QString assetName;
    {
        std::lock_guard<std::mutex> g(lock_);
        root = root_;
        for (const Kind& k : kinds_)
            if (k.className == className) {
                assetName = k.assetName;
                break;
            }
    }
    if (assetName.isEmpty())
        return nullptr;
    for (const TemplateObject::Ptr& child : root->contents())
        if (child->isTemplateDir() && child->name() == assetName)
            return std::static_pointer_cast<TemplateDir>(child);
    return nullptr;
}

std::shared_ptr<PLMenuRep> PluginTemplateManager::menuRepForAllTemplatesWithClassName(
    const QString& className, const std::shared_ptr<MirxObject>& target, const PLMenuAction& action) const
{
    auto menu = PLMenuRep::create();
    const std::shared_ptr<TemplateDir> own = templateDirForPluginClassName(className);
    if (own)
        for (const TemplateObject::Ptr& child : own->contents()) {
            auto item = child->createPLMenuItemFromMe();
            giveTargetAndAction(item, target, action);
            menu->addItem(item);
        }
    menu->addSeparatorItem();
    for (const TemplateObject::Ptr& dir : pluginTemplates()->contents()) {
        if (dir == own || dir->contents().isEmpty())
            continue;
        auto item = dir->createPLMenuItemFromMe();
        giveTargetAndAction(item, target, action);
        menu->addItem(item);
    }
    return menu;
}

void PluginTemplateManager::reloadTemplates()
{
    _rebuild();
    _watchFolders();
    NotificationCenter::defaultCenter().post(QLatin1String(kPluginTemplatesChangedNotificationName), this);
}

void PluginTemplateManager::_rebuild()
{
    QList<Kind> kinds;
    {
        std::lock_guard<std::mutex> g(lock_);
        kinds = kinds_;
    }
    const QString userRoot = userRootPath();
    const QString systemRoot = systemRootPath();
    ensureFolder0755(userRoot);
    for (const Kind& k : kinds) {
        // Asset names come from the fixed kind table; still, none may climb out of the root.
        if (k.assetName.isEmpty() || k.assetName.contains(QLatin1Char('/')) || k.assetName.startsWith(QLatin1Char('.')))
            continue;
        ensureFolder0755(userRoot + QLatin1Char('/') + k.assetName);
    }
    // The whole user and system folders, merged: besides the kind folders, folders of the user's
    // own show in the plus menu.
    auto root = std::make_shared<TemplateDir>(QLatin1String(kFolderName), userRoot, QStringList{systemRoot});
    std::lock_guard<std::mutex> g(lock_);
    root_ = root;
}

void PluginTemplateManager::_watchFolders()
{
    QStringList folders{systemRootPath()};
    collectFolders(pluginTemplates(), folders);
    for (const TemplateObject::Ptr& dir : pluginTemplates()->contents())
        folders.append(systemRootPath() + QLatin1Char('/') + dir->name());
    std::shared_ptr<Watch> watch;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!watch_)
            watch_ = std::make_shared<Watch>(global());
        watch = watch_;
    }
    QStringList existing;
    for (const QString& path : folders)
        if (QFileInfo(path).isDir())
            existing.append(path);
    for (const QString& path : watch->newPaths(existing))
        PLKQueueCenter::addObserver(watch, path);
}
