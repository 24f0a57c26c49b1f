#pragma once
// The "Synopsis" node (kind "Synopsis", type 42): a metadata search for files that carry
// video-analysis metadata, collecting the paths it finds. Its contents stay empty (the metadata
// cannot be read here, PLSynopsisMetadataItem), so it shows its empty-folder text. Nothing makes
// this node, and its kind registers only on first direct use (initialize); until then type 42
// is unknown.
// Threads as PLFile. Query notifications arrive on the search thread with the query's updates
// suspended; the path lists and the contents are locked arrays. Teardown: prepareToBeDeleted
// stops observing and ends the search.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"

#include <memory>
#include <mutex>

struct PLNotification;
class PLMetadataQuery;

class PLSynopsisFileManager : public PLFile {
public:
    static const PLFileClass& fileClass();
    static void initialize();
    // The search text: files with a metadata version or descriptors, no system, mail or contact
    // files, of a kind the library knows.
    static QString searchQueryString();

    PLSynopsisFileManager();
    ~PLSynopsisFileManager() override;

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void prepareToBeDeleted() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override {}
    void startSearchFromQueryString();
    // A notification of the node's query (called by its observer; public for tests).
    void queryNote(const PLNotification& note);
    void updateContents() { updateContentsWithDict({}); }
    // The contents stay as they are: found files cannot be read for their metadata here.
    void updateContentsWithDict(const QVariantMap& batch) { (void)batch; }
    QStringList foundFilePaths() const { return foundFilePaths_.lockCreateArrayCopy(); }

    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override { (void)file; }
    void fileWillBeDeleted(PLFile* file) override { (void)file; }
    qint64 statusForFile(PLFile* file) override { (void)file; return statusLoaded; }
    QString emptyDirectoryString() const override { return QStringLiteral("No Synposis files detected"); }
    bool isDirectory() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool isReadOnly() const override { return true; }
    bool wantsUniquePages() const override { return true; }
    QImage copyLockRetainedIcon() override;
    PLFilePtr parent() override;

private:
    void generalInit();
    std::shared_ptr<PLMetadataQuery> query();

    std::mutex queryLock_;   // diskQuery_, queryObserver_
    std::shared_ptr<PLMetadataQuery> diskQuery_;
    PLObserverToken queryObserver_;
    MutLockArray<QString> foundFilePaths_;
};
