#include "plugins/timecode/models/LTCReceiver.h"

#include "plugins/timecode/models/LTCDeviceLink.h"
#include "plugins/timecode/models/LTCFraming.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioRingBuffer.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Seconds without a frame after which the next one must be followed on again.
constexpr double kFollowGapSeconds = 0.25;

int64_t ltcLabelFrames(const SMPTETimecode& t, int64_t fps)
{
    return ((int64_t(t.hours) * 60 + t.mins) * 60 + t.secs) * fps + t.frame;
}

// Whether `b` is the frame right before or after `a` at one of the LTC rates (24, 25 or 30 labels a
// second; with the drop-frame bit the two labels a minute skips).
bool ltcLabelsFollowOn(const SMPTETimecode& a, const SMPTETimecode& b, bool dropFrame)
{
    for (const int64_t fps : {24, 25, 30}) {
        if (a.frame >= fps || b.frame >= fps)
            continue;
        const int64_t step = ltcLabelFrames(b, fps) - ltcLabelFrames(a, fps);
        if (step == 1 || step == -1)
            return true;
        if (fps == 30 && dropFrame && ((step == 3 && b.frame == 2) || (step == -3 && a.frame == 2)))
            return true;
    }
    return false;
}
const QString kSystemInputName = QStringLiteral("<System Input>");
}

// What the device holds (strongly): the receiver through a link its teardown cuts.
class LTCReceiverInput : public PLAudioInputDeviceDelegate {
public:
    LTCReceiverInput(LTCReceiver* receiver, std::weak_ptr<LTCReceiver> weak) : link(receiver), weak_(std::move(weak)) {}

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                          const PLAudioTime* atTime) override
    {
        link.enter([&](LTCReceiver& r) { r.audioDeviceDidReceiveAudioBuffer(device, buffer, atTime); });
    }
    void audioDeviceWasRemoved(PLAudioDevice* device) override
    {
        if (auto r = weak_.lock())
            r->audioDeviceWasRemoved(device);
    }
    LTCDeviceLink<LTCReceiver> link;

private:
    std::weak_ptr<LTCReceiver> weak_;
};

std::shared_ptr<LTCReceiver> LTCReceiver::create()
{
    std::shared_ptr<LTCReceiver> r(new LTCReceiver());
    r->input_ = std::make_shared<LTCReceiverInput>(r.get(), r);
    r->generalInit();
    return r;
}

LTCReceiver::LTCReceiver() : preferredAudioDeviceName_(kSystemInputName) {}

void LTCReceiver::generalInit()
{
    std::weak_ptr<LTCReceiver> weak = weak_from_this();
    auto& nc = NotificationCenter::defaultCenter();
    devicesToken_ = nc.addObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (auto r = weak.lock())
            r->audioDevicesChangedNotification();
    });
    renameToken_ = nc.addObserver(PLAudioDeviceRenamedNotification, nullptr, [weak](const PLNotification& n) {
        if (auto r = weak.lock())
            r->audioDeviceRenamedNotification(n.userInfo);
    });
}

LTCReceiver::~LTCReceiver()
{
    prepareToBeDeleted();
    std::lock_guard g(decoderLock_);
    if (ltcDecoder_)
        ltc_decoder_free(ltcDecoder_);
    ltcDecoder_ = nullptr;
}

void LTCReceiver::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    delegateArray_.lockRemoveAllObjects();
    auto& nc = NotificationCenter::defaultCenter();
    nc.removeObserver(devicesToken_);
    nc.removeObserver(renameToken_);
    std::shared_ptr<PLAudioDevice> previous;
    {
        std::lock_guard d(decoderLock_);
        std::lock_guard b(bufferLock_);
        previous = inputAudioDevice_.lock();
        inputAudioDevice_.reset();
        feed_.publish(nullptr);
    }
    input_->link.detach();
    if (previous)
        previous->removeInputDelegate(input_);
}

void LTCReceiver::setInputDeviceByName(const QString& name)
{
    {
        std::lock_guard p(propLock_);
        preferredAudioDeviceName_ = name;
    }
    _updateAudioInput();
}

QString LTCReceiver::inputDeviceName() const
{
    std::lock_guard p(propLock_);
    return preferredAudioDeviceName_;
}

void LTCReceiver::setTargetAudioChannel(int32_t channel)
{
    std::lock_guard p(propLock_);
    _decoderNeedsReset.store(true);
    targetAudioChannel_ = channel;
    channel_.store(channel);
}

int32_t LTCReceiver::targetAudioChannel() const
{
    std::lock_guard p(propLock_);
    return targetAudioChannel_;
}

void LTCReceiver::setEnabled(bool enabled)
{
    {
        std::lock_guard p(propLock_);
        enabled_ = enabled;
    }
    _updateAudioInput();
}

bool LTCReceiver::enabled() const
{
    std::lock_guard p(propLock_);
    return enabled_;
}

void LTCReceiver::addDelegate(const std::shared_ptr<LTCReceiverDelegateProtocol>& delegate)
{
    if (!delegate || deleted())
        return;
    delegateArray_.lockAddObject(delegate);
    evaluateEnabledStateFromDelegates();
}

void LTCReceiver::removeDelegate(const LTCReceiverDelegateProtocol* delegate)
{
    if (!delegate || deleted())
        return;
    {
        auto w = delegateArray_.writeGuard();
        auto& a = delegateArray_.array();
        a.removeIf([delegate](const auto& h) { return h.isIdenticalTo(delegate) || !h.object(); });
    }
    evaluateEnabledStateFromDelegates();
}

qint64 LTCReceiver::delegateCount() const
{
    if (deleted())
        return 0;
    return delegateArray_.lockCreateArrayCopyFromObjects().size();
}

void LTCReceiver::evaluateEnabledStateFromDelegates()
{
    bool on = false;
    for (const auto& d : delegateArray_.lockCreateArrayCopyFromObjects())
        on = on || d->enabled();
    if (on != enabled())
        setEnabled(on);
}

void LTCReceiver::_updateAudioInput()
{
    bool enabled;
    QString name;
    {
        std::lock_guard p(propLock_);
        enabled = enabled_;
        name = preferredAudioDeviceName_;
    }
    std::shared_ptr<PLAudioDevice> previous, found;
    if (enabled && !deleted()) {
        std::lock_guard d(decoderLock_);
        int32_t channels = 0;
        double rate = 0;
        {
            std::lock_guard b(bufferLock_);
            ringBuffer_.reset();
            feed_.publish(nullptr);
            found = name.isNull() ? nullptr : PLAudioManager::defaultManager().deviceNamed(name);
            if (found) {
                found->addInputDelegate(input_);
                if (const auto format = found->inputFormat()) {
                    channels = int32_t(format->streamDescription.channelsPerFrame);
                    rate = format->streamDescription.sampleRate;
                }
                samplesPerVideoFrame_ = 0;
                lastFrameDecodedTime_ = 0;
                lastLoudTime_ = 0;
                lossLogged_ = false;
                deviceWasDisconnected_ = false;
                if (rate > 0) {
                    const double frames = std::max(rate / 24.0, double(found->expectedMaxInputFrameCount())) * 16.0;
                    ringBuffer_ = std::make_shared<PLAudioRingBuffer>(std::size_t(std::ceil(frames)), 1);
                    // One read of the ring: the longest plausible frame, or the first guess.
                    chunk_.assign(std::max<std::size_t>(1600, std::size_t(std::ceil(rate / 23.0)) + 1), 0.0f);
                    samples_.assign(chunk_.size(), 128);
                    feed_.publish(std::make_shared<Feed>(Feed{ringBuffer_, found.get()}));
                }
            } else {
                deviceWasDisconnected_ = true;
            }
            previous = inputAudioDevice_.lock();
            inputAudioDevice_ = found;
        }
        {
            std::lock_guard p(propLock_);
            numberOfAvailableInputChannels_ = channels;
            sampleRate_ = rate;
            fps_ = 30.0;
            signalLevel_ = 0;
            signalDetected_ = false;
            signalDropped_ = false;
            inputState_ = LTCInputState::Waiting;
        }
        _decoderNeedsReset.store(true);
    } else {
        {
            std::lock_guard d(decoderLock_);
            std::lock_guard b(bufferLock_);
            previous = inputAudioDevice_.lock();
            inputAudioDevice_.reset();
            deviceWasDisconnected_ = false;
            ringBuffer_.reset();
            feed_.publish(nullptr);
        }
        std::lock_guard p(propLock_);
        sampleRate_ = 0;
        signalLevel_ = 0;
        numberOfAvailableInputChannels_ = 0;
        signalDetected_ = false;
        signalDropped_ = false;
        inputState_ = LTCInputState::Waiting;
    }
    if (previous && previous != found)
        previous->removeInputDelegate(input_);
}

void LTCReceiver::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                   const PLAudioTime* atTime)
{
    (void)device, (void)atTime;
    if (deleted())
        return;
    // Only the copy into the ring: a buffer from another device than the held one is still used,
    // as a device being replaced may deliver one more.
    const auto feed = feed_.borrow();
    if (!feed || !feed->ring)
        return;
    const int32_t channel = channel_.load(std::memory_order_relaxed);
    if (channel < 0 || uint32_t(channel) >= buffer.channelCount() || buffer.frameLength() == 0)
        return;
    const float* src = buffer.floatChannelData()[channel];
    if (src)
        feed->ring->write(src, buffer.frameLength());
}

void LTCReceiver::processBufferQueue()
{
    processBufferQueue(PLHostTimeSecondsNow());
}

void LTCReceiver::processBufferQueue(double now)
{
    if (deleted() || !enabled())
        return;
    std::unique_lock dl(decoderLock_);
    std::shared_ptr<PLAudioRingBuffer> ring;
    {
        std::lock_guard b(bufferLock_);
        ring = ringBuffer_;
    }
    if (_decoderNeedsReset.exchange(false) && ltcDecoder_) {
        ltc_decoder_free(ltcDecoder_);
        ltcDecoder_ = nullptr;
    }
    double rate;
    {
        std::lock_guard p(propLock_);
        rate = sampleRate_;
    }
    bool created = false;
    if (!ltcDecoder_) {
        if (rate <= 0)
            return;
        ltcDecoder_ = ltc_decoder_create(int(rate / 30.0), 32);
        if (!ltcDecoder_)
            return;
        samplesPerVideoFrame_ = 0;
        sampleOffset_ = 0;
        following_ = false;
        haveHeld_ = false;
        // The time of the last frame outlives the decoder: it tells a lost signal from one that
        // never came, and how long the loss lasted.
        decoderMadeTime_ = now;
        created = true;
        std::lock_guard p(propLock_);
        signalDetected_ = false;
        signalDropped_ = false;
        fps_ = 30.0;
    }

    // 5. The queue in frame-sized chunks; what is not a whole chunk waits for the next tick.
    float peak = 0;
    if (ring) {
        const std::size_t chunk = std::min<std::size_t>(samplesPerVideoFrame_ > 0 ? std::size_t(samplesPerVideoFrame_) : 1600,
                                                         chunk_.size());
        while (ring->readableFrames() > chunk) {
            const std::size_t n = ring->read(chunk_.data(), chunk);
            if (n == 0)
                break;
            // libltc decodes 8-bit samples: nothing outside -1 … 1, no NaN, may reach their making.
            // Made here as its float write makes them, in the same pass as the clamp and the peak.
            // Through local pointers: a byte store may alias the members, which would be read
            // again on every sample.
            const float* in = chunk_.data();
            ltcsnd_sample_t* out = samples_.data();
            // Branch-free, so that the compiler can take the samples several at a time: the
            // clamp keeps a NaN, the mask then makes it 0.
            float low = 0, high = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const float v = in[i];
                float x = std::min(std::max(v, -1.0f), 1.0f);
                x = v == v ? x : 0.0f;
                low = std::min(low, x);
                high = std::max(high, x);
                out[i] = LTCFraming::toLTCSample(x);
            }
            peak = std::max(peak, std::max(high, -low));
            ltc_decoder_write(ltcDecoder_, samples_.data(), n, sampleOffset_);
            sampleOffset_ += ltc_off_t(n);
        }
    }
    if (deleted())
        return;

    // 7. Every decoded frame, oldest first; the last one of the tick is the time. After a fresh
    // decoder or a gap a frame counts once the next one follows on from it: libltc counts 80 bits
    // whole, so the first frame may have begun in noise or in a frame cut off before the gap (its
    // label and length then wrong), and noise alone may make a frame.
    if (following_ && now - lastFrameDecodedTime_ > kFollowGapSeconds) {
        following_ = false;
        haveHeld_ = false;
    }
    double level = 0;
    double measured = 0;
    bool decoded = false;
    SMPTETimecode last{};
    bool lastDF = false;
    LTCFrameExt frame;
    while (ltc_decoder_read(ltcDecoder_, &frame) > 0) {
        SMPTETimecode t{};
        ltc_frame_to_time(&t, &frame.ltc, LTCFraming::kUseDate);
        const bool df = frame.ltc.dfbit != 0;
        if (!following_) {
            const bool follows = haveHeld_ && ltcLabelsFollowOn(held_, t, df);
            held_ = t;
            haveHeld_ = true;
            if (!follows)
                continue;
            following_ = true;
        }
        decoded = true;
        last = t;
        lastDF = df;
        const ltc_off_t length = frame.off_end - frame.off_start + 1;
        if (length != samplesPerVideoFrame_ && double(length) >= rate / 31.0 && double(length) <= rate / 23.0) {
            samplesPerVideoFrame_ = int32_t(length);
            double r = std::clamp(double(std::lround(rate / double(length))), 24.0, 30.0);
            if (r == 30.0 && lastDF)
                r = 29.97;
            measured = r;
        }
        level = double(frame.sample_max) / 255.0;
    }

    // 8. No frame for over a second while audio is there: the decoder starts afresh, and again
    // every second until frames decode. One that lost sync, or was made while noise came in, may
    // never lock again (libltc's does not after loud noise), so a single reset can leave the input
    // dead for good. The reset itself happens on the next tick, here on the control tick.
    std::optional<LTCInputState> state;
    if (decoded) {
        if (lossLogged_)
            PLLog("LTC: frames decoded again after %0.1f s", now - lastFrameDecodedTime_);
        lossLogged_ = false;
        lastFrameDecodedTime_ = now;
        state = LTCInputState::Locked;
    } else {
        if (peak > 0.02f)
            lastLoudTime_ = now;
        const double quietFor = now - std::max(lastFrameDecodedTime_, decoderMadeTime_);
        // Audio counts as present for a moment after a loud chunk: a tick may read no chunk.
        if (quietFor > 1.0) {
            if (lastLoudTime_ > 0 && now - lastLoudTime_ < 0.25) {
                state = LTCInputState::Noisy;
                if (!lossLogged_)
                    PLLog("LTC: audio present but no frames decoded for %0.1f s- resetting the decoder", quietFor);
                lossLogged_ = true;
                _decoderNeedsReset.store(true);
            } else if (lastFrameDecodedTime_ > 0) {
                state = LTCInputState::Silent;
            }
        }
    }
    dl.unlock();

    bool changed = false;
    {
        std::lock_guard p(propLock_);
        if (decoded) {
            lastTimecode_ = last;
            lastDropFrame_ = lastDF;
        }
        if (level > 0) {
            if (!signalDetected_)
                changed = true;
            signalDetected_ = true;
            if (measured > 0 && measured != fps_) {
                fps_ = measured;
                changed = true;
            }
            signalDropped_ = false;
        } else {
            signalDropped_ = true;
        }
        signalLevel_ = level;
        if (state && *state != inputState_) {
            inputState_ = *state;
            changed = true;
        }
        currentTime_ = signalDropped_ ? -1 : LTCFraming::secondsOf(lastTimecode_, fps_);
    }
    if (changed || created) {
        for (const auto& d : delegateArray_.lockCreateArrayCopyFromObjects())
            d->ltcReceiverChanged(this);
    }
}

double LTCReceiver::currentTime() const
{
    std::lock_guard p(propLock_);
    return currentTime_;
}

double LTCReceiver::fps() const
{
    std::lock_guard p(propLock_);
    return fps_ == 0 ? 30.0 : fps_;
}

double LTCReceiver::sampleRate() const
{
    std::lock_guard p(propLock_);
    return sampleRate_;
}

double LTCReceiver::signalLevel() const
{
    std::lock_guard p(propLock_);
    return signalLevel_;
}

bool LTCReceiver::signalDetected() const
{
    std::lock_guard p(propLock_);
    return signalDetected_;
}

bool LTCReceiver::signalDropped() const
{
    std::lock_guard p(propLock_);
    return signalDropped_;
}

LTCInputState LTCReceiver::inputState() const
{
    std::lock_guard p(propLock_);
    return inputState_;
}

int32_t LTCReceiver::numberOfAvailableInputChannels() const
{
    std::lock_guard p(propLock_);
    return numberOfAvailableInputChannels_;
}

SMPTETimecode LTCReceiver::lastTimecode() const
{
    std::lock_guard p(propLock_);
    return lastTimecode_;
}

bool LTCReceiver::lastDropFrame() const
{
    std::lock_guard p(propLock_);
    return lastDropFrame_;
}

QString LTCReceiver::smpteString() const
{
    const SMPTETimecode t = lastTimecode();
    if (t.days != 0)
        return QString::asprintf("%d:%d:%d:%d.%d", t.days, t.hours, t.mins, t.secs, t.frame);
    return QString::asprintf("%d:%d:%d.%d", t.hours, t.mins, t.secs, t.frame);
}

QString LTCReceiver::description() const
{
    return QString::asprintf("<LTCReceiver %s/%d, %p>", qPrintable(inputDeviceName()), targetAudioChannel(),
                             static_cast<const void*>(this));
}

uint64_t LTCReceiver::droppedFrames() const
{
    std::lock_guard b(bufferLock_);
    return ringBuffer_ ? ringBuffer_->overrunFrames() : 0;
}

int32_t LTCReceiver::samplesPerVideoFrame() const
{
    std::lock_guard d(decoderLock_);
    return samplesPerVideoFrame_;
}

void LTCReceiver::audioDeviceWasRemoved(PLAudioDevice* device)
{
    if (deleted())
        return;
    {
        std::lock_guard b(bufferLock_);
        const auto held = inputAudioDevice_.lock();
        if (!device || held.get() != device)
            return;
        inputAudioDevice_.reset();
        deviceWasDisconnected_ = true;
        feed_.publish(nullptr);
    }
    {
        std::lock_guard p(propLock_);
        currentTime_ = -1;
        signalDropped_ = true;
    }
    PLLog("err: audio device was removed while in use by LTC input");
}

void LTCReceiver::audioDevicesChangedNotification()
{
    if (deleted())
        return;
    bool disconnected;
    {
        std::lock_guard b(bufferLock_);
        disconnected = deviceWasDisconnected_;
    }
    if (disconnected && !inputDeviceName().isNull())
        _updateAudioInput();
}

void LTCReceiver::audioDeviceRenamedNotification(const QVariantMap& userInfo)
{
    if (deleted() || !userInfo.contains(QStringLiteral("oldName")) || !userInfo.contains(QStringLiteral("newName")))
        return;
    const QString oldName = userInfo.value(QStringLiteral("oldName")).toString();
    const QString newName = userInfo.value(QStringLiteral("newName")).toString();
    std::lock_guard p(propLock_);
    if (!preferredAudioDeviceName_.isNull() && preferredAudioDeviceName_ == oldName)
        preferredAudioDeviceName_ = newName;
}
