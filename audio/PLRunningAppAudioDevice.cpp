/*
 * Hands the sound of other programs to input delegates as planar buffers and keeps a capture open
 * while one is wanted. startInput and retryFired both lead to refreshCaptureStreamAndStart, which
 * opens a capture without holding monitor_ and stores it only if it is still wanted. A failed open
 * or a lost capture goes through captureFailed, which picks the delay and comes back by
 * retryFired. stopInput normally leaves the capture open for teardownFired to close later. Code
 * that takes a capture out of capture_ destroys it after releasing monitor_.
 */
#include "audio/PLRunningAppAudioDevice.h"

#include "audio/PLAppAudioCapture.h"
#include "audio/PLAudioManager.h"

#include <algorithm>
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"

namespace {

SerialQueue& delayQueue()
{
    static SerialQueue queue(QStringLiteral("com.palund.plrunningappaudiodevice.retry"));
    return queue;
}

const QString kAllAppsUID = QStringLiteral("kAllAppsAudioUID");
const QString kOtherAppsUID = QStringLiteral("MirxFeedbackSafeAudio:OtherApps");

} // namespace

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppAudioDevice::createWithRunningApplication(const QString& name, qint64 processID,
                                                                                               std::shared_ptr<PLAppAudioCaptureService> service)
{
    // The bare name is the UID and the quoted form is the device name; processID is what picks the
    // program to capture.
    auto d = std::make_shared<PLRunningAppAudioDevice>(Kind::Application, deviceNameForAppNamed(name), name, processID, std::move(service));
    d->setMirxName(PLAudioManager::defaultManager().uniqueNameForDeviceNamed(d->deviceName()));
    return d;
}

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppAudioDevice::createForAllAppAudio(std::shared_ptr<PLAppAudioCaptureService> service)
{
    auto d = std::make_shared<PLRunningAppAudioDevice>(Kind::AllApps, QStringLiteral("<All System Output>"), kAllAppsUID, 0, std::move(service));
    d->setMirxName(d->deviceName());
    return d;
}

std::shared_ptr<PLRunningAppAudioDevice> PLRunningAppAudioDevice::createForOtherAppsAudio(std::shared_ptr<PLAppAudioCaptureService> service)
{
    auto d = std::make_shared<PLRunningAppAudioDevice>(Kind::OtherApps, QStringLiteral("<Other Apps>"), kOtherAppsUID, 0, std::move(service));
    d->setMirxName(d->deviceName());
    return d;
}

QString PLRunningAppAudioDevice::deviceNameForAppNamed(const QString& name) { return QStringLiteral("From '%1'").arg(name); }

double PLRunningAppAudioDevice::retryDelayForAttempt(std::uint64_t attempt)
{
    static constexpr double kDelays[] = {0, 5, 10, 20, 30};
    // Attempts past the table stay on its last entry: attempt 7 gives index min(7, 4) = 4, so 30
    // s.
    return kDelays[std::min<std::uint64_t>(attempt, std::size(kDelays) - 1)];
}

PLRunningAppAudioDevice::PLRunningAppAudioDevice(Kind kind, const QString& name, const QString& uid, qint64 processID,
                                                 std::shared_ptr<PLAppAudioCaptureService> service)
    : PLAudioDevice(name, uid), kind_(kind), processID_(processID), service_(std::move(service)),
      buffer_(PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(PLAppAudioCaptureService::kSampleRate, PLAppAudioCaptureService::kChannels),
                                       PLAppAudioCaptureService::kFrames)),
      clock_(&PLHostTimeSecondsNow)
{
}

PLRunningAppAudioDevice::~PLRunningAppAudioDevice()
{
    // Declared before the guard because locals are destroyed in reverse order: monitor_ is
    // released first and the capture closes after it. captureLost takes the same lock, which is
    // not recursive.
    std::unique_ptr<PLAppAudioCapture> capture;
    std::lock_guard g(monitor_);
    capture.swap(capture_);
}

QString PLRunningAppAudioDevice::deviceTypeName() const { return kind_ == Kind::Application ? QStringLiteral("Apps") : QStringLiteral("Defaults"); }

qint64 PLRunningAppAudioDevice::deviceListingPriority() const { return kind_ == Kind::Application ? 1 : -1; }

QString PLRunningAppAudioDevice::deviceToolTip() const
{
    switch (kind_) {
    case Kind::Application:
        return toolTipWithLead(QStringLiteral("The audio this app is playing."));
    case Kind::AllApps:
        return toolTipWithLead(QStringLiteral("Everything this computer is playing, from every app."));
    case Kind::OtherApps:
        break;
    }
    return toolTipWithLead(QStringLiteral("Everything this computer is playing from every other app. This app's own sound is left out."));
}

void PLRunningAppAudioDevice::setScheduler(Scheduler scheduler, std::function<double()> clock)
{
    std::lock_guard g(monitor_);
    scheduler_ = std::move(scheduler);
    clock_ = clock ? std::move(clock) : std::function<double()>(&PLHostTimeSecondsNow);
}

void PLRunningAppAudioDevice::schedule(double seconds, std::function<void()> block)
{
    // The scheduler is copied and then called without the lock, since one that runs its block at
    // once would enter retryFired or teardownFired, which lock monitor_ themselves.
    Scheduler scheduler;
    {
        std::lock_guard g(monitor_);
        scheduler = scheduler_;
    }
    if (scheduler)
        scheduler(seconds, std::move(block));
    else
        delayQueue().asyncAfter(seconds, std::move(block));
}

void PLRunningAppAudioDevice::startInput()
{
    {
        std::lock_guard g(monitor_);
        ++teardownGeneration_;   // a capture kept after the last delegate left is used again
        if (deleted() || inputRunning())
            return;
        // The kept capture is still open and deliver was only dropping its blocks, so the flag is
        // all that has to change.
        if (capture_) {
            setInputRunning(true);
            return;
        }
    }
    refreshCaptureStreamAndStart(true);
}

bool PLRunningAppAudioDevice::refreshCaptureStreamAndStart(bool start)
{
    {
        std::lock_guard g(monitor_);
        if (capture_)
            return true;
    }
    const auto kind = kind_ == Kind::Application ? PLAppAudioCapture::Kind::Application
        : kind_ == Kind::AllApps                 ? PLAppAudioCapture::Kind::SystemOutput
                                                 : PLAppAudioCapture::Kind::OtherApplications;
    const std::uint64_t id = ++captureSerial_;
    std::weak_ptr<PLAudioDevice> weak = weak_from_this();
    // The sample block holds a bare this and relies on the device owning the capture; the loss
    // block holds a weak pointer, so it may come after the device is gone.
    auto capture = service_->open(
        kind, processID_, [this, id](const float* samples, std::uint32_t frames) { deliver(id, samples, frames); },
        [weak, id](bool ok) {
            if (auto me = std::static_pointer_cast<PLRunningAppAudioDevice>(weak.lock()); me && !ok)
                me->captureLost(id);
        });
    const bool ok = capture && capture->refresh();
    std::unique_ptr<PLAppAudioCapture> dropped;
    {
        std::lock_guard g(monitor_);
        // The open ran unlocked, so meanwhile the device may have been deleted, lost its last
        // delegate or got a capture from another thread. The new capture is then dropped, yet ok
        // stays true and no retry follows. A delegate must already be counted in totalInputs()
        // when startInput is called, or its capture is dropped here too.
        if (!ok || deleted() || totalInputs() == 0 || capture_) {
            dropped = std::move(capture);
        } else {
            capture_ = std::move(capture);
            captureID_ = id;
            if (!settingsLoaded_) {
                setInputFormat(PLAudioPCMBuffer::standardFormat(PLAppAudioCaptureService::kSampleRate, PLAppAudioCaptureService::kChannels));
                setExpectedMaxInputFrameCount(PLAppAudioCaptureService::kFrames);
                settingsLoaded_ = true;
            }
            setInputRunning(start);
            lastStreamStart_ = clock_();
        }
    }
    dropped.reset();
    if (!ok)
        captureFailed();
    return ok;
}

void PLRunningAppAudioDevice::captureLost(std::uint64_t id)
{
    std::unique_ptr<PLAppAudioCapture> lost;
    {
        std::lock_guard g(monitor_);
        if (!capture_ || captureID_ != id)
            return;
        // capture_ has to be null before captureFailed runs, which otherwise returns without a
        // retry.
        lost.swap(capture_);
        setInputRunning(false);
    }
    lost.reset();
    PLLog("		app audio capture %s stopped", qUtf8Printable(MirxName()));
    captureFailed();
}

void PLRunningAppAudioDevice::deliver(std::uint64_t id, const float* samples, std::uint32_t frames)
{
    // Runs without monitor_. Blocks that come before refreshCaptureStreamAndStart has stored their
    // id, or after a newer capture took over, fail the id test.
    if (deleted() || !inputRunning() || id != captureID_.load())
        return;
    PLAudioPCMBuffer& b = *buffer_;
    const std::uint32_t n = std::min(frames, b.frameCapacity());
    float* const* planes = b.floatChannelData();
    // Splits interleaved samples into one plane for each channel: with two channels, frame 3 is
    // read from samples[6] and samples[7]. Frames beyond the buffer's capacity are left out.
    for (std::uint32_t f = 0; f < n; ++f)
        for (int c = 0; c < PLAppAudioCaptureService::kChannels; ++c)
            planes[c][f] = samples[f * PLAppAudioCaptureService::kChannels + std::uint32_t(c)];
    b.setFrameLength(n);
    pushAudioBufferToInputDelegates(&b, nullptr);
    convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(&b, nullptr);
}

void PLRunningAppAudioDevice::captureFailed()
{
    double delay = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard g(monitor_);
        if (deleted() || capture_ || retryScheduled_ || totalInputs() == 0)
            return;
        const double now = clock_();
        // A capture started at 100 s and lost at 106 s ran for at least kTeardownDelay, so the
        // count starts over and the delay is 0; lost at 103 s, it takes the next delay in the
        // table.
        if (lastStreamStart_ > 0 && now - lastStreamStart_ >= kTeardownDelay)
            retryAttempt_ = 0;
        // Cleared so that one long run counts once. Otherwise the failed opens after it would look
        // like long runs too, and the delay would stay at 0.
        lastStreamStart_ = 0;
        delay = retryDelayForAttempt(retryAttempt_++);
        retryScheduled_ = true;
        generation = ++retryGeneration_;
    }
    if (delay <= 0) {
        // Called on this thread with the lock released. If that open fails, captureFailed is
        // entered again, but with attempt 1 and its 5 s delay, so the nesting ends there.
        retryFired(generation);
        return;
    }
    PLLog("\t\tapp audio capture %s isn't running, asking again in %.0f s", qUtf8Printable(MirxName()), delay);
    scheduleRetry(delay, generation);
}

void PLRunningAppAudioDevice::scheduleRetry(double delay, std::uint64_t generation)
{
    std::weak_ptr<PLAudioDevice> weak = weak_from_this();
    schedule(delay, [weak, generation] {
        if (auto me = std::static_pointer_cast<PLRunningAppAudioDevice>(weak.lock()))
            me->retryFired(generation);
    });
}

void PLRunningAppAudioDevice::retryFired(std::uint64_t generation)
{
    {
        std::lock_guard g(monitor_);
        // A stale retry leaves retryScheduled_ alone, since the flag may belong to a newer one.
        if (generation != retryGeneration_)
            return;
        retryScheduled_ = false;
        if (deleted() || capture_ || totalInputs() == 0)
            return;
    }
    refreshCaptureStreamAndStart(true);
}

void PLRunningAppAudioDevice::retryCaptureNow()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard g(monitor_);
        if (deleted() || capture_ || totalInputs() == 0)
            return;
        retryAttempt_ = 0;
        lastStreamStart_ = 0;
        retryScheduled_ = true;
        // Makes a retry that is already waiting stale, so it can't open a second capture later.
        generation = ++retryGeneration_;
    }
    retryFired(generation);
}

void PLRunningAppAudioDevice::stopInput()
{
    std::unique_ptr<PLAppAudioCapture> now;
    std::uint64_t teardown = 0;
    {
        std::lock_guard g(monitor_);
        setInputRunning(false);
        ++retryGeneration_;
        retryScheduled_ = false;
        retryAttempt_ = 0;
        lastStreamStart_ = 0;
        if (!capture_)
            return;
        // A deleted device can't be started again, so its capture closes on return, outside the
        // lock, instead of after the delay.
        if (deleted())
            now.swap(capture_);
        else
            teardown = ++teardownGeneration_;
    }
    if (now)
        return;
    std::weak_ptr<PLAudioDevice> weak = weak_from_this();
    schedule(kTeardownDelay, [weak, teardown] {
        if (auto me = std::static_pointer_cast<PLRunningAppAudioDevice>(weak.lock()))
            me->teardownFired(teardown);
    });
}

void PLRunningAppAudioDevice::teardownFired(std::uint64_t generation)
{
    std::unique_ptr<PLAppAudioCapture> capture;
    std::lock_guard g(monitor_);
    // With a stop at 0 s, a start at 2 s and a stop at 3 s, the block due at 5 s carries an old
    // generation and does nothing; the one due at 8 s closes the capture.
    if (generation != teardownGeneration_ || inputRunning())
        return;
    capture.swap(capture_);
}

void PLRunningAppAudioDevice::prepareToBeDeleted()
{
    PLAudioDevice::prepareToBeDeleted();
    std::unique_ptr<PLAppAudioCapture> capture;
    std::lock_guard g(monitor_);
    ++teardownGeneration_;
    capture.swap(capture_);
}

bool PLRunningAppAudioDevice::hasCapture() const
{
    std::lock_guard g(monitor_);
    return capture_ != nullptr;
}

bool PLRunningAppAudioDevice::retryScheduled() const
{
    std::lock_guard g(monitor_);
    return retryScheduled_;
}
