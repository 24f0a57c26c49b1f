/*
 * Loads, applies and stores the rendering preferences and runs the rebuild of the compiled-shader
 * cache. load fills a Shown for the controls; when forced it first sends the factory values
 * through the same setters the controls use, so applying and storing follow one path. The setters
 * pass values on to Canvas, ProjCanvas or CIQCWarning and, where the value taken can differ from
 * the request, answer with the former. The rebuild works on a pool thread behind one atomic flag,
 * which is cleared just before the caller's callback runs.
 */
#include "prefs/models/PrefsRendering.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvas.h"
#include "platform/basics/PLProgressSheet.h"
#include "platform/foundation/PLLog.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"
#include "ui/controls/models/CIQCWarning.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const QString kMSAA = QStringLiteral("MSAAAmount");
const QString kWidth = QStringLiteral("defaultCanvasWidth");
const QString kHeight = QStringLiteral("defaultCanvasHeight");
const QString kCanvasFPS = QStringLiteral("defaultCanvasFPS");
const QString kLayerFPS = QStringLiteral("defaultLayerFPS");
const QString kSkip = QStringLiteral("skipCanvasRender");
const QString kApplyFX = QStringLiteral("applyFXToDuplicateFrames");

// Atomic, so multisampleCount can be called on another thread than the setter's. It stays 1 until
// load or setMultisampleCount runs.
std::atomic<int> gMultisamples{1};

// Ten significant digits without trailing zeros: 1920 gives "1920" and 29.97 gives "29.97", not
// the binary tail of the double.
QString shown(double v)
{
    return QString::number(v, 'g', 10);
}

const QString& keyOf(PrefsRendering::Field f)
{
    switch (f) {
    case PrefsRendering::Field::CanvasWidth: return kWidth;
    case PrefsRendering::Field::CanvasHeight: return kHeight;
    case PrefsRendering::Field::CanvasFPS: return kCanvasFPS;
    case PrefsRendering::Field::LayerFPS: break;
    }
    return kLayerFPS;
}

double factoryOf(PrefsRendering::Field f)
{
    switch (f) {
    case PrefsRendering::Field::CanvasWidth: return 1920;
    case PrefsRendering::Field::CanvasHeight: return 1080;
    default: return 30;
    }
}

// The value in force: the live class setting where there is one, else the stored number.
double current(PrefsRendering::Field f)
{
    switch (f) {
    case PrefsRendering::Field::CanvasWidth: return Canvas::canvasDefaultSize().width();
    case PrefsRendering::Field::CanvasHeight: return Canvas::canvasDefaultSize().height();
    case PrefsRendering::Field::CanvasFPS: return Canvas::canvasDefaultFPS();
    case PrefsRendering::Field::LayerFPS: break;
    }
    return PrefsRendering::defaultLayerFPS();
}

} // namespace

QStringList PrefsRendering::keys()
{
    return {kMSAA,    kCanvasFPS, kWidth,
            kHeight,  kLayerFPS,  QStringLiteral("safeQCRenderFlag"),
            kSkip,    kApplyFX,   QString::fromLatin1(CIQCWarning::kDefaultsKey),
            QStringLiteral("virtualScreenRendererName"), QStringLiteral("virtualScreenRendererIndex")};
}

PrefsRendering::Shown PrefsRendering::load(bool force)
{
    Shown s;
    const std::optional<double> msaa = PrefsDefaults::storedNumber(kMSAA);
    // An absent number counts as 1. Going through the setter writes the clamped value back, so a
    // stored 12 becomes 8 in the store, in the live count and in the control.
    s.msaa = setMultisampleCount(force || !msaa ? 1 : int(*msaa));
    PLLog("\t\tQCAA is %d", s.msaa);

    if (force) {
        // The order the rates and sizes are applied in: layer rate, width, height, canvas rate.
        for (Field f : {Field::LayerFPS, Field::CanvasWidth, Field::CanvasHeight, Field::CanvasFPS})
            fieldUsed(f, shown(factoryOf(f)));
    }
    // Read after the forced pass, so a forced load shows what fieldUsed has just stored.
    const auto fieldText = [](Field f) {
        const std::optional<double> n = PrefsDefaults::storedNumber(keyOf(f));
        return shown(n ? *n : factoryOf(f));
    };
    s.canvasWidth = fieldText(Field::CanvasWidth);
    s.canvasHeight = fieldText(Field::CanvasHeight);
    s.canvasFPS = fieldText(Field::CanvasFPS);
    s.layerFPS = fieldText(Field::LayerFPS);

    if (force) {
        setSkipCanvasRender(false);
        setApplyFXToDuplicateFrames(false);
    }
    s.skipCanvasRender = PrefsDefaults::storedNumber(kSkip).value_or(0) != 0;
    s.applyFXToDuplicateFrames = PrefsDefaults::storedNumber(kApplyFX).value_or(0) != 0;
    PLLog("\t\tskipCanvasRender is %d", int(s.skipCanvasRender));
    PLLog("\t\tapplyFXToDuplicateFrames is %d", int(s.applyFXToDuplicateFrames));

    if (force && CIQCWarning::warningType() != 0)
        setQCWarningType(0);
    s.qcWarningType = force ? 0 : CIQCWarning::warningType();
    PLLog("\t\tCIQCWarningType is %ld", long(s.qcWarningType));
    return s;
}

int PrefsRendering::setMultisampleCount(int count)
{
    // Both ends are allowed: -3 gives 0 and 20 gives 8. The caller must show the returned count,
    // not the one it passed.
    count = std::clamp(count, 0, kMaxMultisamples);
    PLLog("\t\tQC AA is %d", count);
    gMultisamples.store(count);
    PrefsDefaults::storeSetting(kMSAA, qint64(count));
    return count;
}

int PrefsRendering::multisampleCount()
{
    return gMultisamples.load();
}

QString PrefsRendering::fieldUsed(Field field, const QString& text)
{
    const std::optional<double> typed = PrefsDefaults::evaluateNumber(text);
    // Writing the test as "not above 0" after the finite check turns away NaN and infinity along
    // with 0 and negative numbers; the field then goes back to the value in force.
    if (!typed || !std::isfinite(*typed) || !(*typed > 0))
        return shown(current(field));
    double v = *typed;
    switch (field) {
    case Field::CanvasWidth:
        // Canvas takes width and height as one size, so the other side is passed along unchanged.
        // The width is read back so that the stored and shown number is the one Canvas holds,
        // should it adjust the request.
        Canvas::setCanvasDefaultSize(QSizeF(v, Canvas::canvasDefaultSize().height()));
        v = Canvas::canvasDefaultSize().width();
        break;
    case Field::CanvasHeight:
        Canvas::setCanvasDefaultSize(QSizeF(Canvas::canvasDefaultSize().width(), v));
        v = Canvas::canvasDefaultSize().height();
        break;
    case Field::CanvasFPS:
        // A rate that Canvas refuses is not stored either.
        if (!Canvas::setCanvasDefaultFPS(v))
            return shown(current(field));
        break;
    // There is no live value to update here: defaultLayerFPS reads the stored number at each call.
    case Field::LayerFPS:
        break;
    }
    PrefsDefaults::storeSetting(keyOf(field), double(v));
    return shown(v);
}

void PrefsRendering::setSkipCanvasRender(bool on)
{
    PrefsDefaults::storeSetting(kSkip, qint64(on ? 1 : 0));
    ProjCanvas::setSkipCanvasRenderFlag(on);
}

void PrefsRendering::setApplyFXToDuplicateFrames(bool on)
{
    Canvas::setApplyFXToDuplicateFramesFlag(on);
    PrefsDefaults::storeSetting(kApplyFX, bool(on));
}

bool PrefsRendering::setQCWarningType(int type)
{
    // Clamped before the comparison: 5 becomes 2, so with 2 already in force the answer is false
    // and nothing is set.
    type = std::clamp(type, 0, 2);
    if (type == CIQCWarning::warningType())
        return false;
    CIQCWarning::setWarningType(type);
    return true;
}

double PrefsRendering::defaultLayerFPS()
{
    const std::optional<double> n = PrefsDefaults::storedNumber(kLayerFPS);
    // An absent key and a stored number of 0 or less both give 30, so a caller can divide by the
    // result.
    return n && *n > 0 ? *n : 30;
}

namespace {
std::atomic<bool> gRebuildInFlight{false};
} // namespace

bool PrefsRendering::shaderCacheRebuildInFlight()
{
    return gRebuildInFlight.load();
}

bool PrefsRendering::rebuildShaderCache(std::shared_ptr<PLProgressSheet> sheet, std::function<void()> done)
{
    // exchange sets the flag and tells its old value in one step, so of two simultaneous calls
    // just one goes on. The refused call's callback does not run.
    if (gRebuildInFlight.exchange(true)) {
        PLLog("%s ... ISF cache rebuild already in flight, ignoring", __func__);
        return false;
    }
    PLLog("%s should be clearing ISF cache...", __func__);
    const std::shared_ptr<ISFMSLCache> cache = ISFMSLCache::primary();
    // The paths the cache has just forgotten are the worker's list of files to compile again.
    const QStringList paths = cache->clearCache();
    PLLog("cleared URLs %s", qPrintable(paths.join(QStringLiteral(", "))));
    if (sheet) {
        sheet->setTitleLabel(QStringLiteral("Compiling Shaders"));
        sheet->setTopLabel(QString());
        sheet->setTopBarIndeterminate(false);
        sheet->setTopBarValue(0);
    }
    // The task holds its own references to the cache and the sheet, so both outlive this call even
    // if the primary cache is replaced meanwhile. The lambda is mutable because the callback is
    // moved out of it at the end.
    QThreadPool::globalInstance()->start([cache, paths, sheet, done = std::move(done)]() mutable {
        PLLog("**** Beginning to cache ISFs");
        for (int i = 0; i < paths.size(); ++i) {
            if (!QFileInfo::exists(paths[i]))
                continue;
            if (sheet) {
                sheet->setTopLabel(QFileInfo(paths[i]).fileName());
                // The share done before this file: with three paths 0, 1/3 and 2/3. Skipped files
                // still count in the divisor, and 1 is never reached.
                sheet->setTopBarValue(double(i) / double(paths.size()));
            }
            cache->getCachedISFAtURL(paths[i], 2, true);
        }
        PLLog("**** Finished caching ISFs");
        if (sheet)
            sheet->closeWithReturnCode(-1002);
        // The flag falls before the callback runs, so the callback may start the next rebuild.
        // Both steps are queued to the application's thread; without an application object they
        // run right here on the pool thread.
        auto finish = [done = std::move(done)] {
            gRebuildInFlight.store(false);
            if (done)
                done();
        };
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(finish), Qt::QueuedConnection);
        else
            finish();
    });
    return true;
}
