/*
 * Carries a device's input buffers to a stereo level reading in a relay between threads. The input
 * callback measures with the published converter or, when none fits, leaves a request; the
 * processing loop's tick takes the request and queues a build, and the build publishes its
 * converter under stateLock_. Each build carries the device generation it was queued with, so a
 * result that arrives after a device change is discarded. Teardown sets deleted_ before anything
 * else, which turns the entry points for device changes, buffers and builds into no-ops.
 */
#include "audio/PLAudioDeviceLevelMeter.h"

#include "audio/PLAudioDevice.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// An empty optional matches nothing, so with no failure on record every format gets its build.
bool sameFormat(const std::optional<PLAudioFormat>& a, const PLAudioFormat& b)
{
    return a && PLAudioFormatIsEqual(*a, b);
}

} // namespace

std::shared_ptr<PLAudioDeviceLevelMeter> PLAudioDeviceLevelMeter::create(LayerAudioMeter::Clock clock)
{
    // The private constructor is out of reach for make_shared. Both registrations below need a
    // shared owner, so they can't move into the constructor.
    std::shared_ptr<PLAudioDeviceLevelMeter> m(new PLAudioDeviceLevelMeter(std::move(clock)));
    m->receiver_->setDelegate(m);
    PLAudioProcessingManager::defaultManager().addProcessor(m);
    return m;
}

PLAudioDeviceLevelMeter::PLAudioDeviceLevelMeter(LayerAudioMeter::Clock clock)
    : receiver_(PLAudioSourceReceiver::create()),
      clock_(clock ? std::move(clock) : LayerAudioMeter::Clock(&PLHostTimeSecondsNow)),
      meter_(clock_),
      stereoMap_(PLAudioRoutingMapFromRouting(nullptr)),
      buildQueue_(QStringLiteral("com.palund.PLAudioDeviceLevelMeter.build"))
{
    receiver_->setWantsEveryBuffer(true);
    receiver_->setKeepsMissingDevice(true);
    LayerAudioMeterWeightsMake(&stereoWeights_, PLChannelLayoutTag::Stereo, 2);
}

PLAudioDeviceLevelMeter::~PLAudioDeviceLevelMeter()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; detaching from here", __PRETTY_FUNCTION__);
        prepareToBeDeleted();
    }
}

void PLAudioDeviceLevelMeter::prepareToBeDeleted()
{
    // The exchange lets one caller do the teardown; a second call, such as the destructor's,
    // returns at once.
    if (deleted_.exchange(true))
        return;
    receiver_->setDelegate(nullptr);   // waits out a buffer under way
    receiver_->switchToDeviceMode(PLAudioSourceReceiver::NoDevice);
    receiver_->prepareToBeDeleted();
    // From the destructor this lock gives null, because the last shared owner is already gone, and
    // the removal is skipped.
    if (auto self = weak_from_this().lock())
        PLAudioProcessingManager::defaultManager().removeProcessor(self);
    {
        // build() publishes under this same lock, so it either publishes before the null below or
        // sees deleted_ set and publishes nothing.
        std::lock_guard g(stateLock_);
        ++deviceGeneration_;
        converter_.publish(nullptr);
    }
    channelCount_.store(0);
}

QString PLAudioDeviceLevelMeter::description() const
{
    return QStringLiteral("<PLAudioDeviceLevelMeter %1>").arg(receiver_->deviceName());
}

void PLAudioDeviceLevelMeter::useDeviceWithUID(const QString& uid, const QString& name)
{
    if (deleted_.load())
        return;
    if (uid.isEmpty() && name.isEmpty())
        receiver_->switchToDeviceMode(PLAudioSourceReceiver::NoDevice);
    else
        receiver_->switchToDeviceWithUID(uid, name);
}

QString PLAudioDeviceLevelMeter::deviceUID() const { return receiver_->deviceUID(); }
QString PLAudioDeviceLevelMeter::deviceName() const { return receiver_->deviceName(); }

void PLAudioDeviceLevelMeter::audioReceiverDeviceChanged(PLAudioSourceReceiver* receiver)
{
    if (deleted_.load() || !receiver)
        return;
    // The receiver calls here holding its own (re-entrant) lock.
    const auto device = receiver->audioDevice();
    bool same = false;
    {
        // Taken while the receiver's lock is held, so code that holds stateLock_ must not call
        // into the receiver, or the two locks could deadlock.
        std::lock_guard g(stateLock_);
        // A null device never counts as the same, so unbinding drops the converter too. A repeated
        // report of one device keeps its converter and its remembered failure.
        same = device && lastDevice_.lock() == device;
        lastDevice_ = device;
        if (!same) {
            failedFormat_.reset();
            ++deviceGeneration_;
            if (askedFormat_.take())   // the earlier device's ask
                askedFormat_.done();
            converter_.publish(nullptr);
        }
    }
    channelCount_.store(0);
}

void PLAudioDeviceLevelMeter::audioReceiver(PLAudioSourceReceiver*, const PLAudioPCMBuffer& buffer, const PLAudioTime*)
{
    // The device's input thread: no lock, no allocation, no log.
    if (deleted_.load(std::memory_order_relaxed) || buffer.frameLength() == 0 || buffer.channelCount() == 0)
        return;
    channelCount_.store(buffer.channelCount() == 1 ? 1 : 2, std::memory_order_relaxed);
    // One load serves the checks and the fold, so a converter published in between can't replace
    // the one that was checked.
    const auto converter = converter_.load();
    if (!converter || !PLAudioFormatIsEqual(converter->sourceFormat(), buffer.format())
        || buffer.frameLength() > converter->frameCapacity()) {
        // This buffer goes unmeasured. A converter with room for 512 frames turns away one of
        // 1024, and the request carries 1024 so that the next converter is large enough.
        askedFormat_.ask(buffer.format(), buffer.frameLength());
        return;
    }
    // The fold writes the converter's one output buffer: one buffer at a time measures.
    if (measuring_.exchange(true, std::memory_order_acquire))
        return;
    if (const PLAudioPCMBuffer* stereo = converter->createOutputFromBuffer(buffer))
        meter_.ioMeasureBuffer(stereo, &stereoMap_, &stereoWeights_);
    // Pairs with the acquire above, so the next holder sees this buffer's finished writes. It must
    // also run when the fold gives null, or later buffers would all be skipped.
    measuring_.store(false, std::memory_order_release);
}

void PLAudioDeviceLevelMeter::doAudioThreadProcAtTime(const PLAudioTime&)
{
    queueAskedBuild();
}

void PLAudioDeviceLevelMeter::queueAskedBuild()
{
    if (deleted_.load())
        return;
    std::lock_guard g(stateLock_);
    const auto asked = askedFormat_.take();
    if (!asked)
        return;
    if (sameFormat(failedFormat_, asked->format)) {
        askedFormat_.done();
        return;
    }
    // Read under the lock that a device change takes to raise it: a build queued with 3 finds 4
    // after a change, and its converter is dropped.
    const uint64_t generation = deviceGeneration_;
    // Room for the longest buffer the device announces, and at least for this one.
    uint32_t capacity = std::max(PLAudioChannelFoldConverter::kDefaultFrameCapacity, asked->frames);
    if (auto device = lastDevice_.lock())
        capacity = std::max(capacity, device->expectedMaxInputFrameCount());
    // A waiting build doesn't keep the meter alive and does nothing once it is gone.
    std::weak_ptr<PLAudioDeviceLevelMeter> weak = weak_from_this();
    buildQueue_.async([weak, generation, format = asked->format, capacity] {
        if (auto self = weak.lock())
            self->build(generation, format, capacity);
    });
}

void PLAudioDeviceLevelMeter::build(uint64_t generation, const PLAudioFormat& format, uint32_t frameCapacity)
{
    std::shared_ptr<PLAudioChannelFoldConverter> made;
    if (!deleted_.load())
        made = PLAudioChannelFoldConverter::converterFromFormat(format, PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo),
                                                                0, frameCapacity);
    bool failed = false;
    {
        std::lock_guard g(stateLock_);
        const bool current = !deleted_.load() && deviceGeneration_ == generation;
        // A failure for an earlier device is logged but not remembered, since failedFormat_ speaks
        // for the current device only.
        if (!made && !deleted_.load()) {
            failed = true;
            if (current)
                failedFormat_ = format;
        } else if (made && current) {
            converter_.publish(std::move(made));
        }
        askedFormat_.done();
    }
    if (failed)
        PLLog("\t\terr: %s couldn't fold %s to stereo", __func__, qPrintable(PLAudioFormatLogText(format)));
}

void PLAudioDeviceLevelMeter::waitForPendingBuilds()
{
    queueAskedBuild();
    buildQueue_.sync([] {});
}

void PLAudioDeviceLevelMeter::readLevels(float* levels)
{
    if (!levels)
        return;
    std::lock_guard g(readLock_);
    const double now = clock_();
    // Zero means no read yet, so the first read never restarts. After a read at 100.0, one at
    // 100.6 restarts and one at 100.4 goes on.
    if (lastReadTime_ > 0 && now - lastReadTime_ > kReadRestartSeconds)
        meter_.restartReading();
    lastReadTime_ = now;
    meter_.readLevels(levels, 1.0, std::numeric_limits<double>::infinity(), nullptr);
}
