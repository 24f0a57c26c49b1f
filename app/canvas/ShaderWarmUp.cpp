/*
 * Builds a list of labelled compile jobs and runs them one after another on the calling thread,
 * giving events a short turn before each. Jobs for the functions of two GPU libraries come first,
 * then one for each usable path that a registered compiler supplies. That compiler is process-wide
 * state behind a mutex and is copied out before use, so it has to be registered before the run
 * starts to take part in it. The cache is set up, and emptied if the marker is not set, before the
 * first job runs, so that fresh results are not deleted.
 */
#include "app/canvas/ShaderWarmUp.h"

#include "app/canvas/CanvasSeams.h"

#include "platform/basics/PLProgressSheet.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace {
const QString kAutoClearKey = QStringLiteral("kISFMSLCacheAutoClearSem");
const QString kSheetTitle = QStringLiteral("Compiling ISF Shaders [Mirx6]");
constexpr double kWindowWidth = 550;
constexpr double kWindowHeight = 292;
constexpr int kCloseCode = -1002;

std::mutex gCompilerLock;
ShaderWarmUp::ISFCompiler gCompiler;

// Returns a copy, so the callbacks run with the lock released: one that calls setISFCompiler
// cannot deadlock, and a replacement leaves the copy in use untouched.
ShaderWarmUp::ISFCompiler compiler()
{
    std::lock_guard g(gCompilerLock);
    return gCompiler;
}

void clearCacheFolder(const QString& dir)
{
    QDir d(dir);
    // Hidden entries have to be asked for, since AllEntries alone leaves them out and they would
    // stay behind.
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // isDir follows links, so a link to a folder is removed as a file; recursing through it
        // would delete contents that lie outside the cache.
        const bool ok = fi.isDir() && !fi.isSymLink() ? QDir(fi.absoluteFilePath()).removeRecursively()
                                                      : QFile::remove(fi.absoluteFilePath());
        if (!ok)
            PLLog("\t\terr: unable to remove %s from the shader cache", qPrintable(fi.absoluteFilePath()));
    }
}

// Vertex/fragment pairs named "<name>VertShader" / "<name>FragShader", and kernels.
void addLibraryEntries(const std::shared_ptr<PLMTLLibrary>& lib, const std::shared_ptr<PLMTLDevice>& device,
                       QList<ShaderWarmUp::Entry>& out)
{
    if (!lib)
        return;
    const QString vertSuffix = QStringLiteral("VertShader");
    QStringList names = lib->functionNames();
    // Sorting makes the order of the jobs independent of the order in which the library lists its
    // functions.
    names.sort();
    for (const QString& name : names) {
        const auto fn = lib->newFunctionWithName(name);
        if (!fn)
            continue;
        if (fn->functionType() == PLMTLFunctionType::Kernel) {
            // Nothing is compiled here; the job captures what it needs by value and does the work
            // when run() calls it. The pipeline state is dropped at once, as only the act of
            // creating it matters. Without a usable context the job does nothing.
            out.append({name, [fn, device] {
                            PLGLContextGuard guard;
                            QString error;
                            if (guard && !PLMTLComputePipelineState::create(fn, &error))
                                PLLog("\t\terr: %s did not compile: %s", qPrintable(fn->name()), qPrintable(error));
                        }});
            continue;
        }
        // Fragment functions end here too: they are reached only through their vertex partner, so
        // a pair gives one entry and not two.
        if (fn->functionType() != PLMTLFunctionType::Vertex || !name.endsWith(vertSuffix))
            continue;
        // For "blurVertShader" the base is "blur", the partner looked up is "blurFragShader", and
        // the sheet shows "blur".
        const QString base = name.left(name.size() - vertSuffix.size());
        const auto frag = lib->newFunctionWithName(base + QStringLiteral("FragShader"));
        if (!frag || frag->functionType() != PLMTLFunctionType::Fragment)
            continue;
        out.append({base, [fn, frag, base, device] {
                        PLGLContextGuard guard;
                        if (!guard)
                            return;
                        PLMTLRenderPipelineDescriptor d;
                        d.vertexFunction = fn;
                        d.fragmentFunction = frag;
                        d.label = base;
                        QString error;
                        if (!PLMTLRenderPipelineState::create(d, &error))
                            PLLog("\t\terr: %s did not compile: %s", qPrintable(base), qPrintable(error));
                    }});
    }
}
} // namespace

void ShaderWarmUp::setISFCompiler(ISFCompiler c)
{
    std::lock_guard g(gCompilerLock);
    gCompiler = std::move(c);
}

QString ShaderWarmUp::cacheDirectory()
{
    return PLCacheFolder(QStringLiteral("ISFBinCache"));
}

bool ShaderWarmUp::clearCacheOnceIfNeeded(UserDefaults& defaults)
{
    // Only a stored number equal to 1 stops the clearing; a missing marker or the text "1" lets it
    // run.
    if (PLSnapshotValue::number(defaults.objectForKey(kAutoClearKey)) == 1.0)
        return false;
    const ISFCompiler c = compiler();
    if (c.clearCache)
        c.clearCache();
    else
        clearCacheFolder(cacheDirectory());
    // Set after the clearing, so a launch that dies halfway leaves no marker and the next one
    // clears again.
    defaults.setInteger(1, kAutoClearKey);
    defaults.synchronize();
    return true;
}

QRectF ShaderWarmUp::progressWindowFrame(const QRectF& screen)
{
    // isValid needs a positive width and height, so a frame without area loses its position as
    // well and the window is centred on the origin.
    const QRectF s = screen.isValid() ? screen : QRectF();
    return QRectF(s.x() + s.width() / 2 - kWindowWidth / 2, s.y() + s.height() / 2 - kWindowHeight / 2,
                  kWindowWidth, kWindowHeight);
}

QList<ShaderWarmUp::Entry> ShaderWarmUp::builtInEntries(const std::shared_ptr<PLMTLDevice>& device)
{
    QList<Entry> out;
    addLibraryEntries(PLMTLLibrary::frameworkLibrary(), device, out);
    addLibraryEntries(PLMTLLibrary::defaultLibrary(), device, out);
    return out;
}

void ShaderWarmUp::run(const std::shared_ptr<PLMTLDevice>& device)
{
    // The panels put the sheet on its transparent, click-through window; without them the
    // warm-up runs unseen.
    const std::shared_ptr<PLProgressSheet> sheet = CanvasSeams::beginShaderWarmUpSheet(kSheetTitle).value_or(nullptr);

    // One copy serves the gathering and the compiling, so both come from the same registration.
    const ISFCompiler c = compiler();
    if (c.installPrimaryCache)
        c.installPrimaryCache(cacheDirectory());
    clearCacheOnceIfNeeded(UserDefaults::standardUserDefaults());

    PLLog("**** Beginning to cache ISFs");
    QList<Entry> entries = builtInEntries(device);
    // Both callbacks are needed; with just one of them no ISF entries are added.
    if (c.gatherPaths && c.compile) {
        for (const QString& path : c.gatherPaths()) {
            const QUrl url = QUrl::fromLocalFile(path);
            if (path.isEmpty() || !url.isValid())
                continue;
            auto compile = c.compile;
            entries.append({QFileInfo(path).fileName(), [compile, path, device] { compile(path, device); }});
        }
    }
    const qsizetype n = entries.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (sheet) {
            sheet->setTopLabel(entries[i].label);
            // The bar shows the share finished before this entry: with four entries it reads 0,
            // 0.25, 0.5 and 0.75. An empty list skips the loop, so n is never zero in the
            // division.
            sheet->setTopBarValue(double(i) / double(n));
        }
        // Let the main run loop run for a moment, so that the sheet draws and launch work flows.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Calling an empty std::function throws, so an entry without work only shows its label.
        if (entries[i].compile)
            entries[i].compile();
    }
    PLLog("**** Finished caching ISFs");
    if (sheet)
        sheet->closeWithReturnCode(kCloseCode);
}
