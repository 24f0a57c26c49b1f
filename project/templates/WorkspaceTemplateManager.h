#pragma once
// The workspace templates: "Mirx6 templates" in the installed support folder (system) and in the
// user's support folder, merged; every file is a WorkspaceTemplateFile, files in the root
// included. Posts "kWorkspaceTemplatesChangedNotificationName" after every change.
//
// Threads: see TemplateManager.h; `global` is safe from any thread.
#include "project/templates/TemplateManager.h"

class WorkspaceTemplateManager : public TemplateManager {
public:
    static constexpr const char* kWorkspaceTemplatesChangedNotificationName = "kWorkspaceTemplatesChangedNotificationName";
    static constexpr const char* kFolderName = "Mirx6 templates";

    // Made and started on the first call.
    static std::shared_ptr<WorkspaceTemplateManager> global();
    static QUrl systemLibraryWorkspaceTemplatesURL();
    static QUrl userLibraryWorkspaceTemplatesURL();

    TemplateDir::Ptr workspaceTemplates() const { return publicTree(); }
    TemplateDir::Ptr systemWorkspaceTemplates() const { return systemTree(); }
    TemplateDir::Ptr userWorkspaceTemplates() const { return userTree(); }

private:
    WorkspaceTemplateManager();
};
