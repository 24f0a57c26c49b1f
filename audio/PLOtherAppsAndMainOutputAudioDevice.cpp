/*
 * Mixes the audio of another input device into the canvas mix and offers the result as one input.
 * The feed listens to that source device, brings its buffers to the mix format and writes them to
 * the device's mixer under its own key, next to the layers' keys. The base class asks for extra
 * keys with a mixer when it wants members and with null when it doesn't, and that call connects or
 * disconnects the feed. One lock in the feed covers both the mixer reference and the conversion
 * state.
 */
#include "audio/PLOtherAppsAndMainOutputAudioDevice.h"

#include "audio/LayerAudioTap.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Text for the log, such as "<44100 Hz, 1 ch>".
QByteArray formatText(const PLAudioFormat& f)
{
    const auto& sd = f.streamDescription;
    return QStringLiteral("<%1 Hz, %2 ch>").arg(sd.sampleRate).arg(sd.channelsPerFrame).toUtf8();
}

} // namespace

// Folds the capture to the mix's channels at its own rate, then converts the rate; the rate
// converter keeps its state between buffers so the capture converts as one stream.
struct PLOtherAppsMixFeed::Converter {
    std::shared_ptr<PLAudioChannelFoldConverter> fold;   // null when the channels already match
    std::unique_ptr<PLAudioRateConverter> rate;
    uint32_t channels = 0;
    // Interleaved scratch for the rate converter, kept between buffers to reuse the memory.
    std::vector<float> in, out;
    // Reused for each converted buffer, so its contents last only until the next conversion.
    std::shared_ptr<PLAudioPCMBuffer> output;
};

// An empty clock falls back to host time. A scripted one must be the mixer's own clock, or the
// stamps wouldn't line up with the layers.
PLOtherAppsMixFeed::PLOtherAppsMixFeed(const PLAudioFormat& mixFormat, LayerAudioMixer::Clock clock)
    : mixFormat_(mixFormat), clock_(clock ? std::move(clock) : LayerAudioMixer::Clock(&PLAudioTime::hostTimeNow))
{
}

// Defined here because destroying the converter needs the complete Converter type.
PLOtherAppsMixFeed::~PLOtherAppsMixFeed() = default;

std::shared_ptr<LayerAudioMixer> PLOtherAppsMixFeed::mixer() const
{
    std::lock_guard g(lock_);
    return mixer_.lock();
}

// Null disconnects the feed. The lock is held for the whole of a buffer's delivery, so once this
// returns no write to the earlier mixer is still under way.
void PLOtherAppsMixFeed::setMixer(const std::shared_ptr<LayerAudioMixer>& mixer)
{
    std::lock_guard g(lock_);
    mixer_ = mixer;
}

void PLOtherAppsMixFeed::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                          const PLAudioTime* atTime)
{
    (void)device, (void)atTime;
    if (buffer.frameLength() == 0)
        return;
    std::lock_guard g(lock_);
    const auto mixer = mixer_.lock();
    if (!mixer)
        return;
    const double rate = buffer.format().streamDescription.sampleRate;
    const double duration = rate > 0 ? double(buffer.frameLength()) / rate : 0;
    // The device's own time is ignored. The buffer is taken to have ended on arrival, on the
    // mixer's clock: 480 frames at 48000 Hz arriving at 100.00 are stamped 99.99. The clock is
    // read before converting, so the conversion time doesn't shift the stamp.
    const double stamp = clock_() - duration;
    const PLAudioPCMBuffer* mixed = _bufferInMixFormatFromBuffer(buffer);
    if (!mixed)
        return;
    // The feed itself is the key, the same one extraMemberKeysForMixer() returns. It is null if no
    // shared pointer owns the feed, and then nothing is written.
    const auto key = std::static_pointer_cast<MirxObject>(weak_from_this().lock());
    if (key)
        mixer->writeBuffer(mixed, key, stamp);
}

// Returns the buffer itself if it already matches, the converter's output, or null if there is
// nothing to write. Call with lock_ held, and use the result before releasing it.
const PLAudioPCMBuffer* PLOtherAppsMixFeed::_bufferInMixFormatFromBuffer(const PLAudioPCMBuffer& buffer)
{
    const PLAudioFormat& source = buffer.format();
    if (PLAudioFormatsMatch(source, mixFormat_))
        return &buffer;
    const auto& sd = source.streamDescription;
    const double mixRate = mixFormat_.streamDescription.sampleRate;
    const uint32_t mixChannels = mixFormat_.streamDescription.channelsPerFrame;
    // Rebuilds only when the source format changes, since a new converter loses the state that
    // joins one buffer to the next. The format is remembered even if building fails, so a format
    // that can't be converted is tried and logged once, not for every buffer.
    if (!converterFormat_ || !PLAudioFormatsMatch(*converterFormat_, source)) {
        converter_.reset();
        converterFormat_ = source;
        loggedFailure_ = false;
        if (sd.sampleRate > 0 && sd.channelsPerFrame > 0) {
            auto c = std::make_unique<Converter>();
            c->channels = mixChannels;
            bool ok = true;
            if (sd.channelsPerFrame != mixChannels) {
                c->fold = PLAudioChannelFoldConverter::create(
                    source, LayerAudioTap::stereoFoldForMixChannelCount(sd.channelsPerFrame, 0),
                    PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo),
                    std::max(buffer.frameCapacity(), 4 * PLAudioChannelFoldConverter::kDefaultFrameCapacity));
                // The fold yields stereo, so a mix with another channel count is refused here.
                ok = c->fold && c->fold->outputFormat().streamDescription.channelsPerFrame == mixChannels;
            }
            if (ok) {
                c->rate = std::make_unique<PLAudioRateConverter>(sd.sampleRate, mixRate, int(mixChannels));
                converter_ = std::move(c);
            }
        }
        if (!converter_)
            PLLog("\t\terr: %s - no conversion from %s, the other apps' audio is left out of the mix",
                  description().toUtf8().constData(), formatText(source).constData());
    }
    if (!converter_)
        return nullptr;
    Converter& c = *converter_;
    const PLAudioPCMBuffer* folded = &buffer;
    if (c.fold) {
        folded = c.fold->createOutputFromBuffer(buffer);
        if (!folded) {
            // Logged once per source format. The converter is kept, so the next buffer is tried
            // again.
            if (!loggedFailure_) {
                loggedFailure_ = true;
                const QByteArray why = QStringLiteral("conversion from %1 failed: %2")
                                           .arg(QString::fromUtf8(formatText(source)), QStringLiteral("the buffer does not fold"))
                                           .toUtf8();
                PLLog("\t\terr: %s - %s, the other apps' audio is left out of the mix", description().toUtf8().constData(),
                      why.constData());
            }
            return nullptr;
        }
    }
    const uint32_t frames = folded->frameLength();
    // Room for the resampled frames plus a margin, as the converter's state can make the count
    // vary. 441 frames from 44100 to 48000 Hz give 480 + 64 = 544.
    const uint32_t capacity = uint32_t(std::ceil(double(frames) * mixRate / sd.sampleRate)) + 64;
    if (!c.output || c.output->frameCapacity() < capacity)
        c.output = PLAudioPCMBuffer::create(mixFormat_, capacity);
    if (!c.output)
        return nullptr;
    c.in.resize(size_t(frames) * c.channels);
    c.out.resize(size_t(capacity) * c.channels);
    // Separate channels to interleaved: with two channels, frame 3 of channel 1 goes to index 7.
    // The loop after the conversion reverses this.
    for (uint32_t ch = 0; ch < c.channels; ++ch)
        for (uint32_t i = 0; i < frames; ++i)
            c.in[size_t(i) * c.channels + ch] = folded->floatChannelData()[ch][i];
    const size_t made = c.rate->convert(c.in.data(), frames, c.out.data(), capacity);
    for (uint32_t ch = 0; ch < c.channels; ++ch)
        for (size_t i = 0; i < made; ++i)
            c.output->floatChannelData()[ch][i] = c.out[i * c.channels + ch];
    c.output->setFrameLength(uint32_t(made));
    // The converter may take in frames without giving any out yet; null then means nothing to
    // write, and isn't logged.
    return made > 0 ? c.output.get() : nullptr;
}

// ---------------------------------------------------------------- device

QString PLOtherAppsAndMainOutputAudioDevice::deviceNameBase() { return QStringLiteral("<Other Apps + Main Output>"); }

QString PLOtherAppsAndMainOutputAudioDevice::otherAppsDeviceUID()
{
    return QStringLiteral("MirxFeedbackSafeAudio:OtherAppsAndMainOutput");
}

std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice>
PLOtherAppsAndMainOutputAudioDevice::create(const std::shared_ptr<LayerTreeItem>& canvas,
                                            const std::shared_ptr<PLAudioDevice>& otherAppsDevice,
                                            LayerAudioMixer::Clock scriptedClock)
{
    if (!canvas)
        return nullptr;
    // The clock is copied here and moved into the device below, so the mixer and the feed share
    // one time base.
    auto mixer = LayerAudioMixer::createWithFormat(LayerAudioTap::publishedFormat(), scriptedClock);
    if (!mixer)
        return nullptr;
    auto device = std::make_shared<PLOtherAppsAndMainOutputAudioDevice>(Key(), canvas, std::move(mixer), otherAppsDevice,
                                                                       std::move(scriptedClock));
    // Must follow make_shared, because the set-up needs the device to be owned by a shared
    // pointer.
    device->_setUp(deviceNameBase(), otherAppsDeviceUID());
    return device;
}

// Passing true makes this a canvas mix. The source may be null: no extra key is then given and
// only the layers are mixed.
PLOtherAppsAndMainOutputAudioDevice::PLOtherAppsAndMainOutputAudioDevice(Key key, const std::shared_ptr<LayerTreeItem>& canvas,
                                                                         std::shared_ptr<LayerAudioMixer> mixer,
                                                                         const std::shared_ptr<PLAudioDevice>& otherAppsDevice,
                                                                         LayerAudioMixer::Clock feedClock)
    : PLLayerMixAudioDevice(key, canvas, true, std::move(mixer)), source_(otherAppsDevice),
      feed_(std::make_shared<PLOtherAppsMixFeed>(LayerAudioTap::publishedFormat(), std::move(feedClock)))
{
}

// Called from this destructor so that the override below runs; in the base destructor a virtual
// call would no longer reach it, and the feed would stay with the source.
PLOtherAppsAndMainOutputAudioDevice::~PLOtherAppsAndMainOutputAudioDevice()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString PLOtherAppsAndMainOutputAudioDevice::deviceToolTip() const
{
    return toolTipWithLead(QStringLiteral("Every layer's audio mixed, together with what every other app is playing."));
}

std::vector<LayerAudioMixer::Key>
PLOtherAppsAndMainOutputAudioDevice::extraMemberKeysForMixer(const std::shared_ptr<LayerAudioMixer>& mixer)
{
    if (!feed_ || !source_)
        return {};
    // May be called repeatedly while running; feedListening_ keeps the feed from being added
    // twice. The mixer is set before listening starts, so the first buffer already has somewhere
    // to go.
    if (mixer) {
        feed_->setMixer(mixer);
        if (!feedListening_) {
            feedListening_ = true;
            source_->addInputDelegate(feed_);
        }
        return {feed_};
    }
    // The mixer is cleared first, so a buffer arriving before the delegate is removed is dropped.
    feed_->setMixer(nullptr);
    if (feedListening_) {
        feedListening_ = false;
        source_->removeInputDelegate(feed_);
    }
    return {};
}

void PLOtherAppsAndMainOutputAudioDevice::prepareToBeDeleted()
{
    if (deleted())
        return;
    PLLayerMixAudioDevice::prepareToBeDeleted();
    // Doesn't consult feedListening_: the feed is taken off the source whatever the last
    // membership update left.
    if (feed_) {
        feed_->setMixer(nullptr);
        if (source_)
            source_->removeInputDelegate(feed_);
    }
}
