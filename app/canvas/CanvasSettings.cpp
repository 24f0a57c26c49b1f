/*
 * Holds process-wide values behind static accessors: flags and single numbers in atomics, the
 * default size and the picture path each under a mutex. readSettings fills the rate, the size and
 * the flags from the user defaults, putting a built-in value where a stored one is absent or
 * unusable, and the setters overwrite them later. The texture limit bounds a default size on both
 * ways in, but only at the moment the size is stored: changing the limit afterwards leaves the
 * stored size as it is.
 */
#include "app/canvas/CanvasSettings.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace {
constexpr double kDefaultFPS = 30.0;
constexpr double kDefaultWidth = 1280.0;
constexpr double kDefaultHeight = 720.0;
std::atomic<float> gCanvasDefaultFPS{float(kDefaultFPS)};
// Two doubles cannot be swapped in one atomic step here, so the lock keeps a reader from pairing a
// new width with an old height.
std::mutex gDefaultSizeLock;
QSizeF gCanvasDefaultSize(kDefaultWidth, kDefaultHeight);
std::atomic<bool> gDisplayDrivenRenderer{true};
std::atomic<bool> gApplyFXToDuplicateFrames{false};
std::atomic<double> gMax2DTextureSize{16384.0};
std::atomic<bool> gSkipCanvasRender{false};

// The picture's path, read by each new canvas on the main thread.
std::mutex gDisabledImagePathLock;
// Null means that no path was set, and the getter then builds the one in the resources folder.
QString gDisabledImagePath;

// How a refused value reads in the log.
QByteArray describe(const QVariant& v)
{
    // The quotes tell a text such as "30" from the number 30 in the log line.
    if (v.metaType().id() == QMetaType::QString)
        return '"' + v.toString().toUtf8() + '"';
    // The second test prints a double by its value even when number() gives nothing for it.
    if (PLSnapshotValue::number(v) || v.metaType().id() == QMetaType::Double)
        return v.toString().toUtf8();
    return QByteArray("a value of type ") + v.typeName();
}

// One side of a stored default size: whole pixels, 1 ... max.
double defaultSide(const UserDefaults& d, const char* key, double fallback)
{
    const QVariant v = d.objectForKey(QString::fromLatin1(key));
    if (!v.isValid())
        return fallback;
    const double max = CanvasSettings::max2DTextureSize();
    const std::optional<double> n = PLSnapshotValue::number(v);
    // Tested before the fraction is cut, so 0.5 is refused here and never becomes a side of 0.
    if (!n || *n < 1.0) {
        PLLog("\t\terr: \"%s\" holds %s, not a usable size; using %g - %s", key, describe(v).constData(),
              fallback, "+[Canvas initialize]");
        return fallback;
    }
    // 1080.7 becomes 1080. With a limit of 16384, 16384.5 is cut to 16384 and passes without a log
    // line.
    const double side = std::trunc(*n);
    if (side > max) {
        PLLog("\t\terr: \"%s\" holds %g, above the largest texture size; using %g - %s", key, side, max,
              "+[Canvas initialize]");
        return max;
    }
    return side;
}
} // namespace

// A key without a value goes back to its built-in default, so another call also replaces what the
// setters stored since.
void CanvasSettings::readSettings(const UserDefaults& d)
{
    const QVariant fps = d.objectForKey(QStringLiteral("defaultCanvasFPS"));
    if (fps.isValid()) {
        // A rate of 0 would make the render period infinite; fall back to the default instead.
        const std::optional<double> n = PLSnapshotValue::number(fps);
        // The setter both checks and stores; it also refuses a number too large for a float, such
        // as 1e300.
        if (!n || !setCanvasDefaultFPS(*n)) {
            PLLog("\t\terr: \"defaultCanvasFPS\" holds %s, not a usable rate; using 30 - %s",
                  describe(fps).constData(), "+[Canvas initialize]");
            // A refusing setter leaves the former rate in place, so the default has to be stored
            // explicitly.
            gCanvasDefaultFPS.store(float(kDefaultFPS));
        }
    } else {
        gCanvasDefaultFPS.store(float(kDefaultFPS));
    }
    // Both sides are read, and any complaint logged, before the lock is taken; it covers just the
    // assignment.
    const double w = defaultSide(d, "defaultCanvasWidth", kDefaultWidth);
    const double h = defaultSide(d, "defaultCanvasHeight", kDefaultHeight);
    {
        std::lock_guard g(gDefaultSizeLock);
        gCanvasDefaultSize = QSizeF(w, h);
    }
    const QVariant dd = d.objectForKey(QStringLiteral("displayDrivenRenderer"));
    gDisplayDrivenRenderer.store(PLSnapshotValue::boolean(dd).value_or(true));
    const QVariant fx = d.objectForKey(QStringLiteral("applyFXToDuplicateFrames"));
    gApplyFXToDuplicateFrames.store(PLSnapshotValue::boolean(fx).value_or(false));
    // On only for the value 1 (a stored YES counts as 1).
    const QVariant skip = d.objectForKey(QStringLiteral("skipCanvasRender"));
    // An empty optional never equals 1.0, so a missing or unreadable value means off, as do 0.5
    // and 2.
    gSkipCanvasRender.store(PLSnapshotValue::number(skip) == 1.0);
}

float CanvasSettings::canvasDefaultFPS()
{
    return gCanvasDefaultFPS.load();
}

bool CanvasSettings::setCanvasDefaultFPS(double fps)
{
    // Checked after narrowing, because a tiny positive double can become 0 as a float.
    const float f = float(fps);
    if (!std::isfinite(f) || !(f > 0.0f))
        return false;
    gCanvasDefaultFPS.store(f);
    return true;
}

QSizeF CanvasSettings::canvasDefaultSize()
{
    std::lock_guard g(gDefaultSizeLock);
    return gCanvasDefaultSize;
}

void CanvasSettings::setCanvasDefaultSize(const QSizeF& size)
{
    const double max = max2DTextureSize();
    std::lock_guard g(gDefaultSizeLock);
    // NaN passes through std::clamp unchanged, so it is caught first and that side keeps its
    // present value; infinities clamp to 1 or the limit. Fractions stay, unlike in defaultSide.
    const double w = std::isnan(size.width()) ? gCanvasDefaultSize.width() : std::clamp(size.width(), 1.0, max);
    const double h = std::isnan(size.height()) ? gCanvasDefaultSize.height() : std::clamp(size.height(), 1.0, max);
    gCanvasDefaultSize = QSizeF(w, h);
}

bool CanvasSettings::displayDrivenRendererFlag() { return gDisplayDrivenRenderer.load(); }
void CanvasSettings::setDisplayDrivenRendererFlag(bool on) { gDisplayDrivenRenderer.store(on); }
bool CanvasSettings::applyFXToDuplicateFramesFlag() { return gApplyFXToDuplicateFrames.load(); }
void CanvasSettings::setApplyFXToDuplicateFramesFlag(bool on) { gApplyFXToDuplicateFrames.store(on); }
bool CanvasSettings::skipCanvasRenderFlag() { return gSkipCanvasRender.load(); }
void CanvasSettings::setSkipCanvasRenderFlag(bool on) { gSkipCanvasRender.store(on); }

double CanvasSettings::max2DTextureSize()
{
    return gMax2DTextureSize.load();
}

void CanvasSettings::setMax2DTextureSize(double size)
{
    // Keeps the limit at 1 or more, which std::clamp relies on: its lower bound must not exceed
    // its upper one.
    if (std::isfinite(size) && size >= 1.0)
        gMax2DTextureSize.store(std::trunc(size));
}

QString CanvasSettings::canvasDisabledImagePath()
{
    {
        std::lock_guard g(gDisabledImagePathLock);
        if (!gDisabledImagePath.isNull())
            return gDisabledImagePath;
    }
    return PLResourcesFolder() + QStringLiteral("/CanvasRenderingDisabled.jpg");
}

void CanvasSettings::setCanvasDisabledImagePath(const QString& path)
{
    // A null string brings the default picture back; an empty one that is not null is kept and
    // returned as it is.
    std::lock_guard g(gDisabledImagePathLock);
    gDisabledImagePath = path;
}
