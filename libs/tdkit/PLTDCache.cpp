/*
 * Handles component lookups, which end in null here, and answers questions about entries filled in
 * by hand. A lookup goes from getCachedObjectAtURL, under the cache's lock, into createWithCache,
 * which checks the arguments, the extension and the presence of the application in that order. An
 * entry guards its own fields with a separate lock, and the primary cache has another one of its
 * own.
 */
#include "libs/tdkit/PLTDCache.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace {

// "~" and "~/..." to the home folder.
QString expandingTilde(const QString& path)
{
    // "~/a" loses its first character and becomes the home folder plus "/a"; "~name/a" matches
    // neither form and is returned as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::shared_ptr<PLTDCache>& primaryCache()
{
    // The reference gives direct access to the shared slot, so callers hold primaryLock() while
    // they read or replace it.
    static std::shared_ptr<PLTDCache> cache;
    return cache;
}

std::mutex& primaryLock()
{
    static std::mutex m;
    return m;
}

} // namespace

// The getter's copy is made before the guard is released, so a caller never sees a half-written
// value; two getter calls in a row are two separate locked reads.
#define PLTD_FIELD(Type, getter, setter, field)           \
    Type PLTDCacheObject::getter() const                  \
    {                                                     \
        std::lock_guard g(lock_);                         \
        return field;                                     \
    }                                                     \
    void PLTDCacheObject::setter(const Type& value)       \
    {                                                     \
        std::lock_guard g(lock_);                         \
        field = value;                                    \
    }

PLTD_FIELD(QString, name, setName, name_)
PLTD_FIELD(QString, path, setPath, path_)
PLTD_FIELD(QDateTime, modDate, setModDate, modDate_)
PLTD_FIELD(QStringList, paramNames, setParamNames, paramNames_)
PLTD_FIELD(QStringList, topInputNames, setTopInputNames, topInputNames_)
PLTD_FIELD(QStringList, topOutputNames, setTopOutputNames, topOutputNames_)

#undef PLTD_FIELD

std::shared_ptr<PLTDCache> PLTDCacheObject::parentCache() const
{
    std::lock_guard g(lock_);
    return parentCache_.lock();
}

void PLTDCacheObject::setParentCache(const std::weak_ptr<PLTDCache>& cache)
{
    std::lock_guard g(lock_);
    parentCache_ = cache;
}

std::shared_ptr<PLTDCacheObject> PLTDCacheObject::createWithCache(const std::shared_ptr<PLTDCache>& cache, const QString& path)
{
    if (!cache || path.isNull())
        return nullptr;
    const QString full = expandingTilde(path);
    // Only the part after the last dot counts, in either case: "a.b.TOX" passes. This test comes
    // before the one for the application, so a wrong extension is what gets logged for such a
    // path.
    if (QFileInfo(full).suffix().compare(QLatin1String("tox"), Qt::CaseInsensitive) != 0) {
        qWarning("ERR: not a .tox (%s), %s", qPrintable(full), "-[PLTDCacheObject initWithCache:url:]");
        return nullptr;
    }
    // The entry comes from expanding the component with the application's tool; without the
    // application there is nothing to learn it from, and the file itself is never read.
    if (URLForTouchDesignerApp().isEmpty()) {
        qWarning("ERR: TouchDesigner app not found, %s", "-[PLTDCacheObject initWithCache:url:]");
        return nullptr;
    }
    return nullptr;
}

bool PLTDCacheObject::conformsToType(quint64 protocol) const
{
    const auto any = [](const QStringList& names, const QString& key) {
        for (const QString& n : names)
            if (matchesPLTDIOKey(n, key))
                return true;
        return false;
    };
    // The fields are read directly from here on, since the getters would lock this non-recursive
    // mutex again.
    std::lock_guard g(lock_);
    const bool image = any(topOutputNames_, kPLTDOutputKeyDefaultImage);
    switch (protocol) {
    case PLTDProtocolUnknown: return true;
    case PLTDProtocolGenerator: return image;
    case PLTDProtocolTextGenerator: return image && any(paramNames_, kPLTDInputKeyTextGenString);
    case PLTDProtocolImageFilter: return image && any(topInputNames_, kPLTDInputKeyDefaultImage);
    default: return false;
    }
}

bool PLTDCacheObject::modDateChecksum() const
{
    const QString p = expandingTilde(path());
    const QDateTime stored = modDate();
    const QFileInfo info(p);
    const QDateTime now = (!p.isEmpty() && info.exists()) ? info.lastModified() : QDateTime();
    // With one date missing the answer is false, with both missing true; only two valid dates are
    // compared.
    if (!stored.isValid() || !now.isValid())
        return stored.isValid() == now.isValid();
    return stored == now;
}

QString PLTDCacheObject::description() const
{
    return QStringLiteral("<PLTDCacheObject %1 (%2)>")
        .arg(QStringLiteral("0x") + QString::number(quintptr(this), 16), QFileInfo(path()).fileName());
}

std::shared_ptr<PLTDCache> PLTDCache::createWithDirectoryPath(const QString& directory)
{
    if (directory.isNull())
        return nullptr;
    return std::make_shared<PLTDCache>(expandingTilde(directory));
}

PLTDCache::PLTDCache(const QString& directory) : directory_(directory) {}

void PLTDCache::setPrimary(const std::shared_ptr<PLTDCache>& cache)
{
    std::lock_guard g(primaryLock());
    primaryCache() = cache;
}

std::shared_ptr<PLTDCache> PLTDCache::primary()
{
    std::lock_guard g(primaryLock());
    return primaryCache();
}

std::shared_ptr<PLTDCacheObject> PLTDCache::getCachedObjectAtURL(const QString& path, quint64 hint)
{
    (void)hint;   // nothing is ever stored, so every hint ends in computing an entry
    if (path.isNull())
        return nullptr;
    std::lock_guard g(lock_);
    // shared_from_this needs the cache to be owned by a shared_ptr, which createWithDirectoryPath
    // sees to; it throws otherwise.
    return PLTDCacheObject::createWithCache(shared_from_this(), path);
}
