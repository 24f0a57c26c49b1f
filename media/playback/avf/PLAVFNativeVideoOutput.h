#pragma once
// The video output for tracks FFmpeg decodes itself (H.264, HEVC, ProRes and the rest): the
// decoder runs with FFmpeg's frame and slice threads on the item's decode thread, and each kept
// picture becomes a BGRA texture from the global pool. 8-bit 4:2:0 pictures (what H.264 and HEVC
// decode to) go up as planes and are converted on the GPU; BGRA pictures are uploaded as they
// are; other layouts (10-bit, 4:2:2 ProRes) are converted by swscale on the decode thread.
//
// Threads: as PLAVFVideoOutput. The decoder, the converter and its buffer belong to the decode
// thread (one thread calls open/flush/decode at a time); they are freed with the output.
#include "media/playback/avf/PLAVFVideoOutput.h"
#include "media/playback/avf/PLAVFYUVScene.h"

#include <memory>
#include <vector>

class PLMoviePlayerTrackInfo;
struct AVCodecContext;
struct AVFrame;
struct SwsContext;

class PLAVFNativeVideoOutput : public PLAVFVideoOutput {
public:
    static bool canHandleTrackInfo(const std::shared_ptr<PLMoviePlayerTrackInfo>& info);

    explicit PLAVFNativeVideoOutput(std::shared_ptr<PLMoviePlayerTrackInfo> info = nullptr);
    ~PLAVFNativeVideoOutput() override;

    bool openDecoder(const AVStream* stream, QString* message) override;
    void flushDecoder() override;
    bool decodePacket(const AVPacket* packet, const PictureSink& sink) override;

    // The texture of a decoded picture (decode thread); null for a size out of bounds or no pool.
    std::shared_ptr<PLMTLTextureImage> textureForFrame(const AVFrame* frame);

private:
    std::shared_ptr<PLMoviePlayerTrackInfo> info_;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    PLAVFYUVScene yuvScene_;
    double timeBase_ = 0;
    std::vector<unsigned char> bgra_;
};
