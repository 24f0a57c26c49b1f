#pragma once
// Our own index of file metadata, in one SQLite file under the support folder
// ("Metadata/MetadataIndex.sqlite"). A crawl (indexFolder) lists a folder and its subfolders
// through the volume guard, types every entry (PLUniformType) and stores name, content type, size
// and dates; the folder becomes a root that the file watcher (PLKQueueCenter) keeps current: a
// folder whose entries change is listed again, a vanished one leaves the index. The media library
// adds what it learns of a file when it types or loads it (kind, dimensions, duration, keywords:
// setValuesForPath). Queries answer from the index alone, never walking the disk.
//
// Every row lies under a root. Hidden entries (".name") are left out and links are not followed
// into folders, so a link loop ends at its link. A crawl stores at most kMaxEntriesPerCrawl
// entries and goes kDefaultDepth folders deep; a folder listing that does not answer within
// kListingTimeout seconds marks its volume degraded and stops that crawl (logged).
// An index file that cannot be read (corrupt, not a database, an older layout) is set aside and
// rebuilt empty, with a log line.
//
// Threads: any thread reads and writes; calls that touch the disk (indexFolder, refreshFolder)
// block, so callers run them off the main thread. Writers share one connection under one lock,
// readers another one under a lock of its own (they see the last committed state and never wait
// for a crawl's transaction); neither is held while the disk is touched or while calling out.
// Crawls and watch events may list the same folder at once: each listing is numbered when it
// starts, compared with the rows when it is written, and never written over a later one.
// One crawl of a root runs at a time; a root counts as indexed once its first crawl has ended.
// The watcher puts watches in place on its own thread: a folder listed before its watch was in
// place is listed again once it is (waiting at most a second), so a change in between is heard.
// Lock order: the writers' lock, then the readers', then the roots', then the listings'; the
// watch lock and the crawl lock alone. Watch events are coalesced (0.15 s) and handled on the
// index's queue "com.palund.PLMetadataIndex". Changes are posted as
// PLMetadataIndexChangedNotification (object: the index) on the thread that made them.
// Teardown: prepareToBeDeleted() stops watching and drains the queue; the destructor runs it.
// The index keeps the store (database, roots, reading and writing); the crawls, listings and
// watches are its PLMetadataCrawler.
#include "platform/foundation/MirxObject.h"
#include "platform/metadata/PLPredicate.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PLKQueueCenter;

class PLMetadataIndex : public MirxObject, public std::enable_shared_from_this<PLMetadataIndex> {
public:
    static constexpr int kDefaultDepth = 16;
    static constexpr qint64 kMaxEntriesPerCrawl = 1000000;
    static constexpr double kListingTimeout = 30.0;
    // User info: "added", "changed", "removed" (path lists, each possibly empty).
    static inline const QString PLMetadataIndexChangedNotification = QStringLiteral("PLMetadataIndexChangedNotification");

    struct Options {
        PLKQueueCenter* center = nullptr;   // non-owning, must outlive the index; null: the shared one
        bool watch = true;                  // keep roots current through the watcher
    };

    // The index of the program, opened on first use; null when no index file can be made (logged).
    static std::shared_ptr<PLMetadataIndex> mainIndex();
    // An index in a file of its own (tests, tools); null when it cannot be opened or made.
    static std::shared_ptr<PLMetadataIndex> create(const QString& databasePath, const Options& options);
    static std::shared_ptr<PLMetadataIndex> create(const QString& databasePath) { return create(databasePath, Options{}); }
    ~PLMetadataIndex() override;
    PLMetadataIndex(const PLMetadataIndex&) = delete;
    PLMetadataIndex& operator=(const PLMetadataIndex&) = delete;
    void prepareToBeDeleted();

    QString databasePath() const;

    // ---- Reading: from the database only ----
    // The attributes of an indexed path (see PLMetadataKeys.h), or nothing.
    std::optional<QVariantMap> recordForPath(const QString& path) const;
    // The records below the scopes (folder paths, kMDQueryScopeComputer for everything,
    // kMDQueryScopeHome for the home folder) that the predicate accepts (null: all), in path
    // order, at most `limit` of them (negative: no limit).
    QList<QVariantMap> recordsMatching(const PLPredicatePtr& predicate, const QStringList& scopes,
                                       qsizetype limit = -1) const;
    // Only those of the given paths (the changes of a notification).
    QList<QVariantMap> recordsMatching(const PLPredicatePtr& predicate, const QStringList& scopes,
                                       const QStringList& amongPaths) const;
    qint64 recordCount() const;
    QStringList roots() const;
    // Whether a crawl has covered the folder (it is a root or lies below one within its depth,
    // and that root's first crawl has ended).
    bool isIndexed(const QString& folder) const;
    // Bumped by every change.
    quint64 generation() const { return generation_.load(); }

    // ---- Writing ----
    // Crawls the folder (blocking) and keeps it as a root; answers the number of entries stored,
    // or -1 when the folder cannot be listed (a new root is then forgotten again). A root crawled
    // again is brought up to date; while another thread crawls it, this call waits for that crawl
    // first. `shouldStop` (checked between folders, and while waiting) ends the crawl early: what
    // it stored stays, and the root is not counted as indexed until a crawl of it ends.
    qint64 indexFolder(const QString& folder, int depth = kDefaultDepth, const std::function<bool()>& shouldStop = {});
    // Forgets a root and every row below it that no other root covers.
    void removeRoot(const QString& folder);
    // Lists one indexed folder again (what a watch event leads to); a folder that is gone leaves
    // the index with everything below it.
    void refreshFolder(const QString& folder);
    // The media library's values for an indexed path: kMDItemMirxKind, kMDItemPixelWidth,
    // kMDItemPixelHeight, kMDItemDurationSeconds, kMDItemKeywords, kMDItemDisplayName, and any
    // other attribute of a plain property-list value. A null value removes one. False when the
    // path is not in the index. The values last until the file's content changes.
    bool setValuesForPath(const QString& path, const QVariantMap& values);

    QString description() const override;

    struct Impl;

private:
    friend class PLMetadataCrawler;   // tells of its changes and reads the teardown flag
    explicit PLMetadataIndex(std::unique_ptr<Impl> impl);
    void noteChanges(const QStringList& added, const QStringList& changed, const QStringList& removed);

    std::unique_ptr<Impl> d_;
    std::atomic<quint64> generation_{0};
    std::atomic<bool> deleted_{false};
};
