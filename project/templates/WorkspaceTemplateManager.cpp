#include "project/templates/WorkspaceTemplateManager.h"

#include "platform/foundation/PLPaths.h"

#include <QDir>

WorkspaceTemplateManager::WorkspaceTemplateManager()
    : TemplateManager(systemLibraryWorkspaceTemplatesURL(), userLibraryWorkspaceTemplatesURL(), TemplateLeafKind::Workspace,
                      kWorkspaceTemplatesChangedNotificationName, "-[WorkspaceTemplateManager init]")
{
}

std::shared_ptr<WorkspaceTemplateManager> WorkspaceTemplateManager::global()
{
    static const std::shared_ptr<WorkspaceTemplateManager> manager = [] {
        std::shared_ptr<WorkspaceTemplateManager> m(new WorkspaceTemplateManager());
        m->start();
        return m;
    }();
    return manager;
}

QUrl WorkspaceTemplateManager::systemLibraryWorkspaceTemplatesURL()
{
    return QUrl::fromLocalFile(QDir::cleanPath(PLInstalledSupportFolder(QLatin1String(kFolderName))));
}

QUrl WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL()
{
    return QUrl::fromLocalFile(QDir::cleanPath(PLSupportFolder() + QLatin1Char('/') + QLatin1String(kFolderName)));
}
