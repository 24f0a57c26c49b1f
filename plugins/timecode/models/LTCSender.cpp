/*
 * Generates linear timecode and mixes it into the buffers of an audio device. Setters store
 * settings; those that affect the signal's rate or device raise _encoderNeedsReset, and
 * _updateAudioOutput finds the device by name and hangs output_ on it. The device's callback then
 * comes through LTCSenderOutput, tries encoderLock_, resets the encoder if asked and copies
 * samples, encoding another frame whenever the current one runs out. Seeks cross to that thread
 * through two atomics and are picked up at the next frame boundary.
 */
#include "plugins/timecode/models/LTCSender.h"

#include "plugins/timecode/models/LTCDeviceLink.h"
#include "plugins/timecode/models/LTCFraming.h"
#include "plugins/timecode/models/LTCSnapshotKeys.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
const QString kFormatKey = QStringLiteral("format");
using namespace LTCSnapshotKeys;
constexpr double kSlowestFPS = 24;   // the encoder's buffers are sized for this rate
}

// What the device holds (strongly): the sender through a link its teardown cuts.
class LTCSenderOutput : public PLAudioOutputDeviceDelegate {
public:
    LTCSenderOutput(LTCSender* sender, std::weak_ptr<LTCSender> weak) : link(sender), weak_(std::move(weak)) {}

    void audioDeviceWillOutputAudioBuffer(PLAudioDevice* device, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        link.enter([&](LTCSender& s) { s.audioDeviceWillOutputAudioBuffer(device, buffer, atTime); });
    }
    // Goes through the weak pointer instead of the link: a successful lock keeps the sender alive
    // for the whole call, and an expired one drops the event.
    void audioDeviceWasRemoved(PLAudioDevice* device) override
    {
        if (auto s = weak_.lock())
            s->audioDeviceWasRemoved(device);
    }
    LTCDeviceLink<LTCSender> link;

private:
    std::weak_ptr<LTCSender> weak_;
};

double LTCSender::fpsForFormat(qint64 format)
{
    switch (format) {
    case 0: return 24.0;
    case 1: return 25.0;
    case 2: return 29.97;
    case 3: return 30.0;
    // Marks an unknown format. setFormat asks only for 0 to 3, so this 0 does not reach fps_.
    default: return 0;
    }
}

LTC_TV_STANDARD LTCSender::standardForFormat(qint64 format)
{
    switch (format) {
    case 0: return LTC_TV_FILM_24;
    case 1: return LTC_TV_625_50;
    case 2: return LTC_TV_525_60;
    default: return LTC_TV_1125_60;
    }
}

std::shared_ptr<LTCSender> LTCSender::create()
{
    std::shared_ptr<LTCSender> s(new LTCSender());
    // The two rates of 1.0 are placeholders; _resetEncoder sets the real sample and frame rates
    // before the first frame is encoded.
    s->encoder_ = ltc_encoder_create(1.0, 1.0, LTC_TV_525_60, LTCFraming::kUseDate);
    if (!s->encoder_) {
        PLLog("\t\tERR: BAIL %s", "-[LTCSender init]");
        // The destructor still runs for s here; output_ is null at this point, so it skips
        // prepareToBeDeleted.
        return nullptr;
    }
    s->output_ = std::make_shared<LTCSenderOutput>(s.get(), s);
    {
        std::lock_guard e(s->encoderLock_);
        s->_prepareBuffersForRate(48000.0);
    }
    // The observer captures a weak pointer, because a strong one would let the notification centre
    // keep the sender alive until the observer is removed.
    std::weak_ptr<LTCSender> weak = s;
    s->devicesToken_ = NotificationCenter::defaultCenter().addObserver(PLAudioDevicesChangedNotification, nullptr,
                                                                       [weak](const PLNotification&) {
                                                                           if (auto x = weak.lock())
                                                                               x->audioDevicesChangedNotification();
                                                                       });
    return s;
}

LTCSender::~LTCSender()
{
    if (output_)
        prepareToBeDeleted();
    std::lock_guard e(encoderLock_);
    if (encoder_)
        ltc_encoder_free(encoder_);
    encoder_ = nullptr;
}

void LTCSender::prepareToBeDeleted()
{
    if (deleted())
        return;
    // A null name makes _updateAudioOutput let go of the device and take output_ off it. It also
    // clears the stored name, so a snapshot meant to keep the device must be taken before
    // teardown.
    setOutputDeviceByName(QString());
    NotificationCenter::defaultCenter().removeObserver(devicesToken_);
    deleted_.store(true);
    if (output_)
        output_->link.detach();
}

// Main, under encoderLock_: buffers for any frame rate from 24 fps at that sample rate, so the
// output thread's resets never allocate.
void LTCSender::_prepareBuffersForRate(double sampleRate)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    // The buffers then stay as they were.
    if (!(sampleRate > 0) || sampleRate == preparedRate_ || !encoder_)
        return;
    if (ltc_encoder_set_buffersize(encoder_, sampleRate, kSlowestFPS) != 0)
        return;
    // At 48000 Hz this gives 48000 / 24 + 2 = 2002 samples, one more than the 2001 that
    // _resetEncoder needs at 24 fps.
    dataBuffer_.assign(std::size_t(std::ceil(sampleRate / kSlowestFPS)) + 2, 0.0f);
    // With a zero length the output callback writes nothing until a reset has filled the buffer
    // with a frame at the new rate.
    dataBufferLength_ = 0;
    dataBufferCapacity_ = 0;
    readOffset_ = 0;
    preparedRate_ = sampleRate;
}

void LTCSender::setOutputDeviceByName(const QString& name)
{
    {
        // encoderLock_ is taken before propLock_; a path nesting them the other way round could
        // deadlock with this one.
        std::lock_guard e(encoderLock_);
        std::lock_guard p(propLock_);
        preferredAudioDeviceName_ = name;
    }
    _updateAudioOutput();
}

QString LTCSender::outputDeviceName() const
{
    {
        std::lock_guard e(encoderLock_);
        if (outputAudioDevice_) {
            const QString unique = outputAudioDevice_->MirxName();
            return unique.isNull() ? outputAudioDevice_->deviceName() : unique;
        }
    }
    std::lock_guard p(propLock_);
    return preferredAudioDeviceName_;
}

// Re-evaluates the attachment from the stored settings: it drops the held device, looks the name
// up again if enabled, and publishes what it found. When disabled, or when no device matches, rate
// and channel count become 0.
void LTCSender::_updateAudioOutput()
{
    bool enabled;
    QString name;
    {
        std::lock_guard p(propLock_);
        enabled = enabled_;
        name = preferredAudioDeviceName_;
    }
    std::shared_ptr<PLAudioDevice> previous, found;
    int32_t channels = 0;
    double rate = 0;
    bool disconnected = false;
    {
        std::lock_guard e(encoderLock_);
        previous = outputAudioDevice_;
        outputAudioDevice_.reset();
        // Cleared together with the device, so a late callback from the previous device no longer
        // matches and adds nothing.
        heldDevice_.store(nullptr);
        if (enabled && !deleted()) {
            found = name.isNull() ? nullptr : PLAudioManager::defaultManager().outputDeviceWithUID(QString(), name);
            if (found) {
                found->addOutputDelegate(output_);
                if (const auto format = found->outputFormat()) {
                    channels = int32_t(format->streamDescription.channelsPerFrame);
                    rate = format->streamDescription.sampleRate;
                }
                _prepareBuffersForRate(rate);
            } else {
                // Enabled without a matching device counts as disconnected, which lets
                // audioDevicesChangedNotification try again later.
                disconnected = true;
            }
            outputAudioDevice_ = found;
            heldDevice_.store(found.get());
        }
    }
    // When the lookup returns the same device, removal is skipped, as it would take off the
    // delegate just added.
    if (previous && previous != found)
        previous->removeOutputDelegate(output_);
    std::lock_guard p(propLock_);
    sampleRate_ = rate;
    numberOfAvailableOutputChannels_ = channels;
    deviceWasDisconnected_ = disconnected;
    // Raised after sampleRate_ is stored, so the reset it asks for reads the new rate.
    if (enabled)
        _encoderNeedsReset.store(true);
}

void LTCSender::setEnabled(bool enabled)
{
    {
        std::lock_guard p(propLock_);
        enabled_ = enabled;
    }
    // Runs even if the value did not change, so each call attaches anew, and one that enables also
    // restarts the encoder.
    _updateAudioOutput();
}

bool LTCSender::enabled() const
{
    std::lock_guard p(propLock_);
    return enabled_;
}

void LTCSender::setFormat(qint64 format)
{
    std::lock_guard p(propLock_);
    if (format != format_)
        _encoderNeedsReset.store(true);
    format_ = format;
    // Format 7 set after format 1 is kept and saved as 7, while the signal stays at 25 fps.
    if (format >= 0 && format <= 3) {
        fps_.store(fpsForFormat(format));
        standard_ = standardForFormat(format);
    }
}

qint64 LTCSender::format() const
{
    std::lock_guard p(propLock_);
    return format_;
}

double LTCSender::fps() const
{
    return fps_.load();
}

LTC_TV_STANDARD LTCSender::standard() const
{
    return standard_.load();
}

void LTCSender::setTargetAudioChannel(int32_t channel)
{
    std::lock_guard p(propLock_);
    // No range check and no reset: the output thread reads the channel for each buffer and writes
    // nothing while it is negative or beyond the buffer's channels.
    targetAudioChannel_.store(channel);
}

int32_t LTCSender::targetAudioChannel() const
{
    return targetAudioChannel_.load();
}

void LTCSender::seekToTimeInSeconds(double seconds)
{
    // NaN and infinity are dropped here because the hour, minute and second arithmetic needs a
    // finite time. Negative times pass and are raised to 0 when the frame is encoded. A newer seek
    // overwrites one not yet taken.
    if (!std::isfinite(seconds))
        return;
    seekTime_.store(seconds);
    seekPending_.store(true, std::memory_order_release);
}

int32_t LTCSender::numberOfAvailableOutputChannels() const
{
    std::lock_guard p(propLock_);
    return numberOfAvailableOutputChannels_;
}

double LTCSender::sampleRate() const
{
    return sampleRate_.load();
}

bool LTCSender::deviceWasDisconnected() const
{
    std::lock_guard p(propLock_);
    return deviceWasDisconnected_;
}

void LTCSender::audioDeviceWillOutputAudioBuffer(PLAudioDevice* device, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    (void)atTime;
    if (deleted())
        return;
    // Busy means main is re-attaching: this cycle's buffer is left as it is.
    std::unique_lock e(encoderLock_, std::try_to_lock);
    // The null test matters: with no device held, heldDevice_ is null too and a null device would
    // compare equal.
    if (!e.owns_lock() || !device || device != heldDevice_.load())
        return;
    _writeEncoderFrameToAudioBuffer(buffer);
}

// Output thread, under encoderLock_.
bool LTCSender::_resetEncoder()
{
    const double rate = sampleRate_.load();
    const double fps = fps_.load();
    const LTC_TV_STANDARD standard = standard_.load();
    if (!(rate > 0) || !(fps > 0))
        return false;
    // At 48000 Hz and 29.97 fps a frame is about 1601.6 samples, so count is 1602 + 1 = 1603.
    const std::size_t count = std::size_t(std::ceil(rate / fps)) + 1;
    // The size test comes first, so a frame too large for the prepared storage is refused instead
    // of growing it on the audio thread. On either failure the reset flag stays up and the next
    // callback tries again.
    if (count > dataBuffer_.size() || ltc_encoder_reinit(encoder_, rate, fps, standard, LTCFraming::kUseDate) != 0)
        return false;
    std::fill(dataBuffer_.begin(), dataBuffer_.end(), 0.0f);
    dataBufferLength_ = int32_t(count);
    dataBufferCapacity_ = int32_t(count);
    _encoderNeedsReset.store(false);
    // Encodes the first frame right away, which also puts readOffset_ back to 0.
    _encodeNextFrame();
    return true;
}

void LTCSender::_writeEncoderFrameToAudioBuffer(PLAudioPCMBuffer& buffer)
{
    if (_encoderNeedsReset.load() && !_resetEncoder())
        return;
    if (readOffset_ < 0 || dataBufferLength_ <= 0)
        return;
    const int32_t channel = targetAudioChannel_.load();
    // Returning here leaves readOffset_ alone, so the timecode stands still while the channel does
    // not exist.
    if (channel < 0 || uint32_t(channel) >= buffer.channelCount())
        return;
    float* dst = buffer.floatChannelData()[channel];
    if (!dst)
        return;
    const uint32_t frames = buffer.frameLength();
    uint32_t i = 0;
    // Frames and device buffers need not line up. With 1600-sample frames and 512-sample buffers,
    // the fourth buffer starts at offset 1536, takes the last 64 samples, has the next frame
    // encoded and takes 448 from it.
    while (i < frames) {
        if (readOffset_ >= dataBufferLength_) {
            _encodeNextFrame();
            // If no new frame was made, the offset is still at the end; going on would copy 0
            // samples forever.
            if (readOffset_ >= dataBufferLength_)
                break;
        }
        const uint32_t n = std::min<uint32_t>(uint32_t(dataBufferLength_ - readOffset_), frames - i);
        const float* src = dataBuffer_.data() + readOffset_;
        // Added, not replaced: other writers of this channel add up.
        for (uint32_t k = 0; k < n; ++k)
            dst[i + k] += src[k];
        i += n;
        readOffset_ += int32_t(n);
    }
}

void LTCSender::_encodeNextFrame()
{
    if (deleted() || dataBuffer_.empty() || dataBufferCapacity_ <= 0)
        return;
    std::fill(dataBuffer_.begin(), dataBuffer_.begin() + dataBufferCapacity_, 0.0f);
    // The exchange takes the flag, so one seek is applied to one frame only.
    const bool seek = seekPending_.exchange(false, std::memory_order_acquire);
    const double t = seek ? std::max(0.0, seekTime_.load()) : 0;
    const double fps = fps_.load();
    if (seek && fps > 0) {
        // Splits the time into fields: 3725.5 s at 25 fps gives whole 3725, 62 minutes in total,
        // and so 01:02:05 with frame floor(0.5 * 25) = 12. Hours wrap at 24, so 90000 s becomes
        // hour 1.
        const double whole = std::floor(t);
        const double minutesTotal = std::floor(whole / 60.0);
        SMPTETimecode tc{};
        std::memcpy(tc.timezone, "+0000", 6);
        tc.secs = static_cast<unsigned char>(std::fmod(whole, 60.0));
        tc.mins = static_cast<unsigned char>(std::fmod(minutesTotal, 60.0));
        tc.hours = static_cast<unsigned char>(std::fmod(std::floor(minutesTotal / 60.0), 24.0));
        // The upper bound catches a fraction that rounds up to a full second: at 25 fps the frame
        // stays at 24 or below.
        tc.frame = static_cast<unsigned char>(std::min(std::floor((t - whole) * fps), std::ceil(fps) - 1));
        // Within two frames of where it is, the output keeps counting by itself.
        if (std::fabs(lastEncodedTime_ - t) > 2.0 / fps)
            ltc_encoder_set_timecode(encoder_, &tc);
    }
    ltc_encoder_encode_frame(encoder_);
    ltcsnd_sample_t* samples = nullptr;
    // The last argument has libltc rewind its write position, so the next frame starts at the
    // front of its buffer. The samples remain the encoder's and are copied out here.
    int n = ltc_encoder_get_bufferptr(encoder_, &samples, 1);
    if (n > 0 && samples) {
        // Keeps the copy inside the prepared part of dataBuffer_. If libltc returns nothing, the
        // old length stays and that many zeros are played.
        n = std::min(n, dataBufferCapacity_);
        dataBufferLength_ = n;
        for (int i = 0; i < n; ++i)
            dataBuffer_[std::size_t(i)] = LTCFraming::fromLTCSample(samples[i]);
    }
    readOffset_ = 0;
    // Advancing before the timecode is read back makes lastEncodedTime_ the time of the frame to
    // come, which is what the next seek is compared with. At 25 fps a seek within 0.08 s of it is
    // ignored.
    ltc_encoder_inc_timecode(encoder_);
    LTCFrame frame;
    ltc_encoder_get_frame(encoder_, &frame);
    ltc_frame_to_time(&lastEncodedSMPTE_, &frame, LTCFraming::kUseDate);
    lastEncodedTime_ = LTCFraming::secondsOf(lastEncodedSMPTE_, fps);
}

SMPTETimecode LTCSender::lastEncodedSMPTE() const
{
    // A callback arriving while this lock is held skips its buffer, so the lock covers just the
    // copy.
    std::lock_guard e(encoderLock_);
    return lastEncodedSMPTE_;
}

double LTCSender::lastEncodedTime() const
{
    std::lock_guard e(encoderLock_);
    return lastEncodedTime_;
}

int32_t LTCSender::dataBufferLength() const
{
    std::lock_guard e(encoderLock_);
    return dataBufferLength_;
}

int32_t LTCSender::dataBufferCapacity() const
{
    std::lock_guard e(encoderLock_);
    return dataBufferCapacity_;
}

void LTCSender::audioDeviceWasRemoved(PLAudioDevice* device)
{
    if (deleted())
        return;
    {
        std::lock_guard e(encoderLock_);
        // Removal of a device other than the held one is ignored. The preferred name is kept, so
        // the device can be found again when it returns.
        if (!device || device != outputAudioDevice_.get())
            return;
        outputAudioDevice_.reset();
        heldDevice_.store(nullptr);
    }
    {
        std::lock_guard p(propLock_);
        deviceWasDisconnected_ = true;
    }
    PLLog("err: audio device was disconnected while in use for LTC output");
}

void LTCSender::audioDevicesChangedNotification()
{
    if (deleted())
        return;
    bool retry;
    {
        std::lock_guard p(propLock_);
        retry = deviceWasDisconnected_ && !preferredAudioDeviceName_.isNull();
    }
    // If the device is still absent, the update sets the flag again and the next notification
    // makes another attempt. Disabling the sender clears the flag and ends the retries.
    if (retry)
        _updateAudioOutput();
}

QVariantMap LTCSender::createSnapshot() const
{
    std::lock_guard p(propLock_);
    QVariantMap s;
    s.insert(kEnabled, enabled_);
    s.insert(kTargetAudioChannel, qint64(targetAudioChannel_.load()));
    s.insert(kFormatKey, format_);
    if (!preferredAudioDeviceName_.isNull())
        s.insert(kPreferredAudioDeviceName, preferredAudioDeviceName_);
    return s;
}

void LTCSender::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // Stored before the name, because setOutputDeviceByName at the end attaches according to
    // enabled_.
    if (const auto enabled = flag(snapshot, kEnabled)) {
        std::lock_guard p(propLock_);
        enabled_ = *enabled;
    }
    if (const auto ch = channel(snapshot, std::numeric_limits<int32_t>::min()))
        setTargetAudioChannel(*ch);
    bool ok = false;
    // A missing or non-numeric format leaves ok false and the current format in place.
    const qint64 format = snapshot.value(kFormatKey).toLongLong(&ok);
    if (ok)
        setFormat(format);
    const QString name = deviceName(snapshot);
    if (!name.isNull())
        setOutputDeviceByName(name);
}
