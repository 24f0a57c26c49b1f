/*
 * Locates the system and user template folders and hands them to the TemplateManager base, through
 * one shared instance.
 */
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
        // The constructor is private, so `std::make_shared` could not reach it.
        std::shared_ptr<WorkspaceTemplateManager> m(new WorkspaceTemplateManager());
        // Runs inside the static's initialiser, so callers arriving meanwhile on other threads
        // wait until `start` has returned.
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
    // Made when missing (0755), so that callers can save into it at once.
    const QString path = QDir::cleanPath(PLSupportFolder() + QLatin1Char('/') + QLatin1String(kFolderName));
    // Every call comes through here, so merely asking for the URL can touch the disk.
    PLMakeTemplateFolder(path);
    return QUrl::fromLocalFile(path);
}
