#include "tests/OutputsTestSupport.h"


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

} // namespace
