/*
 * Builds a menu model from a list of nodes by recursion: a container's contents go through the
 * same function with one depth less, and the result becomes its item's submenu. A node's cached
 * contents menu can stand in for that step when it fits the request. Calls share only the icon
 * cache, which has its own mutex, so the recursion itself runs without a lock held here.
 */
#include "media/library/PLFileMenuReps.h"

#include "ui/workspace/models/PLMenuRep.h"

#include <QHash>

#include <mutex>

namespace {

// A menu icon, scaled once per picture: every layer's source menu lists the same files, and the
// scaling was most of a menu's making. Keyed by the picture's cache key, which no other picture
// takes while the process runs.
QImage menuIcon(const QImage& image)
{
    static std::mutex lock;
    static QHash<qint64, QImage> scaled;
    const qint64 key = image.cacheKey();
    {
        std::lock_guard g(lock);
        if (const auto it = scaled.constFind(key); it != scaled.constEnd())
            return *it;
    }
    // Scaled with the lock released, so a slow picture does not hold up other threads. Two threads
    // may then scale the same picture; the later insert just replaces an equal icon.
    QImage icon = image.scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::lock_guard g(lock);
    // Icons already handed out survive the clearing, because a QImage shares its pixels by
    // reference count.
    if (scaled.size() >= 4096)   // pictures come and go with the files: a bound, not a history
        scaled.clear();
    scaled.insert(key, icon);
    return icon;
}

} // namespace

std::shared_ptr<PLMenuRep> PLFileMenuReps::menuRepForFiles(const PLFileArray& files, qint64 withDepth,
                                                           const std::shared_ptr<MirxObject>& andDelegate,
                                                           const std::shared_ptr<MirxObject>& andTarget,
                                                           const PLMenuAction& andAction)
{
    auto menu = PLMenuRep::create();
    menu->setDelegate(andDelegate);
    if (withDepth < 1 && withDepth != -1)   // -1 never reaches 1: the whole tree
        return menu;
    for (const PLFilePtr& file : files) {
        if (!file)
            continue;
        if (file->isEmptyFile()) {
            menu->addItem(PLMenuItemRep::createSeparatorItem());
            continue;
        }
        const QString name = file->fileName();
        const QString path = file->filePath();
        auto item = PLMenuItemRep::createWithTitle(name.isNull() ? QString(QLatin1String("")) : name,
                                                   path.isNull() ? QString(QLatin1String("")) : path);
        if (andTarget)
            item->setTarget(andTarget);
        if (andAction)
            item->setAction(andAction);
        item->setEnabled(true);
        QImage image;
        // A warning takes the place of the node's own icon, which is then not asked for.
        if (file->showWarning()) {
            image = PLFile::cautionImage();
        } else {
            image = file->copyLockRetainedIcon();
        }
        if (!image.isNull())
            item->setImage(menuIcon(image));
        // At depth 1 the contents are not even asked for. From 3, the children are listed with 2
        // and the grandchildren with 1, where the descent ends.
        if (withDepth != 1 && file->isDirectory()) {
            const PLFileArray children = file->contents();
            if (!children.isEmpty()) {
                std::shared_ptr<PLMenuRep> submenu;
                // The cached menu can serve only a submenu that is one level deep, and only when
                // the caller has no target or action to put on its items. It is copied because the
                // delegate is set on it below, which must not reach the cached menu.
                if (withDepth == 2 && !andTarget && !andAction)
                    if (auto cached = file->cachedContentsMenu())
                        submenu = cached->copy();
                if (!submenu)
                    submenu = menuRepForFiles(children, withDepth - 1, andDelegate, andTarget, andAction);
                // A submenu built by the recursion has this delegate already; the copied one needs
                // it here.
                submenu->setDelegate(andDelegate);
                item->setSubmenu(submenu);
            } else if (const QString empty = file->emptyDirectoryString(); !empty.isNull()) {
                // One disabled item tells that the container is empty. The test is for null, so an
                // empty but non-null text still makes this submenu, while null leaves the item
                // without one.
                auto submenu = PLMenuRep::create();
                auto emptyItem = PLMenuItemRep::createWithTitle(empty);
                emptyItem->setEnabled(false);
                submenu->addItem(emptyItem);
                submenu->setDelegate(andDelegate);
                item->setSubmenu(submenu);
            }
        }
        menu->addItem(item);
    }
    return menu;
}
