/*
 * Keeps a SQLite table with one row per file or folder and a second table of the root folders it
 * covers, and answers lookups and predicate queries from them. Writes go through one connection
 * under dbLock and queries through a second under readLock, so a query need not wait for a long
 * write. A query turns a row into a Row, tests it through RowSource and hands it out as a map from
 * recordFromRow. Locks are taken in the order dbLock, then readLock or rootLock. A statement that
 * reports damage from either side ends in checkDamage, which replaces the file and forgets the
 * roots.
 */
#include "platform/metadata/PLMetadataIndexImpl.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLUniformType.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace PLMetadataKeys;
using namespace mdindex;

namespace mdindex {

constexpr int kSchemaVersion = 1;

// Gives the key that selectChildren looks up. "/a/b" gives "/a"; "/a" has its slash at 0 and gives
// "/", as does a path without a slash.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// "/" gives an empty name here, which bindRow replaces with the path itself. A path without a
// slash comes back whole, since lastIndexOf then gives -1 and mid starts at 0.
QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Strictly below: a folder is not below itself. The slash test at the folder's length keeps
// "/a/bc" from counting as below "/a/b". Paths are compared as text, so both have to be cleaned
// already.
bool isBelow(const QString& path, const QString& folder)
{
    // "/" already ends in the slash the general test looks for one place further on, so it needs
    // its own case.
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Gives the half-open range of keys that start with the folder and a slash, so that the primary
// key can serve a subtree without a LIKE. For "/a/b" it is from "/a/b/" up to but not including
// "/a/b0", because '0' is the byte after '/'. The folder's own row lies outside, so callers that
// want it name it separately.
std::pair<QByteArray, QByteArray> rangeBelow(const QString& folder)
{
    QByteArray low = folder.toUtf8();
    // "/" has its slash already; a second one would give the range from "//", which holds none of
    // its entries.
    if (!low.endsWith('/'))
        low += '/';
    QByteArray high = low;
    high[high.size() - 1] = '/' + 1;
    return {low, high};
}

// Counts levels under a root: the root is 0, its direct entries are 1. For "/a/b/c" under "/a" the
// rest is "b/c", with one slash, so the depth is 2. The path must be the root or lie below it,
// since the root's length is cut off without a check.
int depthBelow(const QString& path, const QString& root)
{
    if (path == root)
        return 0;
    const QString rest = root == QLatin1String("/") ? path.mid(1) : path.mid(root.size() + 1);
    return int(rest.count(QLatin1Char('/'))) + 1;
}

// A map becomes a JSON object, as for the extra column. Anything else goes through toList and
// becomes an array, which is how a QStringList of keywords is written. rowFrom reads both back.
QString jsonText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(v.toList())).toJson(QJsonDocument::Compact));
}

// Only plain values go into the index; anything else is refused rather than stored oddly.
bool isPlainValue(const QVariant& v, int depth = 0)
{
    // The outermost value has depth 0, so a number inside eight nested lists still passes and one
    // inside nine is refused. This bounds the recursion.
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
    // JSON has no notation for infinity or NaN, so such a number could not be read back from the
    // extra column.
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

// Takes seconds since the epoch and keeps milliseconds: 1.5 becomes 1500. Rounding instead of
// truncating keeps a product that falls just short of a whole millisecond from losing one.
QDateTime dateFrom(double secs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secs * 1000.0)), Qt::UTC);
}

// Predicates read a row through this without a map being built for every row.
class RowSource : public PLKeyValueSource {
public:
    // Holds a reference, so the row has to outlive this object. The queries build one as a
    // temporary around a local Row for a single evaluation.
    explicit RowSource(const Row& r) : r_(r) {}
    QVariant valueForKey(const QString& key) const override;
    QVariantList allValues() const override;

private:
    const Row& r_;
};

// Serves the keys that have a column or are derived from one and looks the rest up in extra. A
// value the row lacks comes back as an invalid QVariant. What a predicate sees here should stay in
// step with what recordFromRow hands out, or a query would match on values its results do not
// show.
QVariant RowSource::valueForKey(const QString& key) const
{
    if (key == kMDItemFSName || key == kMDItemDisplayName) {
        // A display name handed in through setValuesForPath lives in extra and wins over the name
        // on disk. recordFromRow reaches the same result by inserting extra last.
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

// The values for a predicate that names no key. Path, size, dates and dimensions are left out, and
// the keywords go in as one list value, not one by one.
QVariantList RowSource::allValues() const
{
    // The type description is included next to the type identifier, so a search can match the
    // readable kind as well.
    QVariantList out{r_.name, r_.contentType, PLUniformType::descriptionForType(r_.contentType)};
    if (!r_.mirxKind.isEmpty())
        out.append(r_.mirxKind);
    if (!r_.keywords.isEmpty())
        out.append(QVariant(r_.keywords));
    for (const QVariant& v : r_.extra)
        out.append(v);
    return out;
}

// Leaves out a key whose value is missing instead of inserting an empty one, so a caller can test
// with contains. Folders carry no size.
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
    // Comes last on purpose: insert replaces an existing key, so a stored display name overrides
    // the file name put in above.
    for (auto it = r.extra.cbegin(); it != r.extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// The text is fetched before its length, since sqlite3_column_bytes then counts the UTF-8 bytes of
// that same text. The result is a copy, because SQLite's pointer does not survive the next step or
// reset. NULL gives a null string.
QString columnText(sqlite3_stmt* s, int i)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, i)) : QString();
}

// Keeps NULL apart from 0, which sqlite3_column_double alone would return for both.
std::optional<double> columnDouble(sqlite3_stmt* s, int i)
{
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(s, i);
}

// rowFrom reads these by position, from path at 0 to extra at 12. A column added or moved here has
// to be matched there.
constexpr const char* kRowColumns =
    "path, name, content_type, is_dir, size, mtime, ctime, mirx_kind, width, height, duration, keywords, extra";

// The statement must stand on a row selected with kRowColumns. Keywords and extra are JSON text;
// text that does not parse gives an empty list or map, not an error, and array elements that are
// not strings are skipped.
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

} // namespace mdindex

// ---------------------------------------------------------------------------------------------
// The store

bool PLMetadataIndex::Impl::exec(const char* sql)
{
    // SQLite allocates the message, so it has to be freed here. Callers that need the reason ask
    // sqlite3_errmsg on the connection.
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (err)
        sqlite3_free(err);
    return rc == SQLITE_OK;
}

// Statements are finalized before their connections, because sqlite3_close_v2 keeps a connection
// alive until its last statement is gone and the file would stay open while setAside moves it. The
// null pointers afterwards are what the other methods test before they touch a statement. It also
// copes with a half-opened index.
void PLMetadataIndex::Impl::closeDatabase()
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
bool PLMetadataIndex::Impl::openDatabase(QString* why)
{
    // NOMUTEX turns off SQLite's own locking of the connection, so db and its statements rely on
    // dbLock, and readDb with its statements on readLock.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return false;
    }
    // The two connections share one file, so one can meet the other's lock; SQLite then retries
    // for up to two seconds before it reports busy.
    sqlite3_busy_timeout(db, 2000);
    // quick_check answers with a single row "ok" for a sound file and with descriptions of the
    // problems otherwise, so the text has to be compared as well as the result code.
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
    // A new file has no tables and user_version 0, so the version alone cannot tell it from one
    // with another layout. The version counts only once there is something in the schema.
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
    // The version is stamped last. If making the tables stops halfway, the next start finds tables
    // with version 0, refuses the file and begins again.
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
    // Overwriting an existing row through upsert clears width, height, duration, keywords and
    // extra, since those describe the contents the row had before. updateValues is the
    // counterpart: it changes the handed-in values and leaves the columns read from the disk
    // alone.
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
    // Opened without CREATE, because the first connection has made the file by now.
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
bool PLMetadataIndex::Impl::open()
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    // A file of another layout takes the same way as a damaged one. If the second attempt fails
    // too, everything is closed and create returns null.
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

// Both connections must be closed first. One damaged copy is kept; the older one goes beforehand
// because QFile::rename does not overwrite. If the rename fails the file is deleted, since the
// next open needs the path free.
void PLMetadataIndex::Impl::setAside()
{
    const QString damaged = path + QStringLiteral(".damaged");
    QFile::remove(damaged);
    if (!QFile::rename(path, damaged))
        QFile::remove(path);
    // A log left behind belongs to the old file and must not meet the new database that gets the
    // same name.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

// Collects into a local table first, so that rootLock is not held during database work.
bool PLMetadataIndex::Impl::loadRoots()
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

// A statement that failed with a damaged file resets the index (under dbLock; takes readLock).
void PLMetadataIndex::Impl::checkDamage(int rc)
{
    if (!isDamage(rc))
        return;
    PLLog("err: metadata index %s is damaged (%s), starting a new one", qPrintable(path), sqlite3_errstr(rc));
    {
        // dbLock keeps writers out and readLock keeps queries out while statements and connections
        // are replaced, so a query meets either the old set or the new one. If no new file can be
        // made, both connections stay null and later calls return early.
        std::lock_guard r(readLock);
        closeDatabase();
        setAside();
        QString why;
        if (!openDatabase(&why)) {
            PLLog("err: could not make a metadata index at %s (%s)", qPrintable(path), qPrintable(why));
            closeDatabase();
        }
    }
    // The new file has an empty roots table, so the copy in memory must be emptied with it.
    // Nothing counts as covered until a folder is indexed again.
    std::lock_guard g(rootLock);
    roots.clear();
    unfinished.clear();
}

// The same for a reader, which holds no lock when it finds out.
void PLMetadataIndex::Impl::checkReadDamage(int rc)
{
    if (!isDamage(rc))
        return;
    // checkDamage takes readLock itself, and dbLock comes before readLock in the order. A query
    // therefore has to leave its locked block before it calls this, or the thread would wait on
    // itself.
    std::lock_guard g(dbLock);
    checkDamage(rc);
}

// The root whose crawl covers `path`, and its depth; nothing when none does. `finishedOnly`
// leaves out roots in their first crawl.
std::optional<std::pair<QString, int>> PLMetadataIndex::Impl::coveringRoot(const QString& p, bool finishedOnly)
{
    // Among the roots that reach the path, the shortest one wins, that is the outermost. With "/a"
    // at depth 2 and "/a/b" at depth 5, "/a/b/c" is at depth 2 below "/a" and belongs to it;
    // "/a/b/c/d" is at depth 3, beyond its reach, and belongs to "/a/b".
    std::lock_guard g(rootLock);
    std::optional<std::pair<QString, int>> best;
    for (auto it = roots.cbegin(); it != roots.cend(); ++it)
        if ((p == it.key() || isBelow(p, it.key())) && depthBelow(p, it.key()) <= it.value()
            && !(finishedOnly && unfinished.contains(it.key())))
            if (!best || it.key().size() < best->first.size())
                best = std::make_pair(it.key(), it.value());
    return best;
}

// A folder that is no root gives the default depth, for instance when it was removed between the
// two calls.
int PLMetadataIndex::Impl::rootDepth(const QString& root)
{
    std::lock_guard g(rootLock);
    return roots.value(root, PLMetadataIndex::kDefaultDepth);
}

// Writes the row of a root folder unless it has one (under dbLock, taken here); nothing when
// the root was removed meanwhile.
void PLMetadataIndex::Impl::storeRootRow(const QString& full, const Entry& e)
{
    std::lock_guard g(dbLock);
    // coveringRoot takes rootLock while dbLock is held, which is the permitted order. removeRoot
    // takes a root out under the same dbLock, so the check still holds when the row is written.
    if (!db || !coveringRoot(full))
        return;
    selectPath.bind(1, full);
    const int rc = sqlite3_step(selectPath.get());
    selectPath.reset();
    // An existing row is left alone because the upsert would clear the values handed in for it.
    if (rc == SQLITE_ROW)
        return;
    bindRow(full, e, QString());
    checkDamage(stepReset(upsert));
}

// Binds without stepping; the caller runs stepReset on upsert under the same dbLock. The numbers
// match the placeholders in the upsert text.
void PLMetadataIndex::Impl::bindRow(const QString& full, const Entry& e, const QString& mirxKind)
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

// Resets after the step whatever the outcome, so the statement can be bound again and does not
// keep its read or write open. DONE and ROW both turn into SQLITE_OK; other codes are passed on
// for checkDamage.
int PLMetadataIndex::Impl::stepReset(Stmt& s)
{
    int rc = sqlite3_step(s.get());
    s.reset();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Removes the row itself along with its subtree: the first placeholder names the path, the other
// two the range, which does not contain it.
int PLMetadataIndex::Impl::deleteBelow(const QString& full)
{
    const auto [low, high] = rangeBelow(full);
    deleteSubtree.bind(1, full);
    deleteSubtree.bind(2, low);
    deleteSubtree.bind(3, high);
    return stepReset(deleteSubtree);
}

std::shared_ptr<PLMetadataIndex> PLMetadataIndex::mainIndex()
{
    // Lives until the process ends: it is torn down by nobody, so that no static it uses (the
    // shared watcher, the log) can be gone before it at exit.
    static std::once_flag once;
    // If create fails, this holds a null pointer for the rest of the process, because call_once
    // does not run again. Callers have to be ready for that.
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
    // The store is opened before the index exists, so a failure leaves nothing to tear down. The
    // crawler comes after the index because it keeps references to both.
    auto impl = std::make_unique<Impl>();
    impl->path = QFileInfo(databasePath).absoluteFilePath();
    impl->options = options;
    if (!impl->open())
        return nullptr;
    impl->queue = std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLMetadataIndex"));
    std::shared_ptr<PLMetadataIndex> index(new PLMetadataIndex(std::move(impl)));
    Impl* d = index->d_.get();
    d->crawler = std::make_unique<PLMetadataCrawler>(*index, *d);
    d->crawler->listenForChanges(index);
    // Roots of earlier runs are kept current again.
    QStringList roots = index->roots();
    // Each root gets its own block on the serial queue. The weak pointer keeps waiting blocks from
    // holding the index alive, and the last argument skips a root that was removed before its turn
    // came.
    for (const QString& r : roots)
        d->queue->async([weak = std::weak_ptr<PLMetadataIndex>(index), r] {
            if (auto i = weak.lock(); i && !i->deleted_.load())
                i->d_->crawler->indexRoot(r, i->d_->rootDepth(r), {}, true);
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
    // The exchange lets one caller through, so an explicit call followed by the destructor does
    // the teardown once. Later crawls and writes see the flag too.
    if (deleted_.exchange(true))
        return;
    // Watching stops before the wait below, so that no change adds work behind it. The wait is
    // skipped on the queue itself, where a block would be waiting for its own end.
    d_->crawler->stopWatching();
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
    // The result code is declared outside the locked block so that damage can be handled after
    // readLock is released. The record is built inside, while the statement still stands on its
    // row.
    std::optional<QVariantMap> out;
    int rc;
    {
        std::lock_guard g(d_->readLock);
        if (!d_->readDb)
            return std::nullopt;
        Stmt& s = d_->rSelectPath;
        // Rows are stored under clean paths, so "/a/b/" has to become "/a/b" to be found.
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
    // Two results look alike but differ: no value means the whole index, while an empty list means
    // that no scope named a usable folder and nothing matches. A relative path or an unknown scope
    // name is dropped.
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
    // The predicate runs here and not in SQL, so the rows in scope are read one after another
    // until the limit is reached. readLock is held throughout, and a slow predicate holds up other
    // queries.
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
                // Tested before the row is used, so a limit of 0 gives nothing; a negative limit
                // means no limit. The count runs across folders, as they share one result list.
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
                // Leaves at once, so that the next folder's result does not overwrite the damage
                // code.
                if (Impl::isDamage(damage))
                    break;
            }
        }
    }
    d_->checkReadDamage(damage);
    return out;
}

// Looks up the given paths one by one instead of scanning the scopes, which suits a short list
// such as the paths of a change notice. Results follow the order of that list, and paths without a
// row are skipped. The paths are used as they come, so they have to be in the stored, clean form.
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
                // isBelow is strict, so a scope folder does not match its own scope, just as in
                // the range query.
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
    // The hash has no fixed order; sorting gives callers the same list each time.
    r.sort();
    return r;
}

bool PLMetadataIndex::isIndexed(const QString& folder) const
{
    // A root in its first crawl does not count yet, as its rows are still incomplete. A folder
    // deeper than the root's depth does not count either.
    return !folder.isEmpty() && d_->coveringRoot(QDir::cleanPath(folder), true).has_value();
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
            // remove returns false when the folder was no root. The call then ends before a row is
            // touched or a change announced.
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
        // A root above this one still claims the rows, so they stay and no removal is announced.
        if (covered)
            return;
        // Rows of roots inside this one stay.
        QByteArray sql = "DELETE FROM items WHERE (path = ?1 OR (path >= ?2 AND path < ?3))";
        // Each inner root adds three placeholders after the first three: the one at index 0 uses
        // 4, 5 and 6, the one at index 1 uses 7, 8 and 9. The binding loop below follows the same
        // arithmetic and has to change with it.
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
        d_->crawler->unwatchBelow(root);
    // Posted after dbLock is released, so an observer that runs within the post can use the index
    // again.
    noteChanges({}, {}, {root});
}

qint64 PLMetadataIndex::indexFolder(const QString& folder, int depth, const std::function<bool()>& shouldStop)
{
    return d_->crawler->indexRoot(folder, depth, shouldStop, false);
}

void PLMetadataIndex::refreshFolder(const QString& folder)
{
    d_->crawler->refreshFolder(folder);
}

// Reads the row, merges the values and writes it back as one step under dbLock, so that two
// callers do not undo each other's keys. A path without a row is refused: values attach to entries
// that a listing has stored.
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
        // Text is refused even when it reads as a number. A value that is not a finite number
        // gives no value, so the column ends up empty, as if it had been removed.
        auto number = [](const QVariant& v) -> std::optional<double> {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d) || v.typeId() == QMetaType::QString)
                return std::nullopt;
            return d;
        };
        // Keys with a column of their own change the row, keys read from the disk are ignored, and
        // the rest go to extra. Keys not named keep their values. An invalid or null value removes
        // a key; one that isPlainValue refuses leaves the earlier entry as it was.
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
        // Writes the whole set of handed-in columns, including those not named in this call; they
        // keep their contents because the row was read first.
        Stmt& u = d_->updateValues;
        u.bind(1, p);
        u.bindOrNull(2, row->mirxKind);
        u.bind(3, row->width);
        u.bind(4, row->height);
        u.bind(5, row->duration);
        // An empty list is passed as a null string and not as "[]", so the column is cleared.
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
    // Raised before the notice goes out, so an observer that reads the generation in its handler
    // finds the new number. A call with three empty lists returns earlier and leaves it unchanged.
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
