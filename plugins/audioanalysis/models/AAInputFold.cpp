/*
 * Folds input buffers on the audio thread with a published set of converters, and builds those
 * sets on the loop. push either finds a set that fits its buffer or leaves a request and drops the
 * buffer; buildAsked answers the request, or a rebuild flag, by publishing a complete new set. The
 * analysis samples end in the set's buffered converter, the play-through pair in the output.
 */
#include "plugins/audioanalysis/models/AAInputFold.h"

#include "plugins/audioanalysis/models/AAPlayThruOutput.h"
#include "plugins/audioanalysis/models/AudioAnalysisEngine.h"

#include "audio/PLAudioChannelSelection.h"
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cstring>

// ---- the audio thread: no lock, allocation or log

void AAInputFold::push(const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime, std::int32_t active)
{
    const PLAudioFormat& format = buffer.format();
    const std::uint32_t channels = format.streamDescription.channelsPerFrame;
    // buildAsked works out the channel by the same rule, and the two must agree or push would
    // refuse each set built for it. Channel 3 of a two-channel buffer becomes -1 in both.
    const std::int32_t c = active >= 0 && std::uint32_t(active) < channels ? active : -1;
    const auto conv = converters_.load();
    if (!conv || conv->channel != c || !PLAudioFormatIsEqual(conv->fold->sourceFormat(), format)
        || conv->fold->frameCapacity() < buffer.frameLength() || conv->buffered->maxInputFrames() < buffer.frameLength()) {
        // The loop builds what fits; this buffer is let go.
        formatAsked_.ask(format, buffer.frameCapacity());
        return;
    }
    const PLAudioPCMBuffer* mono = conv->fold->createOutputFromBuffer(buffer);
    if (!mono)
        return;
    conv->buffered->pushAudioBuffer(*mono, atTime);
    // The pair doubles as the play-through switch, so it is tested even when the stereo fold
    // supplies the samples.
    if (!conv->pair)
        return;
    if (conv->stereoFold) {
        if (const PLAudioPCMBuffer* pair = conv->stereoFold->createOutputFromBuffer(buffer))
            playThru_.push(*pair);
        return;
    }
    // This buffer is reused for each delivery and written only here, which avoids an allocation on
    // the audio thread.
    PLAudioPCMBuffer& pair = *conv->pair;
    const std::uint32_t n = std::min(mono->frameLength(), pair.frameCapacity());
    for (std::uint32_t k = 0; k < 2; ++k)
        std::memcpy(pair.floatChannelData()[k], mono->floatChannelData()[0], n * sizeof(float));
    pair.setFrameLength(n);
    playThru_.push(pair);
}

// ---- the loop

void AAInputFold::buildAsked(std::int32_t active, const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    const auto current = converters_.load();
    auto asked = formatAsked_.take();
    const bool fromAsk = asked.has_value();
    // The flag is tested last, so it is cleared only when it is acted on. If a buffer's request
    // comes first, or there is no set yet, it stays raised for a later tick.
    if (!asked && current && rebuildConverters_.exchange(false))
        asked = PLAudioFormatRequest::Asked{current->fold->sourceFormat(), current->fold->frameCapacity()};
    if (!asked)
        return;
    const PLAudioFormat& format = asked->format;
    const std::uint32_t channels = format.streamDescription.channelsPerFrame;
    // A request for fewer frames than the default still gets the default, so somewhat larger
    // buffers later fit without another build.
    const std::uint32_t capacity = std::max(PLAudioChannelFoldConverter::kDefaultFrameCapacity, asked->frames);
    const std::int32_t c = active >= 0 && std::uint32_t(active) < channels ? active : -1;
    const PLAudioChannelLayout mono = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono);
    std::shared_ptr<PLAudioChannelFoldConverter> fold;
    if (c >= 0) {
        if (auto f = PLAudioChannelFold::foldSelectingChannels({std::uint32_t(c)}, int(channels), mono))
            fold = PLAudioChannelFoldConverter::create(format, f, mono, capacity);
    } else {
        fold = PLAudioChannelFoldConverter::converterFromFormat(format, mono, 1, capacity);
    }
    // The log lines name the engine's step, as they always did.
    if (!fold) {
        PLLog("\t\terr: %s couldn't fold %s to mono", "_buildAskedConverters", qUtf8Printable(PLAudioFormatLogText(format)));
    } else {
        auto next = std::make_shared<Converters>();
        next->fold = fold;
        next->channel = c;
        // A channel change alone leaves the mono format as it was, so the same buffered converter
        // is carried over along with the samples waiting in it.
        if (current && PLAudioFormatIsEqual(current->buffered->inputFormat(), fold->outputFormat())
            && current->buffered->maxInputFrames() >= capacity)
            next->buffered = current->buffered;
        else
            next->buffered = PLBufferedAVAudioConverter::create(
                fold->outputFormat(), PLAudioPCMBuffer::standardFormat(AudioAnalysisEngine::kAnalysisRate, 1),
                std::max<std::uint32_t>(512, capacity), AudioAnalysisEngine::kBlockFrames);
        if (next->buffered) {
            next->buffered->setPrerollAmount(0);
            const double rate = format.streamDescription.sampleRate;
            if (playThru_.started()) {
                // The set is still published when the output was busy, so analysis need not wait
                // for play-through.
                if (!playThru_.prepareForInputRate(rate))
                    rebuildConverters_.store(true);   // busy on main: again next tick
                // A one-channel selection gets no stereo fold, and push then copies the mono to
                // both sides. The same happens for a chosen input channel or a mono input.
                const bool stereo = !selection || selection->channelCount() == 2;
                if (c < 0 && stereo && channels > 1)
                    next->stereoFold = PLAudioChannelFoldConverter::converterFromFormat(
                        format, PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo), 1, capacity);
                next->pair = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, 2), capacity);
            }
            // Published only once filled in, since the audio thread may use it at once. When a
            // build fails, the earlier set stays in place.
            converters_.publish(std::move(next));
        } else {
            PLLog("\t\terr: %s, no buffered converter from %s", "_buildAskedConverters",
                  qUtf8Printable(PLAudioFormatLogText(fold->outputFormat())));
        }
    }
    // Only a request that was taken is answered, and it is answered after a failed build too.
    if (fromAsk)
        formatAsked_.done();
}

std::shared_ptr<PLBufferedAVAudioConverter> AAInputFold::buffered() const
{
    const auto c = converters_.load();
    return c ? c->buffered : nullptr;
}

void AAInputFold::clearInput()
{
    if (const auto c = converters_.load())
        c->buffered->clearInputBuffer();
}

void AAInputFold::tearDown()
{
    if (const auto c = converters_.load())
        c->buffered->prepareToBeDeleted();
    // From here push finds no set, so it drops its buffers.
    converters_.publish(nullptr);
}
