#pragma once
// The plugin templates: "Plugin Templates" in the installed support folder (system) and in the
// user's support folder, merged; one subfolder per plugin kind, named with the kind's asset name
// (other folders are allowed at any depth). Only files that are plugin templates are leaves, and
// files lying directly in a root are dropped when the root is read. Posts
// "kPluginTemplatesChangedNotificationName" after every change.
//
// The manager knows the plugin kinds only as (class name, asset name) pairs handed to it by the
// plugin base's class set-up (the kind table lives above this folder); setting them makes the
// kinds' user folders (0755), where the plugin list saves templates.
//
// Threads: see TemplateManager.h; `global` is safe from any thread.
#include "project/templates/TemplateManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"

class PLMenuRep;

class PluginTemplateManager : public TemplateManager {
public:
    static constexpr const char* kPluginTemplatesChangedNotificationName = "kPluginTemplatesChangedNotificationName";
    static constexpr const char* kFolderName = "Plugin Templates";

    struct Kind {
        QString className;
        QString assetName;
    };

    // The watch ends first: the watcher's call in flight reaches this class's override.
    ~PluginTemplateManager() override { stopWatching(); }

    static std::shared_ptr<PluginTemplateManager> global();
    // The kinds, in the kind table's order; makes their user folders and reloads.
    static void setPluginKinds(const QList<Kind>& kinds);

    static QUrl systemLibraryPluginTemplatesURL();
    static QUrl userLibraryPluginTemplatesURL();
    static QUrl systemPluginTemplatesURL() { return systemLibraryPluginTemplatesURL(); }

    TemplateDir::Ptr pluginTemplates() const { return publicTree(); }
    TemplateDir::Ptr systemPluginTemplates() const { return systemTree(); }
    TemplateDir::Ptr userPluginTemplates() const { return userTree(); }

    // The class's folder (named with its asset name) at the top of the public tree, or null: for
    // a class outside the kinds, and for one whose folder holds no template.
    TemplateDir::Ptr templateDirForPluginClassName(const QString& className) const;
    // The class's own templates and subfolders; then, after a separator, the class's templates
    // kept in any other folder. Every item (folders too) gets the target and action; empty when
    // the class has no template anywhere.
    std::shared_ptr<PLMenuRep> menuRepForAllTemplatesWithClassName(const QString& className,
                                                                  const std::shared_ptr<MirxObject>& target,
                                                                  const PLMenuAction& action) const;
    QString assetNameForClassName(const QString& className) const;

    // Tests: the next `global` reads the folders the environment names now, knowing the same
    // kinds; the one before stops watching and is kept (its watcher may be calling it).
    static void _resetForTests();

protected:
    bool keepsFilesInRoot() const override { return false; }

private:
    PluginTemplateManager();
    mutable std::mutex kindsLock_;   // a leaf
    QList<Kind> kinds_;
};
