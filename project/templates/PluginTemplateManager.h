#pragma once
// The plugin template tree: the system templates (installed with the program) and the user's
// "Plugin Templates" folder in the XDG data folder, merged into one tree with one folder per
// plugin kind, named by the kind's asset name. The user folders are created (0755) when missing.
// After a template folder changes, the tree is rebuilt and
// "kPluginTemplatesChangedNotificationName" is posted.
//
// The manager knows the plugin kinds only as (class name, asset name) pairs handed to it by the
// plugin base's class set-up (the kind table lives above this folder).
//
// Threads: any. The tree is swapped whole under a short lock; readers get the current root.
// Folder watching runs on the file watcher's thread; the notification is posted from there.
#include "project/templates/TemplateObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>

class PLMenuRep;

class PluginTemplateManager {
public:
    static constexpr const char* kPluginTemplatesChangedNotificationName = "kPluginTemplatesChangedNotificationName";
    static constexpr const char* kFolderName = "Plugin Templates";

    struct Kind {
        QString className;
        QString assetName;
    };

    static std::shared_ptr<PluginTemplateManager> global();
    // The kinds whose folders the tree holds, in menu order; rebuilds the tree.
    static void setPluginKinds(const QList<Kind>& kinds);

    static QUrl userLibraryPluginTemplatesURL();
    static QUrl systemPluginTemplatesURL();

    ~PluginTemplateManager();

    // The merged root (never null).
    std::shared_ptr<TemplateDir> pluginTemplates() const;
    // The kind's folder of the merged tree (its URL is the user folder, where templates are
    // saved); null for a class outside the kinds.
    std::shared_ptr<TemplateDir> templateDirForPluginClassName(const QString& className) const;
    // The class's templates, a separator, then every other kind's templates (as folders); every
    // item gets the target and action. A class outside the kinds gets just the others.
    std::shared_ptr<PLMenuRep> menuRepForAllTemplatesWithClassName(const QString& className,
                                                                  const std::shared_ptr<MirxObject>& target,
                                                                  const PLMenuAction& action) const;
    // Reads the folders again and posts the change notification (also what the watcher does).
    void reloadTemplates();

private:
    class Watch;
    PluginTemplateManager();
    void _rebuild();
    void _watchFolders();

    mutable std::mutex lock_;   // a leaf: kinds_ and root_
    QList<Kind> kinds_;
    std::shared_ptr<TemplateDir> root_;
    std::shared_ptr<Watch> watch_;
};
