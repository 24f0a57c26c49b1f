#pragma once
// System menus of media nodes, made from PLFileManager::menuRepForFiles on the main thread (null
// elsewhere); the caller owns them.
#include "media/library/PLFileManager.h"

class QMenu;

class PLFileManagerMenus {
public:
    // These forms drop every target and action, so the caller reads the chosen item's path
    // itself; the form with a target and an action keeps them.
    static QMenu* menuForFiles(const PLFileArray& files, qint64 withDepth = 1,
                               const std::shared_ptr<MirxObject>& andDelegate = nullptr);
    static QMenu* menuForFiles(const PLFileArray& files, qint64 withDepth, const std::shared_ptr<MirxObject>& andDelegate,
                               const std::shared_ptr<MirxObject>& andTarget, const PLMenuAction& andAction);
    static QMenu* menuForPaths(const QStringList& paths);
};
