#pragma once
// What a TouchDesigner component has (parameter names, image inputs and outputs), told without
// loading it: PLTDCacheObject is one entry, PLTDCache the process-wide cache of entries. An entry
// is computed by expanding the component with a tool of the TouchDesigner application. There is
// no such application on this platform, so no entry is ever computed: every lookup logs why and
// answers none, and a component file is never copied, expanded or read. Entries made by hand
// (tests, or data from elsewhere) answer conformsToType by their names.
// Any thread: the cache's lookups are serialised by its lock; an entry's fields are atomic.
#include "libs/tdkit/PLTDKeys.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class PLTDCache;

class PLTD_EXPORT PLTDCacheObject {
public:
    PLTDCacheObject() = default;   // every field empty
    // initWithCache:url: — null on every failure, which here is every call (no application).
    static std::shared_ptr<PLTDCacheObject> createWithCache(const std::shared_ptr<PLTDCache>& cache, const QString& path);

    QString name() const;
    void setName(const QString& name);
    QString path() const;
    void setPath(const QString& path);
    QDateTime modDate() const;
    void setModDate(const QDateTime& date);
    QStringList paramNames() const;
    void setParamNames(const QStringList& names);
    QStringList topInputNames() const;
    void setTopInputNames(const QStringList& names);
    QStringList topOutputNames() const;
    void setTopOutputNames(const QStringList& names);
    std::shared_ptr<PLTDCache> parentCache() const;
    void setParentCache(const std::weak_ptr<PLTDCache>& cache);

    bool conformsToType(quint64 protocol) const;
    // The file's modification date now equals modDate (both absent counts as equal).
    bool modDateChecksum() const;
    QString description() const;   // "<PLTDCacheObject %p (%@)>"

private:
    mutable std::mutex lock_;
    QString name_, path_;
    QDateTime modDate_;
    QStringList paramNames_, topInputNames_, topOutputNames_;
    std::weak_ptr<PLTDCache> parentCache_;
};

class PLTD_EXPORT PLTDCache : public std::enable_shared_from_this<PLTDCache> {
public:
    enum Hint : quint64 { PLTDCacheHintAsStored = 0, PLTDCacheHintRecompute = 1, PLTDCacheHintCheckModDate = 2 };

    // initWithDirectoryPath: — null for a null path.
    static std::shared_ptr<PLTDCache> createWithDirectoryPath(const QString& directory);
    explicit PLTDCache(const QString& directory);   // use createWithDirectoryPath

    static void setPrimary(const std::shared_ptr<PLTDCache>& cache);
    static std::shared_ptr<PLTDCache> primary();

    QString directory() const { return directory_; }
    // The entry of the component at `path`; null here, after the line saying why.
    std::shared_ptr<PLTDCacheObject> getCachedObjectAtURL(const QString& path, quint64 hint = PLTDCacheHintCheckModDate);
    void clearCache() {}
    void clearCachedObjectAtURL(const QString& path) { (void)path; }

private:
    const QString directory_;
    std::mutex lock_;   // serialises lookups
};
