// The canvas pass and upkeep as logic: order of the layers, the compositor, the effect chain,
// the upkeep steps, timing, thumbnail scheduling and housekeeping. No GPU here: the compositor
// is a stand-in and frames carry no texture (the gl tests read real pixels).
#include "platform/testing/PLLogCapture.h"
#include "app/canvas/Canvas.h"

#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/RenderThread.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Runs real Canvas passes against recording doubles and compares what they logged with the
// expected sequence. The fixture owns one Events log shared by its layers, compositor and effects;
// make() installs the compositor seam and builds a canvas around them, pass() calls
// renderCallback() on a thread of its own, and take() empties the log so that each check sees only
// what happened since the last one. Seams and the Canvas flags are process-wide, so tests put them
// back when they end. PrintTo sits in Qt's namespace because GoogleTest finds it by
// argument-dependent lookup, and failures then print readable strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// What happened during passes, in order, from whichever thread.
struct Events {
    std::mutex lock;
    QStringList list;
    void add(const QString& e)
    {
        std::lock_guard g(lock);
        list << e;
    }
    // Swaps the list out under the lock, so an event added at the same moment lands either in this
    // result or in the next one and is never lost or reported twice.
    QStringList take()
    {
        std::lock_guard g(lock);
        QStringList out;
        out.swap(list);
        return out;
    }
};

// A leaf layer that logs its render and upkeep, then asks the canvas for a thumbnail from inside
// the pass. It holds Events by reference, so the log must outlive it.
class PassLayer : public CanvasLayerNode {
public:
    PassLayer(QString n, Events& e) : name(std::move(n)), events(e) {}
    QString layerName() const override { return name; }
    bool groupFlag() const override { return false; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return nullptr; }
    void prepareToBeDeleted() override {}
    QVariantMap createSnapshot() override { return {}; }
    void renderCallback() override
    {
        events.add("render " + name);
        // Runs on the render thread after the layer is logged and before its thumbnail request,
        // which lets a test act in the middle of a pass.
        if (duringPass)
            duringPass();
        if (Canvas* c = canvas) {
            // The default form builds a request object for each call. The by-name form is the one
            // measured; its counts are stored after the measured lambda returns, so growth of the
            // vector is not charged to the request.
            if (!askByName)
                c->addLayerThumbGenObj(LayerThumbGenObj::createWithName(name, nullptr));
            else
                requestCounts.push_back(dsptest::realTimeCountsDuring([&] { c->addLayerThumbRequest(name, nullptr); }));
        }
    }
    void renderUpkeep() override { events.add("upkeep " + name); }
    void addTimingDescriptorToDict(LayerTimingDescriptorDict& dict) const override
    {
        dict.insert(name, timing.copy());
    }
    QString name;
    Events& events;
    // A plain back pointer: the canvas holds its layers by shared pointer, and an owning pointer
    // here would close a cycle.
    Canvas* canvas = nullptr;
    bool askByName = false;   // as a layer's pass asks, counted
    std::vector<dsptest::RealTimeCounts> requestCounts;
    std::function<void()> duringPass;
    LayerTimingDescriptor timing;
};

class FakeCompositor : public CanvasCompositor {
public:
    explicit FakeCompositor(Events& e) : events(e) {}
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers& layers, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>&, const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        // The counter goes up on entry and down before returning. If a second thread entered while
        // the first was inside, it would read 2 and set overlapped, which then stays set.
        if (++inside > 1)
            overlapped = true;
        events.add(QStringLiteral("composite %1x%2").arg(frameSize.width()).arg(frameSize.height()));
        // Written without a lock, which relies on passes being serialized; tests read it after the
        // render thread was joined.
        lastLayers = layers;
        // Giving up the processor while inside widens the window in which an overlapping pass
        // would be noticed.
        if (slow)
            std::this_thread::yield();
        --inside;
        // A null frame plays a failed composite; a successful one is an empty PLFrame.
        return fail ? nullptr : std::make_shared<PLFrame>();
    }
    Events& events;
    CanvasPassLayers lastLayers;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    bool fail = false;
    bool slow = false;
};

class FakeFX : public CanvasController {
public:
    explicit FakeFX(Events& e) : events(e) {}
    QVariantMap createSnapshot() override { return {}; }
    void loadSnapshot(const QVariantMap&) override {}
    void processFrame(const std::shared_ptr<PLFrame>& frame, const std::shared_ptr<PLMTLCommandBuffer>& cb) override
    {
        // The event text differs when a command buffer is passed, so expecting plain "fx" also
        // checks that none was.
        events.add(cb ? "fx with a command buffer" : "fx");
        lastFrame = frame;
    }
    Events& events;
    std::shared_ptr<PLFrame> lastFrame;
};

// Runs fn on a thread of its own: the pass refuses the main thread.
void onRenderThread(const std::function<void()>& fn)
{
    std::thread t(fn);
    // Joining before returning keeps the caller's captured references valid and lets it read the
    // results without further locking.
    t.join();
}

class CanvasRenderPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body but TearDown still runs, so canvas can be null
        // there.
        if (Canvas::mainCanvas())
            GTEST_SKIP() << "this process's main canvas holds \"Main Output\"; run the test on its own (ctest does)";
        make(false);
    }
    void TearDown() override
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        PLSeams::resetAll();
        Canvas::setSkipCanvasRenderFlag(false);
        Canvas::setDisplayDrivenRendererFlag(true);
    }
    // Replaces the canvas, so a test can switch modes midway. The old one is retired first because
    // only one canvas can hold "Main Output"; the flag and the seam are set before create() so
    // that they are in place whenever the new canvas consults them.
    void make(bool displayDriven)
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        Canvas::setDisplayDrivenRendererFlag(displayDriven);
        compositor = std::make_shared<FakeCompositor>(events);
        // Captures the pointer by value, so the seam keeps its own reference and does not follow
        // the member when make() runs again.
        CanvasSeams::makeCompositor.set([c = compositor] { return c; });
        canvas = Canvas::create();
        fx = std::make_shared<FakeFX>(events);
        canvas->setFXController(fx);
        layers.clear();
        QList<std::shared_ptr<CanvasLayerNode>> nodes;
        for (const char* n : {"A", "B", "C"}) {
            auto l = std::make_shared<PassLayer>(n, events);
            l->canvas = canvas.get();
            // Both lists hold the same objects: layers keeps the test's typed access, with A at
            // index 0 and C at index 2, while nodes is what the canvas takes. Rendering goes from
            // the end, so C renders first and A last.
            layers << l;
            nodes << l;
        }
        canvas->insertLayers(nodes, 0, nullptr);
        // Drops anything logged while building, so the first pass starts from an empty log.
        events.take();
    }
    // All the requested passes run one after another on a single thread, so hooks that only touch
    // state from within them need no lock.
    void pass(int times = 1)
    {
        onRenderThread([&] {
            for (int i = 0; i < times; ++i)
                canvas->renderCallback();
        });
    }
    QStringList thumbNames() const
    {
        QStringList n;
        for (const auto& o : canvas->layerThumbObjects())
            n << o->name();
        return n;
    }

    // Declared first and so destroyed last, after the members that refer to it.
    Events events;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<FakeCompositor> compositor;
    std::shared_ptr<FakeFX> fx;
    QList<std::shared_ptr<PassLayer>> layers;
};
} // namespace

TEST_F(CanvasRenderPassTest, OnePassRunsItsStepsInOrderInBothModes)
{
    // Upkeep visits the layers as A, B, C, the reverse of the render order.
    const QStringList upkeep = {"window capture", "sprite views", "capture inputs", "blackmagic", "upkeep A",
                                "upkeep B", "upkeep C", "qc", "scopes", "vuo", "td", "inspectors"};
    // The order of this table has no effect: each hook only logs its name, and the upkeep list
    // above states the order that is checked.
    const std::pair<const PLSeam<void()>*, const char*> hooks[] = {
        {&CanvasSeams::windowCaptureUpkeep, "window capture"}, {&CanvasSeams::spriteViewDraw, "sprite views"},
        {&CanvasSeams::captureInputsPushToTap, "capture inputs"}, {&CanvasSeams::blackmagicFetchFrames, "blackmagic"},
        {&CanvasSeams::renderQCPlugins, "qc"}, {&CanvasSeams::renderScopesPlugins, "scopes"},
        {&CanvasSeams::renderVuoPlugins, "vuo"}, {&CanvasSeams::renderTDPlugins, "td"},
        {&CanvasSeams::inspectorRenderCallback, "inspectors"}};
    std::mutex m;
    std::condition_variable cv;
    int ticks = 0;
    auto dsProc = std::make_shared<SerialQueue>(QStringLiteral("DSProc"));
    CanvasSeams::controlTickQueue.set([dsProc] { return dsProc; });
    CanvasSeams::controlTick.set([&] {
        std::lock_guard g(m);
        ++ticks;
        cv.notify_all();
    });
    // Counts the upkeeps that should each bring one tick. The render-thread round adds two, one
    // inside the pass and one called directly, and the display-driven round adds one, so three
    // ticks are awaited.
    int upkeeps = 0;
    for (bool displayDriven : {false, true}) {
        SCOPED_TRACE(displayDriven ? "display-driven" : "render thread");
        make(displayDriven);
        for (const auto& [step, name] : hooks)
            step->set([this, n = QString(name)] { events.add(n); });

        pass();
        QStringList expected = {"render C", "render B", "render A", "composite 1280x720", "fx"};
        if (!displayDriven) {
            expected += upkeep;
            ++upkeeps;
        }
        EXPECT_EQ(events.take(), expected);
        EXPECT_EQ(compositor->lastLayers, canvas->layerArray()->lockCreateArrayCopy()) << "the layers walked, in order";
        // The recorded pointer must be the only owner left; a reference still held by the pass
        // would make the count 2.
        EXPECT_EQ(fx->lastFrame.use_count(), 1) << "the chain got the compositor's frame, which the pass let go";
        EXPECT_EQ(thumbNames(), QStringList({"C", "B", "A", "Canvas/Main Output"}));

        // In display-driven mode the display runs the upkeep itself after its windows drew.
        onRenderThread([&] { canvas->renderUpkeep(); });
        ++upkeeps;
        EXPECT_EQ(events.take(), upkeep);
    }
    // Ticks arrive on the queue's own thread, so the count is read under the mutex. The predicate
    // is tested before waiting, so ticks that came earlier still count.
    std::unique_lock g(m);
    EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return ticks == upkeeps; }))
        << "one control tick per upkeep on \"DSProc\"; got " << ticks << " of " << upkeeps;
}

TEST_F(CanvasRenderPassTest, TimingFollowsThePassAndAFailedCompositeSkipsTheEffects)
{
    // A reference to the canvas's live descriptor, so the later checks see each pass's values.
    // Both times read -1.0 until a pass has run.
    const LayerTimingDescriptor& t = canvas->timingDescriptor();
    EXPECT_EQ(t.targetTime(), -1.0);
    EXPECT_EQ(t.totalTime(), -1.0);
    canvas->canvasRenderThread()->setInterval(0.04);
    pass();
    EXPECT_DOUBLE_EQ(t.targetTime(), 0.04);
    EXPECT_GE(t.sourceTime(), 0.0);
    EXPECT_GE(t.fxTime(), 0.0);
    EXPECT_GE(t.totalTime(), t.sourceTime());

    const double fxBefore = t.fxTime();
    compositor->fail = true;
    events.take();
    pass();
    const QStringList seen = events.take();
    EXPECT_FALSE(seen.contains("fx")) << seen.join(", ").toStdString();
    EXPECT_EQ(t.fxTime(), fxBefore) << "a pass without a frame keeps the last effect time";
    ASSERT_NE(canvas->sTap(), nullptr);
    // The failed pass leaves no buffer in the tap, yet the canvas still lists its own thumbnail
    // request, without a texture.
    EXPECT_EQ(canvas->sTap()->allocAndSafelyGetBuffer(), nullptr);
    const auto thumbs = canvas->layerThumbObjects();
    ASSERT_FALSE(thumbs.isEmpty());
    EXPECT_EQ(thumbs.last()->name(), "Canvas/Main Output");
    EXPECT_EQ(thumbs.last()->tex(), nullptr);

    const LayerTimingDescriptorDict all = canvas->assembleTimingDescriptors();
    EXPECT_EQ(all.keys(), QStringList({"A", "B", "C", "Canvas"}));
    EXPECT_NE(all.value("Canvas").get(), &t) << "a copy, not the canvas's own";
}

TEST_F(CanvasRenderPassTest, SkippedRenderingClearsTimingAndStillRendersEveryLayer)
{
    // In display-driven mode the pass does not run the upkeep, so the log holds the layer renders
    // alone.
    make(true);
    // A normal pass first, so that the zeros below must come from the skipped pass clearing
    // measured values.
    pass();
    events.take();
    Canvas::setSkipCanvasRenderFlag(true);
    pass();
    EXPECT_EQ(events.take(), QStringList({"render C", "render B", "render A"})) << "no composite, no effects";
    const LayerTimingDescriptor& t = canvas->timingDescriptor();
    EXPECT_EQ(t.targetTime(), 0.0);
    EXPECT_EQ(t.sourceTime(), 0.0);
    EXPECT_EQ(t.fxTime(), 0.0);
    EXPECT_EQ(t.totalTime(), 0.0);
    EXPECT_EQ(t.fxNames(), nullptr);
    EXPECT_EQ(thumbNames(), QStringList({"C", "B", "A", "Canvas/Main Output"}));
}

TEST_F(CanvasRenderPassTest, AThumbnailFlagRaisedDuringAPassAppliesToTheNextOne)
{
    std::vector<bool> thisPass;
    // A renders last, so it reads the flag after C has had its chance to raise the next one in the
    // same pass.
    layers[0]->duringPass = [&] { thisPass.push_back(canvas->renderLayerThumbsThisPass()); };
    layers[2]->duringPass = [&] {
        // Empty only while C renders in the first pass, as A has not recorded yet. A therefore
        // reads false in pass one, true in pass two, and false in pass three because nobody raised
        // the flag again.
        if (thisPass.empty())
            canvas->setRenderLayerThumbsNextPass(true);   // raised while the first pass runs
    };
    pass(3);
    EXPECT_EQ(thisPass, std::vector<bool>({false, true, false}));
    EXPECT_FALSE(canvas->renderLayerThumbsNextPass()) << "both flags drop at the end of a thumbnail pass";
    EXPECT_FALSE(canvas->renderLayerThumbsThisPass());
    // Three layers and the canvas make 4; requests piling up over the three passes would give 12.
    EXPECT_EQ(canvas->layerThumbObjects().size(), 4) << "last pass's requests only";
}

// A layer's thumbnail request within a pass, once a few passes ran: no lock and no allocation;
// each pass lists its own requests by their names now, and a list taken after a pass keeps what
// it listed through later passes.
TEST_F(CanvasRenderPassTest, APassesThumbnailRequestsTakeNoLockOnceWarmed)
{
    for (const auto& l : layers)
        l->askByName = true;
    pass(3);
    // Discards the warm-up counts, so the three entries checked below belong to the next three
    // passes, one request each.
    for (const auto& l : layers)
        l->requestCounts.clear();
    pass(3);
    for (const auto& l : layers) {
        ASSERT_EQ(l->requestCounts.size(), 3u) << l->name.toStdString();
        for (const auto& c : l->requestCounts) {
            EXPECT_EQ(c.locks, 0) << l->name.toStdString();
            EXPECT_EQ(c.allocations, 0) << l->name.toStdString();
        }
    }
    const auto held = canvas->layerThumbObjects();
    // Renamed between passes, while no render thread is running.
    layers[0]->name = QStringLiteral("A2");
    pass(2);
    EXPECT_EQ(thumbNames(), QStringList({"C", "B", "A2", "Canvas/Main Output"}));
    QStringList heldNames;
    for (const auto& o : held)
        heldNames << o->name();
    // Had later passes rewritten the held list in place, its third name would now be A2.
    EXPECT_EQ(heldNames, QStringList({"C", "B", "A", "Canvas/Main Output"}));
}

// What the pass reads of the canvas, from a thread of its own: no lock and no allocation, and
// the values the main thread set last.
TEST_F(CanvasRenderPassTest, TheCanvasSizeAndTabsAreReadWithoutALock)
{
    const auto group = std::make_shared<FakeFX>(events);
    canvas->setGroupController(group);
    // The second round replaces the first round's size and effects, so a reader stuck on old
    // values would fail.
    for (const QSizeF size : {QSizeF(640, 360), QSizeF(1920, 1080)}) {
        canvas->setCanvasSize(size);
        auto effects = std::make_shared<FakeFX>(events);
        canvas->setFXController(effects);
        QSizeF seenSize;
        std::shared_ptr<CanvasController> seenGroup, seenFX;
        dsptest::RealTimeCounts counts;
        onRenderThread([&] {
            counts = dsptest::realTimeCountsDuring([&] {
                seenSize = canvas->canvasSize();
                seenGroup = canvas->groupController();
                seenFX = canvas->fxController();
                // Releasing the copies is part of the measurement too. The canvas still holds both
                // controllers, so neither is destroyed here.
                seenGroup.reset();
                seenFX.reset();
            });
            // Fetched again outside the measurement, since the first copies were released and the
            // checks below need the pointers.
            seenGroup = canvas->groupController();
            seenFX = canvas->fxController();
        });
        EXPECT_EQ(counts.locks, 0);
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(seenSize, size);
        EXPECT_EQ(seenGroup, group);
        EXPECT_EQ(seenFX, effects);
    }
}

TEST_F(CanvasRenderPassTest, GLSLHousekeepingRunsOnEvery301stPass)
{
    std::vector<int> ranOn;
    int passNumber = 0;
    // Each recorded number is how many times A had rendered when the housekeeping ran.
    layers[0]->duringPass = [&] { ++passNumber; };
    CanvasSeams::glslRecipeHousekeeping.set([&] { ranOn.push_back(passNumber); });
    std::atomic<int> tdPool{0};
    CanvasSeams::tdResPoolHousekeeping.set([&] { ++tdPool; });
    // 903 is 3 x 301, so the run ends exactly on a housekeeping pass and the throttle is back at
    // 0.
    pass(903);
    EXPECT_EQ(ranOn, std::vector<int>({301, 602, 903}));
    EXPECT_EQ(tdPool.load(), 903) << "pools are tidied every pass";
    EXPECT_EQ(canvas->glslRecipeHousekeepingThrottle(), 0);
}

TEST_F(CanvasRenderPassTest, PassesNeverOverlapAndNeverRunOnTheMainThread)
{
    PLLogCapture log;
    // Called directly on the test's main thread: both calls must return without logging any event,
    // and the render call leaves a log message.
    canvas->renderCallback();
    canvas->renderUpkeep();
    EXPECT_TRUE(events.take().isEmpty());
    EXPECT_TRUE(log.has("-[Canvas renderCallback] called on the main thread"));

    compositor->slow = true;
    // A starting gate: the threads spin until it opens, so their loops begin close together and
    // compete for the pass.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int k = 0; k < 300; ++k)
                canvas->renderCallback();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(compositor->overlapped.load());
    // Of the 1200 calls only some composite is required; the check does not demand that each call
    // became a pass.
    EXPECT_GT(events.take().count("composite 1280x720"), 0);
}

TEST(CanvasSeamsTest, TheControlTickRunsOnItsQueueAndStopsWithIt)
{
    std::mutex m;
    std::condition_variable cv;
    std::thread::id tickThread;
    bool ticked = false;
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("DSProc"));
    // The queue's owner answers it while it lives.
    CanvasSeams::controlTickQueue.set([weak = std::weak_ptr<SerialQueue>(queue)] { return weak.lock(); });
    CanvasSeams::controlTick.set([&] {
        std::lock_guard g(m);
        tickThread = std::this_thread::get_id();
        ticked = true;
        cv.notify_all();
    });
    EXPECT_TRUE(Canvas::scheduleControlTick());
    {
        std::unique_lock g(m);
        // The predicate covers a tick that ran before the wait began, whose notification would
        // otherwise be missed.
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return ticked; }));
        EXPECT_NE(tickThread, std::this_thread::get_id());
    }
    queue.reset();
    EXPECT_FALSE(Canvas::scheduleControlTick()) << "no DSProc queue, no tick";
    // This test has no fixture to clean up after it, and the seams still refer to its local
    // variables.
    PLSeams::resetAll();
}

TEST(CanvasSettingsTest, SkipCanvasRenderIsOnOnlyForOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults d(dir.filePath("Defaults.plist"));
    // On means equal to one as a number or boolean: 1, true and 1.0 count, while 2, the string "1"
    // and a missing value do not.
    const struct { QVariant value; bool on; } rows[] = {
        {QVariant(), false}, {qint64(1), true}, {true, true}, {qint64(0), false},
        {false, false},      {qint64(2), false}, {QStringLiteral("1"), false}, {1.0, true},
    };
    for (const auto& r : rows) {
        d.setObject(r.value, "skipCanvasRender");
        // Each row is read into the same process-wide flag, so an off row following an on row,
        // such as 0 after true, also shows that the flag is cleared.
        Canvas::readSettings(d);
        EXPECT_EQ(Canvas::skipCanvasRenderFlag(), r.on) << r.value.toString().toStdString();
    }
    // The last row leaves the flag on, and later tests in this process would then skip
    // compositing.
    Canvas::setSkipCanvasRenderFlag(false);
}
