#pragma once
// A collection (type 17, "fcol"): a library folder whose members are chosen by hand (favourites,
// recent files and places, generator categories, a saved selection of the file browser). Members
// stay the nodes they are; only members taken from another editable container come in as copies.
// Read-only until told otherwise. A virtual collection ("mirx:/Favorites") reads its members
// from a file named after it in the support folder on its first load and writes them there at
// quit; a collection made for a real path is a collection file, read and written there.
//
// Threads as PLFile: loaded on the file manager's built-in queue, edited mostly on main. Member
// changes take the member array's write lock per change; whole-list reads take its read lock;
// delegates are called on copies, outside every lock.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

class PLFileCollection : public PLFile {
public:
    PLFileCollection();
    ~PLFileCollection() override;
    static const PLFileClass& fileClass();

    // ---- Creation ----
    static std::shared_ptr<PLFileCollection> createWithName(const QString& name);   // no path
    static std::shared_ptr<PLFileCollection> createWithPath(const QString& path);
    static std::shared_ptr<PLFileCollection> createWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    static std::shared_ptr<PLFileCollection> collectionNamed(const QString& name) { (void)name; return nullptr; }
    bool initWithPath(const QString& path) override;
    // The program's quit (main thread): every live virtual collection that keeps its members
    // writes them to the support folder.
    static void writeVirtualCollectionsForQuit();

    // ---- Fields ----
    bool isReadOnly() const override { return readOnly_.load(); }
    void setIsReadOnly(bool on) { readOnly_.store(on); }
    bool shouldWriteToDisk() const { return shouldWriteToDisk_.load(); }
    void setShouldWriteToDisk(bool on) { shouldWriteToDisk_.store(on); }
    bool wantsUniquePages() const override { return wantsUniquePages_.load(); }
    void setWantsUniquePages(bool on) { wantsUniquePages_.store(on); }
    bool loadFiles() const { return loadFiles_.load(); }
    void setLoadFiles(bool on) { loadFiles_.store(on); }
    qint64 allowedFileType() const { return allowedFileType_.load(); }
    void setAllowedFileType(qint64 type) { allowedFileType_.store(type); }
    // A change of value refreshes the node.
    void setIsDiskBased(bool on);
    PLFilePtr syncFile() const;
    void setSyncFile(const PLFilePtr& file);
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    QString emptyDirectoryString() const override { return QStringLiteral("No Items"); }

    // ---- Members ----
    void moveFiles(const PLFileArray& files, qint64 toIndex) override;
    void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) override;
    void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) override { (void)paths; (void)toIndex; }
    void removeFilesAtPaths(const QStringList& paths) override;
    void removeFilesAtIndexes(const QList<qint64>& indexes) override;
    void removeFilesFromArray(const PLFileArray& files) override;
    void deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles) override;
    using PLFile::deleteFilesFromArray;
    QString nextUniqueNameWithBaseString(const QString& base) const override;

    // ---- Persistence ----
    void loadSnapshot(const QVariantMap& snapshot) override;
    // Writes the snapshot (with "contents") to the collection's file; failures are logged and
    // answered false.
    bool writeToDisk();
    // Where writeToDisk writes: the own path for a collection file, else the support folder's
    // file named after the collection (sanitised to one path component); null when none.
    QString diskPath() const;
    void threadedLoadMethod() override;
    bool threadedCacheMethod() override;
    void refresh() override;
    void unload() override;
    QImage copyLockRetainedIcon() override;

    // ---- As the delegate of its members and of its syncFile ----
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

private:
    void generalInit();
    bool insertIfAbsent(const PLFilePtr& file, qsizetype index);
    void membersChanged();

    std::atomic<bool> shouldWriteToDisk_{true};
    std::atomic<bool> wantsUniquePages_{false};
    std::atomic<bool> readOnly_{true};
    std::atomic<bool> loadFiles_{false};
    std::atomic<qint64> allowedFileType_{-1};
    mutable std::mutex syncLock_;   // syncFile_; a leaf
    PLFilePtr syncFile_;
};
