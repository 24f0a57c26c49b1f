#pragma once
// A movie file opened for one video track: the guarded demuxer on the track (the other streams
// discarded) and what its header or a probe tells of it, checked before an item plays it.
// Made on the backend's load thread; from then on read and driven by the item's decode thread only.
#include "media/library/PLGuardedMovieOpen.h"

#include <QString>

#include <memory>

struct AVPacket;
struct AVStream;

class PLAVFDemuxer {
public:
    // Opens the file (every read within `readTimeLimitSeconds`) and finds the video stream; null
    // and *message when it cannot be read or its stream is unusable.
    static std::unique_ptr<PLAVFDemuxer> open(const QString& path, int streamIndex, int readTimeLimitSeconds,
                                              QString* message);
    ~PLAVFDemuxer();
    PLAVFDemuxer(const PLAVFDemuxer&) = delete;
    PLAVFDemuxer& operator=(const PLAVFDemuxer&) = delete;

    PLGuardedMovieOpen::Guard guard;   // outlives the context
    PLGuardedMovieOpen::FormatPtr format;
    AVStream* stream = nullptr;   // non-owning: the context's
    AVPacket* packet = nullptr;

    // The track's duration, the asset's (the container's, else its longest stream's), the frame
    // interval and the picture size.
    double duration = 0;
    double assetDuration = 0;
    double frameDuration = 1.0 / 30;
    int width = 0, height = 0;

private:
    PLAVFDemuxer() = default;
};
