#pragma once
// What both template managers share: a system folder (installed with the program, read-only) and
// a user folder (in the XDG data folder, created 0755 when missing), each read into a backing
// tree, merged into the public tree the rest of the program reads, watched, updated path by path
// when the folders change, and announced by the manager's notification (posted on the main
// thread, the manager as object) after the first load and after every change handled.
//
// Every folder and file below the roots is watched: a folder's watch tells of entries made,
// removed or renamed, a file's of its contents written in place (a copy that creates the file
// first and fills it after). A path is read again once its watch is live, for what changed
// between the read and the watch.
//
// Threads: start-up on the thread that first asks for the manager; the change handler on the
// folder watcher's thread (or a test's). The trees are swapped and read through a short leaf
// lock; each folder guards its own children (TemplateObject.h).
#include "project/templates/TemplateFile.h"

#include <QSet>
#include <QStringList>

class PLKQueueCenter;

class TemplateManager {
public:
    virtual ~TemplateManager();

    QUrl systemURL() const { return systemURL_; }
    QUrl userURL() const { return userURL_; }

    // The merged tree (never null once started).
    TemplateDir::Ptr publicTree() const;
    TemplateDir::Ptr systemTree() const;
    TemplateDir::Ptr userTree() const;

    // Reads both folders again and rebuilds the public tree; no notification.
    void reloadAllFromDisk();
    // Reads the folders again and posts the notification.
    void reloadTemplates();
    // The change handler: each path is an item created, changed, renamed or deleted below one
    // of the folders; answers whether the trees changed (then the public tree was rebuilt and
    // the notification posted).
    bool templatePathsChanged(const QStringList& paths);

    // Internal steps, public for tests.
    void _reloadBackingTreeForRootURL(const QUrl& root);
    void _rebuildMergedPublicTree();
    TemplateDir::Ptr _backingTreeOwningURL(const QUrl& url) const;
    bool _pruneEmptyAncestorsFromURL(const QUrl& url, const TemplateDir::Ptr& backing);

protected:
    TemplateManager(const QUrl& systemURL, const QUrl& userURL, TemplateLeafKind kind, const char* notification,
                    const char* initName);
    // Creates the user folder, loads, starts watching and posts (call once from the subclass's
    // `global`, after the manager is owned by a shared pointer).
    void start();
    // The plugin manager drops files lying directly in its root.
    virtual bool keepsFilesInRoot() const { return true; }
    // Tests that call the change handler themselves turn the watcher off.
    virtual bool watchesFolders() const { return true; }
    // The watcher (the shared one); tests give one of their own. Asked once, by start().
    virtual PLKQueueCenter* watchCenter() const;
    // Ends the watch for good, once a call the watcher's thread is making has returned: for a
    // manager a test sets aside, and in the destructor of a subclass whose overrides the call
    // reaches.
    void stopWatching();

private:
    class Watch;
    void postChanged();
    void watchFolders();
    // A watched path changed (`rereadOnly`: its watch went in; only what differs from the trees
    // is taken in).
    void watchedPathChanged(const QString& path, uint32_t bits, bool rereadOnly);
    QStringList changedEntriesOfFolder(const QString& folder) const;
    // Those of the paths whose node on disk differs from the tree's.
    QStringList pathsDifferingFromTheTrees(const QStringList& paths) const;
    bool isDroppedRootFile(const QString& path) const;

    const QUrl systemURL_;
    const QUrl userURL_;
    const TemplateLeafKind kind_;
    const char* const notification_;
    const char* const initName_;

    mutable std::mutex lock_;   // a leaf: the three trees
    TemplateDir::Ptr public_;
    TemplateDir::Ptr system_;
    TemplateDir::Ptr user_;
    std::mutex handlerLock_;   // one change handled at a time (watcher thread and reloads)
    std::shared_ptr<Watch> watch_;
    PLKQueueCenter* center_ = nullptr;
};

// Creates the folder and its missing parents with mode 0755 whatever the umask; false (logged by
// the caller) when it cannot be made. A folder that exists keeps its mode.
bool PLMakeTemplateFolder(const QString& path, QString* error = nullptr);
