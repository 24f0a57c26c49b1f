/*
 * Carries the input's stereo samples to an output device through a feed shared by both audio
 * threads. start makes a fresh feed, gives it to the render block and publishes it for push;
 * prepareForInputRate then supplies the converter that joins the two sides. Until that converter
 * exists push drops its samples and the render adds nothing. stop withdraws both the feed and its
 * converter.
 */
#include "plugins/audioanalysis/models/AAPlayThruOutput.h"

#include "audio/PLAudioDevice.h"
#include "media/players/AUHALOutput.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"

#include <algorithm>
#include <cmath>

// What both audio threads read: the converter (published, replaced on a rate change), the routing
// and the volume.
struct AAPlayThruOutput::Feed {
    PLAudioPublished<PLBufferedAVAudioConverter> converter;
    PLAudioRoutingMap map;
    std::uint32_t destCount = 2;
    double deviceRate = 48000;
    std::atomic<float> volume{1.0f};
    // Zero until the first converter is made, so the first valid rate never counts as already
    // served.
    std::atomic<double> inputRate{0};
};

AAPlayThruOutput::AAPlayThruOutput() : output_(std::make_unique<AUHALOutput>()) {}

AAPlayThruOutput::~AAPlayThruOutput()
{
    prepareToBeDeleted();
}

void AAPlayThruOutput::start(const std::shared_ptr<PLAudioDevice>& device, const std::shared_ptr<const PLAudioOutputRouting>& routing)
{
    // stop takes the lock itself, so it has to run before the guard below; the mutex is not
    // recursive. It also comes before the checks, so a null device ends playback.
    stop();
    if (!device || device->deleted() || deleted_.load())
        return;
    std::lock_guard g(lock_);
    auto feed = std::make_shared<Feed>();
    feed->map = PLAudioRoutingMapFromRouting(routing.get());
    // Eight mix channels give 2, one gives 1, and none falls back to 2.
    feed->destCount = routing ? std::min<std::uint32_t>(routing->mixChannelCount(), 2) : 2;
    if (feed->destCount == 0)
        feed->destCount = 2;
    // The volume outlives a restart, as does one set before the first start.
    if (feed_)
        feed->volume.store(feed_->volume.load());
    output_->setDevice(device);
    feed->deviceRate = output_->outputFormat().streamDescription.sampleRate;
    // The block owns the feed and does not use this object, so replacing feed_ cannot pull the
    // data from under a render.
    const std::shared_ptr<Feed> f = feed;
    // The device's scratch for one piece, made here for the largest piece the output renders.
    auto scratch = std::shared_ptr<float[]>(new float[AUHALOutput::kDefaultMaxFrames * 2]());
    output_->startOutputWithBlock([f, scratch](PLAudioPCMBuffer& mix, const PLAudioTime*) {
        const auto conv = f->converter.load();
        const std::uint32_t n = mix.frameLength();
        if (!conv || n == 0 || n > conv->maxOutputFrames())
            return;
        const PLAudioPCMBuffer* in = conv->getOutputAudioBufferWithFrameCount(n);
        if (!in || in->channelCount() < 2)
            return;
        const float v = f->volume.load();
        const std::uint32_t channels = mix.channelCount();
        for (std::uint32_t k = 0; k < f->destCount; ++k) {
            // A source channel routed to no channel, or to one the device lacks, is skipped and
            // the other still plays.
            const std::int32_t dest = f->map.destChannels[k];
            if (dest < 0 || std::uint32_t(dest) >= channels)
                continue;
            float* out = mix.floatChannelData()[dest];
            const float* src = in->floatChannelData()[k];
            // Added to what the mix already holds, not written over it.
            for (std::uint32_t i = 0; i < n; ++i)
                out[i] += src[i] * v;
        }
    });
    device_ = device;
    feed_ = std::move(feed);
    published_.publish(feed_);
    started_.store(true);
}

void AAPlayThruOutput::stop()
{
    std::lock_guard g(lock_);
    started_.store(false);
    output_->stop();
    device_.reset();
    published_.publish(nullptr);
    // The feed itself is kept because it holds the volume for the next start.
    if (feed_)
        feed_->converter.publish(nullptr);
}

bool AAPlayThruOutput::running() const
{
    std::lock_guard g(lock_);
    return output_->running();
}

std::shared_ptr<PLAudioDevice> AAPlayThruOutput::device() const
{
    std::lock_guard g(lock_);
    return device_;
}

std::uint32_t AAPlayThruOutput::deviceChannelCount() const
{
    // device() releases the lock before the format is asked for.
    const auto d = device();
    const auto format = d ? d->outputFormat() : std::nullopt;
    return format ? format->streamDescription.channelsPerFrame : 0;
}

void AAPlayThruOutput::setVolume(float volume)
{
    if (std::isnan(volume))
        return;
    std::lock_guard g(lock_);
    if (feed_)
        feed_->volume.store(std::clamp(volume, 0.0f, 1.0f));
    else {
        // This feed only stores the volume; it is not published, and start copies the value into
        // its own.
        feed_ = std::make_shared<Feed>();
        feed_->volume.store(std::clamp(volume, 0.0f, 1.0f));
    }
}

bool AAPlayThruOutput::prepareForInputRate(double inputRate)
{
    // Written as a negation so that NaN is turned away too. True means there is nothing to retry.
    if (!(inputRate > 0) || deleted_.load())
        return true;
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock())
        return false;
    // An unchanged rate keeps its converter and the samples in it.
    if (!feed_ || !device_ || feed_->inputRate.load() == inputRate)
        return true;
    auto conv = PLBufferedAVAudioConverter::create(PLAudioPCMBuffer::standardFormat(inputRate, 2),
                                                   PLAudioPCMBuffer::standardFormat(feed_->deviceRate, 2), 8192,
                                                   AUHALOutput::kDefaultMaxFrames);
    if (conv)
        conv->setPrerollAmount(0);
    feed_->converter.publish(std::move(conv));
    feed_->inputRate.store(inputRate);
    return true;
}

void AAPlayThruOutput::push(const PLAudioPCMBuffer& stereo)
{
    // The local references keep feed and converter alive through the call even if stop withdraws
    // them meanwhile.
    const auto feed = published_.load();
    if (!feed)
        return;
    if (const auto conv = feed->converter.load())
        conv->pushAudioBuffer(stereo);
}

void AAPlayThruOutput::prepareToBeDeleted()
{
    // Raised before stop, so a later start is refused; the exchange makes the destructor's call do
    // nothing after an explicit one.
    if (deleted_.exchange(true))
        return;
    stop();
}
