#pragma once
// The converters an audio analysis engine's input goes through: on the input's audio thread a
// delivered buffer is folded to mono (the chosen channel, or all) and pushed into a buffer at
// 48 kHz that the loop drains, and for play-through a left/right pair (a stereo fold of all
// channels, or the mono twice) goes to the output. The converters are built on the loop, never on
// the audio thread: a buffer they do not fit asks for new ones and is dropped; a channel or
// play-through change rebuilds them for the last format. The old ones stay alive until no reader
// has them. The engine owns one and gives it its play-through output.
//
// Threads: push on the input device's audio thread (no lock, allocation or log); buildAsked on
// the loop; rebuild on any; clearInput and tearDown on main.
#include "audio/PLAudioPublished.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AAPlayThruOutput;
class PLAudioChannelFoldConverter;
class PLAudioChannelSelection;
class PLAudioPCMBuffer;
class PLAudioTime;
class PLBufferedAVAudioConverter;

class AAInputFold {
public:
    // `playThru` outlives this (the engine owns both).
    explicit AAInputFold(AAPlayThruOutput& playThru) : playThru_(playThru) {}
    AAInputFold(const AAInputFold&) = delete;
    AAInputFold& operator=(const AAInputFold&) = delete;

    // The audio thread: `activeChannel` 0-based, -1 all (a channel the buffer lacks folds all).
    void push(const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime, std::int32_t activeChannel);
    // The loop: converters for what a buffer asked for, or for the last format after rebuild().
    // `selection` is the play-through's channel choice the tick took.
    void buildAsked(std::int32_t activeChannel, const std::shared_ptr<const PLAudioChannelSelection>& selection);
    void rebuild() { rebuildConverters_.store(true); }
    // The 48 kHz mono buffer the loop drains; null before the first converters.
    std::shared_ptr<PLBufferedAVAudioConverter> buffered() const;
    // What waits in the 48 kHz buffer is dropped (a new or no input).
    void clearInput();
    void tearDown();

private:
    struct Converters {
        std::shared_ptr<PLAudioChannelFoldConverter> fold;
        std::int32_t channel = -1;
        std::shared_ptr<PLBufferedAVAudioConverter> buffered;
        std::shared_ptr<PLAudioChannelFoldConverter> stereoFold;   // null: the mono goes to both sides
        std::shared_ptr<PLAudioPCMBuffer> pair;                    // null: no play-through
    };

    AAPlayThruOutput& playThru_;
    PLAudioPublished<const Converters> converters_;
    PLAudioFormatRequest formatAsked_;
    std::atomic<bool> rebuildConverters_{false};   // the channel or play-through changed
};
