/*
 * Swaps the set of live displays, ends their passes at quit and publishes the canvas's nominal
 * rates. A load replaces the contents of displayArray_ under its write lock, then works the rates
 * out again under a read lock. displayDriven() decides whether a load stops or starts the canvas's
 * render thread, and whether the rates come from a display or from that thread. Once
 * stopPassesForQuit has set stoppedForQuit_, later loads still swap displays and windows but start
 * no link or thread and leave the rates as they were.
 */
#include "app/outputs/CanvasOutputs.h"

#include "app/canvas/Canvas.h"
#include "app/outputs/CanvasDisplayLink.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "platform/basics/PLCursor.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/RenderThread.h"

#include <cmath>

namespace {

bool displayDriven()
{
    Canvas* canvas = Canvas::mainCanvas();
    return canvas ? canvas->displayDrivenRenderer() : Canvas::displayDrivenRendererFlag();
}

} // namespace

CanvasOutputs::CanvasOutputs() { answerTestExit(); }

void CanvasOutputs::answerTestExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // mainOutputs() is named only inside the work run at exit: the constructor comes here
        // while mainOutputs() may still be initialising its static, and calling it now would
        // re-enter that initialisation.
        PLExitWork::add(PLExitWork::Order::EndPasses, [] { (void)mainOutputs().stopPassesForQuit(); });
    });
}

CanvasOutputs& CanvasOutputs::mainOutputs()
{
    static CanvasOutputs* outputs = new CanvasOutputs;   // outlives every display link
    return *outputs;
}

// Compares addresses only and never reads through `object`, so a stale pointer is just not found.
// The search walks copies of the arrays, and the returned shared_ptr keeps the window alive even
// if a load drops its display meanwhile.
std::shared_ptr<CanvasWindowPtr> CanvasOutputs::liveWindowAt(const void* object) const
{
    if (!object)
        return nullptr;
    for (const auto& d : displayArray_.lockCreateArrayCopy()) {
        if (!d)
            continue;
        for (const auto& w : d->windowArray().lockCreateArrayCopy())
            if (w.get() == object)
                return w;
    }
    return nullptr;
}

void CanvasOutputs::loadDisplayArray(const QList<std::shared_ptr<CanvasDisplayPtr>>& displays)
{
    if (!isMainThread())
        PLLog("ERR: %s called off the main thread", "-[Canvas loadDisplayArray:]");
    PLCursor::safeUnhide();

    Canvas* canvas = Canvas::mainCanvas();
    const bool driven = displayDriven();
    QList<std::shared_ptr<CanvasDisplayPtr>> old;

    {
        auto w = displayArray_.writeGuard();
        if (driven && canvas && canvas->canvasRenderThread())
            canvas->canvasRenderThread()->stop();   // asks it to end; never waits
        // Every old link is told to stop before the first old window closes. A display that is in
        // both the old and the new set goes through the same stop and restart as the others.
        for (const auto& d : displayArray_.array())
            if (d)
                d->stopDisplayLink();
        for (const auto& d : displayArray_.array())
            if (d)
                d->closeWindows();
        old.swap(displayArray_.array());
        // Null entries are dropped here, which is why the two loops below use each display without
        // a check.
        for (const auto& d : displays)
            if (d)
                displayArray_.array().append(d);
        // Read once, so that the render thread and the links of this swap follow the same answer.
        // The windows further down open either way.
        const bool quitting = stoppedForQuit_.load();
        if (!driven && canvas && canvas->canvasRenderThread() && !quitting)
            canvas->canvasRenderThread()->start();
        {
            std::lock_guard g(canvasSync_);
            if (!quitting)
                for (const auto& d : displayArray_.array())
                    d->startDisplayLink();
            for (const auto& d : displayArray_.array())
                d->openWindows();
        }
    }
    // Cleared after the write lock is released, so a display whose last owner is this list is not
    // destroyed while the array is locked.
    old.clear();   // the old displays go once their links have stopped in the background
    if (!stoppedForQuit_.load())
        _updateNominalRenderingFPS();   // no link left to ask

}

bool CanvasOutputs::stopPassesForQuit(std::chrono::milliseconds limit)
{
    if (!isMainThread())
        PLLog("ERR: %s called off the main thread", "-[CanvasOutputs stopPassesForQuit]");
    // Set before the wait below: the main thread's events run during it, and a load made by one of
    // them must already find the flag.
    stoppedForQuit_.store(true);
    QList<std::shared_ptr<CanvasDisplayLink>> links;
    for (const auto& d : displayArray_.lockCreateArrayCopy())
        if (d)
            if (auto link = d->takeDisplayLink())
                links.append(std::move(link));
    Canvas* canvas = Canvas::mainCanvas();
    RenderThread* renderThread = canvas ? canvas->canvasRenderThread() : nullptr;   // the main canvas outlives the process
    // A tick may wait on the main thread, so the joins run elsewhere while main keeps its events.
    const bool ended = CanvasDisplayLink::runWhileMainRuns(
        [links, renderThread] {
            for (const auto& link : links)
                link->stop();
            CanvasDisplayPtr::waitForLinksStoppingInBackground();
            if (renderThread)
                renderThread->stopAndWaitUntilDone();
        },
        limit);
    if (!ended)
        PLLog("\t\terr: %s - the canvas passes had not ended after %lld ms; quitting without waiting for them",
              "-[CanvasOutputs stopPassesForQuit]", (long long)limit.count());
    return ended;
}

// Leaves stoppedForQuit_ unset, so a load that comes after this but before stopPassesForQuit still
// starts links.
void CanvasOutputs::stopDisplayLinksForQuit()
{
    for (const auto& d : displayArray_.lockCreateArrayCopy())
        if (d)
            d->applicationWillTerminateNotification();
}

void CanvasOutputs::_updateNominalRenderingFPS()
{
    double fps = 30, nonDrop = 30;
    Canvas* canvas = Canvas::mainCanvas();
    if (displayDriven()) {
        // The guard ends with this branch; the canvas is called further down, after the array is
        // unlocked, from the copied numbers.
        auto g = displayArray_.readGuard();
        for (const auto& d : displayArray_.array()) {
            if (d && d->drivesCanvasRender()) {
                fps = d->nominalRenderingFPS();
                nonDrop = double(d->nominalNonDropRenderingFPS());
                break;
            }
        }
    } else if (canvas && canvas->canvasRenderThread()) {
        const double period = canvas->canvasRenderThread()->interval();
        // A zero, negative or non-finite period keeps the default of 30. A period of 0.04 s gives
        // 25 for both rates, since a thread has no separate non-drop rate.
        if (std::isfinite(period) && period > 0)
            fps = nonDrop = 1.0 / period;
    }
    nominalRenderingFPS_.store(fps);
    nominalNonDropRenderingFPS_.store(nonDrop);
    if (canvas) {
        canvas->setNominalRenderingFPS(fps);
        canvas->setNominalNonDropRenderingFPS(nonDrop);
    }
}

bool CanvasOutputs::willFullscreenHideAModal()
{
    return mainOutputs().hidesAModal();
}

// The conditions must all hold for one and the same display: a fullscreen display on screen 1
// beside a windowed one on screen 0 gives false.
bool CanvasOutputs::hidesAModal() const
{
    bool hides = false;
    auto g = displayArray_.readGuard();
    for (const auto& d : displayArray_.array()) {
        if (d && d->fullscreenFlag() && d->screenNumber() == 0 && d->windowArray().lockCount() > 0) {
            hides = true;
            break;
        }
    }
    return hides;
}
