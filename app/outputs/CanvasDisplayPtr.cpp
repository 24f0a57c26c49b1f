/*
 * Runs the ticks of one output display and manages the life of its link and windows.
 * startDisplayLink builds a link whose thread calls canvasDisplayLinkOutputCallback. That tick
 * takes the canvas render mutex if it can, runs the pass, draws the windows, runs the upkeep and
 * then empties the delete array. Three locks split the state: linkLock_ for the link, propLock_
 * for plain properties, and the window array's own lock, which ticks hold for reading and closing
 * holds for writing. A link must be stopped before its display goes, since its callback holds a
 * bare pointer to the display.
 */
#include "app/outputs/CanvasDisplayPtr.h"

#include "app/canvas/Canvas.h"
#include "app/outputs/CanvasDisplayLink.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasRenderMutex.h"
#include "app/outputs/CanvasScreens.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowMTLView.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "platform/basics/PLNominalFPS.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Set by the tick. As a shared pointer it keeps the array alive for the thread even after the
// display has dropped its own reference.
thread_local std::shared_ptr<PLDeleteArray> tlsDeleteArray;   // the thread's "deleteArray"
// Kept per thread, not per display: a link started anew has a new thread, whose priority has to be
// raised again.
thread_local bool tlsPriorityRaised = false;

std::mutex canvasRenderLock;
std::shared_ptr<const CanvasDisplayPtr::CanvasRender> canvasRenderOverride;   // under canvasRenderLock

std::shared_ptr<const CanvasDisplayPtr::CanvasRender> canvasRender()
{
    // The pointer is copied out under the lock, so a tick keeps its callbacks alive and uses the
    // same pair for pass and upkeep even when setCanvasRender swaps them in between.
    std::lock_guard g(canvasRenderLock);
    return canvasRenderOverride;
}

// Where links are stopped, off the caller's thread. Made after the notification centre so that
// it is destroyed (and drained) before it: a display released by a stop may still post.
SerialQueue& linkStopQueue()
{
    static SerialQueue& queue = [] () -> SerialQueue& {
        (void)NotificationCenter::defaultCenter();
        static SerialQueue q(QStringLiteral("com.palund.CanvasDisplayPtr.stopDisplayLink"));
        return q;
    }();
    return queue;
}

// An exception leaving a thread's function would end the process. Catching it here also lets the
// tick go on to the steps that must follow, such as unlocking the render mutex and draining the
// delete array.
template <class Fn> void guarded(const Fn& fn, const char* what)
{
    try {
        fn();
    } catch (...) {
        PLLog("ERR: %s threw on a display link thread", what);
    }
}

} // namespace

std::shared_ptr<CanvasDisplayPtr> CanvasDisplayPtr::create()
{
    auto d = std::make_shared<CanvasDisplayPtr>(Key{});
    // Cannot move into the constructor: weak_from_this() yields an empty pointer until make_shared
    // has returned.
    d->observeApplication();
    CanvasOutputs::answerTestExit();   // its link may be left stopping in the background
    return d;
}

CanvasDisplayPtr::CanvasDisplayPtr(Key)
    : windowArray_(std::make_shared<CanvasWindowArray>()), uuid_(QUuid::createUuid())
{
}

void CanvasDisplayPtr::observeApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The connection holds only a weak pointer, so it neither keeps the display alive nor calls
    // into one that is already gone.
    std::weak_ptr<CanvasDisplayPtr> weak = weak_from_this();
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        activeConnection_ = QObject::connect(gui, &QGuiApplication::applicationStateChanged,
                                             [weak](Qt::ApplicationState state) {
                                                 auto d = weak.lock();
                                                 if (!d)
                                                     return;
                                                 // Every state other than active, so inactive, hidden
                                                 // and suspended alike, takes the resign branch.
                                                 if (state == Qt::ApplicationActive)
                                                     d->applicationWillBecomeActive();
                                                 else
                                                     d->applicationWillResignActive();
                                             });
    }
}

CanvasDisplayPtr::~CanvasDisplayPtr()
{
    QObject::disconnect(activeConnection_);
    // The link calls into this object: it goes first, whatever else is left.
    std::shared_ptr<CanvasDisplayLink> link;
    {
        std::lock_guard g(linkLock_);
        link.swap(link_);
    }
    if (link)
        link->stop();
    // Null when no tick ever ran; the notification then carries a null object. Observers get the
    // bare address, which this local reference keeps valid while they run.
    const std::shared_ptr<PLDeleteArray> del = deleteArray();
    NotificationCenter::defaultCenter().post(RTDeleteArrayDestroyNotification, del.get());
    // Without an application object there is no main thread loop to hand the windows to, so they
    // are closed right here.
    if (isMainThread() || !QCoreApplication::instance()) {
        closeWindows();
    } else if (windowArray_->lockCount() > 0) {
        // Windows are closed on the main thread; they go there with the array.
        runOnMain([windows = windowArray_] {
            // The closure shares the array, which therefore outlives the display. The copied list
            // holds the windows until the closure ends, so emptying the array does not destroy
            // them under its lock.
            const auto list = windows->lockCreateArrayCopy();
            for (const auto& w : list)
                w->closeWindow();
            for (const auto& w : list)
                w->prepareToBeDeleted();
            windows->lockRemoveAllObjects();
        });
    }
    windowArray_.reset();
    // The reset under propLock_ only drops a reference. del was declared earlier and so goes after
    // the guard, which keeps the parked objects from being released under the lock.
    std::lock_guard g(propLock_);
    deleteArray_.reset();
}

std::shared_ptr<CanvasDisplayPtr> CanvasDisplayPtr::copy() const
{
    auto c = create();
    c->setDisplayFrame(displayFrame());
    c->setFullscreenFlag(fullscreenFlag());
    c->setCoverMenuFlag(coverMenuFlag());
    c->setScreenNumber(screenNumber());
    c->setDirectDisplayID(directDisplayID());
    c->setDrivesCanvasRender(drivesCanvasRender());
    // Replaces the fresh uuid that create() gave the copy, so both displays carry the same
    // identity.
    c->setUuid(uuid());
    {
        // Only this display's array is read-locked; the additions below lock the copy's own array,
        // so the two do not collide.
        auto g = windowArray_->readGuard();
        for (const auto& w : windowArray_->array()) {
            if (!w)
                continue;
            auto wc = w->copy();
            wc->setParentDisplay(c);
            c->windowArray_->lockAddObject(wc);
        }
    }
    return c;
}

QString CanvasDisplayPtr::description() const
{
    return QString::asprintf("<Display %d>", int(screenNumber()));
}

int CanvasDisplayPtr::screenNumberCompare(const CanvasDisplayPtr* other) const
{
    if (!other)
        return 1;
    // Each number is read once, so both comparisons see the same pair even if a setter runs
    // meanwhile. Comparing instead of subtracting avoids overflow at the ends of the range.
    const qint32 mine = screenNumber(), theirs = other->screenNumber();
    if (theirs > mine)
        return -1;
    if (theirs < mine)
        return 1;
    return 0;
}

// ---- Display link

void CanvasDisplayPtr::startDisplayLink()
{
    if (windowArray_->lockCount() == 0 && !drivesCanvasRender())
        return;
    std::lock_guard g(linkLock_);
    const qint32 id = directDisplayID();
    if (!link_) {
        // -1 follows no particular screen: the main screen's refresh sets the pace.
        const double rate = CanvasScreens::refreshRateForDisplayID(id);
        CanvasDisplayPtr* self = this;   // not retained: the link is stopped before the display goes
        link_ = std::make_shared<CanvasDisplayLink>(
            rate, [self](const PLDisplayLinkTimeStamp& t) { self->canvasDisplayLinkOutputCallback(t); });
    }
    // A running link is left alone and keeps its rate: a changed directDisplayID counts only after
    // a stop and a new start.
    if (!link_->isRunning()) {
        if (const int err = link_->start()) {
            PLLog(id == -1 ? "\t\terr %d creating display link A" : "\t\terr %d creating display link B", err);
            // Dropping the failed link makes displayLinkIsRunning() false and lets the next start
            // build a new one.
            link_.reset();
        }
    }
}

void CanvasDisplayPtr::stopDisplayLink()
{
    std::shared_ptr<CanvasDisplayLink> link;
    {
        std::lock_guard g(linkLock_);
        // Taking the link out under the lock makes displayLinkIsRunning() false at once, and a
        // second stop finds nothing to do. The stop itself happens outside the lock.
        link.swap(link_);
    }
    if (!link)
        return;
    std::shared_ptr<CanvasDisplayPtr> self = weak_from_this().lock();
    if (!self || link->isLinkThread()) {
        link->stop();   // no owner left (teardown) or asked from its own tick: nothing to wait for
        return;
    }
    // The closure's strong reference keeps the display alive for the tick in flight, whose
    // callback uses a bare pointer. The link is released first, the display after it.
    linkStopQueue().async([link, self]() mutable {
        link->stop();
        link.reset();
        // A display released here would close windows off the main thread: the main thread
        // lets go of it instead.
        runOnMain([self = std::move(self)]() mutable { self.reset(); });
    });
}

std::shared_ptr<CanvasDisplayLink> CanvasDisplayPtr::takeDisplayLink()
{
    std::shared_ptr<CanvasDisplayLink> link;
    std::lock_guard g(linkLock_);
    link.swap(link_);
    return link;
}

void CanvasDisplayPtr::waitForLinksStoppingInBackground()
{
    // An empty job on a serial queue runs after all stops queued before it, so its return means
    // that they are done.
    linkStopQueue().sync([] {});
}

bool CanvasDisplayPtr::displayLinkIsRunning() const
{
    std::lock_guard g(linkLock_);
    return link_ && link_->isRunning();
}

double CanvasDisplayPtr::nominalRenderingFPS() const
{
    std::lock_guard g(linkLock_);
    if (!link_) {
        PLLog("\t\tERR: %s, but displayLink is NULL", "-[CanvasDisplayPtr nominalRenderingFPS]");
        return 30;
    }
    return NominalRenderingFPSForRefreshPeriod(link_->nominalOutputVideoRefreshPeriod());
}

// Unlike the method above, this gives whole rates: a 59.94 Hz link yields 59.94 there and 60 here.
qint64 CanvasDisplayPtr::nominalNonDropRenderingFPS() const
{
    std::lock_guard g(linkLock_);
    if (!link_) {
        PLLog("\t\tERR: %s, but displayLink is NULL", "-[CanvasDisplayPtr nominalNonDropRenderingFPS]");
        return 30;
    }
    return NominalNonDropRenderingFPSForRefreshPeriod(link_->nominalOutputVideoRefreshPeriod());
}

// ---- One tick

void CanvasDisplayPtr::setCanvasRender(std::shared_ptr<const CanvasRender> render)
{
    std::lock_guard g(canvasRenderLock);
    canvasRenderOverride = std::move(render);
}

// One tick. Its order matters: the pass comes before the draws, the upkeep after them, and the
// drain last, so that objects parked in any of these steps live until the tick has finished with
// them.
void CanvasDisplayPtr::canvasDisplayLinkOutputCallback(const PLDisplayLinkTimeStamp& outputTime)
{
    // The flag is tested first, so a display that does not drive the canvas never touches the
    // mutex. When the mutex is busy this tick skips pass and upkeep, but its windows still draw.
    const bool render = drivesCanvasRender() && TryLockCanvasRenderMutex();

    std::shared_ptr<PLDeleteArray> del = deleteArray();
    if (!del) {
        // Happens on the first tick only; later ticks, also those of a restarted link, find the
        // array in place.
        _createDeleteArray();
        del = deleteArray();
    }
    if (tlsDeleteArray != del)
        tlsDeleteArray = del;
    if (!tlsPriorityRaised) {
        tlsPriorityRaised = true;
        CanvasDisplayLink::raiseThisThreadPriority();
    }

    // Published before the pass and the draws, so both can read the output time of their own tick.
    setLastDisplayLinkOutputTime(outputTime);

    const auto custom = render ? canvasRender() : nullptr;
    Canvas* canvas = (render && !custom) ? Canvas::mainCanvas() : nullptr;
    if (render) {
        guarded([&] {
            if (custom) {
                if (custom->renderCallback)
                    custom->renderCallback();
            } else if (canvas) {
                canvas->renderCallback();
            }
        }, "the canvas pass");
    }

    if (windowArray_->lockCount() > 0) {
        // Held through all draws, so closing, which needs the write lock, waits until no window is
        // being drawn. Each draw is guarded separately: one that throws does not keep the next
        // window from drawing.
        auto g = windowArray_->readGuard();
        for (const auto& w : windowArray_->array())
            if (w)
                guarded([&] { w->displayLinkCallback(); }, "an output window's draw");
    }

    // Decided by the flag from the top of the tick, so the upkeep runs and the mutex is unlocked
    // even when the pass threw.
    if (render) {
        guarded([&] {
            if (custom) {
                if (custom->renderUpkeep)
                    custom->renderUpkeep();
            } else if (canvas) {
                canvas->renderUpkeep();
            }
        }, "the render upkeep");
        UnlockCanvasRenderMutex();
    }

    // Drain: everything parked during the tick is released now, in order, on this thread.
    if (del)
        del->lockRemoveAllObjects();
}

// ---- Windows

void CanvasDisplayPtr::openWindows()
{
    const bool lifted = fullscreenFlag() || coverMenuFlag();
    auto g = windowArray_->readGuard();
    int index = 0;
    for (const auto& w : windowArray_->array()) {
        if (!w)
            continue;
        // Only the first non-null window syncs its swap to the screen. If two did, each swap could
        // wait for a refresh of its own, and a 60 Hz tick could take about 33 ms instead of 16.7.
        w->setSwapInterval(index++ == 0 ? 1 : 0);
        w->openWindow();
        CanvasWindow* window = w->window();
        if (window && lifted)
            window->setLevel(CanvasWindow::StatusWindowLevel);
        if (window && window->canvasView())
            window->canvasView()->updateTrackingAreas();
    }
}

void CanvasDisplayPtr::closeWindows()
{
    if (!windowArray_)
        return;
    QList<std::shared_ptr<CanvasWindowPtr>> dropped;
    // The write lock waits for draws under way and keeps new ones out until the array is empty.
    // Every window is closed before the first one is torn down.
    auto g = windowArray_->writeGuard();
    for (const auto& w : windowArray_->array())
        if (w)
            w->closeWindow();
    for (const auto& w : windowArray_->array())
        if (w)
            w->prepareToBeDeleted();
    dropped.swap(windowArray_->array());
    // dropped, declared before the guard, releases the configurations (and their windows) outside
    // the lock.
}

void CanvasDisplayPtr::justCloseWindows()
{
    auto g = windowArray_->writeGuard();
    for (const auto& w : windowArray_->array())
        if (w)
            w->closeWindow();
}

void CanvasDisplayPtr::addWindow(const std::shared_ptr<CanvasWindowPtr>& window)
{
    if (window)
        windowArray_->lockAddObject(window);
}

void CanvasDisplayPtr::removeAllWindows()
{
    // Neither closes nor tears down the windows; closeWindows() does that before it empties the
    // array.
    windowArray_->lockRemoveAllObjects();
}

void CanvasDisplayPtr::logWindowDims() const
{
    auto g = windowArray_->readGuard();
    if (windowArray_->array().isEmpty())
        PLLog("\t\t<no windows>");
    for (const auto& w : windowArray_->array())
        if (w)
            PLLog("\t\twindow %s", qPrintable(w->description()));
}

// ---- Properties

QRectF CanvasDisplayPtr::displayFrame() const
{
    std::lock_guard g(propLock_);
    return displayFrame_;
}

void CanvasDisplayPtr::setDisplayFrame(const QRectF& frame)
{
    std::lock_guard g(propLock_);
    displayFrame_ = frame;
}

QUuid CanvasDisplayPtr::uuid() const
{
    std::lock_guard g(propLock_);
    return uuid_;
}

void CanvasDisplayPtr::setUuid(const QUuid& uuid)
{
    std::lock_guard g(propLock_);
    uuid_ = uuid;
}

std::shared_ptr<PLDeleteArray> CanvasDisplayPtr::deleteArray() const
{
    std::lock_guard g(propLock_);
    return deleteArray_;
}

void CanvasDisplayPtr::_createDeleteArray()
{
    // Allocated before locking, so propLock_ covers only the exchange of pointers.
    auto fresh = std::make_shared<PLDeleteArray>();
    std::lock_guard g(propLock_);
    deleteArray_ = std::move(fresh);
}

std::shared_ptr<PLDeleteArray> CanvasDisplayPtr::currentThreadDeleteArray()
{
    return tlsDeleteArray;
}

// ---- Application notifications

void CanvasDisplayPtr::applicationWillTerminateNotification()
{
    // The windows go away with the application right after this: no tick may still be drawing
    // into them then, so here (once, at quit) the link is stopped before returning.
    const std::shared_ptr<CanvasDisplayLink> link = takeDisplayLink();
    if (!link)
        return;
    // Off the main thread a plain stop will do, as the main thread stays free to serve a tick that
    // waits on it.
    if (!isMainThread() || link->isLinkThread()) {
        link->stop();
        return;
    }
    // A tick may wait on the main thread: joining here alone could never return.
    if (!CanvasDisplayLink::runWhileMainRuns([link] { link->stop(); }, std::chrono::seconds(10)))
        PLLog("\t\terr: %s - the display link's tick had not ended after 10 s",
              "-[CanvasDisplayPtr applicationWillTerminate:]");
}

void CanvasDisplayPtr::applicationWillBecomeActive()
{
    // Only displays meant to cover the menu or the whole screen are lifted; the others keep their
    // window level.
    if (fullscreenFlag() || coverMenuFlag())
        raiseWindowLevels();
}

void CanvasDisplayPtr::raiseWindowLevels()
{
    auto g = windowArray_->readGuard();
    for (const auto& w : windowArray_->array())
        if (w && w->window())
            w->window()->setLevel(CanvasWindow::StatusWindowLevel);
}
