#pragma once
// Audio's name for the published value (platform/basics/PLPublished.h), whose readers may be the
// JACK thread.
//
// PLAudioFormatRequest: a real-time thread asks once for a format it has no converter for; the
// thread that builds converters takes the request, builds, publishes, then lets the next ask in.
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/basics/PLPublished.h"

#include <atomic>
#include <optional>

template <class T>
using PLAudioPublished = PLPublished<T>;

class PLAudioFormatRequest {
public:
    // Real-time thread: asks for that format and frame count unless a request is under way.
    // Copies the format into an emptied slot: shares its layout, allocates nothing.
    void ask(const PLAudioFormat& format, uint32_t frames)
    {
        if (state_.load(std::memory_order_acquire) != kIdle)
            return;
        format_ = format;
        frames_ = frames;
        state_.store(kAsked, std::memory_order_release);
    }
    struct Asked {
        PLAudioFormat format;
        uint32_t frames;
    };
    // The building thread: the request, if any. done() lets the next one in.
    std::optional<Asked> take()
    {
        if (state_.load(std::memory_order_acquire) != kAsked)
            return std::nullopt;
        Asked a{format_, frames_};
        format_ = PLAudioFormat{};   // the reader's next copy then shares, never frees
        state_.store(kBuilding, std::memory_order_release);
        return a;
    }
    void done() { state_.store(kIdle, std::memory_order_release); }

private:
    enum : int { kIdle, kAsked, kBuilding };
    std::atomic<int> state_{kIdle};
    PLAudioFormat format_;
    uint32_t frames_ = 0;
};
