/*
 * Turns one X11 window into a video input: while enabled, a render() that its throttler lets
 * through grabs the window, and publishImage() cuts the grab by padding and size limit, uploads it
 * and hands it to the tap. Having a tap is what being enabled means. Padding, limit and last
 * enable date are kept in a process-wide table keyed by display name: loadController() reads an
 * entry, dumpPaddingAndSizeToGlobal() writes it back, and a property list file carries the table
 * between runs. nameLock_ guards names and geometry, tapLock_ the tap and throttler; two
 * file-level locks guard the table and the enabled list.
 */
#include "io/video-in/WindowInput.h"

#include "app/canvas/Canvas.h"
#include "app/pacing/PLFPSAdapt.h"
#include "audio/PLRunningAppsAudioCaptureManager.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <shared_mutex>
#include <unistd.h>

namespace {

std::shared_mutex settingsLock;
// Hands out a reference to the one table, so a caller must hold settingsLock for as long as it
// uses the result: shared for reading, exclusive for a change.
QVariantMap& settingsTable()
{
    static QVariantMap table;
    return table;
}

std::shared_mutex enabledLock;
// Weak pointers, so being listed does not keep an input alive. Expired entries are skipped by
// enabledWindowInputs() and swept out by the next disable().
std::vector<std::weak_ptr<WindowInput>>& enabledList()
{
    static std::vector<std::weak_ptr<WindowInput>> list;
    return list;
}

// These strings are the keys inside a saved entry; with one changed, values already in the file
// would no longer be found.
const QString kL = QStringLiteral("lPad"), kR = QStringLiteral("rPad"), kT = QStringLiteral("tPad"), kB = QStringLiteral("bPad");
const QString kLimitFlag = QStringLiteral("limitSizeFlag"), kLimit = QStringLiteral("limitSize");
const QString kDate = QStringLiteral("lastEnableDate");

// The text form of a size: "{w, h}".
QString sizeText(QSizeF s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
}

// Reads what sizeText() writes: "{640, 480}" loses its braces, splits at the comma and gives 640 x
// 480. Missing braces, a part count other than two or a part that is not a finite number gives
// nullopt, and loadController() then keeps the limit it had.
std::optional<QSizeF> parseSize(const QString& text)
{
    QString t = text.trimmed();
    if (!t.startsWith(u'{') || !t.endsWith(u'}'))
        return std::nullopt;
    const QStringList parts = t.mid(1, t.size() - 2).split(u',');
    bool okW = false, okH = false;
    if (parts.size() != 2)
        return std::nullopt;
    const double w = parts[0].trimmed().toDouble(&okW), h = parts[1].trimmed().toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    return QSizeF(w, h);
}

// The file is read on first use, not at start-up.
std::once_flag settingsOnce;
// Must run before settingsLock is taken: the load takes that lock exclusively itself, and the
// mutex is not recursive.
void ensureSettingsLoaded()
{
    std::call_once(settingsOnce, [] { WindowInput::loadFromAppSupport(); });
}

} // namespace

std::shared_ptr<WindowInput> WindowInput::create(std::shared_ptr<PLX11Capture> capture)
{
    // The input has to be owned by a shared_ptr, because enable() calls shared_from_this(), which
    // throws otherwise.
    return std::make_shared<WindowInput>(capture ? std::move(capture) : PLX11Capture::shared());
}

WindowInput::WindowInput(std::shared_ptr<PLX11Capture> capture) : capture_(std::move(capture)), throttler_(PLFPSAdapt::create())
{
    const Canvas* canvas = Canvas::mainCanvas();
    throttler_->setFPS(defaultCaptureFPS(canvas ? canvas->nominalRenderingFPS() : 30.0));
}

WindowInput::~WindowInput()
{
    prepareToBeDeleted();
}

QString WindowInput::description() const
{
    const QRectF f = frame();
    return QStringLiteral("<GlWinDesc %1/%2, %3, %4 x %5>").arg(appName(), winName()).arg(winNum()).arg(f.width(), 0, 'f', 6).arg(f.height(), 0, 'f', 6);
}

// A rate that is not finite or not positive counts as 30. Halving keeps to a simple fraction of
// the canvas rate: 60 gives 30, and 144 goes through 72 and 36 to 18.
double WindowInput::defaultCaptureFPS(double nominalFPS)
{
    double fps = std::isfinite(nominalFPS) && nominalFPS > 0 ? nominalFPS : 30.0;
    while (fps > 30.0)
        fps *= 0.5;
    return fps;
}

// Padding and limit are in window points, so they are scaled by image width over window width. A
// 240 x 160 image of a window 120 wide has scale 2: left padding 10 and top padding 5 leave 220 x
// 150, and a limit of 100 x 50 then cuts that to 200 x 100.
QSize WindowInput::usableSize(QSize image, double frameWidth, int l, int r, int t, int b, bool limitOn, QSizeF limit)
{
    if (image.width() <= 0 || image.height() <= 0 || !(frameWidth > 0))
        return {0, 0};
    const double s = image.width() / frameWidth;
    // Clamped before the cast, since converting a double outside the integer's range is undefined.
    auto trunc = [](double v) { return std::isfinite(v) ? qint64(std::clamp(v, -1e9, 1e9)) : qint64(0); };
    qint64 w = image.width() - trunc(l * s) - trunc(r * s);
    qint64 h = image.height() - trunc(b * s) - trunc(t * s);
    // Padding larger than the image ends at 0, and negative padding cannot grow the result past
    // the image.
    w = std::clamp<qint64>(w, 0, image.width());
    h = std::clamp<qint64>(h, 0, image.height());
    if (limitOn) {
        w = std::min<qint64>(w, std::max<qint64>(0, trunc(limit.width() * s)));
        h = std::min<qint64>(h, std::max<qint64>(0, trunc(limit.height() * s)));
    }
    return QSize(int(w), int(h));
}

void WindowInput::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Settings are stored first, because dumpPaddingAndSizeToGlobal() does nothing once deleted_
    // is set.
    dumpPaddingAndSizeToGlobal();
    deleted_ = true;
    disable();
    std::lock_guard g(tapLock_);
    // Catches a tap made by an enable() that had passed its own deleted() test before the flag was
    // set.
    if (tap_) {
        tap_->prepareToBeDeleted();
        tap_.reset();
        liveTap_.publish(nullptr);
    }
}

// --- saved settings ---

QString WindowInput::savedSettingsPath()
{
    return QDir(PLUserFolder()).filePath(QStringLiteral("SavedWindowServerPos"));
}

void WindowInput::loadFromAppSupport()
{
    const QString path = savedSettingsPath();
    if (!QFileInfo::exists(path))
        return;
    const QVariant v = PLPropertyList::readFile(path);
    if (v.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap loaded = v.toMap();
    std::unique_lock g(settingsLock);
    // Entries are merged in, a file entry replacing one of the same name; values that are not maps
    // are skipped.
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        if (it.value().typeId() == QMetaType::QVariantMap)
            settingsTable().insert(it.key(), it.value());
}

// The paddings must all be present and zero, and the limit on at 640 x 480, which is how a new
// input starts. The date is not looked at, so an entry of a window that was once enabled can count
// as default too.
bool WindowInput::isDefaultSnap(const QVariantMap& e)
{
    for (const QString& k : {kL, kR, kT, kB})
        if (!e.contains(k) || e.value(k).toLongLong() != 0)
            return false;
    if (!e.value(kLimitFlag).toBool())
        return false;
    const auto limit = parseSize(e.value(kLimit).toString());
    return limit && *limit == QSizeF(640, 480);
}

void WindowInput::pruneSavedSettings(QVariantMap& table)
{
    constexpr int kMax = 500;
    if (table.size() > kMax)
        table.removeIf([](const auto& it) { return isDefaultSnap(it.value().toMap()); });
    if (table.size() > kMax)
        table.removeIf([](const auto& it) { return !it.value().toMap().value(kDate).toDateTime().isValid(); });
    if (table.size() > kMax) {
        QList<QDateTime> dates;
        for (const auto& v : std::as_const(table))
            dates.append(v.toMap().value(kDate).toDateTime());
        std::sort(dates.begin(), dates.end());
        // More than 500 entries remain here and all have dates, so the index is valid. With 501 it
        // is 101 in ascending order: entries 0 to 101 go and 399 stay, or fewer when later ones
        // share the cut-off date.
        const QDateTime cutOff = dates.at(dates.size() - 400);
        table.removeIf([&](const auto& it) {
            const QDateTime d = it.value().toMap().value(kDate).toDateTime();
            return !d.isValid() || d <= cutOff;
        });
    }
}

void WindowInput::saveToAppSupport()
{
    ensureSettingsLoaded();
    // Exclusive, because pruning changes the live table and not a copy.
    std::unique_lock g(settingsLock);
    pruneSavedSettings(settingsTable());
    const QString path = savedSettingsPath();
    if (path.isEmpty()) {
        PLLog("\t\tERR: pathToFile was NIL at %s", "saveToAppSupport");
        return;
    }
    PLError error;
    if (!PLPropertyList::writeFile(path, settingsTable(), PLPropertyListFormat::XML, &error))
        PLLog("\t\terr: couldn't write the saved window settings");
}

QVariantMap WindowInput::savedSettings()
{
    ensureSettingsLoaded();
    std::shared_lock g(settingsLock);
    return settingsTable();
}

void WindowInput::setSavedSettings(const QVariantMap& table)
{
    // Loading first uses up the once-flag; otherwise a later first use would merge the file into
    // the table set here.
    ensureSettingsLoaded();
    std::unique_lock g(settingsLock);
    settingsTable() = table;
}

QList<std::shared_ptr<WindowInput>> WindowInput::enabledWindowInputs()
{
    QList<std::shared_ptr<WindowInput>> out;
    std::shared_lock g(enabledLock);
    for (const auto& w : enabledList())
        if (auto in = w.lock(); in && in->enabled())
            out.append(in);
    return out;
}

void WindowInput::dumpPaddingAndSizeToGlobal()
{
    // Before loadController() the fields may still hold their defaults, which would overwrite the
    // values saved under this name.
    if (!hasController() || deleted())
        return;
    const QString name = MirxName();
    if (name.isNull())
        return;
    const QDateTime date = lastEnableDate();
    const QSizeF limit = limitSize();
    ensureSettingsLoaded();
    std::unique_lock g(settingsLock);
    // An undated input with default values needs no entry: loadController() leaves a field alone
    // when its key is missing, so the result is the same.
    if (!date.isValid() && lPad() == 0 && rPad() == 0 && tPad() == 0 && bPad() == 0 && limitSizeFlag() && limit == QSizeF(640, 480)) {
        settingsTable().remove(name);
        return;
    }
    QVariantMap e{{kL, lPad()}, {kR, rPad()}, {kT, tPad()}, {kB, bPad()}, {kLimitFlag, limitSizeFlag()}, {kLimit, sizeText(limit)}};
    if (date.isValid())
        e.insert(kDate, date);
    settingsTable().insert(name, e);
}

// --- description ---

QString WindowInput::appName() const
{
    std::lock_guard g(nameLock_);
    return appName_;
}

void WindowInput::setAppName(const QString& s)
{
    std::lock_guard g(nameLock_);
    appName_ = s;
}

QString WindowInput::winName() const
{
    std::lock_guard g(nameLock_);
    return winName_;
}

void WindowInput::setWinName(const QString& s)
{
    std::lock_guard g(nameLock_);
    winName_ = s;
}

QRectF WindowInput::frame() const
{
    std::lock_guard g(nameLock_);
    return frame_;
}

void WindowInput::setFrame(const QRectF& f)
{
    if (deleted())
        return;
    std::lock_guard g(nameLock_);
    frame_ = f;
}

QString WindowInput::MirxName() const
{
    std::lock_guard g(nameLock_);
    return name_;
}

bool WindowInput::isThisAppsWindow() const
{
    // A known process ID decides alone; the name is compared only without one.
    if (ownerPID() > 0)
        return ownerPID() == int(getpid());
    const QString app = appName();
    // A null QString equals an empty one, so the null test keeps a nameless window from matching
    // an empty application name.
    return !app.isNull() && app == QCoreApplication::applicationName();
}

std::shared_ptr<PLAudioDevice> WindowInput::associatedAudioDevice()
{
    if (deleted())
        return nullptr;
    auto& apps = PLRunningAppsAudioCaptureManager::defaultManager();
    if (ownerPID() > 0)
        return apps.deviceWithProcessID(ownerPID());
    return apps.deviceForAppNamed(appName());
}

std::shared_ptr<PLAudioDevice> WindowInput::associatedAudioDeviceForLayer()
{
    return deleted() || isThisAppsWindow() ? nullptr : associatedAudioDevice();
}

std::shared_ptr<PLAudioDevice> WindowInput::associatedAudioDeviceForMonitor()
{
    return associatedAudioDeviceForLayer();
}

// Builds the display name from program and title: "MirxWinTest" and "Green" ask for
// "MirxWinTest-Green". The name is null while this runs and stays null if either part is null; an
// empty title is accepted. nameLock_ is released around the call into ProjVideoInputs.
void WindowInput::calcMirxName()
{
    QString app, win;
    {
        std::lock_guard g(nameLock_);
        name_.clear();
        name_ = QString();
        app = appName_;
        win = winName_;
    }
    if (app.isNull() || win.isNull())
        return;
    const QString unique = ProjVideoInputs::createUniqueNameForDeviceName(QStringLiteral("%1-%2").arg(app, win));
    std::lock_guard g(nameLock_);
    name_ = unique;
}

// --- settings ---

void WindowInput::setLPad(int v) { if (!deleted()) lPad_ = v; }
void WindowInput::setRPad(int v) { if (!deleted()) rPad_ = v; }
void WindowInput::setTPad(int v) { if (!deleted()) tPad_ = v; }
void WindowInput::setBPad(int v) { if (!deleted()) bPad_ = v; }
void WindowInput::setLimitSizeFlag(bool on) { if (!deleted()) limitSizeFlag_ = on; }

QSizeF WindowInput::limitSize() const
{
    std::lock_guard g(nameLock_);
    return limitSize_;
}

void WindowInput::setLimitSize(QSizeF s)
{
    if (deleted())
        return;
    std::lock_guard g(nameLock_);
    limitSize_ = s;
}

double WindowInput::throttlerFPS() const
{
    std::lock_guard g(tapLock_);
    return throttler_->fps();
}

void WindowInput::setThrottlerFPS(double fps)
{
    std::lock_guard g(tapLock_);
    throttler_->setFPS(fps);
}

QDateTime WindowInput::lastEnableDate() const
{
    std::lock_guard g(nameLock_);
    return lastEnableDate_;
}

void WindowInput::setLastEnableDate(const QDateTime& d)
{
    std::lock_guard g(nameLock_);
    lastEnableDate_ = d;
}

QSizeF WindowInput::calcFrame() const
{
    const QRectF f = frame();
    // The upper bound is kept at 0 or more because std::clamp needs its low bound not above its
    // high one. A frame 800 x 600 with paddings 20 and 30 at the sides gives 750 x 600, then 640 x
    // 480 under the default limit.
    double w = std::clamp(f.width() - lPad() - rPad(), 0.0, std::max(0.0, f.width()));
    double h = std::clamp(f.height() - tPad() - bPad(), 0.0, std::max(0.0, f.height()));
    if (limitSizeFlag()) {
        const QSizeF limit = limitSize();
        w = std::min(w, limit.width());
        h = std::min(h, limit.height());
    }
    return {w, h};
}

// --- enabling ---

void WindowInput::enable()
{
    if (deleted() || sTap())
        return;
    {
        std::unique_lock g(enabledLock);
        auto& list = enabledList();
        // Listed once, even if an earlier call made no tap for want of a name. Such an input stays
        // in the list, but enabledWindowInputs() passes over it.
        if (std::none_of(list.begin(), list.end(), [&](const auto& w) { return w.lock().get() == this; }))
            list.push_back(weak_from_this());
    }
    if (MirxName().isNull())
        calcMirxName();
    const QString name = MirxName();
    std::lock_guard g(tapLock_);
    if (!tap_ && !name.isNull()) {
        tap_ = PLTapSend::createWithWindowPtr(name, shared_from_this());
        liveTap_.publish(tap_);
    }
    // This takes nameLock_ while tapLock_ is held, so code holding nameLock_ must not go on to
    // take tapLock_.
    setLastEnableDate(QDateTime::currentDateTimeUtc());
    throttler_->resetBaseTime();
}

void WindowInput::disable()
{
    {
        std::unique_lock g(enabledLock);
        auto& list = enabledList();
        std::erase_if(list, [&](const auto& w) {
            auto in = w.lock();
            // From the destructor the input's own weak pointer has already expired, so the first
            // test is the one that removes it.
            return !in || in.get() == this;
        });
    }
    {
        std::lock_guard g(tapLock_);
        // An input without a tap ends here, so the window is released only by the call that took
        // the tap down.
        if (!tap_)
            return;
        tap_->prepareToBeDeleted();
        tap_.reset();
        liveTap_.publish(nullptr);
    }
    if (capture_ && winNum() > 0)
        capture_->releaseWindow(uint32_t(winNum()));
}

void WindowInput::setEnabled(bool on)
{
    if (on != enabled())
        on ? enable() : disable();
}

bool WindowInput::enabled() const
{
    return sTap() != nullptr;
}

void WindowInput::setForceEnabled(bool on)
{
    forceEnabled_ = on;
    setEnabled(on);
}

std::shared_ptr<PLTapSend> WindowInput::sTap() const
{
    // Reads the published copy and not tap_, so it does not need tapLock_.
    return deleted() ? nullptr : liveTap_.load();
}

// --- matching ---

bool WindowInput::isEqualTo(const WindowInput& o) const
{
    const QString a = appName(), w = winName(), oa = o.appName(), ow = o.winName();
    // Null names never match, so an input without a program name or title is not even equal to
    // itself.
    return winNum() == o.winNum() && visible() == o.visible() && frame() == o.frame() && !a.isNull() && !w.isNull() && a == oa && w == ow;
}

void WindowInput::copySystemPropertiesFrom(const WindowInput& o)
{
    const bool renamed = appName() != o.appName() || winName() != o.winName();
    // Has to come before the new names are set: the settings are stored under the old display
    // name.
    if (renamed)
        dumpPaddingAndSizeToGlobal();
    setAppName(o.appName());
    setWinName(o.winName());
    if (o.ownerPID() > 0)
        setOwnerPID(o.ownerPID());
    setVisible(o.visible());
    setFrame(o.frame());
    setLastEnableDate(o.lastEnableDate());
    if (!renamed)
        return;
    calcMirxName();
    const QString name = MirxName();
    std::lock_guard g(tapLock_);
    // The tap object stays and only its name changes, so whoever holds it keeps receiving frames.
    // A null new name leaves the old one on it.
    if (tap_ && !name.isNull())
        tap_->setName(name);
}

void WindowInput::loadController()
{
    if (deleted() || hasController())
        return;
    ensureSettingsLoaded();
    calcMirxName();
    const QString name = MirxName();
    QVariantMap e;
    {
        std::shared_lock g(settingsLock);
        e = settingsTable().value(name).toMap();
    }
    auto intOf = [&](const QString& k, auto setter) {
        if (e.contains(k))
            (this->*setter)(int(e.value(k).toLongLong()));
    };
    intOf(kL, &WindowInput::setLPad);
    intOf(kR, &WindowInput::setRPad);
    intOf(kT, &WindowInput::setTPad);
    intOf(kB, &WindowInput::setBPad);
    if (e.contains(kLimitFlag))
        setLimitSizeFlag(e.value(kLimitFlag).toBool());
    if (const auto s = parseSize(e.value(kLimit).toString()))
        setLimitSize(*s);
    if (e.value(kDate).toDateTime().isValid())
        setLastEnableDate(e.value(kDate).toDateTime());
    // Set last, so that dumpPaddingAndSizeToGlobal() stays off until the saved values are in the
    // fields.
    controllerLoaded_ = true;
}

// --- capture ---

void WindowInput::render()
{
    if (deleted() || !sTap())
        return;
    {
        // The lock covers only the pacing test. It must be free again before publishImage(), which
        // takes it itself.
        std::lock_guard g(tapLock_);
        if (!throttler_->timeForAnotherFrame())
            return;
    }
    const int num = winNum();
    publishImage(capture_ && num > 0 ? capture_->grabWindow(uint32_t(num)) : QImage());
}

void WindowInput::publishImage(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        // Gone, unmapped or changing size: once per run of failures.
        if (!grabFailedLogged_.exchange(true))
            PLLog("\t\terr: img nil in %s, freeing/bailing", "render");
        std::lock_guard g(tapLock_);
        if (tap_)
            tap_->setBuffer(nullptr);
        return;
    }
    // A good grab ends the run of failures, so the next failure is logged again.
    grabFailedLogged_ = false;
    const QSize use = usableSize(image.size(), frame().width(), lPad(), rPad(), tPad(), bPad(), limitSizeFlag(), limitSize());
    // Returns without touching the tap, which keeps its previous frame. A window without width
    // also ends here, as usableSize() gives 0 x 0 for it.
    if (use.width() <= 1 || use.height() <= 1)
        return;
    // The padding and the size limit cut the grab: from the left and top padding on, the usable size.
    const double s = image.width() / frame().width();
    // The clamp keeps the cut inside the image, as QImage::copy would fill anything outside it
    // with blank pixels. Left padding 10 at scale 2 starts the cut at x = 20.
    const int x = int(std::clamp(std::trunc(lPad() * s), 0.0, double(image.width() - use.width())));
    const int y = int(std::clamp(std::trunc(tPad() * s), 0.0, double(image.height() - use.height())));
    auto texture = CreateTextureFromCGImage(use == image.size() ? image : image.copy(x, y, use.width(), use.height()));
    if (!texture)
        return;
    // Each grab is a new frame: without a time of its own the tap would count it as a repeat.
    PLMTLPool::global()->timestampThis(texture);
    std::lock_guard g(tapLock_);
    if (tap_)
        tap_->setBuffer(texture);
}

QVariantMap WindowInput::createSnapshot() const
{
    if (deleted())
        return {};
    // The controller value is an empty map: loadSnapshot() looks only at whether the key is there.
    return {{QStringLiteral("controller"), QVariantMap()}, {QStringLiteral("forceEnabled"), forceEnabled()},
            {QStringLiteral("fps"), throttlerFPS()}};
}

void WindowInput::loadSnapshot(const QVariantMap& snap)
{
    if (deleted() || snap.isEmpty())
        return;
    // Loaded before enabling, so the saved settings apply from the first frame and the saved date
    // does not replace the one enable() sets.
    if (snap.contains(QStringLiteral("controller")))
        loadController();
    if (snap.contains(QStringLiteral("forceEnabled")))
        setForceEnabled(snap.value(QStringLiteral("forceEnabled")).toBool());
    setThrottlerFPS(snap.value(QStringLiteral("fps"), 0.0).toDouble());
}
