#pragma once
// The metadata index's private part: its store (the database, the roots, reading and writing
// rows), which its crawler (PLMetadataCrawler: listings, crawls and watches) writes through.
// Only this folder's sources include it.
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

    std::unique_ptr<PLMetadataCrawler> crawler;   // made with the index
    std::unique_ptr<SerialQueue> queue;

    std::mutex rootLock;   // roots (a copy of the roots table, read often), unfinished
    QHash<QString, int> roots;
    QSet<QString> unfinished;   // roots whose first crawl has not ended: not indexed yet

    PLKQueueCenter* center() const { return options.center ? options.center : PLKQueueCenter::mainCenter(); }

    ~Impl() { closeDatabase(); }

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
};
