/*
 * Checks taps through PLTapSend's own calls: creation, unique names, list order, frames,
 * receivers, notifications, audio look-up and menu entries. The live taps sit in one list shared
 * by the whole process, so a test must let go of its taps before the next one starts. A frame goes
 * in through setBuffer; pullers then fetch whichever frame is current, while the delegates of
 * receivers that want every frame are called before setBuffer returns. The real-time tests count
 * locks and allocations around these calls and are built only where DSP_COUNTS_REAL_TIME is set.
 */
#include "control/routing/PLTapSend.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/TapTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

class PLTapSendTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so leftovers cannot blur the names,
    // order and counts checked there.
    void SetUp() override { ASSERT_TRUE(tapOrder().isEmpty()) << "a previous test left taps behind"; }
    // The switch is static and would outlast the test that set it, silencing the notifications
    // that later tests count.
    void TearDown() override { PLTapSend::setTapSendNotificationsSuppressed(false); }
};

} // namespace

TEST_F(PLTapSendTest, TypeFollowsTheProducer)
{
    const auto canvas = makeCanvas();
    const auto layer = makeLayer(1);
    const auto group = makeGroup(2);
    const auto producer = std::make_shared<FakeProducer>();
    // Holding the taps in the table keeps them alive until the end of the test; a released tap
    // tears itself down and leaves the list.
    struct Case {
        std::shared_ptr<PLTapSend> tap;
        qint64 type;
    };
    // The types are bits that a mask can select. The inputs made by the Bm, Display and Ndi calls
    // share bit 64 with the plain one: 192 is 128 + 64, 320 is 256 + 64 and 576 is 512 + 64.
    // Layers and groups have separate bits for their pre-FX and normal taps.
    const Case cases[] = {
        {PLTapSend::createWithLayerPtr("Main Output", canvas, false), 1},
        {PLTapSend::createWithLayerPtr("canvas pre", canvas, true), 1},   // the flag is ignored for a canvas
        {PLTapSend::createWithLayerPtr("L", layer, false), 2},
        {PLTapSend::createWithLayerPtr("L (Pre-FX)", layer, true), 4},
        {PLTapSend::createWithLayerPtr("G", group, false), 8},
        {PLTapSend::createWithLayerPtr("G (Pre-FX)", group, true), 16},
        {PLTapSend::createWithPluginPtr("p", producer), 2048},
        {PLTapSend::createWithVidInPtr("cam", producer), 64},
        {PLTapSend::createWithBmVidInPtr("bm", producer), 192},
        {PLTapSend::createWithDisplayVidInPtr("disp", producer), 320},
        {PLTapSend::createWithWindowPtr("win", producer), 4096},
        {PLTapSend::createWithNdiVidInPtr("ndi", producer), 576},
        {PLTapSend::create("wave", 8192), 8192},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.tap);
        EXPECT_EQ(c.tap->type(), c.type) << qPrintable(c.tap->name());
    }
    // The producer is reachable through the getter of its own kind; the plugin tap answers null
    // for a layer.
    EXPECT_EQ(cases[2].tap->layerPtr(), layer);
    EXPECT_EQ(cases[6].tap->pluginPtr(), producer);
    EXPECT_EQ(cases[6].tap->layerPtr(), nullptr);

    // Refusals: no producer, no name.
    EXPECT_FALSE(PLTapSend::createWithLayerPtr("x", nullptr, false));
    EXPECT_FALSE(PLTapSend::createWithPluginPtr("x", nullptr));
    EXPECT_FALSE(PLTapSend::create(QString(), 1024));
}

TEST_F(PLTapSendTest, NamesAreUniqueAmongLiveTaps)
{
    const auto layer = makeLayer(1);
    auto cam = PLTapSend::create("Cam", 64);
    auto cam2 = PLTapSend::create("Cam 2", 64);
    ASSERT_TRUE(cam && cam2);

    // A name is unique across types and ways of creating: "Cam" belongs to a tap of type 64, yet a
    // tap of type 1024 and a layer's tap are refused it too.
    EXPECT_FALSE(PLTapSend::create("Cam", 1024));
    EXPECT_FALSE(PLTapSend::createWithLayerPtr("Cam", layer, false));
    EXPECT_FALSE(PLTapSend::create("Cam", 1024, "FX", 0, QImage(), QString()));

    struct Case {
        QString base;
        QString expected;
    };
    // For "Cam" both "Cam" and "Cam 2" are taken, so the search ends at "Cam 3". The number is
    // appended to the whole string and an existing one is not counted up, hence "Cam 2 2". A free
    // name, or a null one, comes back unchanged.
    const Case cases[] = {
        {"Cam", "Cam 3"},
        {"Cam 2", "Cam 2 2"},
        {"Clip", "Clip"},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLTapSend::uniqueTapNameBasedOnString(c.base), c.expected) << qPrintable(c.base);

    // A deleted tap's name is free at once.
    cam->prepareToBeDeleted();
    // The test still owns the deleted tap here, so it is the teardown that frees the name, not the
    // release of the object.
    EXPECT_EQ(PLTapSend::findTapNamed("Cam"), nullptr);
    EXPECT_EQ(PLTapSend::uniqueTapNameBasedOnString("Cam"), QStringLiteral("Cam"));
    auto again = PLTapSend::create("Cam", 64);
    ASSERT_TRUE(again);
    EXPECT_EQ(PLTapSend::findTapNamed("Cam"), again);
    EXPECT_EQ(PLTapSend::findTapNamed(QString()), nullptr);

    // Two threads making the same name at once: exactly one wins.
    for (int round = 0; round < 50; ++round) {
        // Declared inside the loop, so the winner is released at the end of the round and "Race"
        // is free for the next one.
        std::shared_ptr<PLTapSend> a, b;
        std::thread t([&] { a = PLTapSend::create("Race", 1024); });
        b = PLTapSend::create("Race", 1024);
        // The join must come before the comparison, as the other thread writes `a`.
        t.join();
        // Comparing the two as bools is an exclusive or: it fails when both creations succeed and
        // also when both are refused.
        EXPECT_NE(bool(a), bool(b));
    }
}

TEST_F(PLTapSendTest, RenameIsRefusedForTakenNames)
{
    auto a = PLTapSend::create("A", 2048);
    auto b = PLTapSend::create("B", 2048);
    // Made after the two taps, so that the postings for their creation are not counted.
    NoteRecorder notes(PLTapSendArrayChangedNotification);

    a->setName("B");
    a->setName("A");   // its own name is taken too
    a->setName(QString());
    EXPECT_EQ(a->name(), QStringLiteral("A"));
    EXPECT_EQ(notes.count(), 0u);

    // A successful rename is seen by look-ups at once, under the new name and no longer under the
    // old, and posts one note with the tap as its object.
    a->setName("C");
    EXPECT_EQ(a->name(), QStringLiteral("C"));
    EXPECT_EQ(PLTapSend::findTapNamed("C"), a);
    EXPECT_EQ(PLTapSend::findTapNamed("A"), nullptr);
    ASSERT_EQ(notes.count(), 1u);
    EXPECT_EQ(notes.objects[0], a.get());

    a->prepareToBeDeleted();
    a->setName("D");   // a deleted tap stays out of the list
    EXPECT_EQ(PLTapSend::findTapNamed("D"), nullptr);
}

TEST_F(PLTapSendTest, ListOrderFollowsCanvasThenTypeThenGroupAndName)
{
    // The layers' numbers put the group G (1) before B (2) and B before A (3), which is the
    // reverse of their names' order.
    const auto canvas = makeCanvas();
    const auto layerA = makeLayer(3);
    const auto groupG = makeGroup(1);
    // Not const like its neighbours, because the test releases this layer at the end to leave its
    // tap without one.
    auto layerB = makeLayer(2, 1);
    const auto producer = std::make_shared<FakeProducer>();
    // Created in a scrambled order on purpose.
    auto p2 = PLTapSend::createWithPluginPtr("zeta", producer);
    auto a = PLTapSend::createWithLayerPtr("A", layerA, false);
    auto wave = PLTapSend::create("Mic-Wave", 8192, "Audio", 5, QImage(), QString());
    auto gPre = PLTapSend::createWithLayerPtr("G (Pre-FX)", groupG, true);
    auto cam = PLTapSend::createWithVidInPtr("Cam", producer);
    auto p1 = PLTapSend::createWithPluginPtr("Alpha", producer);
    auto aPre = PLTapSend::createWithLayerPtr("A (Pre-FX)", layerA, true);
    auto g = PLTapSend::createWithLayerPtr("G", groupG, false);
    auto b = PLTapSend::createWithLayerPtr("B", layerB, false);
    auto main = PLTapSend::createWithLayerPtr("Main Output", canvas, false);
    auto fx = PLTapSend::create("comp-out", 1024);
    auto wave0 = PLTapSend::create("Line-Wave", 8192, "Audio", 0, QImage(), QString());

    // Pre-FX comes first within a layer although its type number is the higher one (4 against 2,
    // 16 against 8). After the layers' taps the types ascend: 64, 1024, 2048, 8192. Equal types go
    // by priority, then by name, so "Alpha" precedes "zeta" and the wave with priority 0 precedes
    // the one with 5.
    EXPECT_EQ(tapOrder(), (QStringList{"Main Output", "G (Pre-FX)", "G", "B", "A (Pre-FX)", "A", "Cam", "comp-out",
                                       "Alpha", "zeta", "Line-Wave", "Mic-Wave"}));
    EXPECT_EQ(a->tapTypeCompare(aPre.get()), 1);
    EXPECT_EQ(aPre->tapTypeCompare(a.get()), -1);
    EXPECT_EQ(main->tapTypeCompare(gPre.get()), -1);
    // A missing tap sorts first, so any real tap compares as greater.
    EXPECT_EQ(a->tapTypeCompare(nullptr), 1);

    // The canvas reorders its layers and then sorts: the list follows.
    layerA->index = 0;
    // Changing a layer's index does not touch the list; the new place shows once sortTaps reads
    // the indices again.
    PLTapSend::sortTaps();
    EXPECT_EQ(tapOrder().mid(0, 6),
              (QStringList{"Main Output", "A (Pre-FX)", "A", "G (Pre-FX)", "G", "B"}));

    // Priority re-sorts taps of other types, never layer taps.
    p2->setSubgroupPriority(-1);
    EXPECT_EQ(p2->subgroupPriority(), -1);
    EXPECT_LT(tapOrder().indexOf("zeta"), tapOrder().indexOf("Alpha"));
    // With index 10, A would fall behind G and B at the next sort. That it still stands at place
    // 2, after "Main Output" and its own pre-FX tap, shows that the following call did not sort.
    layerA->index = 10;
    b->setSubgroupPriority(-7);   // stored, but the list is not re-sorted
    EXPECT_EQ(b->subgroupPriority(), -7);
    EXPECT_EQ(tapOrder().indexOf("A"), 2);

    // A tap whose layer is gone keeps a place without upsetting the sort.
    layerB.reset();
    // The tap does not keep its layer alive: once the test lets go, the tap has none, and sorting
    // must cope with that.
    EXPECT_EQ(b->layerPtr(), nullptr);
    PLTapSend::sortTaps();
    EXPECT_EQ(tapOrder().first(), QStringLiteral("Main Output"));
}

TEST_F(PLTapSendTest, FramesArePublishedAndPulled)
{
    auto tap = PLTapSend::create("frames", 1024);
    EXPECT_EQ(tap->allocAndSafelyGetBuffer(), nullptr);
    // Before its first frame a tap reports a stand-by size of 640 by 480, so callers get a usable
    // size even without a picture.
    EXPECT_EQ(tap->safelyGetSize(), QSizeF(640, 480));

    auto f = makeFrame(1.0, 1280, 720);
    tap->setBuffer(f);
    EXPECT_EQ(tap->allocAndSafelyGetBuffer(), f);
    EXPECT_EQ(tap->safelyGetSize(), QSizeF(1280, 720));
    // The copy is a separate image object with the same fields. It is still alive when the
    // references are counted below, so a count of 2 also shows that it holds none to the original.
    const auto copy = tap->allocAndSafelyGetBufferCopy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, f);
    EXPECT_EQ(copy->srcRect(), f->srcRect());
    EXPECT_EQ(f.use_count(), 2);   // ours and the tap's: exactly one reference held by the tap

    tap->setBuffer(nullptr);
    // Publishing null clears the picture, and the tap gives up its reference at once: the count
    // falls from 2 to 1.
    EXPECT_EQ(tap->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(tap->allocAndSafelyGetBufferCopy(), nullptr);
    EXPECT_EQ(f.use_count(), 1);

    tap->setBuffer(f);
    tap->prepareToBeDeleted();
    EXPECT_EQ(tap->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(f.use_count(), 1);
    // After teardown the tap ignores new frames, so a producer that is still running cannot make
    // it hold a picture again.
    tap->setBuffer(f);
    EXPECT_EQ(tap->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(tap->tapFPS(), 0.0);
}

TEST_F(PLTapSendTest, RepeatedTimesCountOnce)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> times;
        int newFrames;
    };
    // NaN stands for a frame without a time. At the start such frames do not count: nan, nan, 1
    // gives 1. After a stamped frame the first one counts as new and the next as its repeat, so 1,
    // nan, nan, 2 gives 3.
    const Case cases[] = {
        {"distinct", {1, 2, 3}, 3},
        {"repeat", {1, 1, 2, 2, 2}, 2},
        {"unstamped first", {nan, nan, 1}, 1},
        {"unstamped between", {1, nan, nan, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tap = PLTapSend::create("repeats", 2048);
        auto d = std::make_shared<CountingReceiveDelegate>();
        auto r = PLTapReceive::create("repeats");
        r->setDelegate(d);
        r->setWantsEveryFrame(true);
        for (double t : c.times) {
            auto f = makeFrame(t);
            tap->setBuffer(f);
            EXPECT_EQ(tap->allocAndSafelyGetBuffer(), f);   // a repeat still becomes the current frame
        }
        EXPECT_EQ(d->frames.load(), c.newFrames);
        // Both are torn down so that the next case can create its tap under the same name and
        // begin with no earlier time to compare with.
        r->prepareToBeDeleted();
        tap->prepareToBeDeleted();
    }

    // The meter counts new frames only: one frame, however often repeated, gives no rate.
    auto tap = PLTapSend::create("meter", 2048);
    // Both frames carry time 1, so the meter has seen a single new frame and has no interval to
    // work a rate from.
    tap->setBuffer(makeFrame(1));
    tap->setBuffer(makeFrame(1));
    EXPECT_EQ(tap->tapFPS(), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tap->setBuffer(makeFrame(2));
    EXPECT_GT(tap->tapFPS(), 0.0);
}

TEST_F(PLTapSendTest, ProducerAndPullerOnTwoThreads)
{
    auto tap = PLTapSend::create("threads", 2048);
    auto d = std::make_shared<CountingReceiveDelegate>();
    auto everyFrame = PLTapReceive::create("threads");
    everyFrame->setDelegate(d);
    everyFrame->setWantsEveryFrame(true);
    auto puller = PLTapReceive::create("threads");

    constexpr int kFrames = 3000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // The stamps run from 1 to 3000 without repeats, so each frame counts as new and the
        // delegate must hear all of them.
        for (int i = 1; i <= kFrames; ++i)
            tap->setBuffer(makeFrame(i));
        done = true;
    });
    // Starts below the first stamp. The puller may miss frames or fetch one twice, but it must not
    // see time run backwards, hence >= in the check.
    double last = 0;
    bool ordered = true;
    while (!done.load()) {
        if (auto f = puller->allocAndSafelyGetBuffer()) {
            ordered = ordered && f->time() >= last;
            last = f->time();
        }
    }
    producer.join();
    EXPECT_TRUE(ordered);
    // The delegate is called inside setBuffer on the producer's thread, so after the join its
    // count is final and needs no waiting.
    EXPECT_EQ(d->frames.load(), kFrames);
    EXPECT_EQ(d->lastTime.load(), double(kFrames));
    EXPECT_EQ(puller->allocAndSafelyGetBuffer()->time(), double(kFrames));
}

#if DSP_COUNTS_REAL_TIME
// The producer's side of a frame: publishing it, telling every-frame receivers and their fetch.
TEST_F(PLTapSendTest, PublishingTakesNoLockAllocatesNothingAndFreesNoFrameOnTheProducer)
{
    auto tap = PLTapSend::create("rt", 1);
    std::vector<std::shared_ptr<CountingReceiveDelegate>> delegates;
    std::vector<std::shared_ptr<PLTapReceive>> receivers;
    for (int i = 0; i < 3; ++i) {
        delegates.push_back(std::make_shared<CountingReceiveDelegate>());
        receivers.push_back(PLTapReceive::create("rt"));
        receivers.back()->setDelegate(delegates.back());
        receivers.back()->setWantsEveryFrame(true);
    }
    auto puller = PLTapReceive::create("rt");

    // Frames that note the thread that frees them (the note outlives the test: the release worker
    // may free the last frame after it).
    struct FreedLog {
        std::mutex lock;
        std::vector<std::thread::id> threads;
        size_t count()
        {
            std::lock_guard<std::mutex> g(lock);
            return threads.size();
        }
    };
    const auto freed = std::make_shared<FreedLog>();
    // The deleter notes its thread before it frees the image. It owns a share of the log, which
    // therefore lives as long as the last frame does.
    auto frameAt = [freed](double time) {
        auto f = std::shared_ptr<PLMTLTextureImage>(new PLMTLTextureImage(nullptr), [freed](PLMTLTextureImage* p) {
            {
                std::lock_guard<std::mutex> g(freed->lock);
                freed->threads.push_back(std::this_thread::get_id());
            }
            delete p;
        });
        f->setTime(time);
        return f;
    };
    constexpr int kFrames = 8;
    // The frames are built beforehand, since making them inside the measured section would count
    // as allocations of the producer.
    std::vector<std::shared_ptr<PLMTLTextureImage>> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(frameAt(i + 1));
    tap->setBuffer(frames[0]);   // the first frame publishes the list's first use
    // Frames earlier tests replaced in a burst are all released first: a full ring would leave
    // frames to their producer.
    ASSERT_TRUE(PLWaitFor([] { return PLTapSend::framesAwaitingRelease() == 0; }));

    std::thread::id producerId;
    // Sized in advance and indexed by frame, so the thread writes into its own slots and the main
    // thread reads them after the join.
    std::vector<dsptest::RealTimeCounts> counts(kFrames);
    std::vector<double> fetchedTimes(kFrames, 0.0);
    std::thread producer([&] {
        producerId = std::this_thread::get_id();
        for (int i = 1; i < kFrames; ++i) {
            // Moved out of the vector, so that resetting `f` below really leaves the tap as the
            // owner. A copy would keep a second reference in the vector and hide which thread
            // frees the frame.
            auto f = std::move(frames[size_t(i)]);
            counts[size_t(i)] = dsptest::realTimeCountsDuring([&] {
                tap->setBuffer(f);
                f.reset();   // the tap holds the last reference of each frame
                const auto fetched = puller->allocAndSafelyGetBuffer();
                fetchedTimes[size_t(i)] = fetched ? fetched->time() : 0.0;
            });
        }
    });
    producer.join();
    // The first frame was passed by copy and stayed in the vector during the run. The vector's
    // reference to it goes here, on the main thread.
    frames.clear();
    for (int i = 1; i < kFrames; ++i) {
        EXPECT_TRUE(counts[size_t(i)].clean()) << "frame " << i << ": " << counts[size_t(i)].allocations
                                               << " allocations, " << counts[size_t(i)].locks << " locks";
        // Frame i carries time i + 1, so this shows that the fetch right after publishing returned
        // that very frame.
        EXPECT_EQ(fetchedTimes[size_t(i)], double(i + 1));
    }
    for (const auto& d : delegates) {
        EXPECT_EQ(d->frames.load(), kFrames);
        EXPECT_EQ(d->lastTime.load(), double(kFrames));
    }
    // Every replaced frame is freed, none of them on the producer.
    ASSERT_TRUE(PLWaitFor([&] { return freed->count() == size_t(kFrames - 1); }));
    {
        std::lock_guard<std::mutex> g(freed->lock);
        for (const auto& id : freed->threads)
            EXPECT_NE(id, producerId);
    }

    // A receiver that leaves is no longer called; the others still are.
    receivers[0]->setWantsEveryFrame(false);
    tap->setBuffer(frameAt(100));
    // Receiver 0 stays at 8 frames, while receiver 1 hears the ninth.
    EXPECT_EQ(delegates[0]->frames.load(), kFrames);
    EXPECT_EQ(delegates[1]->frames.load(), kFrames + 1);
    for (const auto& r : receivers)
        r->prepareToBeDeleted();
    puller->prepareToBeDeleted();
    tap->prepareToBeDeleted();
    // The teardown lets go of the ninth frame as well: 8 from the run and 1 from after it.
    EXPECT_TRUE(PLWaitFor([&] { return freed->count() == size_t(kFrames + 1); }));
}

// The copy a pass takes of a tap's picture (a layer's or the canvas's), with or without an object
// behind it: warmed, no lock and no allocation, and the copy carries the picture's fields.
TEST_F(PLTapSendTest, APassesCopyOfATapsPictureTakesNoLockAndWarmedAllocatesNothing)
{
    auto tap = PLTapSend::create("copied", 1);
    for (const bool supported : {false, true}) {
        SCOPED_TRACE(supported ? "with a supporting object" : "plain");
        auto frame = std::make_shared<PLMTLTextureImage>(nullptr);
        frame->setTime(7.0);
        frame->setSrcRect(QRectF(1, 2, 30, 40));
        const auto behind = std::make_shared<MirxObject>();
        if (supported)
            frame->setSupportingObject(behind);
        tap->setBuffer(frame);
        // Copies made and dropped in advance, so that whatever a first copy has to allocate exists
        // before the counting starts.
        for (int i = 0; i < 64; ++i)
            (void)tap->allocAndSafelyGetBufferCopy();
        // Counted on a different thread from the one that warmed up, so the benefit must not be
        // tied to a thread. Joining at once keeps the captured locals valid.
        std::thread([&] {
            for (int i = 0; i < 16; ++i) {
                std::shared_ptr<PLMTLTextureImage> copy;
                const auto counts = dsptest::realTimeCountsDuring([&] {
                    // Take, give back and take again, so the counts cover returning a copy as well
                    // as making one.
                    copy = tap->allocAndSafelyGetBufferCopy();
                    copy.reset();
                    copy = tap->allocAndSafelyGetBufferCopy();
                });
                EXPECT_EQ(counts.locks, 0) << "copy " << i;
                EXPECT_EQ(counts.allocations, 0) << "copy " << i;
                // A failed ASSERT here leaves the thread's lambda and not the test; the outer loop
                // would go on with its next case.
                ASSERT_NE(copy, nullptr);
                EXPECT_NE(copy, frame);
                EXPECT_EQ(copy->time(), 7.0);
                EXPECT_EQ(copy->srcRect(), QRectF(1, 2, 30, 40));
                EXPECT_EQ(copy->supportingObject(), supported ? behind : nullptr);
            }
        }).join();
    }
    tap->prepareToBeDeleted();
}
#endif

TEST_F(PLTapSendTest, ListNotificationsAndSuppression)
{
    NoteRecorder notes(PLTapSendArrayChangedNotification);
    auto tap = PLTapSend::create("note", 2048);
    // Kept as a plain address to compare with the notes once the tap is gone; it is not
    // dereferenced.
    const void* id = tap.get();
    tap->setSubgroupTitle("Mine");   // posted on the main thread: at once here
    tap->setSubgroupTitle(" Mine ");   // the same once trimmed: nothing
    tap.reset();                        // released without teardown: it runs teardown itself
    // One note each for the creation, the changed title and the teardown on release.
    ASSERT_EQ(notes.count(), 3u);
    EXPECT_EQ(notes.objects[0], id);
    EXPECT_EQ(notes.objects[1], id);
    EXPECT_EQ(notes.objects[2], id);

    // While suppressed, creating, renaming, tearing down and releasing taps all post nothing.
    PLTapSend::setTapSendNotificationsSuppressed(true);
    {
        auto x = PLTapSend::create("quiet 1", 2048);
        auto y = PLTapSend::create("quiet 2", 2048);
        x->setName("quiet 3");
        y->prepareToBeDeleted();
    }
    EXPECT_EQ(notes.count(), 3u);
    PLTapSend::setTapSendNotificationsSuppressed(false);
    // Switching notifications back on does not make up for the missed ones; the explicit sort
    // posts a single note, with no object because it concerns the whole list.
    PLTapSend::sortTaps();
    ASSERT_EQ(notes.count(), 4u);
    EXPECT_EQ(notes.objects[3], nullptr);
}

TEST_F(PLTapSendTest, MenuInfoChangesAreCoalesced)
{
    NoteRecorder notes(PLTapSendMenuInfoChangedNotification);
    auto a = PLTapSend::create("tip a", 2048);
    auto b = PLTapSend::create("tip b", 2048);
    auto c = PLTapSend::create("tip c", 2048);
    a->setToolTipString("one");
    b->setToolTipString("two");
    c->setToolTipString("three");
    EXPECT_EQ(notes.count(), 0u);   // posted later, from the main queue
    // Runs the queued posting. The changes of three different taps share it, so the coalescing is
    // for the whole class and not per tap.
    QCoreApplication::processEvents();
    EXPECT_EQ(notes.count(), 1u);

    c->setToolTipString("three");   // unchanged: nothing
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    a->setTapThumbnail(img);
    a->setTapThumbnail(img);
    QCoreApplication::processEvents();
    // Thumbnails are announced by the same notification, and again once for the whole batch. The
    // 32-pixel image is stored at a width of 16.
    EXPECT_EQ(notes.count(), 2u);
    EXPECT_EQ(a->tapThumbnail().width(), 16);
    EXPECT_EQ(a->toolTipString(), QStringLiteral("one"));
}

TEST_F(PLTapSendTest, DelegateHearsReceiverChanges)
{
    auto tap = PLTapSend::create("counted", 8192);
    auto d = std::make_shared<CountingSendDelegate>();
    tap->setDelegate(d);

    // The receiver finds its sender by name while it is being created, so the delegate hears of it
    // straight away.
    auto r = PLTapReceive::create("counted");
    EXPECT_EQ(d->calls.load(), 1);
    EXPECT_EQ(d->lastCount.load(), 1);
    EXPECT_EQ(tap->receiverCount(), 1);

    r->setWantsEveryFrame(true);   // one removal, one addition; still one receiver
    EXPECT_EQ(d->calls.load(), 3);
    EXPECT_EQ(tap->receiverCount(), 1);
    EXPECT_EQ(r->sender(), tap);

    r.reset();   // released without teardown
    EXPECT_EQ(d->calls.load(), 4);
    EXPECT_EQ(tap->receiverCount(), 0);

    // The tap does not own its delegate: this was the last reference, and later receivers are
    // still counted without it.
    d.reset();   // a gone delegate is not called
    auto r2 = PLTapReceive::create("counted");
    EXPECT_EQ(tap->receiverCount(), 1);
}

TEST_F(PLTapSendTest, AudioComesFromTheProducer)
{
    const auto layer = makeLayer(1);
    auto main = PLTapSend::createWithLayerPtr("aud", layer, false);
    auto pre = PLTapSend::createWithLayerPtr("aud (Pre-FX)", layer, true);
    const auto producer = std::make_shared<FakeProducer>();
    auto plugin = PLTapSend::createWithPluginPtr("aud plugin", producer);

    EXPECT_EQ(main->associatedAudioDevice(), layer->post);
    // For the normal tap both look-ups give the post-fader device; the pre-FX tap suggests the
    // pre-fader one instead.
    EXPECT_EQ(main->suggestedAudioDevice(), layer->post);
    EXPECT_EQ(pre->suggestedAudioDevice(), layer->pre);
    EXPECT_EQ(main->associatedAudioDeviceForMonitor(), layer->post);
    EXPECT_EQ(PLTapSend::suggestedAudioDeviceForTapNamed("aud (Pre-FX)"), layer->pre);
    EXPECT_EQ(PLTapSend::suggestedAudioDeviceForTapNamed("nobody"), nullptr);

    layer->pre.reset();   // no pre-fader device: the associated one
    EXPECT_EQ(pre->suggestedAudioDevice(), layer->post);

    EXPECT_EQ(plugin->pluginPtr(), producer);
    EXPECT_EQ(plugin->_associatedAudioSource(), nullptr);   // a producer without audio
    EXPECT_EQ(plugin->associatedAudioDevice(), nullptr);

    main->prepareToBeDeleted();
    // The layer and its device still exist here; it is the teardown that cuts the tap off from
    // them.
    EXPECT_EQ(main->associatedAudioDevice(), nullptr);
}

TEST_F(PLTapSendTest, MenuEntries)
{
    // With no taps at all the answer is no value rather than an empty set of entries, and callers
    // must check before using it.
    EXPECT_FALSE(PLTapSend::menuEntriesOfAllTaps().has_value());

    // Named on purpose: an unnamed temporary would be destroyed at the end of this line, and its
    // taps with it.
    const MixedTapList taps;

    auto all = PLTapSend::menuEntriesOfAllTaps();
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->startingType, 1);
    ASSERT_EQ(all->entries.size(), 5);
    EXPECT_EQ(all->entries[0]->title(), QStringLiteral("Main Output"));
    // The title is indented by eight spaces for two levels, four for each, while the name stays
    // bare so that it can be used for look-ups.
    EXPECT_EQ(all->entries[1]->title(), QStringLiteral("        inner"));   // two levels deep
    EXPECT_EQ(all->entries[1]->name(), QStringLiteral("inner"));
    EXPECT_EQ(all->entries[1]->subgroupTitle(), QStringLiteral("Layers"));
    EXPECT_EQ(all->entries[2]->type(), 2048);
    EXPECT_EQ(all->entries[2]->subgroupTitle(), QStringLiteral("Plugins"));
    EXPECT_EQ(all->entries[2]->toolTip(), QStringLiteral("a scope"));
    EXPECT_TRUE(all->entries[3]->subgroupTitle().isNull());
    EXPECT_EQ(all->entries[4]->subgroupTitle(), QStringLiteral("Mic"));

    // The receivers' default mask leaves the audio types out; the starting type is still the list's.
    auto video = PLTapSend::menuEntriesOfTapsMatchingMask(0x9FFF);
    ASSERT_TRUE(video.has_value());
    // 0x9FFF is 0xFFFF without 0x6000, which is 8192 + 16384, so two of the five entries drop out.
    EXPECT_EQ(video->entries.size(), 3);
    auto audio = PLTapSend::menuEntriesOfTapsMatchingMask(8192 | 16384);
    ASSERT_TRUE(audio.has_value());
    // No entry here has type 1: the starting type is taken from the list's first tap, whether or
    // not the mask matches it.
    EXPECT_EQ(audio->startingType, 1);
    EXPECT_EQ(audio->entries.size(), 2);
    EXPECT_EQ(PLTapSend::tapNamesMatchingType(8192 | 16384), (QStringList{"Mic-Wave", "Mic-FFT"}));
    EXPECT_TRUE(PLTapSend::tapNamesMatchingType(4096).isEmpty());
}

TEST_F(PLTapSendTest, SharingIsSwitchedPerTapAndOffForAll)
{
    auto tap = PLTapSend::create("sy", 2);
    EXPECT_FALSE(tap->enableSyphon());
    tap->setEnableSyphon(true);
    EXPECT_TRUE(tap->enableSyphon());
    tap->setBuffer(makeFrame(1));   // without a PipeWire daemon it publishes to nobody, failing nothing
    // A static call that reaches the live taps through the list, so the switch of this tap goes
    // off without being touched directly.
    PLTapSend::disableSyphon();
    EXPECT_FALSE(tap->enableSyphon());
}
