#include "shell/ControlTick.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/RenderThread.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct PassCounter : NumFXEvalCallbackProtocol {
    void numFXEvalCallback() override { ++passes; }
    std::atomic<int> passes{0};
};

// Every pass of a rendering canvas schedules a tick too: a main canvas that an earlier test of the
// program left rendering is held still while a test counts its own ticks, then goes on.
class CanvasPassesHeld {
public:
    CanvasPassesHeld()
    {
        Canvas* canvas = Canvas::mainCanvas();
        thread_ = canvas ? canvas->canvasRenderThread() : nullptr;
        wasRunning_ = thread_ && thread_->isRunning();
        if (wasRunning_)
            thread_->stopAndWaitUntilDone();
    }
    ~CanvasPassesHeld()
    {
        if (wasRunning_)
            thread_->start();
    }
    CanvasPassesHeld(const CanvasPassesHeld&) = delete;
    CanvasPassesHeld& operator=(const CanvasPassesHeld&) = delete;

private:
    RenderThread* thread_ = nullptr;
    bool wasRunning_ = false;
};

} // namespace

TEST(ControlTick, EveryScheduledTickRunsOneValueEffectPass)
{
    const CanvasPassesHeld held;
    auto counter = std::make_shared<PassCounter>();
    std::atomic<int> sliderSteps{0};
    {
        ControlTick tick;
        ASSERT_EQ(tick.queue()->label(), QStringLiteral("DSProc"));
        NumFXChainManager::mainManager()->evalCallbackDelegates().lockAddObject(counter);
        RoutingSeams::evalSliderItems.set([&] { ++sliderSteps; });

        // What each canvas upkeep does first.
        constexpr int kPasses = 12;
        for (int i = 0; i < kPasses; ++i)
            ASSERT_TRUE(Canvas::scheduleControlTick());
        EXPECT_TRUE(PLWaitFor([&] { return counter->passes.load() == kPasses; }))
            << "got " << counter->passes.load() << " of " << kPasses;
        EXPECT_EQ(sliderSteps.load(), kPasses) << "the slider glides advance once per pass";

        // While a preset is restored the pass evaluates nothing, yet ticks go on.
        NumFXChainManager::mainManager()->setRestoringPreset(true);
        ASSERT_TRUE(Canvas::scheduleControlTick());
        tick.queue()->sync([] {});
        NumFXChainManager::numFXQueue().sync([] {});
        EXPECT_EQ(counter->passes.load(), kPasses);
        NumFXChainManager::mainManager()->setRestoringPreset(false);
    }
    // Gone with its owner: no more ticks, and none half done.
    EXPECT_FALSE(Canvas::scheduleControlTick());
    const int after = counter->passes.load();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(counter->passes.load(), after);
    RoutingSeams::evalSliderItems.reset();
}

TEST(ControlTick, ATickReportsTheFourCompletionsAfterClearingThem)
{
    const CanvasPassesHeld held;
    auto counter = std::make_shared<PassCounter>();
    NumFXChainManager::mainManager()->evalCallbackDelegates().lockAddObject(counter);
    // A tick that finds the flags half set from elsewhere still submits exactly one pass.
    NumFXChainManager::LFOEvalComplete();
    NumFXChainManager::SSEvalComplete();
    ControlTick::tick();
    NumFXChainManager::numFXQueue().sync([] {});
    EXPECT_EQ(counter->passes.load(), 1);
    // The flags stay set until the next tick: a late report adds no pass.
    NumFXChainManager::DLEvalComplete();
    NumFXChainManager::numFXQueue().sync([] {});
    EXPECT_EQ(counter->passes.load(), 1);
    ControlTick::tick();
    NumFXChainManager::numFXQueue().sync([] {});
    EXPECT_EQ(counter->passes.load(), 2);
}
