#pragma once
// The page list (type 12): the one node, "/Pages", that owns the media bin's pages in their
// user-given order. It makes, names, removes and reorders pages, searches clips across them, and
// its snapshot is what the project stores. It starts with "Page 1"; clearing it or deleting its
// last page brings a fresh empty page.
//
// Threads as PLFile: called from main (media bin, page inspector, project) and from pages' load
// steps (addNewPageWithPaths). The page array is the contents array: walks take its read lock
// and call pages under it only to read names and clips or to cancel; deletion announcements and
// delegate calls run with it released.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

#include <memory>

class PLMediaPage;

// Posted (object: the page list) when pages were added.
inline const QString PLPageListDidChangeNotification = QStringLiteral("PLPageListDidChangeNotification");

class PLPageController : public PLFile {
public:
    PLPageController();
    ~PLPageController() override;
    static const PLFileClass& fileClass();
    // The file manager's node at "/Pages".
    static std::shared_ptr<PLPageController> defaultController();
    // Starts the list with "Page 1".
    bool initWithPath(const QString& path) override;

    QString fileName() const override { return QStringLiteral("Project Pages"); }
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool isReadOnly() const override { return false; }
    bool isDiskBased() const override { return false; }
    QImage copyLockRetainedIcon() override;

    // ---- Making pages (each gets the list as parent and delegate) ----
    std::shared_ptr<PLMediaPage> addNewEmptyPage();
    std::shared_ptr<PLMediaPage> firstPage();
    std::shared_ptr<PLMediaPage> addNewPageWithPaths(const QStringList& paths);
    std::shared_ptr<PLMediaPage> addNewPageWithPaths(const QStringList& paths, qint64 atIndex);
    void addSubdirectoryWithPaths(const QStringList& paths, qint64 atIndex) override;
    QList<std::shared_ptr<PLMediaPage>> pages() const;

    // ---- Reordering and adding by path ----
    void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) override;
    void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) override;

    // ---- Removing ----
    void removeFilesAtPaths(const QStringList& paths) override;
    void removeFilesAtIndexes(const QList<qint64>& indexes) override;
    void deleteFilesAtIndexes(const QList<qint64>& indexes, bool replaceWithEmptyFiles) override;
    void deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles) override;
    using PLFile::deleteFilesAtIndexes;
    using PLFile::deleteFilesFromArray;
    void removeAllPages();

    // ---- Names ----
    QString nextUniqueNameWithBaseString(const QString& base) const override;
    bool isThisNameUnique(const QString& name) const;
    QString nextUniquePageName() const;

    // ---- Sync ----
    void forceUpdateAllPageContentsSync();

    // ---- Searches (page order, then grid order) ----
    PLFileArray clipsMatchingClipName(const QString& name) const;
    PLFileArray clipsMatchingFilePath(const QString& path) const;
    PLFileArray allMissingClips() const;

    // ---- Loading and persistence ----
    void loadSnapshot(const QVariantMap& snapshot) override;
    void threadedLoadMethod() override;
    void finishCancelLoad() override;
    // Writes the snapshot to the support folder's "Project Pages"; answers whether it was written.
    bool writeToDisk();

    // ---- As the delegate of every page ----
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

private:
    void generalInit();
    // Inserts the page at the index (capped), with the list as parent and delegate.
    void adoptPage(const std::shared_ptr<PLMediaPage>& page, qint64 atIndex);
    void movePages(const QStringList& paths, qint64 toIndex, bool copy);
};
