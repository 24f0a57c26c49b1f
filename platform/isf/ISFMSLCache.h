#pragma once
// The compiled-shader cache. A shader file is read, translated and compiled the first time it
// is asked for and kept while its modification time and size stay the same; a failure is kept
// the same way, logged once and written to the error-log folder, so a broken file costs one
// compile and one log line per version. Compiles run on the asking thread (never ask from a
// render thread's frame path: scenes load on their caller's thread).
// Any thread. Lock order: compileLock_ before lock_; no lock is held while logging.
#include "platform/isf/ISFCompiledShader.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class ISFMSLCache {
public:
    // The folder holds the error logs (transpilerErrorLogsDirectory) and is made when needed.
    explicit ISFMSLCache(QString directory);

    // The process-wide cache; made on the compiled-shader cache folder on first use.
    static std::shared_ptr<ISFMSLCache> primary();
    static void setPrimary(std::shared_ptr<ISFMSLCache> cache);

    // The entry of the file's current version: compiled or failed; nullptr only for a file that
    // cannot be read. `hint` is accepted as the callers pass it; `logErrorToDisk` writes a
    // failure's message to the error-log folder.
    std::shared_ptr<const ISFCompiledShader> entryForURL(const QString& path, bool logErrorToDisk = true);
    // The compiled shader, nullptr when the file is unreadable or does not compile.
    std::shared_ptr<const ISFCompiledShader> getCachedISFAtURL(const QString& path, int hint = 0,
                                                               bool logErrorToDisk = true);
    QString transpilerErrorLogsDirectory() const;
    // The error-log file of a shader: its file name without extension, with ".txt".
    QString errorLogPathForURL(const QString& path) const;
    // Forgets every entry; answers the shader paths it held.
    QStringList clearCache();

    // Compiles a document given as text, outside the cache (tests, previews).
    static std::shared_ptr<const ISFCompiledShader> compileSource(const QByteArray& source, const QString& path);

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        std::shared_ptr<const ISFCompiledShader> shader;
    };
    static std::shared_ptr<const ISFCompiledShader> compileDoc(std::shared_ptr<const ISFMSLDoc> doc,
                                                               const PLError& error);
    void writeErrorLog(const QString& path, const QString& log) const;

    const QString directory_;
    std::mutex compileLock_;   // one compile at a time, so one file is never compiled twice at once
    mutable std::mutex lock_;
    QHash<QString, Entry> entries_;
};
