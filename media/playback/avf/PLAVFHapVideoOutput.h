#pragma once
// The video output for Hap tracks (Hap, Hap Alpha, Hap Q, Hap Q Alpha, Hap 7 Alpha, Hap HDR).
// FFmpeg only demuxes them: each packet is unpacked on the item's decode thread (the chunks on
// the Hap layer's own pool), and a kept picture goes up as one or two compressed textures. Hap Q
// and Hap Q Alpha hold scaled YCoCg and go through the compute pass into a BGRA8 texture; the
// other variants are handed out as the compressed texture itself. On a software rasterizer,
// which samples compressed blocks slowly, the variants whose blocks decode on the CPU keep their
// packets packed and a kept picture is unpacked and decoded chunk by chunk into a buffer the
// output keeps (on a software renderer the texture's own texels, where they can be mapped: see
// PLMappedTextures), else uploaded as one BGRA8 texture. There a packet's picture is held back by
// one packet, as a frame-threaded decoder holds its pictures: in the packet's call its chunks
// unpack (which is where its snappy data is checked) and then its blocks decode on the Hap pool,
// driven by a thread of the output's own, while the decode thread waits for the picture before
// and hands it out (uploading it where it is not mapped). The call returns once the chunks have
// unpacked, so that a packet that does not unpack is refused in its own call; its blocks go on
// decoding until the next call hands the picture out, beside that packet's own decode. The end of
// the stream hands the held picture out, a flush drops it. The compressed
// upload waits for its GPU work, so that the display thread only ever picks up finished textures;
// the decoded one goes on with its write fence, which its readers wait on.
//
// A packet that does not unpack is logged once (by its time) and skipped; nothing past the
// packet's bytes is read.
//
// Threads: made on the backend's load thread; open/flush/decode and the uploads on the item's
// decode thread, the frame calls on the display thread (as PLAVFVideoOutput). The compute scene,
// the bad-frame list and the held-back picture belong to the decode thread; a picture handed out
// is uploaded before the next packet is sent, or not at all.
#include "media/playback/avf/PLAVFVideoOutput.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"

#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class PLMTLHapDecoderComputeScene;
class PLMoviePlayerTrackInfo;

class PLAVFHapVideoOutput : public PLAVFVideoOutput {
public:
    // A video track that needs the custom pipeline and carries one of the six Hap codes.
    static bool canHandleTrackInfo(const std::shared_ptr<PLMoviePlayerTrackInfo>& info);
    static std::shared_ptr<PLAVFHapVideoOutput> create(std::shared_ptr<PLMoviePlayerTrackInfo> info = nullptr);
    ~PLAVFHapVideoOutput() override;

    bool openDecoder(const AVStream* stream, QString* message) override;
    void flushDecoder() override;
    bool decodePacket(const AVPacket* packet, const PictureSink& sink) override;

    // Decode thread. The frame unpacked from `packet` (null and logged once per time when it
    // does not unpack), and the texture of an unpacked frame (null, logged, when the upload or
    // the compute pass fails); the texture also becomes the frame's userInfo. With `owner`
    // keeping the bytes alive, a frame for the CPU decode is kept packed; without
    // `checkCompressed` its snappy data is left for HapDecoderFrame::compressedDataWhole().
    std::shared_ptr<HapDecoderFrame> frameForPacket(const char* data, int size, int64_t pts,
                                                    std::shared_ptr<const void> owner = nullptr,
                                                    bool checkCompressed = true);
    std::shared_ptr<PLMTLTextureImage> textureForFrame(const std::shared_ptr<HapDecoderFrame>& frame);

    // The codec subtype the packets are read as; 0 when the container names none and each
    // packet's textures tell.
    uint32_t codecSubType() const { return codecSubType_; }

private:
    // A frame held back while its picture decodes ahead.
    struct Held {
        explicit Held(PLMTLHapDecodedPicture p) : picture(std::move(p)) {}
        PLMTLHapDecodedPicture picture;
        std::atomic<int> unpacked{0};   // 0 while its chunks unpack, then 1, or -1 when they do not
        std::atomic<int> done{0};       // 0 while the picture decodes, then 1, or -1 when it did not
    };
    explicit PLAVFHapVideoOutput(std::shared_ptr<PLMoviePlayerTrackInfo> info);
    // The held frame, once its picture has decoded; null when none is held.
    std::shared_ptr<Held> takeHeld();
    // A packet at `pts` that does not unpack, so that reading it again is skipped without a line.
    void rememberBad(int64_t pts);
    // The texture of a frame, or of its picture decoded ahead when given.
    std::shared_ptr<PLMTLTextureImage> upload(const std::shared_ptr<HapDecoderFrame>& frame,
                                              PLMTLHapDecodedPicture* decoded);
    // The Hap Q pass, made at the first frame that needs it; null (logged once) when it cannot be.
    PLMTLHapDecoderComputeScene* computeScene();

    static constexpr size_t kMaxRememberedBadFrames = 1024;

    std::shared_ptr<PLMoviePlayerTrackInfo> info_;
    std::unique_ptr<PLMTLHapDecoderComputeScene> _scene;
    bool sceneFailed_ = false;
    uint32_t codecSubType_ = 0;
    QSize imgSize_;
    double timeBase_ = 0;
    bool open_ = false;
    std::set<int64_t> badFrames_;   // times of packets already logged as bad
    HapDecodeBuffers buffers_;      // the CPU decode's, kept from frame to frame
    std::shared_ptr<Held> held_;
    // Where a picture decoded ahead goes when every kept picture is held: one for the picture
    // decoding, one for the picture before, which may still be going up.
    std::vector<uint8_t> aheadRows_[2];
    int nextAheadRows_ = 0;
    // The block data of the held frame's decode and of the next packet's, one a decode-ahead queue.
    HapDecodeBuffers aheadBlocks_[2];
    int nextAhead_ = 0;
    // Unpack a packet's chunks and decode its blocks on the Hap pool, as the pool calls' caller,
    // packets taking turns, so that one packet's decode may still run while the next one's starts;
    // made at the first frame held back.
    std::unique_ptr<SerialQueue> decodeAhead_[2];
};
