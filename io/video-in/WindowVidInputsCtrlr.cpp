/*
 * Keeps the registry's window inputs in step with the windows on screen and drives their
 * rendering. A timer tick on the main thread starts a read on a pool thread, whose result is
 * queued back to the main thread and merged; a generation number drops results that a stop or
 * restart has overtaken. Rendering runs apart from that: the canvas releases a process-wide
 * semaphore, and the render thread started with the timer draws the enabled inputs. Stopping joins
 * that thread before inputs are torn down.
 */
#include "io/video-in/WindowVidInputsCtrlr.h"

#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <semaphore>

namespace {

// Shared by every controller's render thread; the canvas only releases it.
std::binary_semaphore& renderWake()
{
    // Starts empty, so a render thread waits until the first release.
    static std::binary_semaphore s{0};
    return s;
}
// True from a release until a render thread picks it up. It also keeps the semaphore within its
// maximum of one, which a second release would exceed.
std::atomic<bool> renderQueued{false};
// Set by the first start and not cleared again, so before that a canvas pass costs one relaxed
// load. After a stop a single wake-up can stay waiting for the next start.
std::atomic<bool> anyRenderThread{false};

std::mutex mainLock;
// A weak reference: it does not keep the controller alive, and mainInstance returns null once the
// owner has let go.
std::weak_ptr<WindowVidInputsCtrlr>& mainRef()
{
    static std::weak_ptr<WindowVidInputsCtrlr> ref;
    return ref;
}

// Without an application object each thread counts as the main one. Code that goes on to queue a
// call can therefore rely on the instance being there.
bool onMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Builds an input that is not in the registry yet. The merge stores it for a new window, or just
// compares it with the known input and drops it.
std::shared_ptr<WindowInput> inputFor(const PLX11WindowInfo& w, const std::shared_ptr<PLX11Capture>& capture)
{
    auto in = WindowInput::create(capture);
    in->setAppName(w.appName);
    in->setWinName(w.title);
    in->setOwnerPID(w.pid > 0 ? w.pid : -1);
    in->setWinNum(int(w.window));
    in->setVisible(w.onscreen);
    in->setFrame(QRectF(w.bounds));
    return in;
}

} // namespace

WindowVidInputsCtrlr::WindowVidInputsCtrlr(std::shared_ptr<PLX11Capture> capture)
    : capture_(capture ? std::move(capture) : PLX11Capture::shared())
{
}

WindowVidInputsCtrlr::~WindowVidInputsCtrlr()
{
    // A std::thread that is still joinable when destroyed ends the process, so the join has to
    // happen here at the latest.
    prepareToBeDeleted();
}

std::shared_ptr<WindowVidInputsCtrlr> WindowVidInputsCtrlr::mainInstance()
{
    std::lock_guard g(mainLock);
    return mainRef().lock();
}

void WindowVidInputsCtrlr::setMainInstance(const std::shared_ptr<WindowVidInputsCtrlr>& c)
{
    std::lock_guard g(mainLock);
    mainRef() = c;
}

bool WindowVidInputsCtrlr::isRunning() const
{
    std::lock_guard g(lock_);
    return timer_ != nullptr;
}

void WindowVidInputsCtrlr::start()
{
    if (!onMainThread()) {
        // Queued, not waited for: a main thread waiting on the caller would never run it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self = shared_from_this()] { self->start(); },
                                  Qt::QueuedConnection);
        return;
    }
    std::lock_guard g(lock_);
    if (deleted_ || timer_)
        return;
    ++generation_;
    // Must be cleared before the thread starts; left over from the last stop it would end the new
    // thread at once.
    renderStop_ = false;
    anyRenderThread = true;
    // The thread uses a plain this, so it has to be joined before the object goes.
    renderThread_ = std::thread([this] {
        while (!renderStop_.load()) {
            // Polls its stop flag between wake-ups.
            if (!renderWake().try_acquire_for(std::chrono::milliseconds(100)))
                continue;
            // Cleared before rendering, so that a canvas pass arriving meanwhile can queue one
            // more round.
            renderQueued = false;
            if (!renderStop_.load())
                performEnabledWindowRenderUpkeep();
        }
    });
    timer_ = new QTimer;
    timer_->setInterval(1000);
    // Ticks reach the controller through this reference, which is empty unless a shared_ptr owns
    // the object.
    std::weak_ptr<WindowVidInputsCtrlr> weak = weak_from_this();
    QObject::connect(timer_, &QTimer::timeout, timer_, [weak] {
        if (auto self = weak.lock())
            self->reloadTimerCallback();
    });
    timer_->start();
    // The first read is done in place, so the table is filled when start returns. lock_ is held
    // meanwhile and is recursive, so an observer called from the merge can still ask isRunning on
    // this thread.
    mergeWindowList(capture_ ? capture_->windowList() : QList<PLX11WindowInfo>{});
}

void WindowVidInputsCtrlr::reloadTimerCallback()
{
    if (deleted_ || pending_.exchange(true))
        return;
    // Noted before the read begins, so that any later stop or start shows as a difference.
    const quint64 gen = generation_.load();
    std::weak_ptr<WindowVidInputsCtrlr> weak = weak_from_this();
    auto capture = capture_;
    QThreadPool::globalInstance()->start([weak, capture, gen] {
        auto list = capture ? capture->windowList() : QList<PLX11WindowInfo>{};
        // Asked after the read, so a connection lost during it counts too. Merging the resulting
        // list could otherwise tear down inputs whose windows are still open.
        const bool lost = !capture || capture->connectionLost();
        auto merge = [weak, gen, list = std::move(list), lost] {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared ahead of the checks: a discarded result must not block the ticks that
            // follow.
            self->pending_ = false;
            // A stop or restart since the read discards it; so does a lost connection.
            if (self->deleted_ || gen != self->generation_.load() || !self->isRunning() || lost)
                return;
            self->mergeWindowList(list);
        };
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, merge, Qt::QueuedConnection);
        else
            merge();
    });
}

bool WindowVidInputsCtrlr::isListable(const PLX11WindowInfo& w)
{
    return w.bounds.width() > 1 && w.bounds.height() > 1 && !w.appName.isEmpty() && !w.title.isEmpty() && w.onscreen;
}

void WindowVidInputsCtrlr::mergeWindowList(const QList<PLX11WindowInfo>& list)
{
    if (deleted_)
        return;
    using Table = ProjVideoInputs::WindowInputTable;
    // Fresh descriptions: application → window number → description.
    QMap<QString, QMap<QString, PLX11WindowInfo>> fresh;
    // A known window that stops being listable, for instance by leaving the screen, is missing
    // here and is treated below as closed.
    for (const auto& w : list)
        if (isListable(w))
            fresh[w.appName].insert(QString::number(w.window), w);

    bool listChanged = false, propertyChanged = false, nameChanged = false;
    // A copy, so removing inputs from the registry does not disturb the loop over it.
    const Table old = ProjVideoInputs::windowInputs();
    // Applications and windows gone: torn down.
    for (auto app = old.begin(); app != old.end(); ++app) {
        for (auto win = app.value().begin(); win != app.value().end(); ++win) {
            if (fresh.value(app.key()).contains(win.key()))
                continue;
            // Out of the registry first, so that no lookup finds an input already torn down.
            ProjVideoInputs::removeWindowInput(app.key(), win.key());
            win.value()->prepareToBeDeleted();
            listChanged = nameChanged = true;
        }
    }
    // New windows: stored one at a time, so equal names get numbered; known ones take the new description.
    for (auto app = fresh.begin(); app != fresh.end(); ++app) {
        for (auto win = app.value().begin(); win != app.value().end(); ++win) {
            auto current = old.value(app.key()).value(win.key());
            auto candidate = inputFor(win.value(), capture_);
            if (!current) {
                ProjVideoInputs::setWindowInput(app.key(), win.key(), candidate);
                candidate->loadController();
                listChanged = nameChanged = true;
            } else if (!current->isEqualTo(*candidate)) {
                // Compared before the copy, which overwrites the old title.
                if (current->winName() != candidate->winName())
                    nameChanged = true;
                current->copySystemPropertiesFrom(*candidate);
                propertyChanged = true;
            }
        }
    }
    // Another thread may have begun the teardown since the first check.
    if (deleted_)
        return;
    auto& nc = NotificationCenter::defaultCenter();
    if (listChanged)
        nc.post(WinVidInputListChangedNotification);
    if (propertyChanged)
        nc.post(WinVidInputPropertyChangedNotification);
    if (nameChanged)
        nc.post(WinVidInputNameChangedNotification);
}

void WindowVidInputsCtrlr::stop()
{
    if (!onMainThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self = shared_from_this()] { self->stop(); },
                                  Qt::QueuedConnection);
        return;
    }
    std::lock_guard g(lock_);
    if (!timer_)
        return;
    // Makes a list read still under way stale.
    ++generation_;
    // Joined before the inputs are torn down, so none is rendered during its teardown.
    stopRenderThread();
    delete timer_.data();
    timer_ = nullptr;
    for (const auto& app : ProjVideoInputs::takeWindowInputs())
        for (const auto& in : app)
            in->prepareToBeDeleted();
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(WinVidInputListChangedNotification);
    nc.post(WinVidInputPropertyChangedNotification);
    nc.post(WinVidInputNameChangedNotification);
}

// Acts once, however often it is called. Unlike stop it leaves the registry's table alone and
// posts nothing.
void WindowVidInputsCtrlr::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::lock_guard g(lock_);
    ++generation_;
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    stopRenderThread();
}

// Waits for a render in progress, or up to about 100 ms for the next look at the flag. Callers
// hold lock_ during the join, so work on the render thread must not take it.
void WindowVidInputsCtrlr::stopRenderThread()
{
    renderStop_ = true;
    if (renderThread_.joinable())
        renderThread_.join();
}

void WindowVidInputsCtrlr::performEnabledWindowRenderUpkeepOnDedicatedThread()
{
    // No lock, no allocation: the render thread's side of the hand-over is one flag and a release.
    if (anyRenderThread.load(std::memory_order_relaxed) && !renderQueued.exchange(true))
        renderWake().release();
}

// Goes through the enabled inputs of the whole process, not those of one controller, so it does
// not matter which render thread took the wake-up.
void WindowVidInputsCtrlr::performEnabledWindowRenderUpkeep()
{
    for (const auto& in : WindowInput::enabledWindowInputs())
        in->render();
}
