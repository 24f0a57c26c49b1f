#pragma once
// The metadata index's private part, shared by its store (PLMetadataIndex.cpp: the database,
// the roots, reading and writing rows) and its crawler (PLMetadataCrawler.cpp: listings, crawls
// and watches). Only this folder's sources include it.
#include "platform/foundation/SerialQueue.h"
#include "platform/metadata/PLMetadataCrawler.h"
#include "platform/metadata/PLMetadataIndex.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Helpers of the index; named (not anonymous) because its private part holds them.
namespace mdindex {

// One row of the index.
struct Row {
    QString path;
    QString name;
    QString contentType;
    bool isDir = false;
    qint64 size = 0;
    double mtime = 0;
    double ctime = 0;
    QString mirxKind;
    std::optional<double> width, height, duration;
    QStringList keywords;
    QVariantMap extra;
};

// A statement prepared once and reset after every use.
class Stmt {
public:
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { finalize(); }
    bool prepare(sqlite3* db, const char* sql) { finalize(); return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) == SQLITE_OK; }
    void finalize() { if (s_) sqlite3_finalize(s_); s_ = nullptr; }
    sqlite3_stmt* get() const { return s_; }
    void reset() { sqlite3_reset(s_); sqlite3_clear_bindings(s_); }
    void bind(int i, const QByteArray& text) { sqlite3_bind_text(s_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT); }
    void bind(int i, const QString& text) { bind(i, text.toUtf8()); }
    void bindOrNull(int i, const QString& text) { if (text.isEmpty()) sqlite3_bind_null(s_, i); else bind(i, text); }
    void bind(int i, qint64 v) { sqlite3_bind_int64(s_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(s_, i, v); }
    void bind(int i, const std::optional<double>& v) { if (v) bind(i, *v); else sqlite3_bind_null(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
};

QString parentOf(const QString& path);
QString nameOf(const QString& path);
// "a/b" is below "a"; "a" is not below itself.
bool isBelow(const QString& path, const QString& folder);
// The key range of the paths below a folder: [low, high).
std::pair<QByteArray, QByteArray> rangeBelow(const QString& folder);
int depthBelow(const QString& path, const QString& root);
QString columnText(sqlite3_stmt* s, int i);
QVariantMap recordFromRow(const Row& r);

} // namespace mdindex

struct PLMetadataIndex::Impl {
    QString path;
    Options options;

    mutable std::mutex dbLock;   // db and its statements: the writing connection
    sqlite3* db = nullptr;
    mdindex::Stmt upsert, selectPath, selectChildren, deleteSubtree, updateValues;
    // A second connection for the readers: with the write-ahead log they read the last committed
    // state while a crawl writes, so a lookup never waits for a long transaction.
    mutable std::mutex readLock;   // readDb and its statements
    sqlite3* readDb = nullptr;
    mdindex::Stmt rSelectPath, rSelectRange, rSelectAll, rCount;

    std::mutex watchLock;   // watched, pending
    QSet<QString> watched;
    QSet<QString> pending;
    bool watchLimitLogged = false;
    std::shared_ptr<mdindex::WatchObserver> observer;
    std::unique_ptr<SerialQueue> queue;

    std::mutex rootLock;   // roots (a copy of the roots table, read often), unfinished
    QHash<QString, int> roots;
    QSet<QString> unfinished;   // roots whose first crawl has not ended: not indexed yet

    // Listings under way, numbered as they start; a folder's rows take only a listing newer than
    // the one they hold, so a slow crawl never writes back what a later watch event removed.
    struct Listing {
        quint64 applied = 0;   // the number of the listing the rows hold
        int inFlight = 0;
    };
    std::mutex listingLock;   // listings, listingCount
    QHash<QString, Listing> listings;
    quint64 listingCount = 0;

    std::mutex crawlLock;   // crawling
    std::condition_variable crawlEnded;
    QSet<QString> crawling;   // roots an indexFolder call is crawling

    PLKQueueCenter* center() const { return options.center ? options.center : PLKQueueCenter::mainCenter(); }

    ~Impl() { closeDatabase(); }

    // ---- The store's (PLMetadataIndex.cpp) ----
    bool exec(const char* sql);
    void closeDatabase();

    // Opens and checks the file; false when it is not a usable index of this layout.
    bool openDatabase(QString* why);

    // Opens the index, setting a damaged file aside once.
    bool open();

    void setAside();
    bool loadRoots();
    static bool isDamage(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

    // A statement that failed with a damaged file resets the index (under dbLock; takes readLock).
    void checkDamage(int rc);

    // The same for a reader, which holds no lock when it finds out.
    void checkReadDamage(int rc);

    // The root whose crawl covers `path`, and its depth; nothing when none does. `finishedOnly`
    // leaves out roots in their first crawl.
    std::optional<std::pair<QString, int>> coveringRoot(const QString& p, bool finishedOnly = false);
    int rootDepth(const QString& root);

    // Writes the row of a root folder unless it has one (under dbLock, taken here); nothing when
    // the root was removed meanwhile.
    void storeRootRow(const QString& full, const mdindex::Entry& e);
    void bindRow(const QString& full, const mdindex::Entry& e, const QString& mirxKind);
    static int stepReset(mdindex::Stmt& s);
    int deleteBelow(const QString& full);

    // ---- The crawler's (PLMetadataCrawler.cpp) ----
    // Makes the watch observer; a change of a watched folder lists it again (coalesced, on the queue).
    void listenForChanges(const std::shared_ptr<PLMetadataIndex>& index);
    void watch(const QString& folder);
    quint64 beginListing(const QString& folder);
    void endListing(const QString& folder);
    // Whether listing `number` of the folder is newer than what its rows hold; it then becomes
    // what they hold. Under dbLock, so that the check and the write are one step.
    bool claimListing(const QString& folder, quint64 number);

    // Compares listing `number` of a folder with its rows and writes the difference in one
    // transaction; nothing when a later listing was written already or no root covers it.
    std::optional<mdindex::FolderDiff> applyListing(const QString& folder, quint64 number, const QList<mdindex::Entry>& entries);

    // The folders whose watch the watcher has put in place (it applies requests on its thread).
    QSet<QString> activeWatches() const;
    // Whether a change of the folder from now on is heard: watched for real, or never to be.
    bool watchInPlace(const QString& folder, QSet<QString>& active, std::chrono::steady_clock::time_point& readAt);
    void unwatch(const QString& folder);
    void unwatchBelow(const QString& folder);
};
