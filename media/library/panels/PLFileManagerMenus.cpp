/*
 * Builds a menu model with the file manager and converts it into a system menu.
 */
#include "media/library/panels/PLFileManagerMenus.h"

#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"

QMenu* PLFileManagerMenus::menuForFiles(const PLFileArray& files, qint64 withDepth, const std::shared_ptr<MirxObject>& andDelegate)
{
    auto model = PLFileManager::menuRepForFiles(files, withDepth, andDelegate);
    // Has to happen before the conversion, so that the menu is made from a model without targets
    // and actions.
    model->hierNullifyTargetsAndActions();
    return PLSystemMenus::createNSMenuFromMe(*model);
}

QMenu* PLFileManagerMenus::menuForFiles(const PLFileArray& files, qint64 withDepth, const std::shared_ptr<MirxObject>& andDelegate,
                                        const std::shared_ptr<MirxObject>& andTarget, const PLMenuAction& andAction)
{
    return PLSystemMenus::createNSMenuFromMe(*PLFileManager::menuRepForFiles(files, withDepth, andDelegate, andTarget, andAction));
}

QMenu* PLFileManagerMenus::menuForPaths(const QStringList& paths)
{
    // Depth 1 lists just the nodes themselves. A path without a node adds no item.
    return menuForFiles(PLFileManager::defaultManager()->filesAtPaths(paths), 1);
}
