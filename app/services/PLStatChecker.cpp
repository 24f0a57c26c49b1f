/*
 * Keeps process-wide counters and flags in one object behind a mutex and fills in missing
 * rendering settings. The set-up moves the counter from -1 to 0, then takes one of three paths:
 * full reset, advanced reset or filling the gaps. Memory is read outside the lock, and a low
 * result is remembered until a decrement measures again. Counting a movie joins both parts: it
 * raises the counter, checks memory and may ask the user about going on. The mutex is not
 * recursive, so a method must release it before calling another one that locks.
 */
#include "app/services/PLStatChecker.h"

#include "app/services/PLBackgroundNotice.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/GLScene.h"

#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <sys/resource.h>

#include <climits>
#include <mutex>

namespace {

const QString kSkipCanvasRender = QStringLiteral("skipCanvasRender");
const QString kDisplayDriven = QStringLiteral("displayDrivenRenderer");
const QString kSafeQCRender = QStringLiteral("safeQCRenderFlag");
// The two markers are true once their reset has been done; a missing marker makes the reset run at
// the next set-up.
const QString kAutoPopulated = QStringLiteral("AutoPopulatedRenderingPrefs");
const QString kAutoPopulatedAdvanced = QStringLiteral("AutoPopulatedAdvancedRenderingPrefs");

// The state shared by all the static methods; lock guards every other field. alertOpen serves both
// the low-memory notice and the pre-roll question. rendererKnown means that the query was tried,
// not that it gave a name.
struct Stats {
    std::mutex lock;
    int cachedMovieCount = -1;   // -1 until the set-up ran
    bool memoryLow = false;
    bool alertOpen = false;
    bool stopPrerolling = false;
    bool rendererKnown = false;
    QString rendererName;
    int maxFileHandlers = 0;
};

Stats& stats()
{
    static Stats s;
    return s;
}

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// "MemAvailable" of /proc/meminfo: free memory plus what the kernel can reclaim at once. Plain
// free memory is close to zero on any Linux machine that has run a while (the page cache fills
// it), so it would keep the warning up for no reason.
double readAvailableKiB()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    // A /proc file reports size 0: read it whole, in one bounded call.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.read(64 * 1024);
    double freeKiB = -1;
    for (const QByteArray& raw : text.split('\n')) {
        // simplified() folds the padding, so "MemAvailable:   204800 kB" splits into the label,
        // "204800" and "kB", and 204800 is returned.
        const QList<QByteArray> parts = raw.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const double v = parts.at(1).toDouble(&ok);
        // Written as a negated comparison so that NaN is rejected along with negative numbers.
        if (!ok || !(v >= 0))
            continue;
        if (parts.at(0) == "MemAvailable:")
            return v;
        // Only remembered, not returned: MemAvailable may still follow, and this value is used
        // when it is absent.
        if (parts.at(0) == "MemFree:")
            freeKiB = v;
    }
    return freeKiB;
}

// Under the stats lock, on the main thread of a GUI application.
void makeRendererName(Stats& s)
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || !isMainThread())
        return;
    // Set before the attempt, so a failure is remembered too and no context is tried again on
    // later calls. The return above leaves it false, so a later call on the main thread can still
    // make the query.
    s.rendererKnown = true;
    QOpenGLContext context;
    context.setFormat(GLScene::defaultPixelFormat());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface))
        return;
    QOpenGLFunctions* gl = context.functions();
    if (const auto* r = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)))
        s.rendererName = QString::fromUtf8(r);
    context.doneCurrent();
}

} // namespace

void PLStatChecker::initialize()
{
    {
        std::lock_guard<std::mutex> g(stats().lock);
        // The counter doubles as the mark that the set-up ran: any value from 0 up means done. The
        // lock ends with this block because the steps below take it again.
        if (stats().cachedMovieCount >= 0)
            return;
        stats().cachedMovieCount = 0;
        stats().memoryLow = false;
        stats().alertOpen = false;
        stats().stopPrerolling = false;
    }
    if (checkForAutoPopulatedRenderingPrefs())
        return;
    if (checkForAutoPopulatedAdvancedRenderingPrefs())
        return;
    populateDefaultRenderingPrefs();
}

bool PLStatChecker::checkForAutoPopulatedRenderingPrefs()
{
    // False lets initialize() go on to the advanced reset; true ends the set-up, since this path
    // has already written the defaults.
    if (defaults().boolForKey(kAutoPopulated))
        return false;
    clearRenderingPrefs();
    populateDefaultRenderingPrefs();
    defaults().setBool(true, kAutoPopulated);
    // The full reset includes the advanced one. Without this second marker the next launch would
    // run the advanced reset and discard the user's displayDrivenRenderer choice.
    defaults().setBool(true, kAutoPopulatedAdvanced);
    defaults().synchronize();
    PLLog("\t\tauto-populating rendering prefs!");
    return true;
}

bool PLStatChecker::checkForAutoPopulatedAdvancedRenderingPrefs()
{
    if (defaults().boolForKey(kAutoPopulatedAdvanced))
        return false;
    // Only displayDrivenRenderer is removed, so the fill-in below restores just that key. With
    // skipCanvasRender true and displayDrivenRenderer false stored, both are true afterwards.
    clearAdvancedRenderingPrefs();
    populateDefaultRenderingPrefs();
    defaults().setBool(true, kAutoPopulatedAdvanced);
    defaults().synchronize();
    PLLog("\t\tresetting advanced rendering prefs!");
    return true;
}

void PLStatChecker::populateDefaultRenderingPrefs()
{
    PLLog("%s", "+[PLStatChecker populateDefaultRenderingPrefs]");
    // Asked before the block below because gpuRendererName() takes the same mutex; calling it
    // inside would deadlock.
    const QString renderer = gpuRendererName();
    {
        std::lock_guard<std::mutex> g(stats().lock);
        UserDefaults& d = defaults();
        // Presence is tested, not the value, so a stored false is kept as the user's choice.
        if (!d.hasKey(kSkipCanvasRender))
            d.setBool(false, kSkipCanvasRender);
        if (!d.hasKey(kDisplayDriven))
            d.setBool(true, kDisplayDriven);
        if (!d.hasKey(kSafeQCRender))
            d.setBool(true, kSafeQCRender);
        d.synchronize();
    }
    const QString vendors = QStringLiteral("(%1)").arg(GLScene::gpuVendorArray().join(QStringLiteral(", ")));
    PLLog("\t\tGPU vendor array is %s", qPrintable(vendors));
    PLLog("\t\trenderer name is %s", renderer.isNull() ? "(null)" : qPrintable(renderer));
}

void PLStatChecker::clearRenderingPrefs()
{
    std::lock_guard<std::mutex> g(stats().lock);
    defaults().removeObjectForKey(kSkipCanvasRender);
    defaults().removeObjectForKey(kDisplayDriven);
    defaults().removeObjectForKey(kSafeQCRender);
}

void PLStatChecker::clearAdvancedRenderingPrefs()
{
    std::lock_guard<std::mutex> g(stats().lock);
    defaults().removeObjectForKey(kDisplayDriven);
}

double PLStatChecker::availableRAM()
{
    const double kib = readAvailableKiB();
    return kib < 0 ? -2 : kib;
}

// An unreadable figure counts as not low, so a failed read raises no warning. The limit itself is
// not low either: 102400 KiB gives false, 102399 gives true.
bool PLStatChecker::belowPhysicalRAMThreshold()
{
    const double kib = readAvailableKiB();
    if (kib < 0) {
        PLLog("Failed to get VM statistics.");
        return false;
    }
    return kib < kLowMemoryKiB;
}

bool PLStatChecker::checkMemoryThreshold()
{
    initialize();
    {
        std::lock_guard<std::mutex> g(stats().lock);
        // Once memory was found low, later calls answer from the flag without reading
        // /proc/meminfo or repeating the notice.
        if (stats().memoryLow || stats().alertOpen)
            return true;
    }
    if (!belowPhysicalRAMThreshold())
        return false;
    {
        std::lock_guard<std::mutex> g(stats().lock);
        // Set before the notice is requested, so checks made meanwhile take the early return
        // above.
        stats().memoryLow = true;
    }
    PLLog("Err: exceeded memory usage threshold");
    openMemoryWarningAlert();
    return true;
}

void PLStatChecker::openMemoryWarningAlert()
{
    {
        std::lock_guard<std::mutex> g(stats().lock);
        // Raised before the hop to the main thread, so other threads already see the warning as
        // open while the call is still queued.
        stats().alertOpen = true;
    }
    if (!isMainThread()) {
        runOnMain([] { openMemoryWarningAlert(); });
        return;
    }
    PLLog("\t\tERR: openning memory warning aler, %s", __func__);
    PLBackgroundNotice::showNoticeWithTitle(
        QStringLiteral("Warning!"),
        QStringLiteral("Mirx is running low on available memory. This may result in stability or "
                       "performance issues. Image caching and movie pre-rolling / ramloading may be "
                       "temporarily disabled until more memory is available."),
        QStringLiteral("Okay"));
    // The notice does not block, so the warning counts as closed at once.
    std::lock_guard<std::mutex> g(stats().lock);
    stats().alertOpen = false;
}

void PLStatChecker::incrementCachedMovieCount()
{
    if (!isMainThread()) {
        runOnMain([] { incrementCachedMovieCount(); });
        return;
    }
    initialize();
    int before = 0;
    {
        std::lock_guard<std::mutex> g(stats().lock);
        // Keeps the value before the increment: the movie that raises the count from 100 to 101 is
        // the one that crosses the threshold.
        before = stats().cachedMovieCount++;
    }
    const bool low = checkMemoryThreshold();
    int count = 0;
    {
        std::lock_guard<std::mutex> g(stats().lock);
        if (low)
            stats().memoryLow = true;
        // Equality rather than "at least" gives one question per crossing: 101 and above stay
        // silent, but dropping to 100 and rising again asks anew. Low memory takes precedence, and
        // no second alert opens over an open one.
        if (before != kPrerollThreshold || low || stats().alertOpen)
            return;
        stats().alertOpen = true;
        count = stats().cachedMovieCount;
    }
    PLLog("err:Exceeded movie pre-roll safety threshold");
    // The lock is released while the user decides, so other threads can still read and change the
    // counter; alertOpen marks the open question instead.
    const int answer = PLRunAlertPanel(
        QStringLiteral("Warning!"),
        QStringLiteral("The current project now has over %1 pre-rolled movies. This may lead to "
                       "performance or stability problems.").arg(count),
        QStringLiteral("Continue Pre-rolling"), QStringLiteral("Stop Pre-rolling"));
    std::lock_guard<std::mutex> g(stats().lock);
    // This answer stands for "Stop Pre-rolling"; any other leaves stopPrerolling as it was.
    if (answer == 1001) {
        PLLog("err:Blocking prerolling until below threshold");
        stats().stopPrerolling = true;
    }
    stats().alertOpen = false;
}

void PLStatChecker::decrementCachedMovieCount()
{
    initialize();
    // Measured before locking, so the file read does not hold up other threads.
    const bool low = belowPhysicalRAMThreshold();
    std::lock_guard<std::mutex> g(stats().lock);
    const int before = stats().cachedMovieCount;
    // An unbalanced decrement must not push the count below zero: the threshold would move.
    if (before > 0)
        stats().cachedMovieCount = before - 1;
    // After the set-up, this is the only place that can turn memoryLow back to false, so a
    // low-memory state lasts until a movie is released with enough memory available.
    stats().memoryLow = low;
    // Going from 100 to 99 lifts the block; going from 101 to 100 does not, as 100 is still the
    // threshold.
    if (before == kPrerollThreshold) {
        stats().stopPrerolling = false;
        PLLog("err:Below VC threshold, resuming pre-rolling");
    }
}

bool PLStatChecker::stopPrerolling()
{
    std::lock_guard<std::mutex> g(stats().lock);
    return stats().stopPrerolling;
}

int PLStatChecker::cachedMovieCount()
{
    std::lock_guard<std::mutex> g(stats().lock);
    return stats().cachedMovieCount;
}

bool PLStatChecker::isDisplaysHaveSeparateSpacesEnabled()
{
    return false;
}

QString PLStatChecker::gpuRendererName()
{
    std::lock_guard<std::mutex> g(stats().lock);
    // Off the main thread or without a GUI application this leaves rendererKnown false and the
    // answer null.
    if (!stats().rendererKnown)
        makeRendererName(stats());
    return stats().rendererName.isNull() ? QString() : QString(stats().rendererName);
}

void PLStatChecker::computeMaxFileHandlerCount()
{
    int budget = 1024;
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        // A soft limit of 1024 gives a budget of 512, leaving the other half for the rest of the
        // process. An unlimited or very large value is capped at INT_MAX so that it fits the int.
        const rlim_t half = lim.rlim_cur == RLIM_INFINITY ? rlim_t(INT_MAX) : lim.rlim_cur / 2;
        budget = int(std::min<rlim_t>(half, rlim_t(INT_MAX)));
    }
    std::lock_guard<std::mutex> g(stats().lock);
    stats().maxFileHandlers = budget;
}

int PLStatChecker::maxFileHandlerCount()
{
    std::lock_guard<std::mutex> g(stats().lock);
    return stats().maxFileHandlers;
}
