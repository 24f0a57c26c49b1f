#pragma once
// Folds planar float buffers of one source format to a mix layout (a PLAudioChannelFold) at the
// source rate. The output buffer is made once, at creation, and reused: each result is valid
// until the next call.
// One thread at a time (a device's input thread): createOutputFromBuffer neither allocates nor
// locks.
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioFormatDescription.h"

#include <memory>

class PLAudioPCMBuffer;

class PLAudioChannelFoldConverter {
public:
    static constexpr uint32_t kDefaultFrameCapacity = 4800;

    // Null for a source that is not planar float, a fold whose source channels differ from the
    // format's, or no fold.
    static std::shared_ptr<PLAudioChannelFoldConverter> create(const PLAudioFormat& sourceFormat,
                                                               std::shared_ptr<const PLAudioChannelFold> fold,
                                                               const PLAudioChannelLayout& mixLayout,
                                                               uint32_t frameCapacity = kDefaultFrameCapacity);
    // The fold from the format's layout (none when it has none) to that layout.
    static std::shared_ptr<PLAudioChannelFoldConverter> converterFromFormat(const PLAudioFormat& format,
                                                                            const PLAudioChannelLayout& toChannelLayout,
                                                                            int level,
                                                                            uint32_t frameCapacity = kDefaultFrameCapacity);

    const PLAudioFormat& sourceFormat() const { return sourceFormat_; }
    // Planar float at the source rate with the mix layout's channels.
    const PLAudioFormat& outputFormat() const { return outputFormat_; }
    uint32_t frameCapacity() const;
    const PLAudioChannelFold& fold() const { return *fold_; }

    // The folded buffer, or null when the buffer's format is not the source format or it is
    // longer than the capacity.
    const PLAudioPCMBuffer* createOutputFromBuffer(const PLAudioPCMBuffer& buffer);

private:
    PLAudioChannelFoldConverter() = default;
    PLAudioFormat sourceFormat_;
    PLAudioFormat outputFormat_;
    std::shared_ptr<const PLAudioChannelFold> fold_;
    std::shared_ptr<PLAudioPCMBuffer> output_;
};
