// What a canvas pass does for the live video plugins while they run: the cameras' upkeep, a
// recording recorder's frame and a tracking plugin's frame, on a thread standing in for the render
// thread, must take no lock and allocate nothing (a log line would do both). The same holds for
// the pass publishing its frame on a tap with every-frame receivers attached.
#include "analysis/plugins/VideoTracking.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-out/VideoCapture.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/PLButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// An every-frame consumer that fetches the newest frame where it is told of it, as a preview does.
struct FetchingDelegate : MirxObject, TapReceiveEveryFrameDelegateProtocol {
    void tapReceiveChanged(PLTapReceive*) override {}
    // Runs inside the tap's setBuffer, so in the second test the fetch falls within the counted
    // stretch and must itself stay free of locks and allocations.
    void tapReceivedNewFrame(PLTapReceive* r) override
    {
        const auto frame = r->allocAndSafelyGetBuffer();
        // Only the address is kept. The reference ends with this call, so the delegate does not
        // prolong a frame's life, and the stored pointer is for comparing, not for reading
        // through.
        lastSeen.store(frame.get());
        ++frames;
    }
    std::atomic<const PLMTLTextureImage*> lastSeen{nullptr};
    std::atomic<int> frames{0};
};
} // namespace

#if DSP_COUNTS_REAL_TIME
// The three upkeep calls are made directly, one after the other, so their cost is measured apart
// from the tap's own publishing, which the next test covers.
TEST(LiveRenderPass, ACameraARecordingRecorderAndTrackingTakeNoLockAndAllocateNothingOnTheRenderThread)
{
    REQUIRE_GPU();
    UIItemsSetUp::classSetUp();
    NumFXChainManager::initialize();
    VideoTracking::classSetUp();
    ProjPlugins::_resetForTests();
    // Alerts get a default answer instead of waiting for a user. The responder outlives the test
    // unless it is reset, hence the reset at the end.
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest&) { return PLAlertAnswer{}; });

    // A live camera of the test backend, its frames on its tap.
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    // The device has to be plugged in before the reload, which is what brings it into the list of
    // inputs.
    backend->plug(PLTestCaptureBackend::standardDevice());
    ProjVideoInputs inputs{backend};
    inputs.reloadCaptureDevices();
    const auto cam = ProjVideoInputs::captureInputs().value(0);
    ASSERT_TRUE(cam);
    cam->start();
    ASSERT_TRUE(cam->sTap());
    backend->pump(cam->uniqueID(), 2);
    // The pumped frames need not be on the tap when pump returns, so the test waits for one.
    // Without it the camera's push could run with nothing to push.
    ASSERT_TRUE(PLWaitFor([&] { return cam->sTap()->allocAndSafelyGetBuffer() != nullptr; }, std::chrono::seconds(10)));

    // The pass's output, recorded and tracked.
    const auto tap = PLTapSend::create(QStringLiteral("Live Pass"), 1);
    // The same size as the frames of the passes, so no change of size happens in the middle of a
    // recording.
    tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(64, 48)));
    QTemporaryDir dir;
    UserDefaults::standardUserDefaults().setObject(dir.path(), QStringLiteral("PLCaptureDefaultDestination"));
    const auto recorder = VideoCapture::create();
    // The passes follow each other much faster than a frame rate. With the throttle on, frames
    // could be skipped and a pass would count less than the full work.
    recorder->options().setThrottleFPS(false);
    recorder->tap()->setName(QStringLiteral("Live Pass"));
    auto* record = recorder->contentView()->findChild<PLButton*>(QStringLiteral("vidCapToggle"));
    record->setBoolValue(true, true);
    // Status 4 is recording. Starting the passes earlier would measure a recorder that has no file
    // to write to.
    ASSERT_TRUE(PLWaitFor([&] { return recorder->status() == 4; }, std::chrono::seconds(10))) << qPrintable(recorder->statusString());
    const auto tracking = VideoTracking::create();
    tracking->rTap()->setName(QStringLiteral("Live Pass"));
    VideoTrackingState s;
    s.faceDetectEnabled = true;
    tracking->setState(s);
    ASSERT_EQ(tracking->rTap()->name(), QStringLiteral("Live Pass"));

    constexpr int passes = 12;
    // Pictures are made and timestamped up front, because making them may allocate. Even passes
    // are blue and odd ones red.
    std::vector<std::shared_ptr<PLMTLTextureImage>> frames;
    for (int i = 0; i < passes; ++i) {
        frames.push_back(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 48, i % 2 ? Qt::red : Qt::blue)));
        gputest::pool()->timestampThis(frames.back());
    }
    // Sized before the thread starts: a pass writes only its own slot and main reads after the
    // join, so the vector needs no guard.
    std::vector<dsptest::RealTimeCounts> counts(passes);
    std::thread render([&] {
        for (int i = 0; i < passes; ++i) {
            // Moved out before the count begins. The local lives until the end of the iteration,
            // past the wait below, so this test leaves the release of the pass's own reference out
            // of the count.
            const auto frame = std::move(frames[size_t(i)]);
            counts[size_t(i)] = dsptest::realTimeCountsDuring([&] {
                ProjVideoInputs::pushCaptureBuffersToTaps();
                recorder->takeFrame(frame);
                // The tracker is told by hand with its own receiver. The tap still shows the
                // quadrants picture set above, so that is what it finds there, not the pass's
                // frame.
                tracking->tapReceivedNewFrame(tracking->rTap().get());
            });
            // The next pass finds the slots free again, as at a frame rate (outside the count).
            while (recorder->framesWaiting() > 0 || tracking->inFlightCount() > 0)
                std::this_thread::yield();
        }
    });
    // Main blocks here without running its event loop, so the recorder and the tracker have to
    // work off their frames without its help, or the loop above would not end.
    render.join();
    for (int i = 0; i < passes; ++i)
        EXPECT_TRUE(counts[size_t(i)].clean()) << "pass " << i << ": " << counts[size_t(i)].allocations << " allocations, "
                                              << counts[size_t(i)].locks << " locks";
    // A dropped frame would have cut the recorder's work short, and a clean count for that pass
    // would prove little.
    EXPECT_EQ(recorder->droppedFrames(), 0);

    record->setBoolValue(false, true);
    EXPECT_TRUE(PLWaitFor([&] { return recorder->status() == 2; }, std::chrono::seconds(60)));
    tracking->prepareToBeDeleted();
    // The result is ignored on purpose of the order alone: analyses still in flight get time to
    // end before the rest is taken down.
    PLWaitFor([&] { return tracking->inFlightCount() == 0; }, std::chrono::seconds(30));
    recorder->prepareToBeDeleted();
    tap->prepareToBeDeleted();
    inputs.shutDown();
    PLFoundationSeams::alertResponder.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PLCaptureDefaultDestination"));
}

// Here the frame goes in through setBuffer, and the tap itself tells its receivers. The count
// therefore covers the publishing, the three receivers' handling of the frame and the release of
// the frame replaced.
TEST(LiveRenderPass, PublishingOnATapWithEveryFrameReceiversTakesNoLockAndAllocatesNothing)
{
    REQUIRE_GPU();
    UIItemsSetUp::classSetUp();
    NumFXChainManager::initialize();
    VideoTracking::classSetUp();
    ProjPlugins::_resetForTests();
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest&) { return PLAlertAnswer{}; });

    // The pass's tap, with a recording recorder, a tracking plugin and a fetching consumer on it.
    const auto tap = PLTapSend::create(QStringLiteral("Every Frame Pass"), 1);
    tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(64, 48)));
    QTemporaryDir dir;
    UserDefaults::standardUserDefaults().setObject(dir.path(), QStringLiteral("PLCaptureDefaultDestination"));
    const auto recorder = VideoCapture::create();
    recorder->options().setThrottleFPS(false);
    recorder->tap()->setName(QStringLiteral("Every Frame Pass"));
    auto* record = recorder->contentView()->findChild<PLButton*>(QStringLiteral("vidCapToggle"));
    record->setBoolValue(true, true);
    ASSERT_TRUE(PLWaitFor([&] { return recorder->status() == 4; }, std::chrono::seconds(10))) << qPrintable(recorder->statusString());
    const auto tracking = VideoTracking::create();
    tracking->rTap()->setName(QStringLiteral("Every Frame Pass"));
    VideoTrackingState s;
    s.faceDetectEnabled = true;
    tracking->setState(s);
    const auto fetcher = std::make_shared<FetchingDelegate>();
    const auto receiver = PLTapReceive::create(QStringLiteral("Every Frame Pass"));
    receiver->setDelegate(fetcher);
    receiver->setWantsEveryFrame(true);
    // The recorder's receiver, the tracker's and the test's own. A misspelt tap name would leave
    // one unattached and the passes would measure too little.
    ASSERT_EQ(tap->receiverCount(), 3);

    constexpr int passes = 12;
    std::vector<std::shared_ptr<PLMTLTextureImage>> frames;
    // Addresses to compare with, since the frames themselves are moved away. The twelve exist at
    // the same time before the passes begin, so no two share an address.
    std::vector<const PLMTLTextureImage*> sent;
    for (int i = 0; i < passes; ++i) {
        frames.push_back(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 48, i % 2 ? Qt::red : Qt::blue)));
        gputest::pool()->timestampThis(frames.back());
        sent.push_back(frames.back().get());
    }
    // Releases left over from setting up must be finished, so that the first pass starts with
    // nothing pending.
    ASSERT_TRUE(PLWaitFor([] { return PLTapSend::framesAwaitingRelease() == 0; }));
    std::vector<dsptest::RealTimeCounts> counts(passes);
    std::vector<const PLMTLTextureImage*> seen(passes);
    std::thread render([&] {
        for (int i = 0; i < passes; ++i) {
            // The pass lets go of its frame after publishing it: the tap then holds the last
            // reference, and the frame it replaces is one the pass no longer holds.
            auto frame = std::move(frames[size_t(i)]);
            counts[size_t(i)] = dsptest::realTimeCountsDuring([&] {
                tap->setBuffer(frame);
                // Inside the count, so that giving up the pass's reference is measured too. Pass 0
                // replaces the quadrants picture, pass 1 the frame of pass 0, and so on.
                frame.reset();
            });
            // Read right after publishing, with no wait: the check holds only if the delegate is
            // called before setBuffer returns.
            seen[size_t(i)] = fetcher->lastSeen.load();
            while (recorder->framesWaiting() > 0 || tracking->inFlightCount() > 0)
                std::this_thread::yield();
        }
    });
    render.join();
    for (int i = 0; i < passes; ++i) {
        EXPECT_TRUE(counts[size_t(i)].clean()) << "pass " << i << ": " << counts[size_t(i)].allocations << " allocations, "
                                              << counts[size_t(i)].locks << " locks";
        EXPECT_EQ(seen[size_t(i)], sent[size_t(i)]) << "pass " << i << ": the consumer fetched the frame it was told of";
    }
    // One call for one publish. The quadrants picture was set before this receiver existed and
    // must not add a thirteenth.
    EXPECT_EQ(fetcher->frames.load(), passes);
    EXPECT_EQ(recorder->droppedFrames(), 0);

    record->setBoolValue(false, true);
    EXPECT_TRUE(PLWaitFor([&] { return recorder->status() == 2; }, std::chrono::seconds(60)));
    // The receivers are taken down before the tap they listen to.
    receiver->prepareToBeDeleted();
    tracking->prepareToBeDeleted();
    PLWaitFor([&] { return tracking->inFlightCount() == 0; }, std::chrono::seconds(30));
    recorder->prepareToBeDeleted();
    tap->prepareToBeDeleted();
    PLFoundationSeams::alertResponder.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("PLCaptureDefaultDestination"));
}
#endif
