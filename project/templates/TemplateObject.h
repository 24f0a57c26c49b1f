#pragma once
// The template tree: folder nodes (TemplateDir) and file leaves (TemplateFile; its kinds
// PluginTemplateFile and WorkspaceTemplateFile live in TemplateFile.h), addressed by file URL and
// shown by name (the URL's last component without its extension). The system tree and the user
// tree of a template kind merge into the one tree the interface shows: a user entry wins over a
// system entry of the same name ignoring case, unless both are folders, which merge.
//
// Nodes are shared between trees (the merged tree holds the per-root trees' very nodes); copies
// and filtered copies are new trees.
//
// Threads: any. A node's URL and name are fixed at creation. A folder's child array is touched
// only under the folder's own recursive lock; readers take a copy under it. Trees change on the
// folder watcher's thread while the interface reads them on the main thread.
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>

class PLMenuItemRep;
class TemplateDir;

class TemplateObject : public MirxObject, public std::enable_shared_from_this<TemplateObject> {
public:
    using Ptr = std::shared_ptr<TemplateObject>;

    // A node for the URL; its name is the URL's last component less its extension.
    explicit TemplateObject(const QUrl& url);
    ~TemplateObject() override;

    QString name() const { return name_; }
    QUrl url() const { return url_; }
    // The URL's path, cleaned ("" for a URL that is not a local file).
    QString path() const;

    virtual bool isTemplateObject() const { return true; }
    virtual bool isTemplateDir() const { return false; }
    virtual bool isTemplateFile() const { return false; }
    virtual bool isPluginTemplateFile() const { return false; }
    virtual bool isWorkspaceTemplateFile() const { return false; }

    // A folder's children (a copy, in name order); none for a file.
    virtual QList<Ptr> contents() const { return {}; }
    // A template file's property-list dictionary, read afresh; empty for a folder and an
    // unreadable file.
    virtual QVariantMap snapshot() const { return {}; }

    // A new node tree of the receiver's own kind with the same URL and name.
    virtual Ptr createDeepMutableCopy() const;
    // The node and its descendants that match the text (see TemplateDir); a file is kept when
    // its name is a fuzzy match or an ancestor folder matched. An empty text copies everything.
    virtual Ptr createFilteredCopyForSearchString(const QString& text, bool ancestorDirMatched) const;
    // Plugin template files of the class (every plugin template for an empty class name) and
    // the folders leading to them; none when nothing is left.
    virtual Ptr createFilteredCopyForPluginClassName(const QString& className) const;

    // Same kind, equal URL path and name; a folder also needs equal children, in order.
    virtual bool isEqual(const TemplateObject* other) const;
    // This node or the first node of its subtree (depth first, in order) whose URL path equals
    // the URL's path exactly; null for an empty URL.
    virtual Ptr findTemplateWithURL(const QUrl& url) const;
    // Appends every node named exactly `name`: this node, then (a folder) its children, with
    // `recursive` their whole subtrees.
    virtual void addTemplatesNamed(const QString& name, QList<Ptr>& array, bool recursive) const;
    // A menu item titled with the name holding the URL; a folder with children gets a submenu
    // (titled with its name) of its children's items, in order.
    virtual std::shared_ptr<PLMenuItemRep> createPLMenuItemFromMe() const;

    QString description() const override;

protected:
    // For copies: the same URL and name.
    TemplateObject(const QUrl& url, const QString& name);

private:
    const QUrl url_;
    const QString name_;
};

class TemplateDir : public TemplateObject {
public:
    using Ptr = std::shared_ptr<TemplateDir>;

    // An empty folder node for the URL (null for an empty URL).
    static Ptr create(const QUrl& url);
    // A deep copy of a folder (null when the source is not a folder); children are copied in the
    // source's order.
    static Ptr createCopyOf(const TemplateObject& source);

    explicit TemplateDir(const QUrl& url);
    bool isTemplateDir() const override { return true; }

    QList<TemplateObject::Ptr> contents() const override;
    // The live child array: only for code that builds a folder before anyone else sees it.
    QList<TemplateObject::Ptr>& mutableContents() { return children_; }

    // False (nothing changes) when the child's URL does not lie directly in this folder;
    // otherwise replaces any child with the same URL path, re-sorts and answers true. A null
    // child answers true.
    bool insertChildTemplate(const TemplateObject::Ptr& child);
    // The removals answer true when something was removed (and true for a null argument); a
    // node or URL whose parent is another folder answers false.
    bool removeChildTemplate(const TemplateObject::Ptr& child);
    bool removeTemplateAtURL(const QUrl& url);
    bool removeTemplateWithName(const QString& name);
    // The first child named exactly `name`, or null.
    TemplateObject::Ptr childTemplateWithName(const QString& name) const;
    // Child name (or lower-cased name) to child; the later of two equal keys wins.
    QMap<QString, TemplateObject::Ptr> createDictWithChildrenByName() const;
    QMap<QString, TemplateObject::Ptr> createDictWithChildrenByCaseInsensitiveName() const;
    // Sorts the children in name order (under the lock).
    void sortChildren();

    TemplateObject::Ptr createDeepMutableCopy() const override;
    TemplateObject::Ptr createFilteredCopyForSearchString(const QString& text, bool ancestorDirMatched) const override;
    TemplateObject::Ptr createFilteredCopyForPluginClassName(const QString& className) const override;
    bool isEqual(const TemplateObject* other) const override;
    TemplateObject::Ptr findTemplateWithURL(const QUrl& url) const override;
    void addTemplatesNamed(const QString& name, QList<TemplateObject::Ptr>& array, bool recursive) const override;
    std::shared_ptr<PLMenuItemRep> createPLMenuItemFromMe() const override;
    QString description() const override;

private:
    bool parentPathIsMine(const QUrl& url) const;

    mutable std::recursive_mutex lock_;   // children_
    QList<TemplateObject::Ptr> children_;
};

// A file leaf; its kinds add their fields (TemplateFile.h).
class TemplateFile : public TemplateObject {
public:
    explicit TemplateFile(const QUrl& url) : TemplateObject(url) {}
    bool isTemplateFile() const override { return true; }
    TemplateObject::Ptr createDeepMutableCopy() const override;
    bool isEqual(const TemplateObject* other) const override;
    QString description() const override;

protected:
    TemplateFile(const QUrl& url, const QString& name) : TemplateObject(url, name) {}
};

// The predicates for any object (false for everything that is not a template node).
bool isTemplateObject(const MirxObject* object);
bool isTemplateDir(const MirxObject* object);
bool isTemplateFile(const MirxObject* object);
bool isPluginTemplateFile(const MirxObject* object);
bool isWorkspaceTemplateFile(const MirxObject* object);

// Name order: case-insensitive comparison of the names (<0, 0, >0).
int CompareTemplateNames(const TemplateObject& a, const TemplateObject& b);
// The path equals the root or lies below it ("/a/bc" is not in "/a/b"); case-sensitive. False for
// an empty root.
bool pathHasRootDirPath(const QString& path, const QString& root);
// A folder for the URL holding the nodes in name order (null for an empty URL).
TemplateDir::Ptr MakeTemplateDir(const QUrl& url, const QList<TemplateObject::Ptr>& nodes = {});
// The merge of a system folder and a user folder (either may be null): the user folder's URL,
// children by lower-cased name, a user entry winning unless both are folders, which merge.
TemplateDir::Ptr MergeTemplateDirs(const TemplateDir::Ptr& system, const TemplateDir::Ptr& user);
TemplateObject::Ptr MergeTemplateEntries(const TemplateObject::Ptr& system, const TemplateObject::Ptr& user);
