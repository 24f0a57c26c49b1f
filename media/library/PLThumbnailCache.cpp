/*
 * Keeps JPEG thumbnails in one folder and decides through an in-memory index whether a stored one
 * still fits its file. A look-up compares dates in the index, then reads the JPEG and marks the
 * entry as used; a store writes the JPEG first, then its entry, then evicts if a limit is passed.
 * The byte counter must follow each entry added, replaced or erased. Only paths and dates are
 * saved, so loading rebuilds sizes and use order from the files on disk and removes whatever has
 * no counterpart.
 */
#include "media/library/PLThumbnailCache.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The index stores dates as seconds since 1 January 2001 UTC, as older versions did.
const QDateTime& referenceDate()
{
    static const QDateTime d(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return d;
}

// Milliseconds survive as the fraction: half a second past midnight on 2 January 2001 UTC gives
// 86400.5.
QVariant dateToNumber(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

// A date from an index value; invalid for any other type, or a number no date can hold.
QDateTime dateFromValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong) {
        const double secs = value.toDouble();
        // The bound is about 3,170 years either way and keeps the multiplication by 1000 far
        // inside qint64; NaN and infinity must not reach llround.
        if (!std::isfinite(secs) || std::fabs(secs) > 1e11)
            return {};
        // Rounded, not truncated: a look-up needs the exact date, and a product falling just below
        // a whole number would lose a millisecond and miss.
        return referenceDate().addMSecs(qint64(std::llround(secs * 1000.0)));
    }
    return {};
}

// Files with other endings are left alone by the orphan clean-up in _load.
bool isThumbName(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".JPG"));
}

} // namespace

PLThumbnailCache& PLThumbnailCache::global()
{
    // Never destroyed: loading threads may still store while the program exits.
    // Thumbnails whose entries were never saved are orphans at the next launch: the program saves
    // it at quit (the media library's stop in the launch table) as well as whenever it asks.
    static PLThumbnailCache* cache = new PLThumbnailCache(PLCacheFolder(QStringLiteral("FileThumbs")), PLCacheFolder());
    return *cache;
}

PLThumbnailCache::PLThumbnailCache(const QString& folder, const QString& indexFolder)
    : PLThumbnailCache(folder, indexFolder, Limits{})
{
}

// cleanPath drops a trailing slash, so "a/b/" becomes "a/b" and the path helpers can add their
// own.
PLThumbnailCache::PLThumbnailCache(const QString& folder, const QString& indexFolder, Limits limits)
    : folder_(QDir::cleanPath(folder)), indexFolder_(QDir::cleanPath(indexFolder)), limits_(limits)
{
    _load();
}

QString PLThumbnailCache::indexPath() const
{
    return indexFolder_ + QStringLiteral("/thumbData_v2.plist");
}

QString PLThumbnailCache::olderIndexPath() const
{
    return indexFolder_ + QStringLiteral("/thumbData.plist");
}

QString PLThumbnailCache::thumbPath(const QString& name) const
{
    return folder_ + QLatin1Char('/') + name;
}

QString PLThumbnailCache::description() const
{
    return QStringLiteral("<PLThumbnailCache %1>").arg(folder_);
}

// The names on disk depend on the encoding, the hash and the letter case. Changing one of them
// would leave stored thumbnails unmatched, and _load would delete them along with their entries.
QString PLThumbnailCache::filenameForString(const QString& string)
{
    if (string.isNull())
        return {};
    const QByteArray digest = QCryptographicHash::hash(string.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper()) + QStringLiteral(".jpg");
}

QImage PLThumbnailCache::cachedThumbForPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QDateTime modified = PLNativeFileName::lastModified(path);
    if (!modified.isValid())
        return {};
    const QDateTime modDate = modified.toUTC();
    if (!modDate.isValid()) {
        PLLog("\t\tERR: modDate nil, can't cache thumb for %s", PLLogBoundedPath(path).constData());
        return {};
    }
    return cachedThumbForPath(path, modDate);
}

QImage PLThumbnailCache::cachedThumbForPath(const QString& path, const QDateTime& modificationDate)
{
    if (path.isNull() || !modificationDate.isValid())
        return {};
    {
        auto g = thumbModDateDict_.readGuard();
        const auto it = thumbModDateDict_.dict().constFind(path);
        // Evaluated while the guard is held, because the iterator points into the dictionary. The
        // dates must be equal: a file with an older date misses just as a newer one does.
        const bool hit = it != thumbModDateDict_.dict().constEnd() && it->date == modificationDate;
        g.reset();
        if (!hit)
            return {};
    }
    const QString name = filenameForString(path);
    if (name.isEmpty()) {
        PLLog("\t\terr: couldn't calculate new thumb filename, %s", "-[PLThumbnailCache cachedThumbForPath:withModificationDate:]");
        return {};
    }
    const QString file = thumbPath(name);
    const QFileInfo info(file);
    // The JPEG has vanished, so only the entry is left to drop.
    if (!info.exists()) {
        forget(path, false);
        return {};
    }
    QImage image;
    // Both limits are checked before decoding; the reader normally takes the size from the header.
    // Exceeding either leaves the image null, which leads into the same clean-up as a failed
    // decode.
    if (info.size() <= kMaxThumbFileBytes) {
        QImageReader reader(file);
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= kMaxThumbSide && size.height() <= kMaxThumbSide)
            image = reader.read();
    }
    if (image.isNull()) {
        PLLog("\t\terr: dropping unreadable thumbnail %s for %s",
              PLLogBounded(name).constData(), PLLogBoundedPath(path).constData());
        forget(path, true);
        return {};
    }
    {
        auto g = thumbModDateDict_.writeGuard();
        // Searched again because the lock was free during the read and another thread may have
        // evicted the entry. The image is still returned in that case.
        auto it = thumbModDateDict_.dict().find(path);
        if (it != thumbModDateDict_.dict().end())
            it->lastUse = ++useClock_;
    }
    return image;
}

void PLThumbnailCache::cacheThumb(const QImage& image, const QString& path)
{
    if (image.isNull() || path.isEmpty())
        return;
    const QDateTime modDate = PLNativeFileName::lastModified(path).toUTC();
    if (!modDate.isValid())
        return;
    cacheThumb(image, path, modDate);
}

void PLThumbnailCache::cacheThumb(const QImage& image, const QString& path, const QDateTime& modificationDate)
{
    if (image.isNull() || path.isNull() || !modificationDate.isValid())
        return;
    const QString name = filenameForString(path);
    if (name.isEmpty()) {
        PLLog("\t\terr: couldn't calculate new thumb filename, %s", "-[PLThumbnailCache cacheThumb:forPath:withModificationDate:]");
        return;
    }
    // Keep what is stored within what a look-up reads back.
    QImage toWrite = image;
    // The longer side is brought to the limit and the shape is kept: 8192 x 2048 becomes 4096 x
    // 1024.
    if (toWrite.width() > kMaxThumbSide || toWrite.height() > kMaxThumbSide)
        toWrite = toWrite.scaled(kMaxThumbSide, kMaxThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    const QString file = thumbPath(name);
    QDir().mkpath(folder_);
    // QSaveFile replaces the target only on commit, so a concurrent look-up finds the old or the
    // new JPEG, not half of one. If encoding fails, commit is skipped and the old file stays.
    QSaveFile out(file);
    const bool saved = out.open(QIODevice::WriteOnly) && toWrite.save(&out, "JPEG", 75) && out.commit();
    if (!saved) {
        PLLog("\t\terr: couldn't save thumb as JPEG, %s", "-[PLThumbnailCache cacheThumb:forPath:withModificationDate:]");
        // Without its entry, an older JPEG still lying there is no longer served.
        forget(path, false);
        return;
    }
    const qint64 bytes = QFileInfo(file).size();
    {
        auto g = thumbModDateDict_.writeGuard();
        auto& dict = thumbModDateDict_.dict();
        auto it = dict.find(path);
        if (it != dict.end()) {
            // The replaced size comes off before the new one is added below: going from 30000 to
            // 20000 bytes lowers the counter by 10000.
            bytes_.fetch_sub(it->bytes);
            *it = Entry{modificationDate, bytes, ++useClock_};
        } else {
            dict.insert(path, Entry{modificationDate, bytes, ++useClock_});
        }
        bytes_.fetch_add(bytes);
    }
    // Called after the block has released the write guard, since trimToBounds takes it itself.
    trimToBounds();
}

// Erases the entry together with its share of the byte counter; a path without an entry leaves the
// counter alone. The optional file removal comes after the guard is gone, keeping disk work
// outside the lock.
void PLThumbnailCache::forget(const QString& path, bool removeFile)
{
    {
        auto g = thumbModDateDict_.writeGuard();
        auto& dict = thumbModDateDict_.dict();
        auto it = dict.find(path);
        if (it != dict.end()) {
            bytes_.fetch_sub(it->bytes);
            dict.erase(it);
        }
    }
    if (removeFile)
        QFile::remove(thumbPath(filenameForString(path)));
}

void PLThumbnailCache::trimToBounds()
{
    QStringList dropped;
    auto g = thumbModDateDict_.writeGuard();
    auto& dict = thumbModDateDict_.dict();
    if (dict.size() > limits_.maxEntries || bytes_.load() > limits_.maxBytes) {
        // Down to nine tenths, so that the next stores do not each evict again.
        const qint64 entryGoal = limits_.maxEntries * 9 / 10;
        // Multiplying first keeps integer division from giving zero. With the default 20000
        // entries the goal is 18000, so the store that makes 20001 evicts 2001, or more if the
        // byte goal is not met by then.
        const qint64 byteGoal = limits_.maxBytes * 9 / 10;
        // Keys are copied out and sorted by last use, so erasing from the dictionary does not
        // disturb the walk.
        std::vector<std::pair<qint64, QString>> order;
        order.reserve(size_t(dict.size()));
        for (auto it = dict.cbegin(); it != dict.cend(); ++it)
            order.emplace_back(it->lastUse, it.key());
        std::sort(order.begin(), order.end());
        for (const auto& [use, key] : order) {
            if (dict.size() <= entryGoal && bytes_.load() <= byteGoal)
                break;
            // The key is sure to be found: it was collected under this same guard.
            auto it = dict.find(key);
            bytes_.fetch_sub(it->bytes);
            dict.erase(it);
            dropped.append(key);
        }
    }
    // The files are deleted only after the lock is released; the collected keys are enough to work
    // out their names.
    g.reset();
    for (const QString& key : dropped)
        QFile::remove(thumbPath(filenameForString(key)));
}

void PLThumbnailCache::_load()
{
    QDir dir(folder_);
    if (!dir.exists() && !QDir().mkpath(folder_))
        PLLog("\t\terr: cannot create the thumbnail folder %s", PLLogBoundedPath(folder_).constData());
    const QFileInfoList listing = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);

    const QString current = indexPath();
    // The older index is consulted only when the current one does not exist, not when it is
    // unreadable.
    const QString indexFile = QFileInfo::exists(current) ? current : olderIndexPath();
    QVariantMap index;
    if (QFileInfo::exists(indexFile)) {
        PLError error;
        const QVariant read = PLPropertyList::readFile(indexFile, &error);
        if (read.typeId() == QMetaType::QVariantMap) {
            index = read.toMap();
        } else {
            // Nothing in it can be trusted; its thumbnails become orphans below.
            PLLog("\t\terr: dropping unreadable thumbnail index %s (%s)", PLLogBoundedPath(indexFile).constData(),
                  PLLogBoundedPath(error.localizedDescription()).constData());
            QFile::remove(indexFile);
        }
    }

    QHash<QString, QFileInfo> thumbs;
    for (const QFileInfo& f : listing) {
        if (isThumbName(f.fileName()))
            thumbs.insert(f.fileName(), f);
    }

    auto g = thumbModDateDict_.writeGuard();
    auto& dict = thumbModDateDict_.dict();
    // Sizes and use ticks start at zero here and are filled in by the loops below. Values that
    // give no valid date are skipped, which leaves their thumbnails unclaimed.
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const QDateTime date = dateFromValue(it.value());
        if (date.isValid())
            dict.insert(it.key(), Entry{date, 0, 0});
    }
    qint64 bytes = 0;
    std::vector<std::pair<qint64, QString>> byAge;   // (file time, key): the first use order
    for (auto it = dict.begin(); it != dict.end();) {
        const auto found = thumbs.find(filenameForString(it.key()));
        if (found == thumbs.end()) {
            // erase returns the next iterator, so this branch must not advance it again.
            it = dict.erase(it);
            continue;
        }
        it->bytes = found->size();
        bytes += it->bytes;
        byAge.emplace_back(found->lastModified().toMSecsSinceEpoch(), it.key());
        // Claimed files leave the map, so what remains after the loop is exactly the set of
        // orphans.
        thumbs.erase(found);
        ++it;
    }
    // Use ticks are not saved, so file times stand in for them: the oldest thumbnail gets the
    // lowest tick and is the first to be evicted.
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [time, key] : byAge)
        dict[key].lastUse = ++useClock_;
    bytes_.store(bytes);
    for (const QFileInfo& orphan : std::as_const(thumbs))
        QFile::remove(orphan.filePath());
    // Must be released first, as trimToBounds takes the write guard; it is needed here because the
    // folder may hold more than this cache's limits allow.
    g.reset();
    trimToBounds();
}

bool PLThumbnailCache::_save()
{
    QVariantMap out;
    {
        // The index is copied under the read guard, so look-ups and stores are not held up by the
        // disk write.
        auto g = thumbModDateDict_.readGuard();
        for (auto it = thumbModDateDict_.dict().cbegin(); it != thumbModDateDict_.dict().cend(); ++it)
            out.insert(it.key(), dateToNumber(it->date));
    }
    // Every project save asks; a synced write of the same index is only cost.
    std::lock_guard g(saveLock_);
    // The file's existence is checked as well, so an index deleted from outside is written again.
    // The first save of a cache object always writes, because saved_ starts false.
    if (saved_ && out == lastSaved_ && QFileInfo::exists(indexPath()))
        return true;
    QDir().mkpath(indexFolder_);
    PLError error;
    if (!PLPropertyList::writeFile(indexPath(), out, PLPropertyListFormat::Binary, &error)) {
        PLLog("\t\terr: couldn't save the thumbnail index %s, %s",
              PLLogBoundedPath(indexPath()).constData(), "-[PLThumbnailCache _save]");
        return false;
    }
    // Remembered only after a successful write, so a failed save is tried again on the next call.
    lastSaved_ = std::move(out);
    saved_ = true;
    return true;
}

void PLThumbnailCache::clearThumbnailCache()
{
    thumbModDateDict_.lockRemoveAllObjects();
    bytes_.store(0);
    QDir(folder_).removeRecursively();
    {
        std::lock_guard g(saveLock_);
        // Makes the next _save write even if the index happens to equal lastSaved_.
        saved_ = false;
        QFile::remove(indexPath());
    }
    // Creates the folder again. An older index that is still present is read here, but its entries
    // find no thumbnails and are erased.
    _load();
}
