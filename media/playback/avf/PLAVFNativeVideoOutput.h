#pragma once
// The video output for tracks FFmpeg decodes itself (H.264, HEVC, ProRes and the rest): the
// decoder runs with FFmpeg's frame and slice threads on the item's decode thread, and each kept
// picture becomes a BGRA texture from the global pool. On a hardware renderer 8-bit 4:2:0
// pictures (what H.264 and HEVC decode to) go up as planes and are converted on the GPU, and
// BGRA pictures go up as they are. Everything else, and everything on a software rasterizer
// (where a full-frame pass costs more than the CPU conversion), is converted on the decode thread
// and goes up as RGBA bytes, band by band: 8-bit 4:2:0 and 4:2:2 planes of even size and 4:4:4
// planes of any size by libyuv's SIMD converter (quicker than swscale's, and within a level of the
// exact conversion, also for samples above the video range, where swscale's 4:4:4 road wraps blue
// round to 0), the rest by swscale. Pictures of layouts without alpha are marked opaque (PLMTLTextureImage::opaque).
//
// A frame-threaded decoder holds back its first picture until a packet per thread is in, and
// any decoder holds a key frame back until it knows the pictures that may come before it. So
// the key frame that starts a seek also goes to a single-threaded decoder that is told no more
// packets follow, and its picture goes out at once; the threaded decoder's copy is dropped.
//
// Hardware decoding: where FFmpeg has a VAAPI, VDPAU or CUDA decoder for the codec and the
// machine a device for it, the decoder runs there (one thread; FFmpeg's own frame threads are
// for software), and each kept picture is downloaded to its planes and goes on as above. No
// device, or a stream the device cannot take, decodes in software after one log line. The
// environment's MIRX_HWDECODE_DEVICE names the device to open (a DRM node for VAAPI, an X
// display for VDPAU, a GPU index for CUDA); unset, each API opens its default one.
//
// With more software decoders than the process has cores, they take turns at the cores a packet
// (and the pictures it gives) at a time, the one with the least recent time at them first, so
// that every layer gets an even share however the layers' groups of pictures line up.
//
// Deeper than 8 bits and converted on the CPU, a picture of the threaded decoder is held back by
// one picture, as its frame threads hold theirs, once the picture before was taken: it converts
// on "NativeConvertAhead" (swscale's slice threads) while the decode thread uploads the picture
// before and sends the next packets; the next picture (or the end of the stream) hands it out, a
// flush drops it. A picture the sink passes over turns the conversion ahead off until one is
// taken again, so a climb to a seek's frame converts nothing it does not keep; the key frame
// decoder's pictures go out at once.
//
// Threads: as PLAVFVideoOutput. The decoder, the converter and its buffers belong to the decode
// thread (one thread calls open/flush/decode at a time); while a held picture converts, the
// converter, its buffers and the kept pictures are the queue's, until the decode thread takes the
// picture back. They are freed with the output.
#include "platform/gpu/PLCPUPicture.h"
#include "media/playback/avf/PLAVFVideoOutput.h"
#include "media/playback/avf/PLAVFYUVScene.h"
#include "platform/foundation/SerialQueue.h"

#include <memory>

class PLMTLPool;
class PLMTLTexture;
class PLMoviePlayerTrackInfo;
struct AVBufferRef;
struct AVCodec;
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
    // Whether a picture is made RGBA by libyuv: 8-bit 4:2:0 and 4:2:2 planes of even width and
    // height, the sizes at which swscale's own SIMD converter also takes each chroma sample as it
    // is (at odd sizes it interpolates chroma, and that is kept), and 8-bit 4:4:4 planes.
    static bool convertsWithLibyuv(const AVFrame* frame);
    // Rows [y, y + rows) of such a picture as RGBA bytes, written from rgba's row y (y and rows
    // even, or rows reaching the last row, but for 4:4:4); the colour details are the ones swscale is given.
    static bool convertRowsWithLibyuv(const AVFrame* frame, int y, int rows, std::uint8_t* rgba, int bytesPerRow);
    // The whole picture as RGBA bytes by swscale, set up as for a picture converted on one thread.
    static bool convertWithSwscale(const AVFrame* frame, std::uint8_t* rgba, int bytesPerRow);
    // Whether the open decoder decodes on a hardware device (decode thread).
    bool decodesInHardware() const;
    // The open decoder's thread count, as FFmpeg runs it.
    int decoderThreadCount() const;
    // The thread count a software decoder gets: FFmpeg's own choice while it is the only one, else
    // an even share of the cores, so that twenty layers do not start hundreds of threads. A decoder
    // opened earlier takes the share as it stands now at its next key frame.
    static int threadCountForSoftwareDecoder(int liveSoftwareDecoders, int cores);
    static int currentSoftwareShare();
    static constexpr const char* kHardwareDeviceVariable = "MIRX_HWDECODE_DEVICE";
    // A software decoder's recent time at the cores, by which decoders take turns when there are
    // more of them than cores (kept under the turns' lock).
    struct DecodeUsage {
        double seconds = 0;   // as of `at`, fading since
        double at = 0;
        double since = 0;     // the current turn's start, on its thread's CPU clock
        bool granted = false;
    };

private:
    bool openContext(const AVCodec* codec, bool tryHardware, QString* message);
    bool openHardwareDevice(const AVCodec* codec);
    // The picture in memory: itself when decoded in software, else its download (null on failure).
    const AVFrame* pictureInMemory(const AVFrame* frame);
    // keepBytes: the picture's RGBA bytes stay with its image (PLMTLTextureImage::cpuPicture).
    std::shared_ptr<PLMTLTextureImage> convertOnCPU(PLMTLPool& pool, const AVFrame* frame, bool keepBytes);
    // Null `texture`: the rows are a mapped texture's own texels, converted in place.
    bool convertAndUpload(PLMTLTexture* texture, const AVFrame* frame, std::uint8_t* rgba, int bytesPerRow);
    // The converter made and set for the picture's size, layout and colour details (false, logged,
    // when there is none).
    // share: the decoder's share of the cores, read by the caller on the decode thread (the
    // conversion ahead runs on its own queue while the decode thread may reopen the decoder).
    bool prepareConverter(const AVFrame* frame, int share);
    // A picture converted ahead: the decoded picture held, and where its RGBA bytes go.
    struct Ahead;
    // The held picture, its conversion started, when this picture of the threaded decoder converts
    // on the CPU; else null and the picture goes out as it is.
    std::shared_ptr<Ahead> startConversionAhead(const AVFrame* frame, double pts);
    // The held picture once its conversion is done; null when none is held.
    std::shared_ptr<Ahead> takeHeld();
    void handOut(const std::shared_ptr<Ahead>& ahead, const PictureSink& sink);
    // The held picture's RGBA bytes uploaded (decode thread); null when its conversion failed.
    std::shared_ptr<PLMTLTextureImage> uploadConverted(const Ahead& ahead);
    // convertAndUpload's conversion for a converter with slice threads: the whole picture at once.
    bool convertWithSliceThreads(const AVFrame* frame, std::uint8_t* rgba, int bytesPerRow);

    static constexpr int kBandRows = 64;   // a multiple of every chroma subsampling
    std::shared_ptr<PLMoviePlayerTrackInfo> info_;
    const AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVCodecContext* keyFrameDecoder_ = nullptr;   // one thread; null when codec_ has no frame threads
    bool keyFramePending_ = false;                // a seek's first packet is still to come
    bool dropUpTo_ = false;                       // the threaded decoder's pictures up to...
    double dropUpToPts_ = 0;                      // ...this time went out already
    AVFrame* frame_ = nullptr;
    AVBufferRef* hwDevice_ = nullptr;
    int hwFormat_ = -1;              // the device's picture layout; -1 in software
    bool hwRefused_ = false;         // the device turned the stream down: software from then on
    bool sharesCores_ = false;       // counted among the live software decoders
    int requestedThreads_ = 0;       // the share codec_ was opened with
    DecodeUsage decodeUsage_;
    void releaseCoreShare();
    void drain(AVCodecContext* ctx, const PictureSink& sink);
    bool rebalanceAtKeyFrame(const PictureSink& sink, QString* message);
    friend struct PLAVFNativeHardware;
    AVFrame* downloaded_ = nullptr;  // a hardware picture's planes, reused
    SwsContext* sws_ = nullptr;
    PLAVFYUVScene yuvScene_;
    struct ConverterKey {
        int width = 0, height = 0, format = -1;
        int matrix = 0;   // PLAVFYUVScene::Matrix
        bool fullRange = false;
        int threads = 1;   // swscale's slice threads
        bool operator==(const ConverterKey&) const = default;
    };
    ConverterKey converterKey_;   // what sws_ was made and given colour details for
    bool libyuv_ = false;         // the picture prepared converts with libyuv, not sws_
    AVFrame* rgba_ = nullptr;                  // the converter's output, reused while the size holds
    AVFrame* rgbaAhead_[2] = {};               // the same for held pictures: one converting, one going up
    int nextAhead_ = 0;
    std::shared_ptr<Ahead> held_;
    std::unique_ptr<SerialQueue> convertAhead_;   // made at the first picture held
    bool lastTaken_ = false;                   // the last picture handed out was uploaded
    PLCPUPictureRecycler pictures_;            // the converter's output when the bytes are kept
    double timeBase_ = 0;
};
