#pragma once
// The crawler's side of the metadata index: what a crawl or a watch event reads from the disk
// (a folder's visible entries, typed, through the volume guard's bound), what a listing changes
// in the index, the watch observer, and the crawler that lists, watches and writes the folders of
// one index. Only this folder's sources include it.
#include "platform/files/PLKQueueCenter.h"
#include "platform/metadata/PLMetadataIndex.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mdindex {

// One entry of a folder as the disk answered.
struct Entry {
    QString name;
    bool isDir = false;
    qint64 size = 0;
    double mtime = 0;
    double ctime = 0;
    QString contentType;
};

// What one folder's listing changes in the index.
struct FolderDiff {
    QList<std::pair<QString, Entry>> store;   // new or changed entries (full path)
    QStringList removed;                      // gone entries (full path), with what lies below
    QStringList added, changed;
    QStringList newFolders;                   // folders listed for the first time
};

class WatchObserver : public PLKQueueCenterDelegate {
public:
    explicit WatchObserver(std::weak_ptr<PLMetadataIndex> index) : index_(std::move(index)) {}
    void file(const QString& path, uint32_t changed) override;
    std::function<void(const std::shared_ptr<PLMetadataIndex>&, const QString&)> onChange;

private:
    std::weak_ptr<PLMetadataIndex> index_;
};

// The folder's visible entries, typed, through the volume guard: bounded, refused at once on a
// degraded volume, and a volume that does not answer is marked. Nothing when it cannot be listed.
std::optional<QList<Entry>> boundedListFolder(const QString& folder);
// The folder itself as an entry (a crawl stores its root too).
std::optional<Entry> boundedStatFolder(const QString& folder);

} // namespace mdindex

// The crawls, listings and watches of one index, made with it and owned by its private part. It
// writes through the index's store (its database lock and statements) and tells the index what
// changed. Lock order as the index gives it: the listings' lock is taken under the database lock;
// the watch lock and the crawl lock alone.
class PLMetadataCrawler {
public:
    PLMetadataCrawler(PLMetadataIndex& index, PLMetadataIndex::Impl& store) : index_(index), d_(store) {}
    PLMetadataCrawler(const PLMetadataCrawler&) = delete;
    PLMetadataCrawler& operator=(const PLMetadataCrawler&) = delete;

    // Makes the watch observer; a change of a watched folder lists it again (coalesced, on the
    // index's queue).
    void listenForChanges(const std::shared_ptr<PLMetadataIndex>& index);
    // Teardown: every watch goes and no change waits.
    void stopWatching();
    // indexFolder; `onlyIfRoot` crawls only a folder that is a root still (roots of earlier runs).
    qint64 indexRoot(const QString& folder, int depth, const std::function<bool()>& shouldStop, bool onlyIfRoot);
    void refreshFolder(const QString& folder);
    void unwatchBelow(const QString& folder);

    quint64 beginListing(const QString& folder);
    void endListing(const QString& folder);

private:
    // -1 when the first folder cannot be listed; *stopped tells whether shouldStop ended it.
    qint64 crawl(const QString& folder, int level, int depth, const std::function<bool()>& shouldStop = {},
                 bool* stopped = nullptr);
    void watch(const QString& folder);
    void unwatch(const QString& folder);
    // Whether listing `number` of the folder is newer than what its rows hold; it then becomes
    // what they hold. Under the database lock, so that the check and the write are one step.
    bool claimListing(const QString& folder, quint64 number);
    // Compares listing `number` of a folder with its rows and writes the difference in one
    // transaction; nothing when a later listing was written already or no root covers it.
    std::optional<mdindex::FolderDiff> applyListing(const QString& folder, quint64 number, const QList<mdindex::Entry>& entries);
    // The folders whose watch the watcher has put in place (it applies requests on its thread).
    QSet<QString> activeWatches() const;
    // Whether a change of the folder from now on is heard: watched for real, or never to be.
    bool watchInPlace(const QString& folder, QSet<QString>& active, std::chrono::steady_clock::time_point& readAt);

    PLMetadataIndex& index_;
    PLMetadataIndex::Impl& d_;

    std::mutex watchLock_;   // watched_, pending_
    QSet<QString> watched_;
    QSet<QString> pending_;
    bool watchLimitLogged_ = false;
    std::shared_ptr<mdindex::WatchObserver> observer_;

    // Listings under way, numbered as they start; a folder's rows take only a listing newer than
    // the one they hold, so a slow crawl never writes back what a later watch event removed.
    struct Listing {
        quint64 applied = 0;   // the number of the listing the rows hold
        int inFlight = 0;
    };
    std::mutex listingLock_;   // listings_, listingCount_
    QHash<QString, Listing> listings_;
    quint64 listingCount_ = 0;

    std::mutex crawlLock_;   // crawling_
    std::condition_variable crawlEnded_;
    QSet<QString> crawling_;   // roots an indexFolder call is crawling
};
