#pragma once
// The video output for tracks FFmpeg decodes itself (H.264, HEVC, ProRes and the rest): the
// decoder runs with FFmpeg's frame and slice threads on the item's decode thread, and each kept
// picture becomes a BGRA texture from the global pool. On a hardware renderer 8-bit 4:2:0
// pictures (what H.264 and HEVC decode to) go up as planes and are converted on the GPU, and
// BGRA pictures go up as they are. Everything else, and everything on a software rasterizer
// (where a full-frame pass costs more than the CPU conversion), is converted by swscale on the
// decode thread and goes up as RGBA bytes, band by band.
//
// A frame-threaded decoder holds back its first picture until a packet per thread is in, and
// any decoder holds a key frame back until it knows the pictures that may come before it. So
// the key frame that starts a seek also goes to a single-threaded decoder that is told no more
// packets follow, and its picture goes out at once; the threaded decoder's copy is dropped.
//
// Threads: as PLAVFVideoOutput. The decoder, the converter and its buffer belong to the decode
// thread (one thread calls open/flush/decode at a time); they are freed with the output.
#include "media/playback/avf/PLAVFVideoOutput.h"
#include "media/playback/avf/PLAVFYUVScene.h"

#include <memory>

class PLMTLPool;
class PLMTLTexture;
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
    // Whether 4:2:0 pictures go up as planes for the GPU to convert (a hardware renderer).
    static bool convertsOnGPU();

private:
    std::shared_ptr<PLMTLTextureImage> convertOnCPU(PLMTLPool& pool, const AVFrame* frame);
    bool convertAndUpload(PLMTLTexture& texture, const AVFrame* frame);

    static constexpr int kBandRows = 64;   // a multiple of every chroma subsampling
    std::shared_ptr<PLMoviePlayerTrackInfo> info_;
    AVCodecContext* codec_ = nullptr;
    AVCodecContext* keyFrameDecoder_ = nullptr;   // one thread; null when codec_ has no frame threads
    bool keyFramePending_ = false;                // a seek's first packet is still to come
    bool dropUpTo_ = false;                       // the threaded decoder's pictures up to...
    double dropUpToPts_ = 0;                      // ...this time went out already
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    PLAVFYUVScene yuvScene_;
    struct ConverterKey {
        int width = 0, height = 0, format = -1;
        bool bt709 = false, fullRange = false;
        bool operator==(const ConverterKey&) const = default;
    };
    ConverterKey converterKey_;   // what sws_ was made and given colour details for
    AVFrame* rgba_ = nullptr;                  // the converter's output, reused while the size holds
    double timeBase_ = 0;
};
