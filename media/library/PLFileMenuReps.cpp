#include "media/library/PLFileMenuReps.h"

#include "ui/workspace/models/PLMenuRep.h"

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
        if (file->showWarning()) {
            image = PLFile::cautionImage();
        } else {
            image = file->copyLockRetainedIcon();
        }
        if (!image.isNull())
            item->setImage(image.scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (withDepth != 1 && file->isDirectory()) {
            const PLFileArray children = file->contents();
            if (!children.isEmpty()) {
                std::shared_ptr<PLMenuRep> submenu;
                if (withDepth == 2 && !andTarget && !andAction)
                    if (auto cached = file->cachedContentsMenu())
                        submenu = cached->copy();
                if (!submenu)
                    submenu = menuRepForFiles(children, withDepth - 1, andDelegate, andTarget, andAction);
                submenu->setDelegate(andDelegate);
                item->setSubmenu(submenu);
            } else if (const QString empty = file->emptyDirectoryString(); !empty.isNull()) {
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
