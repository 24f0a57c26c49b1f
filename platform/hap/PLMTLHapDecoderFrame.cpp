/*
 * Turns an unpacked Hap frame into textures by one of two roads. create() uploads the block data
 * as it is, one compressed texture per plane, and leaves YCoCg frames to a later compute pass.
 * createDecoded() instead runs pictureFor(), decodePicture() and createUploaded() in that order,
 * passing one PLMTLHapDecodedPicture along, and ends with a single finished RGBA texture. That
 * picture carries success or failure between the steps, so a failed decode surfaces as a null
 * result from the upload step.
 */
#include "platform/hap/PLMTLHapDecoderFrame.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/gpu/PLMappedTextures.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/HapFrameParser.h"

#include <atomic>
#include <cmath>

// Scaled YCoCg and plain DXT5 share the BC3 block layout, so the texture format alone no longer
// tells them apart; the codec sub type does that in requiresFurtherProcessing(). The fallback is
// an uncompressed format, which create() sizes by pixels instead of blocks.
PLMTLPixelFormat MTLPixelFormatFromHapTextureFormat(uint32_t textureFormat)
{
    switch (textureFormat) {
    case HapFormat::kTextureYCoCg_DXT5:
    case HapFormat::kTextureRGBA_DXT5:
        return PLMTLPixelFormat::BC3_RGBA;
    case HapFormat::kTextureRGB_DXT1:
        return PLMTLPixelFormat::BC1_RGBA;
    case HapFormat::kTextureA_RGTC1:
        return PLMTLPixelFormat::BC4_RUnorm;
    case HapFormat::kTextureRGBA_BPTC_UNORM:
        return PLMTLPixelFormat::BC7_RGBAUnorm;
    case HapFormat::kTextureRGB_BPTC_SIGNED_FLOAT:
        return PLMTLPixelFormat::BC6H_RGBFloat;
    case HapFormat::kTextureRGB_BPTC_UNSIGNED_FLOAT:
        return PLMTLPixelFormat::BC6H_RGBUfloat;
    default:
        PLLog("ERR: unrecognized texture format (%X) in %s", textureFormat, "MTLPixelFormatFromHapTextureFormat");
        return PLMTLPixelFormat::BGRA8Unorm;
    }
}

std::shared_ptr<PLMTLHapDecoderFrame> PLMTLHapDecoderFrame::create(const std::shared_ptr<HapDecoderFrame>& frame,
                                                                   PLMTLCommandBuffer* commandBuffer)
{
    if (!frame)
        return nullptr;
    std::shared_ptr<PLMTLHapDecoderFrame> f(new PLMTLHapDecoderFrame);
    // Held weakly, so frame() answers null once the other owners let go. The sub type and sizes
    // are copied for that reason and stay valid.
    f->_frame = frame;
    f->_codecSubType = frame->codecSubType();
    f->_dxtTextureSize = frame->dxtImgSize();
    f->_imgSize = frame->imgSize();

    const int w = int(std::lround(f->_imgSize.width()));
    const int h = int(std::lround(f->_imgSize.height()));
    const int dxtRows = int(std::lround(f->_dxtTextureSize.height()));
    auto pool = PLMTLPool::global();
    const QList<uint32_t> formats = frame->dxtTextureFormats();
    const QList<qsizetype> sizes = frame->dxtMinDataSizes();
    const QList<QByteArray> datas = frame->dxtDatas();
    const int planes = std::min<int>(2, frame->dxtPlaneCount());
    for (int i = 0; i < planes; ++i) {
        const PLMTLPixelFormat format = MTLPixelFormatFromHapTextureFormat(formats[i]);
        const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(format);
        std::shared_ptr<PLMTLTextureImage> img;
        if (pool && info && w > 0 && h > 0 && dxtRows > 0)
            img = pool->textureForDescriptor(PLMTLTextureImageDescriptor::createWithWidth(
                uint32_t(w), uint32_t(h), format, PLMTLStorageMode::Managed, PLMTLTextureUsage::ShaderRead, 0));
        // Also reached without a pool, for a format with no info, or for a size that rounds to
        // zero. Past this check info is set and dxtRows is above zero, which the division and the
        // size calculation below rely on.
        if (!img) {
            PLLog("ERR: unable to make a %d x %d texture for hap plane %d (format %X)", w, h, i, formats[i]);
            continue;
        }
        // One row of 4 × 4 blocks.
        const qsizetype bytesPerRow = sizes[i] / dxtRows * 4;
        // Uncompressed planes (an unknown format in a BGRA8 texture) need a full picture of data.
        const qsizetype needed = info->compressed ? qsizetype((h + 3) / 4) * ((w + 3) / 4) * info->bytesPerPixel
                                                  : qsizetype(h) * w * info->bytesPerPixel;
        // The upload gets a bare pointer, so the length is checked first. Partial blocks count as
        // whole ones: 1920 × 1080 is 480 × 270 blocks, and at 16 bytes each needs 2073600 bytes.
        // With 1080 rows and that many bytes, bytesPerRow is 2073600 / 1080 * 4 = 7680, or 480
        // blocks.
        if (datas[i].size() < needed ||
            !img->texture()->replaceRegion(QRect(0, 0, w, h), 0, datas[i].constData(),
                                           info->compressed ? bytesPerRow : 0)) {
            PLLog("ERR: unable to upload hap plane %d (%lld bytes) to a %d x %d texture", i, (long long)datas[i].size(),
                  w, h);
            continue;
        }
        (i == 0 ? f->_textureA : f->_textureB) = img;
    }

    // A texture can exist only if the pool did, so the pool needs no check here. Plane 0 is
    // stamped first because plane 1 copies its time and duration, which keeps the pair in step.
    if (f->_textureA)
        pool->timestampThis(f->_textureA);
    if (f->_textureB) {
        if (f->_textureA) {
            f->_textureB->setTime(f->_textureA->time());
            f->_textureB->setDuration(f->_textureA->duration());
        } else {
            pool->timestampThis(f->_textureB);
        }
    }
    if (commandBuffer) {
        for (const auto& t : {f->_textureA, f->_textureB})
            if (t)
                commandBuffer->noteWritten(t->texture());
    }
    return f;
}

namespace {
// -1 while the device decides, else the road asked for.
std::atomic<int> roadOverride{-1};
}

void PLMTLHapDecoderFrame::overrideDecodesOnCPU(std::optional<bool> onCPU)
{
    // Three states in one atomic int: -1 for no override, 0 for the GPU road, 1 for the CPU road.
    roadOverride = onCPU ? int(*onCPU) : -1;
}

// An override wins over the device. With neither an override nor a device the answer is false.
bool PLMTLHapDecoderFrame::decodesOnCPU()
{
    if (const int road = roadOverride.load(); road >= 0)
        return road == 1;
    const auto device = RenderProperties::global().device();
    return device && device->isSoftwareRenderer();
}

std::shared_ptr<PLMTLHapDecoderFrame> PLMTLHapDecoderFrame::createDecoded(const std::shared_ptr<HapDecoderFrame>& frame,
                                                                          PLMTLCommandBuffer* commandBuffer,
                                                                          HapDecodeBuffers* buffers)
{
    if (!frame || !PLMTLPool::global() || !frame->decodesToRGBA())
        return create(frame, commandBuffer);
    // Backs the picture when the caller keeps no buffers. The rows point into own.rgba, so it has
    // to live until createUploaded() has returned.
    HapDecodeBuffers own;
    // The bytes stay with the image where a caller keeps buffers: the canvas may blend them on
    // the CPU.
    auto picture = buffers ? pictureFor(frame, buffers, &buffers->rgba) : pictureFor(frame, nullptr, &own.rgba);
    // The result may be ignored here: it is stored in picture.decoded, which createUploaded()
    // checks.
    decodePicture(picture, buffers ? buffers : &own);
    return createUploaded(picture, commandBuffer);
}

PLMTLHapDecodedPicture PLMTLHapDecoderFrame::pictureFor(const std::shared_ptr<HapDecoderFrame>& frame,
                                                        HapDecodeBuffers* buffers, std::vector<uint8_t>* scratch)
{
    PLMTLHapDecodedPicture p;
    p.frame = frame;
    if (!frame)
        return p;
    const int w = int(std::lround(frame->imgSize().width())), h = int(std::lround(frame->imgSize().height()));
    // On a software renderer the rows are the texture's own texels where they can be: the upload
    // is a copy as long as the decode. Every kept picture still held, the frame goes without.
    if (buffers) {
        PLMappedTexture m = PLMappedTextures::pictureFor(buffers->pictures, w, h);
        p.kept = std::move(m.picture);
        p.texture = std::move(m.texture);
    }
    // Widened before multiplying, so large pictures do not overflow int; 1920 × 1080 takes 8294400
    // bytes. The scratch buffer only grows, so a smaller frame after a larger one reuses it.
    // Resizing it again before the upload would leave the rows dangling.
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (!p.kept && scratch->size() < bytes)
        scratch->resize(bytes);
    // A kept picture may have padded rows, so its own stride is used; scratch rows are packed at w
    // * 4 bytes.
    p.rows = {p.kept ? p.kept->row(0) : scratch->data(), p.kept ? p.kept->bytesPerRow : qsizetype(w) * 4, w, h};
    return p;
}

bool PLMTLHapDecoderFrame::decodePicture(PLMTLHapDecodedPicture& picture, HapDecodeBuffers* blocks)
{
    picture.decoded = picture.frame && picture.frame->decodeRGBA(picture.rows, blocks, &picture.opaque);
    return picture.decoded;
}

// The blocks are const here: they must already hold this frame's unpacked data, whereas
// decodePicture() fills them itself.
bool PLMTLHapDecoderFrame::decodeUnpackedPicture(PLMTLHapDecodedPicture& picture, const HapDecodeBuffers& blocks)
{
    picture.decoded = picture.frame && picture.frame->decodeUnpacked(picture.rows, blocks, &picture.opaque);
    return picture.decoded;
}

// Uses the picture up: its texture and kept rows are moved into the result, so call it once per
// picture.
std::shared_ptr<PLMTLHapDecoderFrame> PLMTLHapDecoderFrame::createUploaded(PLMTLHapDecodedPicture& picture,
                                                                           PLMTLCommandBuffer* commandBuffer)
{
    auto pool = PLMTLPool::global();
    if (!picture.frame || !pool)
        return nullptr;
    const HapDecoderFrame& frame = *picture.frame;
    const QSizeF img = frame.imgSize(), dxt = frame.dxtImgSize();
    const HapRGBAPicture& out = picture.rows;
    const int w = out.width, h = out.height;
    if (!picture.decoded) {
        PLLog("ERR: unable to decode a %d x %d hap frame", w, h);
        return nullptr;
    }

    // A mapped texture holds the rows already; the pool's BGRA textures are RGBA8 storage: RGBA
    // bytes go in as a plain copy.
    const bool inPlace = picture.texture != nullptr;
    // inPlace is worked out before this line because the move empties picture.texture.
    auto image = inPlace ? PLMTLTextureImage::create(std::move(picture.texture)) : pool->bgra8TexSized(img);
    if (!image
        || (!inPlace
            && !image->texture()->replaceRegion(QRect(0, 0, w, h), 0, out.rgba, out.stride, GL_RGBA, GL_UNSIGNED_BYTE))) {
        PLLog("ERR: unable to make a %d x %d texture for a decoded hap frame", w, h);
        return nullptr;
    }
    // A picture of alpha 255 throughout (always for Hap and Hap Q) shows as its own texels over
    // black, so the canvas may copy it in place of a blend.
    image->setOpaque(picture.opaque);
    // Handed over only after the upload, which may read its rows through out.rgba.
    if (picture.kept)
        image->setCPUPicture(std::move(picture.kept));

    std::shared_ptr<PLMTLHapDecoderFrame> f(new PLMTLHapDecoderFrame);
    f->_frame = picture.frame;
    f->_codecSubType = frame.codecSubType();
    f->_dxtTextureSize = dxt;
    f->_imgSize = img;
    f->_decoded = true;
    f->_textureA = image;
    pool->timestampThis(image);
    // In place, no upload took place here, so there is no write to note.
    if (commandBuffer && !inPlace)
        commandBuffer->noteWritten(image->texture());
    return f;
}

// A Hap Q frame answers true when it came from create(), but false from createUploaded(), whose
// texture is already RGBA.
bool PLMTLHapDecoderFrame::requiresFurtherProcessing() const
{
    return !_decoded && (_codecSubType == HapCodecSubType::kHapQ || _codecSubType == HapCodecSubType::kHapQAlpha);
}

QString PLMTLHapDecoderFrame::description() const
{
    return QStringLiteral("<PLMTLHapDecoderFrame %1x%2 planes %3>")
        .arg(_imgSize.width())
        .arg(_imgSize.height())
        .arg(int(bool(_textureA)) + int(bool(_textureB)));
}
