#include "platform/metadata/PLMetadataIndex.h"

#include "platform/basics/GCDThrottle.h"
#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLKQueueEntry.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataSeams.h"
#include "platform/metadata/PLUniformType.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace PLMetadataKeys;

// Helpers of this file; named (not anonymous) because the index's private part holds them.
namespace mdindex {}
using namespace mdindex;

namespace mdindex {

constexpr int kSchemaVersion = 1;
constexpr int kMaxWatchedFolders = 8192;
constexpr double kWatchCoalesce = 0.15;

// One entry of a folder as the disk answered.
struct Entry {
    QString name;
    bool isDir = false;
    qint64 size = 0;
    double mtime = 0;
    double ctime = 0;
    QString contentType;
};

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

double seconds(const timespec& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "a/b" is below "a"; "a" is not below itself.
bool isBelow(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// The key range of the paths below a folder: [low, high).
std::pair<QByteArray, QByteArray> rangeBelow(const QString& folder)
{
    QByteArray low = folder.toUtf8();
    if (!low.endsWith('/'))
        low += '/';
    QByteArray high = low;
    high[high.size() - 1] = '/' + 1;
    return {low, high};
}

int depthBelow(const QString& path, const QString& root)
{
    if (path == root)
        return 0;
    const QString rest = root == QLatin1String("/") ? path.mid(1) : path.mid(root.size() + 1);
    return int(rest.count(QLatin1Char('/'))) + 1;
}

QString contentTypeFor(const QString& fullPath, const QString& name, bool isDir)
{
    if (isDir)
        return QStringLiteral("public.folder");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return PLUniformType::typeForExtension(name.mid(dot + 1));
    // No extension: the first bytes decide.
    const QString t = PLUniformType::typeForFile(fullPath);
    return t.isEmpty() ? QStringLiteral("public.data") : t;
}

// The folder's visible entries, typed; nothing when it cannot be listed. Touches the disk: runs
// under the volume guard's bound.
std::optional<QList<Entry>> listFolder(const QString& folder)
{
    const QByteArray dirPath = PLNativeFileName::encode(folder);
    const int dfd = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return std::nullopt;
    }
    QList<Entry> out;
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;   // ".", ".." and hidden entries
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // vanished meanwhile
        Entry entry;
        entry.name = PLNativeFileName::decode(e->d_name);
        if (S_ISLNK(st.st_mode)) {
            // A link is typed as what it points at but never descended into.
            struct stat target {};
            if (::fstatat(dfd, e->d_name, &target, 0) != 0) {
                entry.contentType = QStringLiteral("public.symlink");
                entry.mtime = seconds(st.st_mtim);
                entry.ctime = seconds(st.st_ctim);
                out.append(entry);
                continue;
            }
            entry.isDir = false;
            entry.size = S_ISDIR(target.st_mode) ? 0 : qint64(target.st_size);
            entry.mtime = seconds(target.st_mtim);
            entry.ctime = seconds(target.st_ctim);
            entry.contentType = S_ISDIR(target.st_mode) ? QStringLiteral("public.folder")
                                                        : contentTypeFor(prefix + entry.name, entry.name, false);
            out.append(entry);
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue;   // devices, sockets, pipes
        entry.isDir = S_ISDIR(st.st_mode);
        entry.size = entry.isDir ? 0 : qint64(st.st_size);
        entry.mtime = seconds(st.st_mtim);
        entry.ctime = seconds(st.st_ctim);
        entry.contentType = contentTypeFor(prefix + entry.name, entry.name, entry.isDir);
        out.append(entry);
    }
    ::closedir(dir);
    return out;
}

// The listing through the volume guard: bounded, refused at once on a degraded volume, and a
// volume that does not answer is marked.
std::optional<QList<Entry>> boundedListFolder(const QString& folder)
{
    if (PLVolumeGuard::isPathOnDegradedVolume(folder))
        return std::nullopt;
    auto result = std::make_shared<std::optional<QList<Entry>>>();
    const QVariant answer = PLVolumeGuard::runBoundedBlock([folder, result] {
        *result = listFolder(folder);
        return QVariant(true);
    }, PLMetadataIndex::kListingTimeout);
    if (!answer.isValid()) {
        PLLog("err: metadata index: listing of %s did not answer, leaving its volume alone", qPrintable(folder));
        PLVolumeGuard::markVolumeDegradedForPath(folder);
        return std::nullopt;
    }
    return std::move(*result);
}

// The folder itself as an entry (a crawl stores its root too).
std::optional<Entry> boundedStatFolder(const QString& folder)
{
    if (PLVolumeGuard::isPathOnDegradedVolume(folder))
        return std::nullopt;
    auto result = std::make_shared<std::optional<Entry>>();
    const QVariant answer = PLVolumeGuard::runBoundedBlock([folder, result] {
        struct stat st {};
        if (::stat(PLNativeFileName::encode(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Entry e;
            e.name = nameOf(folder);
            e.isDir = true;
            e.mtime = seconds(st.st_mtim);
            e.ctime = seconds(st.st_ctim);
            e.contentType = QStringLiteral("public.folder");
            *result = e;
        }
        return QVariant(true);
    }, 3.0);
    if (!answer.isValid()) {
        PLVolumeGuard::markVolumeDegradedForPath(folder);
        return std::nullopt;
    }
    return *result;
}

QString jsonText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(v.toList())).toJson(QJsonDocument::Compact));
}

// Only plain values go into the index; anything else is refused rather than stored oddly.
bool isPlainValue(const QVariant& v, int depth = 0)
{
    if (depth > 8)
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(v.toDouble());
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant& e : v.toList())
            if (!isPlainValue(e, depth + 1))
                return false;
        return true;
    default:
        return false;
    }
}

QDateTime dateFrom(double secs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secs * 1000.0)), Qt::UTC);
}

// Predicates read a row through this without a map being built for every row.
class RowSource : public PLKeyValueSource {
public:
    explicit RowSource(const Row& r) : r_(r) {}
    QVariant valueForKey(const QString& key) const override;
    QVariantList allValues() const override;

private:
    const Row& r_;
};

QVariant RowSource::valueForKey(const QString& key) const
{
    if (key == kMDItemFSName || key == kMDItemDisplayName) {
        if (key == kMDItemDisplayName && r_.extra.contains(key))
            return r_.extra.value(key);
        return r_.name;
    }
    if (key == kMDItemContentTypeTree)
        return PLUniformType::typeTree(r_.contentType);
    if (key == kMDItemContentType)
        return r_.contentType;
    if (key == kMDItemPath)
        return r_.path;
    if (key == kMDItemKind)
        return PLUniformType::descriptionForType(r_.contentType);
    if (key == kMDItemMirxKind)
        return r_.mirxKind.isEmpty() ? QVariant() : QVariant(r_.mirxKind);
    if (key == kMDItemFSSize)
        return r_.isDir ? QVariant() : QVariant(r_.size);
    if (key == kMDItemPixelWidth)
        return r_.width ? QVariant(*r_.width) : QVariant();
    if (key == kMDItemPixelHeight)
        return r_.height ? QVariant(*r_.height) : QVariant();
    if (key == kMDItemDurationSeconds)
        return r_.duration ? QVariant(*r_.duration) : QVariant();
    if (key == kMDItemKeywords)
        return r_.keywords.isEmpty() ? QVariant() : QVariant(r_.keywords);
    if (key == kMDItemContentCreationDate)
        return dateFrom(r_.ctime);
    if (key == kMDItemContentModificationDate)
        return dateFrom(r_.mtime);
    return r_.extra.value(key);
}

QVariantList RowSource::allValues() const
{
    QVariantList out{r_.name, r_.contentType, PLUniformType::descriptionForType(r_.contentType)};
    if (!r_.mirxKind.isEmpty())
        out.append(r_.mirxKind);
    if (!r_.keywords.isEmpty())
        out.append(QVariant(r_.keywords));
    for (const QVariant& v : r_.extra)
        out.append(v);
    return out;
}

QVariantMap recordFromRow(const Row& r)
{
    QVariantMap m;
    m.insert(kMDItemPath, r.path);
    m.insert(kMDItemFSName, r.name);
    m.insert(kMDItemDisplayName, r.name);
    if (!r.contentType.isEmpty()) {
        m.insert(kMDItemContentType, r.contentType);
        m.insert(kMDItemContentTypeTree, PLUniformType::typeTree(r.contentType));
        const QString kind = PLUniformType::descriptionForType(r.contentType);
        if (!kind.isEmpty())
            m.insert(kMDItemKind, kind);
    }
    if (!r.isDir)
        m.insert(kMDItemFSSize, r.size);
    m.insert(kMDItemContentCreationDate, dateFrom(r.ctime));
    m.insert(kMDItemContentModificationDate, dateFrom(r.mtime));
    if (!r.mirxKind.isEmpty())
        m.insert(kMDItemMirxKind, r.mirxKind);
    if (r.width)
        m.insert(kMDItemPixelWidth, *r.width);
    if (r.height)
        m.insert(kMDItemPixelHeight, *r.height);
    if (r.duration)
        m.insert(kMDItemDurationSeconds, *r.duration);
    if (!r.keywords.isEmpty())
        m.insert(kMDItemKeywords, r.keywords);
    for (auto it = r.extra.cbegin(); it != r.extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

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

QString columnText(sqlite3_stmt* s, int i)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, i)) : QString();
}

std::optional<double> columnDouble(sqlite3_stmt* s, int i)
{
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(s, i);
}

constexpr const char* kRowColumns =
    "path, name, content_type, is_dir, size, mtime, ctime, mirx_kind, width, height, duration, keywords, extra";

Row rowFrom(sqlite3_stmt* s)
{
    Row r;
    r.path = columnText(s, 0);
    r.name = columnText(s, 1);
    r.contentType = columnText(s, 2);
    r.isDir = sqlite3_column_int(s, 3) != 0;
    r.size = sqlite3_column_int64(s, 4);
    r.mtime = sqlite3_column_double(s, 5);
    r.ctime = sqlite3_column_double(s, 6);
    r.mirxKind = columnText(s, 7);
    r.width = columnDouble(s, 8);
    r.height = columnDouble(s, 9);
    r.duration = columnDouble(s, 10);
    const QString keywords = columnText(s, 11);
    if (!keywords.isEmpty())
        for (const QJsonValue& v : QJsonDocument::fromJson(keywords.toUtf8()).array())
            if (v.isString())
                r.keywords.append(v.toString());
    const QString extra = columnText(s, 12);
    if (!extra.isEmpty())
        r.extra = QJsonDocument::fromJson(extra.toUtf8()).object().toVariantMap();
    return r;
}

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

void WatchObserver::file(const QString& path, uint32_t changed)
{
    (void)changed;   // any change of a folder's entries or of the folder itself: list it again
    if (auto index = index_.lock(); index && onChange)
        onChange(index, path);
}

} // namespace mdindex

struct PLMetadataIndex::Impl {
    QString path;
    Options options;

    mutable std::mutex dbLock;   // db and its statements: the writing connection
    sqlite3* db = nullptr;
    Stmt upsert, selectPath, selectChildren, deleteSubtree, updateValues;
    // A second connection for the readers: with the write-ahead log they read the last committed
    // state while a crawl writes, so a lookup never waits for a long transaction.
    mutable std::mutex readLock;   // readDb and its statements
    sqlite3* readDb = nullptr;
    Stmt rSelectPath, rSelectRange, rSelectAll, rCount;

    std::mutex watchLock;   // watched, pending
    QSet<QString> watched;
    QSet<QString> pending;
    bool watchLimitLogged = false;
    std::shared_ptr<WatchObserver> observer;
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

    bool exec(const char* sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (err)
            sqlite3_free(err);
        return rc == SQLITE_OK;
    }

    void closeDatabase()
    {
        for (Stmt* s : {&upsert, &selectPath, &selectChildren, &deleteSubtree, &updateValues,
                        &rSelectPath, &rSelectRange, &rSelectAll, &rCount})
            s->finalize();
        if (readDb)
            sqlite3_close_v2(readDb);
        readDb = nullptr;
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    // Opens and checks the file; false when it is not a usable index of this layout.
    bool openDatabase(QString* why)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            *why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            return false;
        }
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* check = nullptr;
        bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW && columnText(check, 0) == QLatin1String("ok");
        if (!ok)
            *why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(check);
        if (!ok)
            return false;
        int version = -1;
        sqlite3_stmt* v = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &v, nullptr) == SQLITE_OK && sqlite3_step(v) == SQLITE_ROW)
            version = sqlite3_column_int(v, 0);
        sqlite3_finalize(v);
        sqlite3_stmt* t = nullptr;
        bool hasTables = false;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &t, nullptr) == SQLITE_OK && sqlite3_step(t) == SQLITE_ROW)
            hasTables = sqlite3_column_int(t, 0) > 0;
        sqlite3_finalize(t);
        if (hasTables && version != kSchemaVersion) {
            *why = QStringLiteral("layout %1").arg(version);
            return false;
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA temp_store=MEMORY");
        if (!hasTables) {
            const bool made = exec("CREATE TABLE items (path TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL, "
                                   "content_type TEXT, is_dir INTEGER NOT NULL, size INTEGER, mtime REAL, ctime REAL, "
                                   "mirx_kind TEXT, width REAL, height REAL, duration REAL, keywords TEXT, extra TEXT) WITHOUT ROWID")
                && exec("CREATE INDEX items_parent ON items(parent)")
                && exec("CREATE TABLE roots (path TEXT PRIMARY KEY, depth INTEGER NOT NULL)")
                && exec("PRAGMA user_version = 1");
            if (!made) {
                *why = QString::fromUtf8(sqlite3_errmsg(db));
                return false;
            }
        }
        const QByteArray cols(kRowColumns);
        const bool prepared =
            upsert.prepare(db, "INSERT INTO items (path, parent, name, content_type, is_dir, size, mtime, ctime, mirx_kind) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(path) DO UPDATE SET "
                               "parent = ?2, name = ?3, content_type = ?4, is_dir = ?5, size = ?6, mtime = ?7, ctime = ?8, "
                               "mirx_kind = ?9, width = NULL, height = NULL, duration = NULL, keywords = NULL, extra = NULL")
            && selectPath.prepare(db, ("SELECT " + cols + " FROM items WHERE path = ?1").constData())
            && selectChildren.prepare(db, "SELECT path, is_dir, size, mtime FROM items WHERE parent = ?1")
            && deleteSubtree.prepare(db, "DELETE FROM items WHERE path = ?1 OR (path >= ?2 AND path < ?3)")
            && updateValues.prepare(db, "UPDATE items SET mirx_kind = ?2, width = ?3, height = ?4, duration = ?5, "
                                        "keywords = ?6, extra = ?7 WHERE path = ?1");
        if (!prepared) {
            *why = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &readDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            *why = QString::fromUtf8(readDb ? sqlite3_errmsg(readDb) : "no reading connection");
            return false;
        }
        sqlite3_busy_timeout(readDb, 2000);
        const bool readers = rSelectPath.prepare(readDb, ("SELECT " + cols + " FROM items WHERE path = ?1").constData())
            && rSelectRange.prepare(readDb, ("SELECT " + cols + " FROM items WHERE path >= ?1 AND path < ?2 ORDER BY path").constData())
            && rSelectAll.prepare(readDb, ("SELECT " + cols + " FROM items ORDER BY path").constData())
            && rCount.prepare(readDb, "SELECT count(*) FROM items");
        if (!readers) {
            *why = QString::fromUtf8(sqlite3_errmsg(readDb));
            return false;
        }
        return true;
    }

    // Opens the index, setting a damaged file aside once.
    bool open()
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString why;
        if (openDatabase(&why))
            return loadRoots();
        closeDatabase();
        PLLog("err: metadata index %s is unreadable (%s), starting a new one", qPrintable(path), qPrintable(why));
        setAside();
        if (openDatabase(&why))
            return loadRoots();
        PLLog("err: could not make a metadata index at %s (%s)", qPrintable(path), qPrintable(why));
        closeDatabase();
        return false;
    }

    void setAside()
    {
        const QString damaged = path + QStringLiteral(".damaged");
        QFile::remove(damaged);
        if (!QFile::rename(path, damaged))
            QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }

    bool loadRoots()
    {
        QHash<QString, int> found;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT path, depth FROM roots", -1, &s, nullptr) != SQLITE_OK)
            return false;
        while (sqlite3_step(s) == SQLITE_ROW)
            found.insert(columnText(s, 0), sqlite3_column_int(s, 1));
        sqlite3_finalize(s);
        std::lock_guard g(rootLock);
        roots = found;
        return true;
    }

    static bool isDamage(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

    // A statement that failed with a damaged file resets the index (under dbLock; takes readLock).
    void checkDamage(int rc)
    {
        if (!isDamage(rc))
            return;
        PLLog("err: metadata index %s is damaged (%s), starting a new one", qPrintable(path), sqlite3_errstr(rc));
        {
            std::lock_guard r(readLock);
            closeDatabase();
            setAside();
            QString why;
            if (!openDatabase(&why)) {
                PLLog("err: could not make a metadata index at %s (%s)", qPrintable(path), qPrintable(why));
                closeDatabase();
            }
        }
        std::lock_guard g(rootLock);
        roots.clear();
        unfinished.clear();
    }

    // The same for a reader, which holds no lock when it finds out.
    void checkReadDamage(int rc)
    {
        if (!isDamage(rc))
            return;
        std::lock_guard g(dbLock);
        checkDamage(rc);
    }

    // The root whose crawl covers `path`, and its depth; nothing when none does. `finishedOnly`
    // leaves out roots in their first crawl.
    std::optional<std::pair<QString, int>> coveringRoot(const QString& p, bool finishedOnly = false)
    {
        std::lock_guard g(rootLock);
        std::optional<std::pair<QString, int>> best;
        for (auto it = roots.cbegin(); it != roots.cend(); ++it)
            if ((p == it.key() || isBelow(p, it.key())) && depthBelow(p, it.key()) <= it.value()
                && !(finishedOnly && unfinished.contains(it.key())))
                if (!best || it.key().size() < best->first.size())
                    best = std::make_pair(it.key(), it.value());
        return best;
    }

    int rootDepth(const QString& root)
    {
        std::lock_guard g(rootLock);
        return roots.value(root, PLMetadataIndex::kDefaultDepth);
    }

    void watch(const QString& folder)
    {
        if (!options.watch)
            return;
        {
            std::lock_guard g(watchLock);
            if (watched.contains(folder))
                return;
            if (watched.size() >= kMaxWatchedFolders) {
                if (!watchLimitLogged)
                    PLLog("err: metadata index watches %d folders already; %s and later ones are not kept current",
                          kMaxWatchedFolders, qPrintable(folder));
                watchLimitLogged = true;
                return;
            }
            watched.insert(folder);
        }
        if (PLKQueueCenter* c = center())
            c->queueAddObserver(observer, folder);
    }


    // Writes the row of a root folder unless it has one (under dbLock, taken here); nothing when
    // the root was removed meanwhile.
    void storeRootRow(const QString& full, const Entry& e)
    {
        std::lock_guard g(dbLock);
        if (!db || !coveringRoot(full))
            return;
        selectPath.bind(1, full);
        const int rc = sqlite3_step(selectPath.get());
        selectPath.reset();
        if (rc == SQLITE_ROW)
            return;
        bindRow(full, e, QString());
        checkDamage(stepReset(upsert));
    }

    void bindRow(const QString& full, const Entry& e, const QString& mirxKind)
    {
        upsert.bind(1, full);
        upsert.bind(2, parentOf(full));
        upsert.bind(3, e.name.isEmpty() ? full : e.name);
        upsert.bindOrNull(4, e.contentType);
        upsert.bind(5, qint64(e.isDir ? 1 : 0));
        upsert.bind(6, e.size);
        upsert.bind(7, e.mtime);
        upsert.bind(8, e.ctime);
        upsert.bindOrNull(9, mirxKind);
    }

    static int stepReset(Stmt& s)
    {
        int rc = sqlite3_step(s.get());
        s.reset();
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }

    int deleteBelow(const QString& full)
    {
        const auto [low, high] = rangeBelow(full);
        deleteSubtree.bind(1, full);
        deleteSubtree.bind(2, low);
        deleteSubtree.bind(3, high);
        return stepReset(deleteSubtree);
    }

    quint64 beginListing(const QString& folder)
    {
        std::lock_guard g(listingLock);
        ++listings[folder].inFlight;
        return ++listingCount;
    }
    void endListing(const QString& folder)
    {
        std::lock_guard g(listingLock);
        const auto it = listings.find(folder);
        if (it != listings.end() && --it->inFlight <= 0)
            listings.erase(it);
    }
    // Whether listing `number` of the folder is newer than what its rows hold; it then becomes
    // what they hold. Under dbLock, so that the check and the write are one step.
    bool claimListing(const QString& folder, quint64 number)
    {
        std::lock_guard g(listingLock);
        Listing& l = listings[folder];
        if (l.applied > number)
            return false;
        l.applied = number;
        return true;
    }

    // Compares listing `number` of a folder with its rows and writes the difference in one
    // transaction; nothing when a later listing was written already or no root covers it.
    std::optional<FolderDiff> applyListing(const QString& folder, quint64 number, const QList<Entry>& entries);

    // The folders whose watch the watcher has put in place (it applies requests on its thread).
    QSet<QString> activeWatches() const
    {
        QSet<QString> out;
        if (PLKQueueCenter* c = center())
            for (const auto& e : c->entries().lockCreateArrayCopy())
                if (e->fd() >= 0 && e->delegateIs(observer.get()))
                    out.insert(e->path());
        return out;
    }
    // Whether a change of the folder from now on is heard: watched for real, or never to be.
    bool watchInPlace(const QString& folder, QSet<QString>& active, std::chrono::steady_clock::time_point& readAt)
    {
        if (!options.watch || active.contains(folder))
            return true;
        {
            std::lock_guard g(watchLock);
            if (!watched.contains(folder))
                return true;   // over the watch limit, or unwatched meanwhile
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - readAt < std::chrono::milliseconds(5))
            return false;   // read a moment ago: not every folder copies the watcher's list
        active = activeWatches();
        readAt = now;
        return active.contains(folder);
    }

    void unwatch(const QString& folder)
    {
        {
            std::lock_guard g(watchLock);
            if (!watched.remove(folder))
                return;
        }
        if (PLKQueueCenter* c = center())
            c->queueRemoveObserver(observer.get(), folder);
    }

    void unwatchBelow(const QString& folder)
    {
        QStringList gone;
        {
            std::lock_guard g(watchLock);
            for (auto it = watched.begin(); it != watched.end();) {
                if (*it == folder || isBelow(*it, folder)) {
                    gone.append(*it);
                    it = watched.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (PLKQueueCenter* c = center())
            for (const QString& f : gone)
                c->queueRemoveObserver(observer.get(), f);
    }
};

std::shared_ptr<PLMetadataIndex> PLMetadataIndex::mainIndex()
{
    // Lives until the process ends: it is torn down by nobody, so that no static it uses (the
    // shared watcher, the log) can be gone before it at exit.
    static std::once_flag once;
    static std::shared_ptr<PLMetadataIndex>* index = nullptr;
    std::call_once(once, [] {
        index = new std::shared_ptr<PLMetadataIndex>(
            create(PLSupportFolder(QStringLiteral("Metadata")) + QStringLiteral("/MetadataIndex.sqlite")));
    });
    return *index;
}

std::shared_ptr<PLMetadataIndex> PLMetadataIndex::create(const QString& databasePath, const Options& options)
{
    if (databasePath.isEmpty())
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->path = QFileInfo(databasePath).absoluteFilePath();
    impl->options = options;
    if (!impl->open())
        return nullptr;
    impl->queue = std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLMetadataIndex"));
    std::shared_ptr<PLMetadataIndex> index(new PLMetadataIndex(std::move(impl)));
    Impl* d = index->d_.get();
    d->observer = std::make_shared<WatchObserver>(index);
    // A change only marks the folder; one coalesced pass on the index's queue lists them again.
    d->observer->onChange = [](const std::shared_ptr<PLMetadataIndex>& i, const QString& folder) {
        if (i->deleted_.load())
            return;
        {
            std::lock_guard g(i->d_->watchLock);
            i->d_->pending.insert(folder);
        }
        std::weak_ptr<PLMetadataIndex> weak = i;
        GCDThrottle::throttle(kWatchCoalesce, i.get(), 0, GCDThrottle::Queue::Timer, [weak] {
            auto idx = weak.lock();
            if (!idx || idx->deleted_.load())
                return;
            idx->d_->queue->async([weak] {
                auto index = weak.lock();
                if (!index || index->deleted_.load())
                    return;
                QStringList folders;
                {
                    std::lock_guard g(index->d_->watchLock);
                    folders = QStringList(index->d_->pending.cbegin(), index->d_->pending.cend());
                    index->d_->pending.clear();
                }
                folders.sort();   // parents first, so a vanished folder is dropped before its children
                for (const QString& f : folders)
                    index->refreshFolder(f);
            });
        });
    };
    // Roots of earlier runs are kept current again.
    QStringList roots = index->roots();
    for (const QString& r : roots)
        d->queue->async([weak = std::weak_ptr<PLMetadataIndex>(index), r] {
            if (auto i = weak.lock(); i && !i->deleted_.load())
                i->indexRoot(r, i->d_->rootDepth(r), {}, true);
        });
    return index;
}

PLMetadataIndex::PLMetadataIndex(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

PLMetadataIndex::~PLMetadataIndex()
{
    prepareToBeDeleted();
    d_->queue.reset();   // from one of its own blocks too: the queue then finishes on its own
}

void PLMetadataIndex::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    if (d_->observer && d_->options.watch)
        if (PLKQueueCenter* c = d_->center())
            c->queueRemoveObserver(d_->observer.get());
    {
        std::lock_guard g(d_->watchLock);
        d_->watched.clear();
        d_->pending.clear();
    }
    // What runs on the queue ends at its next folder; waiting for it here keeps it from going on
    // after its owner (a block that holds the last reference would otherwise run the teardown).
    if (d_->queue && !d_->queue->isCurrent())
        d_->queue->sync([] {});
}

QString PLMetadataIndex::databasePath() const
{
    return d_->path;
}

std::optional<QVariantMap> PLMetadataIndex::recordForPath(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    std::optional<QVariantMap> out;
    int rc;
    {
        std::lock_guard g(d_->readLock);
        if (!d_->readDb)
            return std::nullopt;
        Stmt& s = d_->rSelectPath;
        s.bind(1, QDir::cleanPath(path));
        rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW)
            out = recordFromRow(rowFrom(s.get()));
        s.reset();
    }
    d_->checkReadDamage(rc);
    return out;
}

namespace mdindex {

// The folders a list of scopes stands for; empty for "everything".
std::optional<QStringList> scopeFolders(const QStringList& scopes)
{
    QStringList folders;
    for (const QString& s : scopes) {
        if (s == kMDQueryScopeComputer)
            return std::nullopt;
        if (s == kMDQueryScopeHome)
            folders.append(QDir::homePath());
        else if (QDir::isAbsolutePath(s))
            folders.append(QDir::cleanPath(s));
    }
    // A folder below another one adds nothing.
    folders.sort();
    QStringList out;
    for (const QString& f : folders)
        if (out.isEmpty() || (out.last() != f && !isBelow(f, out.last())))
            out.append(f);
    return out;
}

} // namespace mdindex

QList<QVariantMap> PLMetadataIndex::recordsMatching(const PLPredicatePtr& predicate, const QStringList& scopes,
                                                    qsizetype limit) const
{
    QList<QVariantMap> out;
    const std::optional<QStringList> folders = scopeFolders(scopes);
    if (folders && folders->isEmpty())
        return out;
    int damage = SQLITE_OK;
    {
        std::lock_guard g(d_->readLock);
        if (!d_->readDb)
            return out;
        auto collect = [&](Stmt& s) {
            int rc;
            while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
                if (limit >= 0 && out.size() >= limit)
                    break;
                const Row r = rowFrom(s.get());
                if (!predicate || predicate->evaluateWithObject(RowSource(r)))
                    out.append(recordFromRow(r));
            }
            s.reset();
            return rc;
        };
        if (!folders) {
            damage = collect(d_->rSelectAll);
        } else {
            for (const QString& f : *folders) {
                const auto [low, high] = rangeBelow(f);
                d_->rSelectRange.bind(1, low);
                d_->rSelectRange.bind(2, high);
                damage = collect(d_->rSelectRange);
                if (Impl::isDamage(damage))
                    break;
            }
        }
    }
    d_->checkReadDamage(damage);
    return out;
}

QList<QVariantMap> PLMetadataIndex::recordsMatching(const PLPredicatePtr& predicate, const QStringList& scopes,
                                                    const QStringList& amongPaths) const
{
    QList<QVariantMap> out;
    const std::optional<QStringList> folders = scopeFolders(scopes);
    int damage = SQLITE_OK;
    {
        std::lock_guard g(d_->readLock);
        if (!d_->readDb)
            return out;
        for (const QString& p : amongPaths) {
            if (folders) {
                bool inScope = false;
                for (const QString& f : *folders)
                    inScope = inScope || isBelow(p, f);
                if (!inScope)
                    continue;
            }
            Stmt& s = d_->rSelectPath;
            s.bind(1, p);
            const int rc = sqlite3_step(s.get());
            if (rc == SQLITE_ROW) {
                const Row r = rowFrom(s.get());
                if (!predicate || predicate->evaluateWithObject(RowSource(r)))
                    out.append(recordFromRow(r));
            }
            s.reset();
            if (Impl::isDamage(rc)) {
                damage = rc;
                break;
            }
        }
    }
    d_->checkReadDamage(damage);
    return out;
}

qint64 PLMetadataIndex::recordCount() const
{
    qint64 n = 0;
    int rc;
    {
        std::lock_guard g(d_->readLock);
        if (!d_->readDb)
            return 0;
        rc = sqlite3_step(d_->rCount.get());
        if (rc == SQLITE_ROW)
            n = sqlite3_column_int64(d_->rCount.get(), 0);
        d_->rCount.reset();
    }
    d_->checkReadDamage(rc);
    return n;
}

QStringList PLMetadataIndex::roots() const
{
    std::lock_guard g(d_->rootLock);
    QStringList r = d_->roots.keys();
    r.sort();
    return r;
}

bool PLMetadataIndex::isIndexed(const QString& folder) const
{
    return !folder.isEmpty() && d_->coveringRoot(QDir::cleanPath(folder), true).has_value();
}

namespace mdindex {

// Compares a listing with the rows of the folder (under the database lock).
FolderDiff diffFolder(Stmt& selectChildren, const QString& folder, const QList<Entry>& entries, int* rc)
{
    struct Known { bool isDir; qint64 size; double mtime; };
    QHash<QString, Known> known;
    selectChildren.bind(1, folder);
    while ((*rc = sqlite3_step(selectChildren.get())) == SQLITE_ROW)
        known.insert(columnText(selectChildren.get(), 0),
                     Known{sqlite3_column_int(selectChildren.get(), 1) != 0, sqlite3_column_int64(selectChildren.get(), 2),
                           sqlite3_column_double(selectChildren.get(), 3)});
    selectChildren.reset();
    if (*rc == SQLITE_DONE)
        *rc = SQLITE_OK;
    FolderDiff diff;
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    for (const Entry& e : entries) {
        const QString full = prefix + e.name;
        const auto it = known.constFind(full);
        if (it == known.constEnd()) {
            diff.store.append({full, e});
            diff.added.append(full);
            if (e.isDir)
                diff.newFolders.append(full);
        } else {
            if (it->isDir != e.isDir || it->size != e.size || it->mtime != e.mtime) {
                if (it->isDir != e.isDir) {
                    diff.removed.append(full);   // a file became a folder or back: drop what lay below
                    if (e.isDir)
                        diff.newFolders.append(full);
                }
                diff.store.append({full, e});
                diff.changed.append(full);
            }
            known.erase(known.find(full));
        }
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        diff.removed.append(it.key());
    return diff;
}

} // namespace mdindex

namespace mdindex {

// Ends a listing however its caller leaves.
class ListingTicket {
public:
    ListingTicket(PLMetadataIndex::Impl& d, const QString& folder);
    ~ListingTicket() { d_.endListing(folder_); }
    ListingTicket(const ListingTicket&) = delete;
    ListingTicket& operator=(const ListingTicket&) = delete;
    quint64 number() const { return number_; }

private:
    PLMetadataIndex::Impl& d_;
    QString folder_;
    quint64 number_;
};

ListingTicket::ListingTicket(PLMetadataIndex::Impl& d, const QString& folder)
    : d_(d), folder_(folder), number_(d.beginListing(folder))
{
}

} // namespace mdindex

qint64 PLMetadataIndex::indexFolder(const QString& folder, int depth, const std::function<bool()>& shouldStop)
{
    return indexRoot(folder, depth, shouldStop, false);
}

qint64 PLMetadataIndex::indexRoot(const QString& folder, int depth, const std::function<bool()>& shouldStop,
                                  bool onlyIfRoot)
{
    if (deleted_.load() || folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return -1;
    const QString root = QDir::cleanPath(folder);
    depth = std::clamp(depth, 0, 64);
    const std::optional<Entry> self = boundedStatFolder(root);
    if (!self)
        return -1;
    // One crawl of a root at a time: a second one would only list every folder twice.
    {
        std::unique_lock l(d_->crawlLock);
        while (d_->crawling.contains(root)) {
            if (deleted_.load() || (shouldStop && shouldStop()))
                return -1;
            d_->crawlEnded.wait_for(l, std::chrono::milliseconds(33));
        }
        d_->crawling.insert(root);
    }
    struct CrawlEnd {
        Impl* d;
        QString root;
        ~CrawlEnd()
        {
            {
                std::lock_guard g(d->crawlLock);
                d->crawling.remove(root);
            }
            d->crawlEnded.notify_all();
        }
    } crawlEnd{d_.get(), root};
    bool isNew = false;
    {
        std::lock_guard g(d_->dbLock);
        if (!d_->db)
            return -1;
        if (onlyIfRoot) {
            // Removed meanwhile (removeRoot holds the database lock too): it stays removed.
            std::lock_guard r(d_->rootLock);
            if (!d_->roots.contains(root))
                return -1;
        }
        Stmt s;
        if (s.prepare(d_->db, "INSERT INTO roots (path, depth) VALUES (?1, ?2) ON CONFLICT(path) DO UPDATE SET depth = max(depth, ?2)")) {
            s.bind(1, root);
            s.bind(2, qint64(depth));
            d_->checkDamage(Impl::stepReset(s));
        }
        std::lock_guard r(d_->rootLock);
        isNew = !d_->roots.contains(root);
        d_->roots.insert(root, std::max(depth, d_->roots.value(root, 0)));
        if (isNew)
            d_->unfinished.insert(root);
    }
    // The root's own row, so that an item made for the root folder answers from the index.
    d_->storeRootRow(root, *self);
    bool stopped = false;
    const qint64 stored = crawl(root, 0, d_->rootDepth(root), shouldStop, &stopped);
    if (stored < 0 && isNew) {
        removeRoot(root);   // never listed: no root of ours
        return -1;
    }
    if (stored >= 0 && !stopped && !deleted_.load()) {
        std::lock_guard g(d_->rootLock);
        d_->unfinished.remove(root);
    }
    return stored;
}

// Breadth first from `folder` (at `level` below its root) down to `depth`. Each folder is watched
// before it is listed, so that a change after its listing is not missed; the listing goes through
// the guard outside the database lock and is then compared and written in one transaction.
qint64 PLMetadataIndex::crawl(const QString& folder, int level, int depth, const std::function<bool()>& shouldStop,
                              bool* stopped)
{
    qint64 stored = 0;
    QList<std::pair<QString, int>> todo{{folder, level}};
    // Watches take effect on the watcher's thread: a folder listed before its watch was in place
    // is listed again once it is. Subfolders are watched as soon as they are seen, so that this
    // is rare.
    QStringList listedUnheard;
    QSet<QString> active;
    std::chrono::steady_clock::time_point activeReadAt{};
    d_->watch(folder);
    for (qsizetype i = 0; i < todo.size(); ++i) {
        if (deleted_.load() || (shouldStop && shouldStop())) {
            if (stopped)
                *stopped = true;
            break;
        }
        const auto [dir, dirLevel] = todo.at(i);
        d_->watch(dir);
        const ListingTicket ticket(*d_, dir);
        if (!d_->watchInPlace(dir, active, activeReadAt))
            listedUnheard.append(dir);
        const std::optional<QList<Entry>> entries = boundedListFolder(dir);
        if (!entries) {
            if (i == 0)
                return -1;
            if (PLVolumeGuard::isPathOnDegradedVolume(dir))
                break;   // the volume stopped answering: this crawl ends here
            continue;    // no access, or gone meanwhile
        }
        if (stored + entries->size() > kMaxEntriesPerCrawl) {
            PLLog("err: metadata index: crawl of %s stopped at %lld entries", qPrintable(folder), (long long)stored);
            break;
        }
        if (const std::optional<FolderDiff> diff = d_->applyListing(dir, ticket.number(), *entries)) {
            for (const QString& gone : diff->removed)
                d_->unwatchBelow(gone);
            noteChanges(diff->added, diff->changed, diff->removed);
        }
        stored += entries->size();
        // Down through this listing's own folders, whether or not it was the one written.
        if (dirLevel < depth) {
            const QString prefix = dir == QLatin1String("/") ? dir : dir + QLatin1Char('/');
            for (const Entry& e : *entries)
                if (e.isDir) {
                    todo.append({prefix + e.name, dirLevel + 1});
                    d_->watch(todo.last().first);
                }
        }
    }
    if (!listedUnheard.isEmpty() && !deleted_.load()) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            active = d_->activeWatches();
            activeReadAt = std::chrono::steady_clock::now();
            bool all = true;
            for (const QString& f : std::as_const(listedUnheard))
                all = all && d_->watchInPlace(f, active, activeReadAt);
            if (all || std::chrono::steady_clock::now() >= giveUp || deleted_.load())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const QString& f : std::as_const(listedUnheard))
            refreshFolder(f);
    }
    return stored;
}

std::optional<FolderDiff> PLMetadataIndex::Impl::applyListing(const QString& folder, quint64 number,
                                                              const QList<Entry>& entries)
{
    // The media library names the kind of what is new or changed, outside every lock; the rows
    // are compared again when written, and what became new meanwhile is named in another round.
    const bool askKinds = PLMetadataSeams::kindForRecord.isSet();
    QHash<QString, QString> kinds;   // full path -> kind of this listing's entry
    for (int round = 0;; ++round) {
        QList<std::pair<QString, Entry>> unnamed;
        {
            std::lock_guard g(dbLock);
            // A root removed meanwhile takes its folders along: nothing is written for them.
            if (!db || !coveringRoot(folder))
                return std::nullopt;
            int rc = SQLITE_OK;
            FolderDiff diff = diffFolder(selectChildren, folder, entries, &rc);
            if (rc != SQLITE_OK) {
                checkDamage(rc);
                return std::nullopt;
            }
            if (askKinds && round < 3)
                for (const auto& item : diff.store)
                    if (!kinds.contains(item.first))
                        unnamed.append(item);
            if (unnamed.isEmpty()) {
                if (!claimListing(folder, number))
                    return std::nullopt;   // a later listing is in the rows already
                exec("BEGIN");
                for (const QString& gone : diff.removed)
                    if (rc == SQLITE_OK)
                        rc = deleteBelow(gone);
                for (qsizetype i = 0; i < diff.store.size() && rc == SQLITE_OK; ++i) {
                    const auto& [full, e] = diff.store.at(i);
                    bindRow(full, e, kinds.value(full));
                    rc = stepReset(upsert);
                }
                if (rc == SQLITE_OK && exec("COMMIT"))
                    return diff;
                exec("ROLLBACK");
                checkDamage(rc);
                return std::nullopt;
            }
        }
        for (const auto& [full, e] : unnamed) {
            Row r;
            r.path = full;
            r.name = e.name;
            r.contentType = e.contentType;
            r.isDir = e.isDir;
            r.size = e.size;
            r.mtime = e.mtime;
            r.ctime = e.ctime;
            kinds.insert(full, PLMetadataSeams::kindForRecord(recordFromRow(r)).value_or(QString()));
        }
    }
}

void PLMetadataIndex::refreshFolder(const QString& folder)
{
    if (deleted_.load() || folder.isEmpty())
        return;
    const QString dir = QDir::cleanPath(folder);
    const std::optional<std::pair<QString, int>> root = d_->coveringRoot(dir);
    if (!root) {
        d_->unwatch(dir);   // left over from a root removed while it was crawled
        return;
    }
    const ListingTicket ticket(*d_, dir);
    bool isDir = false;
    const bool exists = PLVolumeGuard::boundedFileExistsAtPath(dir, &isDir);
    if (!exists || !isDir) {
        if (PLVolumeGuard::isPathOnDegradedVolume(dir))
            return;   // no answer is not an absence: leave the rows as they are
        int rc;
        {
            std::lock_guard g(d_->dbLock);
            if (!d_->db || !d_->claimListing(dir, ticket.number()))
                return;
            rc = d_->deleteBelow(dir);
            d_->checkDamage(rc);
        }
        d_->unwatchBelow(dir);
        // A vanished root stays a root: the next crawl (at the latest the next start) lists it again.
        if (rc == SQLITE_OK)
            noteChanges({}, {}, {dir});
        return;
    }
    d_->watch(dir);
    const std::optional<QList<Entry>> entries = boundedListFolder(dir);
    if (!entries)
        return;
    const std::optional<FolderDiff> diff = d_->applyListing(dir, ticket.number(), *entries);
    if (!diff)
        return;
    for (const QString& gone : diff->removed)
        d_->unwatchBelow(gone);
    noteChanges(diff->added, diff->changed, diff->removed);
    // New folders are crawled with what is left of the root's depth.
    const int level = depthBelow(dir, root->first);
    if (level + 1 <= root->second)
        for (const QString& f : diff->newFolders)
            crawl(f, level + 1, root->second);
}

void PLMetadataIndex::removeRoot(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QString root = QDir::cleanPath(folder);
    QStringList inside;
    {
        // One step under the database lock, so that no crawl writes below the root afterwards.
        std::lock_guard g(d_->dbLock);
        QStringList others;
        {
            std::lock_guard r(d_->rootLock);
            if (!d_->roots.remove(root))
                return;
            d_->unfinished.remove(root);
            others = d_->roots.keys();
        }
        bool covered = false;
        for (const QString& o : others) {
            if (isBelow(root, o))
                covered = true;
            else if (isBelow(o, root))
                inside.append(o);
        }
        if (!d_->db)
            return;
        Stmt s;
        if (s.prepare(d_->db, "DELETE FROM roots WHERE path = ?1")) {
            s.bind(1, root);
            sqlite3_step(s.get());
        }
        if (covered)
            return;
        // Rows of roots inside this one stay.
        QByteArray sql = "DELETE FROM items WHERE (path = ?1 OR (path >= ?2 AND path < ?3))";
        for (qsizetype i = 0; i < inside.size(); ++i)
            sql += " AND NOT (path = ?" + QByteArray::number(4 + 3 * i) + " OR (path >= ?" + QByteArray::number(5 + 3 * i)
                + " AND path < ?" + QByteArray::number(6 + 3 * i) + "))";
        Stmt del;
        if (!del.prepare(d_->db, sql.constData()))
            return;
        const auto [low, high] = rangeBelow(root);
        del.bind(1, root);
        del.bind(2, low);
        del.bind(3, high);
        for (qsizetype i = 0; i < inside.size(); ++i) {
            const auto [l, h] = rangeBelow(inside.at(i));
            del.bind(int(4 + 3 * i), inside.at(i));
            del.bind(int(5 + 3 * i), l);
            del.bind(int(6 + 3 * i), h);
        }
        d_->checkDamage(Impl::stepReset(del));
    }
    if (inside.isEmpty())
        d_->unwatchBelow(root);
    noteChanges({}, {}, {root});
}

bool PLMetadataIndex::setValuesForPath(const QString& path, const QVariantMap& values)
{
    if (deleted_.load() || path.isEmpty())
        return false;
    const QString p = QDir::cleanPath(path);
    {
        std::lock_guard g(d_->dbLock);
        if (!d_->db)
            return false;
        Stmt& s = d_->selectPath;
        s.bind(1, p);
        const int rc = sqlite3_step(s.get());
        std::optional<Row> row;
        if (rc == SQLITE_ROW)
            row = rowFrom(s.get());
        s.reset();
        d_->checkDamage(rc);
        if (!row)
            return false;
        auto number = [](const QVariant& v) -> std::optional<double> {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d) || v.typeId() == QMetaType::QString)
                return std::nullopt;
            return d;
        };
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString& key = it.key();
            const QVariant& v = it.value();
            const bool remove = !v.isValid() || v.typeId() == QMetaType::Nullptr;
            if (key == kMDItemMirxKind)
                row->mirxKind = remove ? QString() : v.toString();
            else if (key == kMDItemPixelWidth)
                row->width = remove ? std::nullopt : number(v);
            else if (key == kMDItemPixelHeight)
                row->height = remove ? std::nullopt : number(v);
            else if (key == kMDItemDurationSeconds)
                row->duration = remove ? std::nullopt : number(v);
            else if (key == kMDItemKeywords)
                row->keywords = remove ? QStringList() : v.toStringList();
            else if (key == kMDItemPath || key == kMDItemFSName || key == kMDItemContentType
                     || key == kMDItemContentTypeTree || key == kMDItemFSSize || key == kMDItemKind
                     || key == kMDItemContentCreationDate || key == kMDItemContentModificationDate)
                continue;   // read from the disk, not handed in
            else if (remove)
                row->extra.remove(key);
            else if (isPlainValue(v))
                row->extra.insert(key, v);
        }
        Stmt& u = d_->updateValues;
        u.bind(1, p);
        u.bindOrNull(2, row->mirxKind);
        u.bind(3, row->width);
        u.bind(4, row->height);
        u.bind(5, row->duration);
        u.bindOrNull(6, row->keywords.isEmpty() ? QString() : jsonText(QVariant(row->keywords)));
        u.bindOrNull(7, row->extra.isEmpty() ? QString() : jsonText(row->extra));
        const int urc = Impl::stepReset(u);
        d_->checkDamage(urc);
        if (urc != SQLITE_OK)
            return false;
    }
    noteChanges({}, {p}, {});
    return true;
}

void PLMetadataIndex::noteChanges(const QStringList& added, const QStringList& changed, const QStringList& removed)
{
    if (added.isEmpty() && changed.isEmpty() && removed.isEmpty())
        return;
    generation_.fetch_add(1);
    NotificationCenter::defaultCenter().post(PLMetadataIndexChangedNotification, this,
                                             {{QStringLiteral("added"), added},
                                              {QStringLiteral("changed"), changed},
                                              {QStringLiteral("removed"), removed}});
}

QString PLMetadataIndex::description() const
{
    return QStringLiteral("<PLMetadataIndex %1>").arg(d_->path);
}
