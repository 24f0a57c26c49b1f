#pragma once
// One audio stream of a movie file on a private FFmpeg context of its own: the guarded open, the
// decoder, seeking, and the conversion of decoded frames to planar float at a chosen rate and
// channel layout. The building block of both sample producers.
// Thread affinity: one thread at a time (the track decoder's queue); cancel() from any thread.
#include "media/library/PLGuardedMovieOpen.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

class PLAudioTrackStream {
public:
    struct Options {
        bool ignoreEditList = false;   // packets in media time, priming left in
        int readTimeLimitSeconds = 10;
    };

    ~PLAudioTrackStream();

    // False and *message when the file, the stream or its decoder cannot be opened.
    bool open(const QString& path, int streamIndex, const Options& options, QString* message);
    bool isOpen() const { return decoder_ != nullptr; }
    const AVStream* stream() const { return stream_; }
    AVCodecContext* decoder() const { return decoder_; }
    // What to take off the stream's timestamps (in its time base) to get movie time when the
    // demuxer trims priming itself: its start outside QuickTime files, else 0.
    int64_t timelineOffset() const { return timelineOffset_; }

    // Seeks to the key packet at or before `seconds` of the stream's own timeline and flushes the
    // decoder. False when the demuxer refuses.
    bool seekToSeconds(double seconds);
    // The next packet of the stream (others are skipped) into `packet`; 0, AVERROR_EOF or an error.
    int readPacket(AVPacket* packet);
    // Any thread: the next read fails instead of going on.
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    void clearCancel() { cancelled_.store(false, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Planar float of `frame` at `rate` in `channels` channels (the frame's own layout when the
    // counts agree, else the default layout of that count). Planes point into the frame when no
    // conversion is needed, else into buffers held here until the next call. Frames out, or -1.
    int64_t planarFloat(const AVFrame* frame, int rate, int channels, const float* planes[], int maxPlanes);
    // Frames the resampler still holds of earlier frames (flushed into planes), or 0.
    int64_t flushConverter(int rate, int channels, const float* planes[], int maxPlanes);
    void resetConverter();

private:
    bool configureConverter(const AVFrame* frame, int rate, int channels);
    uint8_t** outPlanes(int channels, int64_t frames);

    PLGuardedMovieOpen::Guard guard_;
    PLGuardedMovieOpen::FormatPtr format_;
    AVStream* stream_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* swr_ = nullptr;
    int swrInRate_ = 0, swrInFormat_ = -1, swrInChannels_ = 0, swrOutRate_ = 0, swrOutChannels_ = 0;
    std::vector<std::vector<float>> convertBuffers_;
    std::vector<uint8_t*> outPlanes_;
    int readTimeLimitSeconds_ = 10;
    int64_t timelineOffset_ = 0;
    bool movieFile_ = false;   // a QuickTime-family file
    std::atomic<bool> cancelled_{false};
};
