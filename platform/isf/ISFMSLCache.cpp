/*
 * Compiles shader files on demand and keeps the result in memory for each absolute path, along
 * with the file's time and size. entryForURL answers from the table when both still match;
 * otherwise it parses, translates and links through compileDoc, then stores the outcome, failures
 * included. Two locks share the work: compileLock_ lets one file compile at a time, and lock_
 * guards the table briefly. Where both are held, compileLock_ is taken first.
 */
#include "platform/isf/ISFMSLCache.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPaths.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
std::mutex gPrimaryLock;
std::shared_ptr<ISFMSLCache> gPrimary;
}

ISFMSLCache::ISFMSLCache(QString directory) : directory_(std::move(directory)) {}

std::shared_ptr<ISFMSLCache> ISFMSLCache::primary()
{
    std::lock_guard g(gPrimaryLock);
    if (!gPrimary)
        gPrimary = std::make_shared<ISFMSLCache>(PLCacheFolder(QStringLiteral("ISFBinCache")));
    return gPrimary;
}

// Holders of the earlier cache keep it alive through their own pointers. After a null is set, the
// next call of primary makes the default cache again.
void ISFMSLCache::setPrimary(std::shared_ptr<ISFMSLCache> cache)
{
    std::lock_guard g(gPrimaryLock);
    gPrimary = std::move(cache);
}

QString ISFMSLCache::transpilerErrorLogsDirectory() const
{
    return directory_ + QStringLiteral("/TranspilerErrorLogs");
}

// Only the last suffix is dropped, so Blur.v2.fs gives Blur.v2.txt.
QString ISFMSLCache::errorLogPathForURL(const QString& path) const
{
    return transpilerErrorLogsDirectory() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
           QStringLiteral(".txt");
}

std::shared_ptr<const ISFCompiledShader> ISFMSLCache::getCachedISFAtURL(const QString& path, int hint,
                                                                        bool logErrorToDisk)
{
    (void)hint;
    auto e = entryForURL(path, logErrorToDisk);
    // A shader that failed is reported as nullptr here; callers who want its error text use
    // entryForURL.
    return e && e->compiled() ? e : nullptr;
}

std::shared_ptr<const ISFCompiledShader> ISFMSLCache::entryForURL(const QString& path, bool logErrorToDisk)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || !PLNativeFileName::isFile(key))
        return nullptr;   // an unreadable one is refused by the read below
    // Read before the source is. If the file changes in between, the entry carries the older stamp
    // and the next call compiles again.
    const QDateTime modified = PLNativeFileName::lastModified(key);
    const qint64 size = PLNativeFileName::fileSize(key);
    auto lookup = [&]() -> std::shared_ptr<const ISFCompiledShader> {
        std::lock_guard g(lock_);
        auto it = entries_.constFind(key);
        if (it != entries_.constEnd() && it->modified == modified && it->size == size)
            return it->shader;
        return nullptr;
    };
    if (auto hit = lookup())
        return hit;
    // Held for the whole compile, while the lookup above needs only lock_, so files already in the
    // table are served meanwhile.
    std::lock_guard compiling(compileLock_);
    if (auto hit = lookup())   // another thread compiled it while this one waited
        return hit;

    PLError error;
    auto doc = ISFMSLDoc::createWithURL(key, &error);
    // An unreadable file is not stored, so the next call tries again. A refused header is stored
    // with its message and not parsed again until the file changes.
    if (!doc && error.code == ISFMSLDoc::Unreadable)
        return nullptr;
    auto shader = compileDoc(std::move(doc), error);
    {
        // Replaces the entry of an earlier version; scenes that still hold that shader keep it.
        std::lock_guard g(lock_);
        entries_.insert(key, Entry{modified, size, shader});
    }
    const QString first = shader->errorLog.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!shader->compiled()) {
        PLLog("ERR: ISF failed to compile %s: %s", qPrintable(key), qPrintable(first));
        // Reached only after a fresh compile, so a stored failure does not write its log again.
        if (logErrorToDisk)
            writeErrorLog(key, shader->errorLog);
    } else if (!first.isEmpty()) {
        PLLog("ERR: ISF %s loads with its fallbacks: %s", PLLogBoundedPath(key).constData(), PLLogBounded(first).constData());
    }
    return shader;
}

// Neither looks in the table nor adds to it.
std::shared_ptr<const ISFCompiledShader> ISFMSLCache::compileSource(const QByteArray& source, const QString& path)
{
    PLError error;
    auto doc = ISFMSLDoc::createFromSource(source, path, &error);
    return compileDoc(std::move(doc), error);
}

// Does not return null: a missing document gives a shader with no pipeline and the parser's
// message as its error text.
std::shared_ptr<const ISFCompiledShader> ISFMSLCache::compileDoc(std::shared_ptr<const ISFMSLDoc> doc,
                                                                 const PLError& error)
{
    auto shader = std::make_shared<ISFCompiledShader>();
    if (!doc) {
        shader->errorLog = error.localizedDescription();
        return shader;
    }
    shader->doc = doc;
    shader->program = ISFGLSLTranslator::translate(*doc);
    PLMTLRenderPipelineDescriptor d;
    d.label = QFileInfo(doc->path()).fileName();
    d.vertexFunction = std::make_shared<PLMTLFunction>(QStringLiteral("ISFVertex"), PLMTLFunctionType::Vertex,
                                                       shader->program.vertexSource);
    d.fragmentFunction = std::make_shared<PLMTLFunction>(d.label, PLMTLFunctionType::Fragment,
                                                         shader->program.fragmentSource);
    QString log;
    shader->pipeline = PLMTLRenderPipelineState::create(d, &log);
    QStringList text;
    // A failure without a log still gets a line of text, so that the first line reported is not
    // blank.
    if (!shader->pipeline)
        text.append(log.isEmpty() ? QStringLiteral("the shader did not compile") : log);
    // With a pipeline and no warnings the joined text is empty, which is how entryForURL knows
    // there is nothing to report.
    text.append(doc->warnings());
    shader->errorLog = text.join(QLatin1Char('\n'));
    return shader;
}

void ISFMSLCache::writeErrorLog(const QString& path, const QString& log) const
{
    if (!QDir().mkpath(transpilerErrorLogsDirectory()))
        return;
    // QSaveFile writes to a temporary file and replaces the target at commit, so a reader does not
    // find half a log. A failure at any step just leaves no new log.
    QSaveFile f(errorLogPathForURL(path));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(path.toUtf8() + "\n\n" + log.toUtf8() + "\n");
    f.commit();
}

// Forgets the entries in memory and returns their paths; error logs on disk stay, and shaders in
// use live on with their holders.
QStringList ISFMSLCache::clearCache()
{
    std::lock_guard g(lock_);
    QStringList paths = entries_.keys();
    entries_.clear();
    return paths;
}
