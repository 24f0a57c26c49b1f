// What the audio system's real-time callbacks call, once warmed up, neither allocates nor takes a
// lock: each path is driven through its stream callbacks (as the backend's real-time thread calls
// them) for a few hundred cycles with the counter armed, its non-real-time side running between.
#include "audio/LayerAudioTap.h"
#include "audio/PLAudioBiquadFilter.h"
#include "audio/PLAudioBiquadFilterArray.h"
#include "audio/PLAudioBandLevelsInput.h"
#include "audio/LiveInputAudioProvider.h"
#include "audio/PLAudioDeviceLevelMeter.h"
#include "audio/PLAudioDeviceTapController.h"
#include "audio/PLAudioHardwareDevice.h"
#include "audio/PLAudioPassThru.h"
#include "audio/PLAudioProcessingManager.h"
#include "audio/PLLayerAudioDevice.h"
#include "audio/tests/LiveInputTestDevices.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "control/routing/PLTapReceive.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Hangs one real-time path after another on the streams of a scripted backend and fails if a
// warmed-up cycle allocates, locks or enters the kernel. Each table entry builds its objects when
// its turn comes and returns a Path. The loop at the end of the fixture test runs that path
// uncounted to warm it up, then counts each cycle alone, leaving the other threads' work outside.
// Several teardowns also check that audio flowed, because a path that did nothing would pass with
// zero counts. The last test counts the band filter and bank in the same way, without streams.
constexpr std::uint32_t kFrames = 256;
constexpr int kWarmUpCycles = 32;
constexpr int kCountedCycles = 400;

// One real-time path: `cycle` is what the real-time thread runs, `between` what the other threads
// do meanwhile (not counted).
struct Path {
    // The argument is the cycle number. It runs on from the warm-up into the counted cycles, 0 to
    // 431, so times derived from it never step back.
    std::function<void(int)> cycle;
    // Both hooks default to no-ops so that the loop can call them unconditionally. The closures
    // hold shared pointers by value, which keeps what `make` built alive until the Path goes.
    std::function<void()> between = [] {};
    std::function<void()> teardown = [] {};
};

// Plays a provider on an output, as a layer's stage does.
class ProviderPlayer : public PLAudioOutputDeviceDelegate {
public:
    explicit ProviderPlayer(std::shared_ptr<PLAudioProvider> provider) : provider_(std::move(provider)) {}
    void audioDeviceWillOutputAudioBuffer(PLAudioDevice*, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        // Only a pull the provider answered is counted, so `played` tells heard audio from mere
        // calls.
        if (provider_->renderAudioToBuffer(buffer, atTime))
            played.fetch_add(1);
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
    std::atomic<int> played{0};

private:
    const std::shared_ptr<PLAudioProvider> provider_;
};

// Member order matters: the system is constructed from the backend, so the backend must be
// declared first. All cases of the test share this one backend.
struct RealTimePaths : ::testing::Test {
    std::shared_ptr<PLAudioScriptedBackend> backend = std::make_shared<PLAudioScriptedBackend>();
    std::shared_ptr<PLAudioHardwareSystem> system = std::make_shared<PLAudioHardwareSystem>(backend);
    std::vector<float> input = sine(kFrames);
    std::vector<float> output = std::vector<float>(kFrames * 2);

    // Interleaved stereo, peak 0.5, the same sample on both channels. A period is 48 frames, so a
    // 256-frame block holds 5.33 periods and replaying it jumps in phase at each join; the tests
    // depend on there being a level, not on a pure tone.
    static std::vector<float> sine(std::uint32_t frames)
    {
        std::vector<float> s(frames * 2);
        for (std::uint32_t i = 0; i < frames; ++i)
            s[2 * i] = s[2 * i + 1] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
        return s;
    }

    // Makes a new device object at each call, or returns null when the uid is not listed. Callers
    // use the result unchecked, so the uid must be in the backend's device list beforehand.
    std::shared_ptr<PLAudioHardwareDevice> hardware(const QString& uid)
    {
        for (const PLAudioSystemDevice& d : system->allDevices())
            if (d.info.uid == uid) {
                auto device = PLAudioHardwareDevice::createWithAudioDeviceID(system, d.deviceID);
                device->refreshDescription();
                return device;
            }
        return nullptr;
    }

    // One cycle of the open input and output streams of those devices (either may be empty), as
    // the backend's thread runs them; the streams are looked up now, outside the counted cycles.
    std::function<void(int)> streams(const QString& inputUID, const QString& outputUID)
    {
        // streamOf takes the backend's mutex, so a lookup inside the cycle would itself be counted
        // as a lock. The pointers are borrowed: the device must have opened its streams before
        // this call and keep them open while the closure is in use.
        PLAudioScriptedBackend::Stream* in = inputUID.isEmpty() ? nullptr : backend->streamOf(inputUID, false);
        PLAudioScriptedBackend::Stream* out = outputUID.isEmpty() ? nullptr : backend->streamOf(outputUID, true);
        // A stream must be found exactly when a uid was given. Otherwise the cycle would skip that
        // side and its counts would say nothing about it.
        EXPECT_EQ(in != nullptr, !inputUID.isEmpty());
        EXPECT_EQ(out != nullptr, !outputUID.isEmpty());
        return [this, in, out](int cycle) {
            // The sample time of the block's first frame, so consecutive cycles join up: cycle 33
            // starts at 33 * 256 = 8448. The cast comes first to multiply in 64 bits.
            const auto time = std::uint64_t(cycle) * kFrames;
            // Input goes before output, so a path that links the two can play in this cycle what
            // has just arrived.
            if (in)
                in->capture(input.data(), kFrames, time);
            if (out)
                out->render(output.data(), kFrames, time);
        };
    }
};

} // namespace

TEST_F(RealTimePaths, CallbacksNeitherAllocateLockNorCallTheKernelOnceWarm)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    // The backend names this sink as its default output but does not list it, so hardware(sink)
    // would return null without this entry.
    backend->deviceList.append(PLScriptedDevice(QStringLiteral("fake:sink"), QStringLiteral("Sink"), 0, 2));
    const QString mic = QStringLiteral("fake:mic"), sink = QStringLiteral("fake:sink");

    struct Case {
        const char* what;
        // Deferred, so that a case opens its streams only after the teardown of the one before.
        // streamOf returns the first open match, and a stream left over on the same uid would be
        // driven in place of the new one.
        std::function<Path()> make;
    };
    const Case cases[] = {
        {"device input and output delegates",
         [&] {
             auto in = hardware(mic), out = hardware(sink);
             auto recorder = std::make_shared<PLAudioRecordingDelegate>();
             in->addInputDelegate(recorder);
             out->addOutputDelegate(recorder);
             EXPECT_TRUE(in->inputRunning() && out->outputRunning());
             return Path{streams(mic, sink), [] {},
                         [in, out, recorder] {
                             // 432 cycles run in all, warm-up included. At one buffer a cycle,
                             // more than 400 leaves room for 31 that deliver nothing.
                             EXPECT_GT(recorder->buffers.load(), kCountedCycles);
                             EXPECT_GT(recorder->pulls.load(), kCountedCycles);
                             in->prepareToBeDeleted();
                             out->prepareToBeDeleted();
                         }};
         }},
        {"a device's waveform and spectrum taps",
         [&] {
             auto in = hardware(mic);
             auto loop = std::make_shared<PLAudioProcessingManager>();   // ticked by hand
             // The controller gets the loop as a plain pointer, so the teardown closure captures
             // `loop` to keep it alive as long as the taps.
             auto taps = PLAudioDeviceTapController::create(in, QStringLiteral("Mic RT"), QString(), 1, QImage(), QString(),
                                                            loop.get());
             auto receiver = PLTapReceive::create(QStringLiteral("Mic RT-Wave"));
             EXPECT_TRUE(taps->running() && in->inputRunning());
             auto tick = std::make_shared<int>(0);
             return Path{streams(mic, QString()),
                         [taps, tick] {
                             const int t = (*tick)++;
                             // Each tick moves the time on by 800 samples at 48000, a sixtieth of
                             // a second, whereas a cycle brings only 256 frames.
                             taps->doAudioThreadProcAtTime(PLAudioTime::timeWithSampleTime(int64_t(t) * 800, 48000));
                         },
                         [in, loop, taps, receiver] {
                             receiver->prepareToBeDeleted();
                             taps->prepareToBeDeleted();
                             in->prepareToBeDeleted();
                         }};
         }},
        {"a spectrum element's capture",
         [&] {
             auto in = hardware(mic);
             auto loop = std::make_shared<PLAudioProcessingManager>();   // ticked by hand
             // Atomic because the arrival callback may run on another thread than the check;
             // `answered` is touched only by the test's own thread and can be a plain int.
             auto arrived = std::make_shared<std::atomic<int>>(0);
             auto answered = std::make_shared<int>(0);
             auto capture = PLAudioBandLevelsInput::startWithDevice(in, [arrived] { arrived->fetch_add(1); }, *loop);
             EXPECT_TRUE(capture && in->inputRunning());
             return Path{streams(mic, QString()),
                         [loop, capture, answered] {
                             loop->threadedCallback();
                             if (capture->audioSpectrum())
                                 ++*answered;
                         },
                         [in, loop, capture, arrived, answered] {
                             // The bounds are well below the 432 cycles run, since a cycle need
                             // not bring both an arrival and fresh levels: over 200 arrivals and
                             // over 100 answers are enough.
                             EXPECT_GT(arrived->load(), kCountedCycles / 2) << "audio arrived";
                             EXPECT_GT(*answered, kCountedCycles / 4) << "levels were answered";
                             capture->stop();
                             in->prepareToBeDeleted();
                         }};
         }},
        {"a layer audio device's tap",
         [&] {
             auto tap = std::make_shared<LayerAudioTap>();
             auto layer = PLLayerAudioDevice::create(QStringLiteral("Layer RT"), false, tap, nullptr);
             auto recorder = std::make_shared<PLAudioRecordingDelegate>();
             layer->addInputDelegate(recorder);
             EXPECT_TRUE(tap->enabled());
             auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), kFrames);
             // Takes the left sample of each interleaved pair and writes it to both channels'
             // planes.
             for (std::uint32_t c = 0; c < 2; ++c)
                 for (std::uint32_t i = 0; i < kFrames; ++i)
                     buffer->floatChannelData()[c][i] = input[2 * i];
             buffer->setFrameLength(kFrames);
             auto routing = std::make_shared<PLAudioRoutingMap>();
             auto cycles = std::make_shared<int>(0);
             return Path{[tap, buffer, routing](int c) {
                             // The time is in seconds and starts at 1.0, advancing by one block a
                             // cycle: cycle 32 is at 1 + 8192 / 48000, about 1.171.
                             tap->ioWriteFromBuffer(buffer.get(), routing.get(), PLChannelLayoutTag::Stereo, 1.0 + c * double(kFrames) / 48000);
                         },
                         // A block is 16 cycles: the delivery thread takes each before the next
                         // is written, as at the sound's own pace, so that every block wakes it.
                         [cycles] {
                             // Incremented before the test, so the pause follows the 16th, 32nd
                             // and later writes, each time after 4096 frames. The 27 pauses add
                             // about 54 ms to the case.
                             if (++*cycles % 16 == 0)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         },
                         [tap, layer, recorder] {
                             // Delivery runs on a thread of its own, so the last frames may still
                             // be on their way; hence a wait and not a plain check.
                             EXPECT_TRUE(PLWaitFor([&] { return recorder->frames.load() > 0; })) << "the tap delivered";
                             layer->prepareToBeDeleted();
                             tap->prepareToBeDeleted();
                         }};
         }},
        {"a device level meter",
         [&] {
             auto in = hardware(mic);
             // The meter is given only a uid, so the device is registered before useDeviceWithUID
             // names it.
             auto registered = std::make_shared<RegisteredDevice>(in);
             auto meter = PLAudioDeviceLevelMeter::create();
             meter->useDeviceWithUID(mic, QString());
             EXPECT_TRUE(in->inputRunning());
             return Path{streams(mic, QString()),
                         [meter] {
                             // Builds started by the cycle finish here, outside the count, so the
                             // next cycle meets a settled meter.
                             meter->waitForPendingBuilds();
                             float levels[3];
                             meter->readLevels(levels);
                         },
                         [in, registered, meter] {
                             float levels[3] = {0, 0, 0};
                             meter->readLevels(levels);
                             EXPECT_GT(levels[0], 0.1f) << "the meter measured the sine";
                             // Teardown goes from user to source: first the meter, then the
                             // registration, then the device.
                             meter->prepareToBeDeleted();
                             registered->unregister();
                             in->prepareToBeDeleted();
                         }};
         }},
        {"a live input played on an output",
         [&] {
             auto in = hardware(mic), out = hardware(sink);
             auto registered = std::make_shared<RegisteredDevice>(in);
             auto provider = LiveInputAudioProvider::create();
             provider->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
             provider->useDeviceWithUID(mic, QString());
             auto player = std::make_shared<ProviderPlayer>(provider);
             out->addOutputDelegate(player);
             EXPECT_TRUE(in->inputRunning() && out->outputRunning());
             return Path{streams(mic, sink),
                         [provider] {
                             provider->waitForBuilds();
                             // The test never enters an event loop, so events queued for this
                             // thread are delivered by hand here.
                             QCoreApplication::processEvents();
                         },
                         [in, out, registered, provider, player] {
                             EXPECT_GT(player->played.load(), kCountedCycles / 2) << "the input was heard";
                             // The player leaves the output first, so that no pull reaches the
                             // provider once it is being torn down.
                             out->removeOutputDelegate(player);
                             provider->prepareToBeDeleted();
                             registered->unregister();
                             in->prepareToBeDeleted();
                             out->prepareToBeDeleted();
                         }};
         }},
        {"the pass-through",
         [&] {
             // Built on the backend itself and not on the fixture's system. streams() can still
             // find what it opens, as both sides go through the same backend.
             auto pass = std::make_shared<PLAudioPassThru>(backend);
             pass->setAudioInputDeviceUID(mic);
             pass->setAudioOutputDeviceUID(sink);
             pass->setActive(true);
             EXPECT_TRUE(pass->isRunning() && pass->hasInput());
             return Path{streams(mic, sink), [] {}, [pass] { pass->prepareToBeDeleted(); }};
         }},
        {"the pass-through of an input of the engine, at another rate than the output's",
         [&] {
             // This input has no backend stream: its blocks are pushed by hand, which is why
             // streams() below gets an empty input uid.
             auto cam = std::make_shared<PLAudioDevice>(QStringLiteral("Cam"), QStringLiteral("cam-sound"));
             cam->setMirxName(QStringLiteral("Cam"));
             auto registered = std::make_shared<RegisteredDevice>(cam);
             auto pass = std::make_shared<PLAudioPassThru>(backend);
             pass->setAudioInputDeviceUID(cam->deviceUID());
             pass->setAudioOutputDeviceUID(sink);
             pass->setActive(true);
             EXPECT_TRUE(pass->isRunning() && pass->hasInput());
             // 256 frames last 5.8 ms at 44100 but 5.3 ms at 48000, so each cycle brings slightly
             // more sound than the output takes. Over 432 cycles the surplus comes to about 0.2 s,
             // which must be dealt with without allocating.
             std::shared_ptr<PLAudioPCMBuffer> block = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(44100, 1), kFrames);
             for (std::uint32_t i = 0; i < kFrames; ++i)
                 block->floatChannelData()[0][i] = input[2 * i];
             block->setFrameLength(kFrames);
             auto out = streams(QString(), sink);
             return Path{[cam, block, out](int i) {
                             cam->pushAudioBufferToInputDelegates(block.get(), nullptr);
                             out(i);
                         },
                         [] {},
                         [pass, registered, cam] {
                             pass->prepareToBeDeleted();
                             registered->unregister();
                             cam->prepareToBeDeleted();
                         }};
         }},
    };
    for (const Case& c : cases) {
        Path path = c.make();
        for (int i = 0; i < kWarmUpCycles; ++i) {
            path.cycle(i);
            path.between();
        }
        dsptest::RealTimeCounts counted;
        for (int i = kWarmUpCycles; i < kWarmUpCycles + kCountedCycles; ++i) {
            // Only the cycle is inside the counter; the sums and `between` stay out of it.
            const auto once = dsptest::realTimeCountsDuring([&] { path.cycle(i); });
            counted.allocations += once.allocations;
            counted.locks += once.locks;
            counted.syscalls += once.syscalls;
            path.between();
        }
        // Expectations, not assertions: after a failure the teardown must still close the streams,
        // and the remaining cases still run.
        EXPECT_EQ(counted.allocations, 0) << c.what;
        EXPECT_EQ(counted.locks, 0) << c.what;
        EXPECT_EQ(counted.syscalls, 0) << c.what << ": a call into the kernel";
        path.teardown();
    }
}

// The band filter and the bank on the analysis loop: once a block of the format has been seen,
// blocks neither allocate nor lock.
TEST(RealTimeAnalysis, FiltersAndBankNeitherAllocateNorLock)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    auto block = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 1024);
    block->setFrameLength(1024);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < 1024; ++i)
            block->floatChannelData()[c][i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
    PLAudioBiquadFilter filter;
    PLAudioBiquadFilterArray bank;
    bank.setPointCount(128, 48000);
    // Only the filter sees a block before the count. The bank has been given just its point count,
    // so its first analysis is counted too.
    filter.processedAudioBuffer(block.get());
    // On the stack, so that receiving the points needs no allocation.
    QPointF points[PLAudioBiquadFilterArray::kMaxBands];
    const auto counts = dsptest::realTimeCountsDuring([&] {
        for (int k = 0; k < 20; ++k) {
            // Alternates 200 and 1200 Hz, so the frequency differs from the one before in every
            // round after the first.
            filter.setFrequency(k % 2 ? 1200.f : 200.f);   // coefficients recomputed in place
            filter.processedAudioBuffer(block.get());
            bank.analyseAudioBuffer(block.get());
            // The points are copied out before the reset, so after the loop the array still holds
            // the last round's values for the check below.
            bank.displayPointsInto(points, PLAudioBiquadFilterArray::kMaxBands);
            bank.resetDisplayValues();
        }
    });
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_GT(points[70].y(), 0.1);   // 1 kHz lies in the bank's upper half
}
