#pragma once
// The two template file leaves and the loader of template folders.
//
// PluginTemplateFile: a plugin's snapshot as a property-list dictionary with a string "kind" (the
// plugin class); a file without one is no plugin template and yields no leaf.
// WorkspaceTemplateFile: a whole-workspace template ("tvn", "layerSnapData", "pluginSnapData");
// every file makes one (an unreadable one is logged once when it is made).
// Both give the optional "templateDescription" (string) and "templateThumbnail" (image data) and
// rewrite just those two keys, keeping every other key (temp file + rename).
//
// Threads: leaves are made on any thread (start-up, the folder watcher) and are otherwise read on
// the main thread; the cached metadata is main-thread only. `snapshot` reads the file afresh and
// touches no shared state.
#include "platform/foundation/PLError.h"
#include "project/templates/TemplateObject.h"

#include <QByteArray>
#include <optional>
#include <QImage>

// What both file kinds share: the cached metadata.
class TemplateMetadataFile : public TemplateFile {
public:
    QVariantMap snapshot() const override;
    QString templateDescription();
    QImage templateThumbnail();
    bool metadataLoaded() const { return metadataLoaded_; }
    // Rewrites the file with the description (removed when empty) and the thumbnail data
    // (removed when empty); every other key stays. False with *error when the leaf has no URL
    // (file domain, code 4), the file is no readable dictionary, or the write fails; then neither
    // the file nor the cached values change.
    bool saveTemplateDescription(const QString& description, const QByteArray& thumbnailData, PLError* error = nullptr);

protected:
    explicit TemplateMetadataFile(const QUrl& url) : TemplateFile(url) {}
    TemplateMetadataFile(const QUrl& url, const QString& name) : TemplateFile(url, name) {}
    // The name of the reading operation in the log line.
    virtual const char* snapshotLogName() const = 0;

private:
    void loadMetadata();
    bool metadataLoaded_ = false;
    QString description_;
    QImage thumbnail_;
};

class PluginTemplateFile : public TemplateMetadataFile {
public:
    static constexpr const char* kExtension = "plist";
    // Null unless the file is a readable dictionary with a string "kind".
    static std::shared_ptr<PluginTemplateFile> create(const QUrl& url);

    QString pluginClassName() const { return pluginClassName_; }
    bool isPluginTemplateFile() const override { return true; }
    TemplateObject::Ptr createDeepMutableCopy() const override;
    TemplateObject::Ptr createFilteredCopyForPluginClassName(const QString& className) const override;
    bool isEqual(const TemplateObject* other) const override;
    QString description() const override;

    PluginTemplateFile(const QUrl& url, const QString& name, const QString& pluginClassName);

protected:
    const char* snapshotLogName() const override { return "-[PluginTemplateFile snapshot]"; }

private:
    const QString pluginClassName_;
};

class WorkspaceTemplateFile : public TemplateMetadataFile {
public:
    // Reads the file once (logging one that cannot be read) and makes the leaf either way; null
    // only for an empty URL.
    static std::shared_ptr<WorkspaceTemplateFile> create(const QUrl& url);
    // Copies "templateDescription" (a string) and "templateThumbnail" (data) of the dictionary in
    // the file at `path` into `dict`, so that an overwritten template keeps them.
    static void preserveExistingMetadataAtPath(const QString& path, QVariantMap& dict);

    bool isWorkspaceTemplateFile() const override { return true; }
    TemplateObject::Ptr createDeepMutableCopy() const override;
    bool isEqual(const TemplateObject* other) const override;
    QString description() const override;

    explicit WorkspaceTemplateFile(const QUrl& url) : TemplateMetadataFile(url) {}
    WorkspaceTemplateFile(const QUrl& url, const QString& name) : TemplateMetadataFile(url, name) {}

protected:
    const char* snapshotLogName() const override { return "-[WorkspaceTemplateFile snapshot]"; }
};

// Loads the node for a path: a folder with its non-hidden entries (folders without templates
// yield nothing), or a leaf of the kind. Linked folders are followed, but one that leads back to
// a folder being loaded is skipped, so the tree stays finite.
enum class TemplateLeafKind { Workspace, Plugin };
TemplateObject::Ptr LoadTemplateTree(const QUrl& url, TemplateLeafKind kind);
inline TemplateObject::Ptr LoadWorkspaceTemplateTree(const QUrl& url) { return LoadTemplateTree(url, TemplateLeafKind::Workspace); }
inline TemplateObject::Ptr LoadPluginTemplateTree(const QUrl& url) { return LoadTemplateTree(url, TemplateLeafKind::Plugin); }
