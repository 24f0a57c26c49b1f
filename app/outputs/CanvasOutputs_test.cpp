#include "tests/OutputsTestSupport.h"

#include "platform/foundation/MainThread.h"

#include <QProcess>

#include <cstdio>


using namespace outputstest;

namespace {

using Outputs = OutputsFixture;

struct ModalCase {
    const char* name;
    bool fullscreen;
    qint32 screen;
    bool window;
    bool hides;
};

TEST_F(Outputs, FullscreenHidesAModalOnlyOnTheMainScreenWithAWindow)
{
    const ModalCase cases[] = {
        {"fullscreen on screen 0 with a window", true, 0, true, true},
        {"fullscreen only on screen 1", true, 1, true, false},
        {"fullscreen on screen 0 without a window", true, 0, false, false},
        {"a window on screen 0, not fullscreen", false, 0, true, false},
    };
    EXPECT_FALSE(CanvasOutputs::willFullscreenHideAModal());   // nothing loaded
    for (const auto& c : cases) {
        auto d = display(c.screen, false);
        d->setFullscreenFlag(c.fullscreen);
        if (c.window)
            addRecordingWindow(d, "A");
        auto other = display(2, false);   // a second screen never changes the answer
        other->setFullscreenFlag(true);
        CanvasOutputs::mainOutputs().loadDisplayArray({other, d});
        EXPECT_EQ(CanvasOutputs::willFullscreenHideAModal(), c.hides) << c.name;
    }
}

TEST_F(Outputs, LoadingStartsLinksOpensWindowsAndTracksTheDrivingRate)
{
    refreshRate.store(59.94);
    auto shows = display(0, false);
    auto w = addRecordingWindow(shows, "A");
    auto drives = display(1, true);
    auto idle = display(2, false);
    auto& outputs = CanvasOutputs::mainOutputs();
    outputs.loadDisplayArray({shows, drives, idle});
    EXPECT_TRUE(w->isOpen());
    EXPECT_TRUE(shows->displayLinkIsRunning());
    EXPECT_TRUE(drives->displayLinkIsRunning());
    EXPECT_FALSE(idle->displayLinkIsRunning());
    EXPECT_DOUBLE_EQ(outputs.nominalRenderingFPS(), 59.94);
    EXPECT_DOUBLE_EQ(outputs.nominalNonDropRenderingFPS(), 60);
    EXPECT_TRUE(PLWaitFor([&] { return recorder.count("draw:A") >= 3 && recorder.count("upkeep") >= 3; }));

    outputs.loadDisplayArray({idle});
    EXPECT_FALSE(w->isOpen());
    EXPECT_TRUE(w->deleted());
    EXPECT_EQ(shows->windowArray().lockCount(), 0);
    EXPECT_FALSE(shows->displayLinkIsRunning());
    EXPECT_FALSE(drives->displayLinkIsRunning());
    EXPECT_EQ(outputs.nominalRenderingFPS(), 30);   // no driving display
    EXPECT_EQ(outputs.nominalNonDropRenderingFPS(), 30);
}

TEST_F(Outputs, LoadingNeverWaitsForTheOldDrivingDisplaysTick)
{
    blockPasses(1);
    auto old = display(0, true);
    auto& outputs = CanvasOutputs::mainOutputs();
    outputs.loadDisplayArray({old});
    ASSERT_TRUE(waitUntilBlocked());
    auto next = display(0, true);
    outputs.loadDisplayArray({next});   // returns while the old tick is still in its pass
    EXPECT_FALSE(gateWasReleased());
    releaseGate();
    EXPECT_TRUE(next->displayLinkIsRunning());
    EXPECT_FALSE(old->displayLinkIsRunning());
}

TEST_F(Outputs, SwappingArraysMidTickNeverRunsTwoPassesAtOnce)
{
    pass = [this] {
        if (inPass.fetch_add(1) > 0)
            overlaps.fetch_add(1);
        passes.fetch_add(1);
        inPass.store(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));   // widen the window for a second pass
        inPass.fetch_sub(1);
    };
    refreshRate.store(240);
    auto& outputs = CanvasOutputs::mainOutputs();
    for (int i = 0; i < 40; ++i) {
        auto d = display(0, true);
        addRecordingWindow(d, "A");
        outputs.loadDisplayArray({d});
        const int seen = passes.load();
        PLWaitFor([&] { return passes.load() > seen; }, std::chrono::seconds(2));
    }
    outputs.loadDisplayArray({});
    EXPECT_GE(passes.load(), 40);
    EXPECT_EQ(overlaps.load(), 0);
}


struct QuitCase {
    const char* name;
    bool passWaitsOnMain;   // a slow tick the main thread must serve before it can end
    bool swappedOut;        // the driving display was replaced just before: its link stops in the background
};

TEST_F(Outputs, StopForQuitEndsEveryPassAndNothingStartsThemAgain)
{
    const QuitCase cases[] = {
        {"plain passes", false, false},
        {"a pass waiting on the main thread", true, false},
        {"a swapped-out display's pass waiting on the main thread", true, true},
    };
    std::atomic<bool> waitOnMain{false};
    pass = [&] {
        passes.fetch_add(1);
        inPass.store(1);
        // Long enough to outlast a stop that forgot it.
        for (int i = 0; i < 10 && waitOnMain.load(); ++i) {
            runOnMainSync([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        inPass.store(0);
    };
    for (const auto& c : cases) {
        CanvasOutputs outputs;   // the quit is for good: each case has outputs of its own
        waitOnMain.store(c.passWaitsOnMain);
        passes.store(0);
        auto drives = display(0, true);
        auto w = addRecordingWindow(drives, "A");
        outputs.loadDisplayArray({drives});
        ASSERT_TRUE(PLWaitFor([&] { return passes.load() >= 2; })) << c.name;
        if (c.swappedOut) {
            ASSERT_TRUE(PLWaitFor([&] { return inPass.load() == 1; })) << c.name;   // swapped mid-pass
            auto shows = display(1, false);
            addRecordingWindow(shows, "B");
            outputs.loadDisplayArray({shows});
        }

        EXPECT_TRUE(outputs.stopPassesForQuit(std::chrono::seconds(30))) << c.name;
        // Passes counted as they begin, upkeeps and draws as they end.
        const auto ran = [&] { return passes.load() + int(recorder.events().size()); };
        const int ranAtStop = ran();
        EXPECT_FALSE(drives->displayLinkIsRunning()) << c.name;
        if (!c.swappedOut) {
            EXPECT_TRUE(w->isOpen()) << c.name;   // closing windows is left to the rest of the quit
        }

        // A later load swaps the displays but starts no link.
        auto late = display(2, true);
        addRecordingWindow(late, "C");
        outputs.loadDisplayArray({late});
        EXPECT_FALSE(late->displayLinkIsRunning()) << c.name;
        PLWaitFor([] { return false; }, std::chrono::milliseconds(150));
        EXPECT_EQ(ran(), ranAtStop) << c.name;
        outputs.loadDisplayArray({});
    }
}


// A test program ends with no pass still drawing. The child swaps out its driving display while a
// pass is held until the program quits: that link stops in the background, and the program's main
// must wait for it before the application object goes.
TEST(OutputsAtExit, ATestProgramWaitsForAPassOfASwappedOutDisplayBeforeItsApplicationGoes)
{
    static const char* const kMark = "the held pass ended ";
    if (qEnvironmentVariableIsSet("MIRX_TEST_HELD_PASS")) {
        static std::atomic<bool> held{false}, holding{false}, quitting{false}, applicationGone{false};
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { quitting.store(true); });
        qAddPostRoutine([] { applicationGone.store(true); });
        static struct : CanvasScreens::RefreshRates {
            double refreshRate(qint32) const override { return 60.0; }
        } rates;
        CanvasScreens::setRefreshRates(&rates);
        auto render = std::make_shared<CanvasDisplayPtr::CanvasRender>();
        render->renderCallback = [] {
            if (!held.load())
                return;
            holding.store(true);
            while (!quitting.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Longer than a main that does not wait takes to let its application go.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::printf("%s%s\n", kMark, applicationGone.load() ? "after the application" : "with the application");
            std::fflush(stdout);
            held.store(false);
        };
        CanvasDisplayPtr::setCanvasRender(render);   // kept: the pass outlives the test
        auto drives = CanvasDisplayPtr::create();
        drives->setDrivesCanvasRender(true);
        CanvasOutputs::mainOutputs().loadDisplayArray({drives});
        held.store(true);
        ASSERT_TRUE(PLWaitFor([] { return holding.load(); }));
        CanvasOutputs::mainOutputs().loadDisplayArray({});
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRX_TEST_HELD_PASS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OutputsAtExit.ATestProgramWaitsForAPassOfASwappedOutDisplayBeforeItsApplicationGoes")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains(QByteArray(kMark) + "with the application")) << out.constData();
}

} // namespace
