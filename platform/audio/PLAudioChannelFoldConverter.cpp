/*
 * Applies a channel fold to whole planar float buffers, writing into one output buffer that it
 * owns and reuses. create ties source format, fold and mix layout together and refuses a mismatch;
 * converterFromFormat first derives the fold from the format's own layout. The output is allocated
 * at creation, so its capacity limits how many frames a later call may bring.
 */
#include "platform/audio/PLAudioChannelFoldConverter.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <cstring>

std::shared_ptr<PLAudioChannelFoldConverter> PLAudioChannelFoldConverter::create(
    const PLAudioFormat& sourceFormat, std::shared_ptr<const PLAudioChannelFold> fold,
    const PLAudioChannelLayout& mixLayout, uint32_t frameCapacity)
{
    // Also catches the null fold that converterFromFormat passes on when the layouts can't be
    // folded.
    if (!fold || !PLAudioPCMBuffer::isPlanarFloat(sourceFormat)
        || uint32_t(fold->sourceChannelCount()) != sourceFormat.streamDescription.channelsPerFrame
        || PLAudioChannelLayoutNumberOfChannels(mixLayout) != fold->mixChannelCount())
        return nullptr;
    std::shared_ptr<PLAudioChannelFoldConverter> c(new PLAudioChannelFoldConverter);
    c->sourceFormat_ = sourceFormat;
    c->outputFormat_ = PLAudioPCMBuffer::standardFormat(sourceFormat.streamDescription.sampleRate,
                                                        uint32_t(fold->mixChannelCount()));
    // Set before the buffer is created from this format, so that the output is described with the
    // mix layout.
    c->outputFormat_.channelLayout = mixLayout;
    c->fold_ = std::move(fold);
    c->output_ = PLAudioPCMBuffer::create(c->outputFormat_, frameCapacity);
    if (!c->output_)
        return nullptr;
    return c;
}

std::shared_ptr<PLAudioChannelFoldConverter> PLAudioChannelFoldConverter::converterFromFormat(
    const PLAudioFormat& format, const PLAudioChannelLayout& toChannelLayout, int level, uint32_t frameCapacity)
{
    auto fold = PLAudioChannelFold::foldFromChannelLayout(format.channelLayout,
                                                          int(format.streamDescription.channelsPerFrame),
                                                          toChannelLayout, level);
    return create(format, std::move(fold), toChannelLayout, frameCapacity);
}

uint32_t PLAudioChannelFoldConverter::frameCapacity() const { return output_->frameCapacity(); }

const PLAudioPCMBuffer* PLAudioChannelFoldConverter::createOutputFromBuffer(const PLAudioPCMBuffer& buffer)
{
    // A buffer that is too long is refused whole, not cut short.
    if (!PLAudioFormatsMatch(buffer.format(), sourceFormat_) || buffer.frameLength() > output_->frameCapacity())
        return nullptr;
    const uint32_t frames = buffer.frameLength();
    // The copy gives the same samples as the fold would, without clearing and adding.
    if (fold_->isPassThrough()) {
        for (int c = 0; c < fold_->mixChannelCount(); ++c)
            std::memcpy(output_->floatChannelData()[c], buffer.floatChannelData()[c], sizeof(float) * frames);
    } else {
        fold_->foldChannels(buffer.floatChannelData(), int(frames), output_->floatChannelData());
    }
    output_->setFrameLength(frames);
    // Still owned by the converter: the next successful call overwrites these samples, so use or
    // copy them before then.
    return output_.get();
}
