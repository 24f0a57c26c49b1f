#pragma once
// The results of a search shown as a folder (kind "Search", type 16). It joins two searches into
// one list of registered media files (PLFileManager), so a found file is the same node wherever
// the library shows it:
//   - a metadata search of the disk (PLMetadataQuery over the metadata index), started from a
//     saved-search file on disk (a smart folder: a property list whose "RawQueryDict" holds
//     "RawQuery" and "SearchScopes"), from a query string or from a predicate;
//   - a search of the library's own nodes below the root (live inputs, generators...) with the
//     local predicate, on the queue "com.palund.PLSearchFile".
// searchFileScope picks them: 0 both, 1 the disk only, 2 the library only, anything else none.
// Results are sorted folders first, library nodes before disk files, higher status first.
//
// Threads: the load step runs on a loading queue; the disk search gathers and notifies on its
// query's thread; the library search on the search queue. queryNote and updateContents run on
// whichever of those posts. contents and localFilesResults are locked arrays, the query fields
// are guarded by the search's field lock, doCancel is atomic. Teardown: prepareToBeDeleted()
// cancels, stops both queries and tears them down; the destructor logs when it had to do it.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/metadata/PLPredicate.h"
#include "platform/metadata/PLSortDescriptor.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

struct PLNotification;
class PLMetadataQuery;

class PLSearchFile : public PLFile {
public:
    enum SearchFileScope : qint32 { scopeDiskAndLibrary = 0, scopeDisk = 1, scopeLibrary = 2 };

    PLSearchFile();
    ~PLSearchFile() override;
    static const PLFileClass& fileClass();

    // Null when the initialiser fails.
    static std::shared_ptr<PLSearchFile> createWithPath(const QString& path);
    static std::shared_ptr<PLSearchFile> createWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    static std::shared_ptr<PLSearchFile> createWithPredicate(const PLPredicatePtr& predicate);
    static std::shared_ptr<PLSearchFile> createWithQueryString(const QString& queryString);

    // Applications, system files, mail messages, contacts and bundles are never results.
    static QString excludedSearchTypesString();
    static PLPredicatePtr excludedSearchTypesPredicate();
    static QList<PLSortDescriptor> defaultSortDescriptors();
    static PLFileLessThan defaultSortOrder();
    // The library search: the files (and, `depth` levels down, the contents of library folders
    // whose contents are searchable) that the predicate accepts. Empty for a negative depth or a
    // null predicate.
    static PLFileArray searchFiles(const PLFileArray& files, const PLPredicatePtr& predicate, qint64 depth,
                                   bool ignoreDuplicates = false);

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    bool initWithQueryString(const QString& queryString);
    bool initWithPredicate(const PLPredicatePtr& predicate);
    void prepareToBeDeleted() override;

    bool isDirectory() const override { return true; }
    bool isReadOnly() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    PLFilePtr parent() override;

    // As the delegate of its results: never keeps them loaded; their changes are not its own.
    qint64 statusForFile(PLFile* file) override { (void)file; return statusIdle; }
    void fileDidChange(PLFile* file) override { (void)file; }

    bool isGathering() const;
    void stop();
    bool cancelLoad() override;
    void refresh() override;
    void threadedLoadMethod() override;
    void unload() override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    QString queryString() const;
    void setQueryString(const QString& queryString);
    PLPredicatePtr predicate() const;
    void setPredicate(const PLPredicatePtr& predicate);
    // Null disables the library search.
    PLPredicatePtr localPredicate() const;
    void setLocalPredicate(const PLPredicatePtr& predicate);
    QStringList searchScopes() const;
    void setSearchScopes(const QStringList& scopes);
    qint32 searchFileScope() const { return searchFileScope_.load(); }
    void setSearchFileScope(qint32 scope) { searchFileScope_.store(scope); }

    // Rebuilds the contents from both searches' results (also what every query note does).
    void updateContents();
    // The disk search's results added to the contents as they come (sorted every 21 files).
    void addMetadataItemsToContents();
    PLFileArray localFilesResults() const { return localFilesResults_.lockCreateArrayCopy(); }
    // Files found on the disk by other means (a walk of folders the index has not crawled), kept
    // among the results from now on; the contents are rebuilt and the search counts as loaded.
    void addFoundFiles(const PLFileArray& files);
    QString description() const override;

private:
    void generalInit();
    void queryNote(const PLNotification& note);
    void startFromQueryString();
    void startFromSmartFolder();
    void startFromPredicate();
    void runLibrarySearch();
    void sortContents();
    void setIdleDescription();
    bool cancelled() const { return doCancel_.load() || deleted(); }

    mutable std::mutex fieldLock_;   // the query fields below
    QString queryString_;
    PLPredicatePtr predicate_;
    PLPredicatePtr localPredicate_;
    QStringList searchScopes_;
    std::shared_ptr<PLMetadataQuery> query_;       // predicate searches
    std::shared_ptr<PLMetadataQuery> diskQuery_;   // query-string and smart-folder searches
    MutLockArray<PLFilePtr> localFilesResults_;
    MutLockArray<PLFilePtr> foundFiles_;
    std::atomic<bool> doCancel_{false};
    std::atomic<qint32> searchFileScope_{scopeDiskAndLibrary};
    PLObserverToken queryObserver_;
    PLObserverToken diskQueryObserver_;
    std::atomic<bool> searchFileDeleted_{false};
};
