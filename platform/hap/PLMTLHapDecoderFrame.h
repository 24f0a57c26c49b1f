#pragma once
// The block data of one unpacked Hap frame uploaded into one or two compressed textures
// (plane 1 only for Hap Q Alpha). Hap, Hap Alpha and Hap 7 Alpha frames are used as textureA
// directly; Hap Q and Hap Q Alpha need the compute pass (PLMTLHapDecoderComputeScene).
// Made on a decoding thread (uploads need a share-group context, made current when missing);
// read-only afterwards.
#include "platform/foundation/MirxObject.h"
#include "platform/gpu/PLMTLPixelFormat.h"
#include "platform/hap/HapBlockDecoder.h"

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HapDecoderFrame;
struct HapDecodeBuffers;
class PLMTLCommandBuffer;
class PLMTLTexture;
class PLMTLTextureImage;
struct PLCPUPicture;

// The pixel format that holds a Hap texture format; BGRA8Unorm (logged) for one it does not know.
PLMTLPixelFormat MTLPixelFormatFromHapTextureFormat(uint32_t textureFormat);

// A picture of a frame whose planes all decode on the CPU, on its way through createDecoded's two
// halves: decoded to RGBA rows (any thread, on the chunk pool), then uploaded (a decoding thread),
// so that the next frame's picture may decode while this one goes up.
struct PLMTLHapDecodedPicture {
    std::shared_ptr<HapDecoderFrame> frame;
    std::shared_ptr<PLCPUPicture> kept;   // the rows, when they stay with the image; else the caller's buffer
    std::shared_ptr<PLMTLTexture> texture;   // the texture whose texels `kept` holds, when mapped: no upload
    HapRGBAPicture rows;
    bool opaque = false;   // every texel came out at alpha 255
    bool decoded = false;
};

class PLMTLHapDecoderFrame : public MirxObject {
public:
    // nullptr for no frame. A plane whose texture cannot be made or filled is logged and left
    // out (textureA() or textureB() nullptr). With a command buffer, the textures count as
    // written by it, so its commit fences them for other contexts.
    static std::shared_ptr<PLMTLHapDecoderFrame> create(const std::shared_ptr<HapDecoderFrame>& frame,
                                                        PLMTLCommandBuffer* commandBuffer);
    // As create, but a picture whose planes all decode on the CPU (Hap, Hap Alpha, Hap Q, Hap
    // Q Alpha) comes as one finished RGBA texture, decoded on the chunk pool and uploaded as
    // plain pixels: what a software rasterizer shows fastest, as every sample of a compressed
    // texture decodes its block again there, and the Hap Q pass costs more than the decode.
    // The texture is marked opaque when every texel has alpha 255 (PLMTLTextureImage::opaque),
    // which a canvas may copy rather than blend. Hap 7 Alpha and Hap HDR go as create. `buffers`, kept by the caller from frame to frame,
    // spare the allocations; nullptr for buffers of this call only.
    static std::shared_ptr<PLMTLHapDecoderFrame> createDecoded(const std::shared_ptr<HapDecoderFrame>& frame,
                                                               PLMTLCommandBuffer* commandBuffer,
                                                               HapDecodeBuffers* buffers = nullptr);
    // createDecoded in its two halves, for a frame that decodesToRGBA. pictureFor (the thread that
    // owns `buffers`): where the picture goes, a picture of `buffers` that stays with its image, else
    // `scratch`, resized, which must outlive the upload. decodePicture (any thread; `blocks` gives
    // the unpacked block data room, one call at a time per buffers): its rows, false when the data
    // is corrupt; decodeUnpackedPicture its second half, after the frame's unpackBlocks into
    // `blocks` (HapDecoderFrame). createUploaded (a decoding thread): the decoded rows as
    // createDecoded's texture; null, logged, when the picture did not decode or the upload failed.
    static PLMTLHapDecodedPicture pictureFor(const std::shared_ptr<HapDecoderFrame>& frame, HapDecodeBuffers* buffers,
                                             std::vector<uint8_t>* scratch);
    static bool decodePicture(PLMTLHapDecodedPicture& picture, HapDecodeBuffers* blocks);
    static bool decodeUnpackedPicture(PLMTLHapDecodedPicture& picture, const HapDecodeBuffers& blocks);
    static std::shared_ptr<PLMTLHapDecoderFrame> createUploaded(PLMTLHapDecodedPicture& picture,
                                                                PLMTLCommandBuffer* commandBuffer);
    // Whether the render device is a software rasterizer, for which createDecoded is the faster.
    static bool decodesOnCPU();
    // Makes decodesOnCPU() answer `onCPU` whatever the device (nullopt: the device decides
    // again), for benches and tests that take both roads on one driver. Any thread.
    static void overrideDecodesOnCPU(std::optional<bool> onCPU);

    uint32_t codecSubType() const { return _codecSubType; }
    std::shared_ptr<PLMTLTextureImage> textureA() const { return _textureA; }
    std::shared_ptr<PLMTLTextureImage> textureB() const { return _textureB; }
    std::shared_ptr<HapDecoderFrame> frame() const { return _frame.lock(); }
    QSizeF dxtTextureSize() const { return _dxtTextureSize; }
    QSizeF imgSize() const { return _imgSize; }
    // Whether the planes hold scaled YCoCg (Hap Q, Hap Q Alpha) and need the compute pass.
    bool requiresFurtherProcessing() const;
    // Whether textureA is the finished picture decoded on the CPU (createDecoded).
    bool decodedOnCPU() const { return _decoded; }

    QString description() const override;

private:
    PLMTLHapDecoderFrame() = default;

    uint32_t _codecSubType = 0;
    std::shared_ptr<PLMTLTextureImage> _textureA;
    std::shared_ptr<PLMTLTextureImage> _textureB;
    std::weak_ptr<HapDecoderFrame> _frame;
    QSizeF _dxtTextureSize;
    QSizeF _imgSize;
    bool _decoded = false;   // textureA holds the finished RGBA picture
};
