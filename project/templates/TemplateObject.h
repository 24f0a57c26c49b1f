#pragma once
// Nodes of the plugin template tree: folders (TemplateDir) and template files
// (PluginTemplateFile, a plugin snapshot stored as a property list). A node has a name (a file's
// name without its extension) and a URL; a folder's contents are read when the folder is made.
//
// Threads: made on any thread; a node does not change after it is made (a change of the folders
// makes a new tree), so it may be read from any thread.
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class PLMenuItemRep;

class TemplateObject : public MirxObject, public std::enable_shared_from_this<TemplateObject> {
public:
    using Ptr = std::shared_ptr<TemplateObject>;

    TemplateObject(const QString& name, const QUrl& url);
    ~TemplateObject() override;

    QString name() const { return name_; }
    QUrl url() const { return url_; }
    virtual bool isTemplateDir() const { return false; }
    virtual bool isPluginTemplateFile() const { return false; }
    // A folder's children (folders first, then files, each by name); none for a file.
    virtual QList<Ptr> contents() const { return {}; }
    // This node or the node of its subtree with that URL; null when none has it.
    Ptr findTemplateWithURL(const QUrl& url) const;
    // A menu item titled with the name and holding the URL; a non-empty folder gets a submenu
    // of its children's items.
    std::shared_ptr<PLMenuItemRep> createPLMenuItemFromMe() const;
    // A template file's property-list dictionary; empty for a folder and an unreadable file.
    virtual QVariantMap snapshot() const { return {}; }

    QString description() const override;

private:
    QString name_;
    QUrl url_;
};

class TemplateDir : public TemplateObject {
public:
    // Reads the folder (and, merged into it, the `extraPaths` folders of the same tree, so that
    // system and user templates show together). Entries that are neither folders nor
    // ".plist" files are left out; linked folders are not followed (a loop would never end).
    TemplateDir(const QString& name, const QString& path, const QStringList& extraPaths = {});
    // A folder node over already-made children (the merged root).
    TemplateDir(const QString& name, const QUrl& url, QList<Ptr> children);

    bool isTemplateDir() const override { return true; }
    QList<Ptr> contents() const override { return contents_; }

private:
    QList<Ptr> contents_;
};

class PluginTemplateFile : public TemplateObject {
public:
    static constexpr const char* kExtension = "plist";
    explicit PluginTemplateFile(const QString& path);

    bool isPluginTemplateFile() const override { return true; }
    // Read from the file on each call; logs "ERR: %s, URL is %@, err is %@" when it cannot be read.
    QVariantMap snapshot() const override;
};
