/*
 * Checks the display's ordering, copying, link life, tick order, delete array and nominal rates
 * against real link threads. Most tests use the fixture: they build a display, start it, wait
 * until the recorder has counted enough events, and then compare the order and the threads of what
 * was recorded. The waits count events instead of sleeping, so they do not depend on how fast the
 * machine ticks. Because stopDisplayLink does not wait, a recording may end in the middle of a
 * tick, and the loops leave out an incomplete last group.
 */
#include "tests/OutputsTestSupport.h"

#include "app/outputs/CanvasRenderMutex.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "platform/basics/PLNominalFPS.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

using namespace outputstest;

namespace {

using DisplayLinks = OutputsFixture;

TEST(CanvasDisplayPtr, ScreenNumberCompareSortsAscending)
{
    QList<std::shared_ptr<CanvasDisplayPtr>> list;
    // Added as 2, 0, 1, so the list is out of order and a comparison that always gave 0 would fail
    // the checks below.
    for (int n : {2, 0, 1}) {
        auto d = CanvasDisplayPtr::create();
        d->setScreenNumber(n);
        list.append(d);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->screenNumberCompare(b.get()) < 0; });
    EXPECT_EQ(list[0]->screenNumber(), 0);
    EXPECT_EQ(list[1]->screenNumber(), 1);
    EXPECT_EQ(list[2]->screenNumber(), 2);
    EXPECT_EQ(list[0]->screenNumberCompare(list[1].get()), -1);
    EXPECT_EQ(list[1]->screenNumberCompare(list[0].get()), 1);
    EXPECT_EQ(list[1]->screenNumberCompare(list[1].get()), 0);
    EXPECT_EQ(list[0]->screenNumberCompare(nullptr), 1);
    EXPECT_EQ(list[2]->description(), "<Display 2>");
}

TEST(CanvasDisplayPtr, CopyKeepsIdentityFlagsAndWindowCopiesButNoLink)
{
    auto d = CanvasDisplayPtr::create();
    d->setDisplayFrame(QRectF(1920, 0, 1280, 720));
    d->setFullscreenFlag(true);
    d->setCoverMenuFlag(true);
    d->setScreenNumber(1);
    d->setDirectDisplayID(77);
    d->setDrivesCanvasRender(true);
    auto w = CanvasWindowPtr::create();
    w->setFlipV(true);
    d->addWindow(w);
    d->addWindow(nullptr);   // ignored
    d->startDisplayLink();
    ASSERT_TRUE(d->displayLinkIsRunning());

    auto c = d->copy();
    EXPECT_EQ(c->uuid(), d->uuid());
    EXPECT_EQ(c->displayFrame(), d->displayFrame());
    EXPECT_TRUE(c->fullscreenFlag());
    EXPECT_TRUE(c->coverMenuFlag());
    EXPECT_EQ(c->screenNumber(), 1);
    EXPECT_EQ(c->directDisplayID(), 77);
    EXPECT_TRUE(c->drivesCanvasRender());
    EXPECT_FALSE(c->displayLinkIsRunning());
    // The array is made by a display's first tick, and the copy has had none.
    EXPECT_EQ(c->deleteArray(), nullptr);
    const auto windows = c->windowArray().lockCreateArrayCopy();
    ASSERT_EQ(windows.size(), 1);
    // A different object with the same uuid: the window was copied, not shared.
    EXPECT_NE(windows[0], w);
    EXPECT_EQ(windows[0]->uuid(), w->uuid());
    EXPECT_TRUE(windows[0]->flipV());
    // The parent is the copy and not the original, although the original's window was the source.
    EXPECT_EQ(windows[0]->parentDisplay(), c);
    EXPECT_FALSE(windows[0]->windowIsOpen());
    EXPECT_EQ(windows[0]->window(), nullptr);
    d->stopDisplayLink();
    EXPECT_FALSE(d->displayLinkIsRunning());
    // Let the background stop finish before the next test counts ticks.
    std::weak_ptr<CanvasDisplayPtr> weak = d;
    // The weak pointer expires only after the stop queue has stopped the link and the main thread
    // has let go of the display.
    d.reset();
    EXPECT_TRUE(PLWaitFor([&] { return weak.expired(); }));
}

TEST_F(DisplayLinks, OnlyDisplaysWithWindowsOrTheDriveGetALink)
{
    auto idle = display(0, false);
    // With neither a window nor the drive, startDisplayLink returns before it makes a link.
    start(idle);
    EXPECT_FALSE(idle->displayLinkIsRunning());

    auto drives = display(0, true);
    start(drives);
    ASSERT_TRUE(drives->displayLinkIsRunning());
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("upkeep") >= 10; }));
    drives->stopDisplayLink();
    EXPECT_FALSE(drives->displayLinkIsRunning());

    // Every tick ran a pass and then its upkeep, all on one thread that is not the main one.
    const auto events = recorder.events();
    // Ten upkeeps imply ten passes before them, hence at least 20 events.
    ASSERT_GE(events.size(), 20u);
    // Steps through pairs; the bound leaves out a last pass whose upkeep had not been recorded
    // yet.
    for (size_t i = 0; i + 1 < events.size(); i += 2) {
        EXPECT_EQ(events[i].what, "pass") << i;
        EXPECT_EQ(events[i + 1].what, "upkeep") << i;
        EXPECT_EQ(events[i].thread, events[0].thread);
    }
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
}

TEST_F(DisplayLinks, SecondDisplayDrivesFirstOnlyDraws)
{
    auto first = display(0, false);
    addRecordingWindow(first, "A")->openWindow();
    auto second = display(1, true);
    addRecordingWindow(second, "B")->openWindow();
    start(first);
    start(second);
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("upkeep") >= 10 && recorder.count("draw:A") >= 10; }));
    first->stopDisplayLink();
    second->stopDisplayLink();

    const auto events = recorder.events();
    std::thread::id threadA, threadB;
    for (const auto& e : events) {
        if (e.what == "draw:A")
            threadA = e.thread;
        if (e.what == "pass")
            threadB = e.thread;
    }
    // Each display has a link thread of its own, so the two must differ. It also fails if either
    // kind of event is missing while the other was seen.
    ASSERT_NE(threadA, threadB);
    // On the driving display's thread: pass, its own draws, upkeep - tick after tick.
    std::vector<std::string> onB;
    for (const auto& e : events) {
        // The first display does not drive the canvas, so its thread may record nothing but its
        // own draws; every pass and upkeep belongs to the second.
        if (e.what == "draw:A")
            EXPECT_EQ(e.thread, threadA);
        else
            EXPECT_EQ(e.thread, threadB) << e.what;
        if (e.thread == threadB)
            onB.push_back(e.what);
    }
    // Ten complete ticks of three events each: pass, draw, upkeep.
    ASSERT_GE(onB.size(), 30u);
    for (size_t i = 0; i + 2 < onB.size(); i += 3) {
        EXPECT_EQ(onB[i], "pass") << i;
        EXPECT_EQ(onB[i + 1], "draw:B") << i;
        EXPECT_EQ(onB[i + 2], "upkeep") << i;
    }
}

TEST_F(DisplayLinks, BusyRenderMutexSkipsPassAndUpkeepButStillDraws)
{
    // The test's own thread holds the mutex, so the try-lock in each tick fails until it is
    // unlocked below.
    ASSERT_TRUE(TryLockCanvasRenderMutex());
    auto d = display(0, true);
    addRecordingWindow(d, "A")->openWindow();
    start(d);
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("draw:A") >= 5; }));
    EXPECT_EQ(recorder.count("pass"), 0);
    EXPECT_EQ(recorder.count("upkeep"), 0);
    UnlockCanvasRenderMutex();
    // The link was not restarted: the next tick that gets the mutex takes up pass and upkeep
    // again.
    EXPECT_TRUE(PLWaitFor([&] { return recorder.count("upkeep") >= 3; }));
}

TEST_F(DisplayLinks, StopNeverWaitsForATickInFlight)
{
    // Holds the first pass at a gate, so a stop that joined the link thread could not return
    // before the gate opens.
    blockPasses(1);
    auto d = display(0, true);
    start(d);
    ASSERT_TRUE(waitUntilBlocked());
    d->stopDisplayLink();   // returns while the tick is still blocked in its pass
    // The gate still being shut proves that the stop returned during the tick and not after it.
    EXPECT_FALSE(gateWasReleased());
    EXPECT_FALSE(d->displayLinkIsRunning());
    // Lets the blocked tick end; the background stop has been waiting for it.
    releaseGate();
}

TEST_F(DisplayLinks, DeleteArrayIsDrainedOnTheLinkThreadAtTheEndOfEachTick)
{
    // Records its own destruction, which shows both when and on which thread the drain released
    // it.
    struct Parked {
        Recorder& r;
        ~Parked() { r.add("released"); }
    };
    // Parks one object per tick during the pass. Nothing else holds it, so emptying the array
    // destroys it.
    pass = [this] {
        if (auto del = CanvasDisplayPtr::currentThreadDeleteArray())
            del->lockAddObject(std::shared_ptr<Parked>(new Parked{recorder}));
    };
    // The test's thread runs no ticks and therefore has no delete array.
    EXPECT_EQ(CanvasDisplayPtr::currentThreadDeleteArray(), nullptr);
    auto d = display(0, true);
    start(d);
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("released") >= 5; }));
    d->stopDisplayLink();
    const auto events = recorder.events();
    std::vector<std::string> seq;
    for (const auto& e : events) {
        EXPECT_EQ(e.thread, events[0].thread);
        seq.push_back(e.what);
    }
    // The object was parked before the upkeep but is released after it: the drain comes at the
    // very end of the tick.
    for (size_t i = 0; i + 2 < seq.size(); i += 3) {
        EXPECT_EQ(seq[i], "pass");
        EXPECT_EQ(seq[i + 1], "upkeep");
        EXPECT_EQ(seq[i + 2], "released");
    }
    // Stopping the link leaves the array with the display; only the display's destruction lets go
    // of it.
    EXPECT_NE(d->deleteArray(), nullptr);
}

TEST_F(DisplayLinks, QuittingStopsTheLinkBeforeReturning)
{
    auto d = display(0, true);
    addRecordingWindow(d, "A")->openWindow();
    start(d);
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("upkeep") >= 2; }));
    d->applicationWillTerminateNotification();
    EXPECT_FALSE(d->displayLinkIsRunning());
    const auto after = recorder.events().size();
    // About six periods at 60 Hz, long enough for a link that was still running to add events.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(recorder.events().size(), after);   // no tick ran once it returned
}

TEST_F(DisplayLinks, TeardownAnnouncesTheEndOfTheDeleteArray)
{
    auto d = display(0, true);
    start(d);
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("upkeep") >= 1; }));
    d->stopDisplayLink();
    // The display can only be destroyed, and so post its notification, once the fixture's list no
    // longer holds it.
    started.clear();
    // Kept for comparing addresses only; the array may be gone by the time the check below runs.
    const void* array = d->deleteArray().get();
    ASSERT_NE(array, nullptr);
    std::atomic<const void*> announced{nullptr};
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        RTDeleteArrayDestroyNotification, nullptr, [&](const PLNotification& n) { announced.store(n.object); }));
    std::weak_ptr<CanvasDisplayPtr> weak = d;
    d.reset();   // the stop queue may hold the last reference for a moment
    ASSERT_TRUE(PLWaitFor([&] { return weak.expired(); }));
    EXPECT_EQ(announced.load(), array);
}

TEST_F(DisplayLinks, TicksPublishTheirOutputTime)
{
    const double before = PLHostTimeSecondsNow();
    auto d = display(0, true);
    start(d);
    ASSERT_TRUE(PLWaitFor([&] { return recorder.count("upkeep") >= 3; }));
    const PLDisplayLinkTimeStamp t = lastDisplayLinkOutputTime();
    EXPECT_EQ(t.videoTimeScale, 1'000'000'000);
    // The period in units of the time scale: 1e9 / 60 rounds to 16,666,667 ns.
    EXPECT_EQ(t.videoRefreshPeriod, std::llround(1e9 / 60.0));
    EXPECT_GT(t.hostTimeSeconds(), before);
    // An output time lies ahead of the tick by about a period, never far in the future.
    EXPECT_LT(t.hostTimeSeconds(), PLHostTimeSecondsNow() + 1.0);
}

struct RateCase {
    double refreshHz;
    double nominal;
    qint64 nonDrop;
};

// The table shows three rules: 144 Hz is brought down to 120, 59.94 stays as it is but counts as
// 60 without drop, and a rate of NaN or 0 gives 30, although such a link ticks at 60 Hz.
TEST_F(DisplayLinks, NominalRatesFollowTheTables)
{
    const RateCase cases[] = {
        {60, 60, 60}, {59.94, 59.94, 60}, {29.97, 29.97, 30}, {50, 50, 50}, {144, 120, 120},
        {NAN, 30, 30}, {0, 30, 30},   // indefinite period
    };
    for (const auto& c : cases) {
        // Set before the start, because a link takes its rate when it is made; each case therefore
        // gets a new display.
        refreshRate.store(c.refreshHz);
        auto d = display(0, true);
        start(d);
        EXPECT_DOUBLE_EQ(d->nominalRenderingFPS(), c.nominal) << c.refreshHz;
        EXPECT_EQ(d->nominalNonDropRenderingFPS(), c.nonDrop) << c.refreshHz;
        d->stopDisplayLink();
    }
    // Never started, so both getters take their branch for a missing link.
    auto noLink = display(0, false);
    EXPECT_EQ(noLink->nominalRenderingFPS(), 30);
    EXPECT_EQ(noLink->nominalNonDropRenderingFPS(), 30);
}

TEST_F(DisplayLinks, NominalRateTiesGoToTheEarlierEntry)
{
    // A refresh period exactly halfway between two neighbouring table periods.
    const auto& table = PLNominalFPSTable();
    bool tested = false;
    for (qsizetype i = 0; i + 1 < table.size() && !tested; ++i) {
        const double a = 1.0 / table[i], b = 1.0 / table[i + 1];
        // The midpoint is taken between periods, not rates: for 1/50 s and 1/60 s it is 0.01833 s,
        // about 54.5 Hz and not 55.
        const double mid = (a + b) / 2;
        if (a - mid != mid - b)
            continue;   // not exactly halfway in floating point
        double hz = 1.0 / mid;
        // The link turns the rate back into a period, and 1 / (1 / mid) can miss mid by a rounding
        // step. The rate is nudged one representable value at a time: up while its period is too
        // long, down while it is too short.
        for (int k = 0; k < 8 && 1.0 / hz != mid; ++k)
            hz = std::nextafter(hz, 1.0 / hz > mid ? INFINITY : 0.0);
        if (1.0 / hz != mid)
            continue;
        refreshRate.store(hz);
        auto d = display(0, true);
        start(d);
        // Both entries are equally near, so the result shows which one wins: the one that comes
        // first in the table.
        EXPECT_EQ(d->nominalRenderingFPS(), table[i]) << table[i] << " / " << table[i + 1];
        d->stopDisplayLink();
        tested = true;
    }
    // Without this the test would pass having checked nothing when no pair has a midpoint that can
    // be hit exactly.
    EXPECT_TRUE(tested) << "no neighbouring pair has an exact midpoint";
}

} // namespace
