#include "platform/hap/PLMTLHapDecoderFrame.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/HapFrameParser.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>

namespace {

// The four colours of a DXT5 colour block (RGB8 end points widened by bit copying, the two
// between at thirds).
void colourPalette(const uint8_t* block, uint8_t out[4][4])
{
    const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    const auto expand = [](unsigned c, uint8_t* rgb) {
        const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
        rgb[0] = uint8_t(r << 3 | r >> 2);
        rgb[1] = uint8_t(g << 2 | g >> 4);
        rgb[2] = uint8_t(b << 3 | b >> 2);
    };
    expand(c0, out[0]);
    expand(c1, out[1]);
    for (int k = 0; k < 3; ++k) {
        out[2][k] = uint8_t((2 * out[0][k] + out[1][k]) / 3);
        out[3][k] = uint8_t((out[0][k] + 2 * out[1][k]) / 3);
    }
}

// The eight alphas of a DXT5 alpha block.
void alphaPalette(const uint8_t* block, uint8_t out[8])
{
    const int a0 = block[0], a1 = block[1];
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            out[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i)
            out[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
        out[6] = 0;
        out[7] = 255;
    }
}

// One row of scaled YCoCg DXT5 blocks (Co in red, Cg in green, both offset by 128 and multiplied
// by the block's scale, the scale index in blue, luma in alpha) into `rows` opaque RGBA rows (4,
// fewer at the picture's foot), clipped to width `w`: the Hap Q pass's conversion.
void decodeScaledYCoCgRow(const uint8_t* src, int w, int rows, uint8_t* dst, qsizetype dstStride)
{
    for (int bx = 0; bx * 4 < w; ++bx, src += 16) {
        uint8_t palette[4][4];
        colourPalette(src + 8, palette);
        // What each of the block's four colours adds to the luma in R, G and B (luma is whole,
        // so rounding the sum is rounding the part added).
        int add[4][3];
        for (int k = 0; k < 4; ++k) {
            const float scale = palette[k][2] / 8.0f + 1.0f;
            const float co = (palette[k][0] - 128.0f) / scale, cg = (palette[k][1] - 128.0f) / scale;
            add[k][0] = int(std::lround(co - cg));
            add[k][1] = int(std::lround(cg));
            add[k][2] = int(std::lround(-co - cg));
        }
        uint8_t alphas[8];
        alphaPalette(src, alphas);
        uint64_t alphaBits = 0;
        for (int i = 0; i < 6; ++i)
            alphaBits |= uint64_t(src[2 + i]) << (8 * i);
        const uint32_t indices = uint32_t(src[12]) | uint32_t(src[13]) << 8 | uint32_t(src[14]) << 16
                                 | uint32_t(src[15]) << 24;
        const int cols = std::min(4, w - bx * 4);
        for (int y = 0; y < rows; ++y) {
            uint8_t* out = dst + y * dstStride + qsizetype(bx) * 16;
            for (int x = 0; x < cols; ++x, out += 4) {
                const int i = y * 4 + x;
                const int* a = add[(indices >> (2 * i)) & 3];
                const int luma = alphas[(alphaBits >> (3 * i)) & 7];
                out[0] = uint8_t(std::clamp(luma + a[0], 0, 255));
                out[1] = uint8_t(std::clamp(luma + a[1], 0, 255));
                out[2] = uint8_t(std::clamp(luma + a[2], 0, 255));
                out[3] = 255;
            }
        }
    }
}

} // namespace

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
        if (!img) {
            PLLog("ERR: unable to make a %d x %d texture for hap plane %d (format %X)", w, h, i, formats[i]);
            continue;
        }
        // One row of 4 × 4 blocks.
        const qsizetype bytesPerRow = sizes[i] / dxtRows * 4;
        // Uncompressed planes (an unknown format in a BGRA8 texture) need a full picture of data.
        const qsizetype needed = info->compressed ? qsizetype((h + 3) / 4) * ((w + 3) / 4) * info->bytesPerPixel
                                                  : qsizetype(h) * w * info->bytesPerPixel;
        if (datas[i].size() < needed ||
            !img->texture()->replaceRegion(QRect(0, 0, w, h), 0, datas[i].constData(),
                                           info->compressed ? bytesPerRow : 0)) {
            PLLog("ERR: unable to upload hap plane %d (%lld bytes) to a %d x %d texture", i, (long long)datas[i].size(),
                  w, h);
            continue;
        }
        (i == 0 ? f->_textureA : f->_textureB) = img;
    }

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

bool PLMTLHapDecoderFrame::decodesOnCPU()
{
    const auto device = RenderProperties::global().device();
    return device && device->isSoftwareRenderer();
}

std::shared_ptr<PLMTLHapDecoderFrame> PLMTLHapDecoderFrame::createDecoded(const std::shared_ptr<HapDecoderFrame>& frame,
                                                                          PLMTLCommandBuffer* commandBuffer)
{
    if (!frame || frame->dxtPlaneCount() != 1 || frame->dxtTextureFormats().value(0) != HapFormat::kTextureYCoCg_DXT5)
        return create(frame, commandBuffer);
    const QSizeF img = frame->imgSize(), dxt = frame->dxtImgSize();
    const int w = int(std::lround(img.width())), h = int(std::lround(img.height()));
    const int dxtRows = int(std::lround(dxt.height()));
    const QByteArray data = frame->dxtDatas().value(0);
    const qsizetype size = frame->dxtMinDataSizes().value(0);
    constexpr int blockBytes = 16;
    const int blockRows = (h + 3) / 4;
    const qsizetype bytesPerBlockRow = dxtRows > 0 ? size / dxtRows * 4 : 0;
    auto pool = PLMTLPool::global();
    // Block data that does not cover the picture is left to create(), which says so.
    if (!pool || w <= 0 || h <= 0 || bytesPerBlockRow < qsizetype((w + 3) / 4) * blockBytes
        || data.size() < bytesPerBlockRow * blockRows)
        return create(frame, commandBuffer);

    QByteArray rgba(qsizetype(w) * h * 4, Qt::Uninitialized);
    constexpr int kBlockRowsPerJob = 8;
    const auto* src = reinterpret_cast<const uint8_t*>(data.constData());
    auto* dst = reinterpret_cast<uint8_t*>(rgba.data());
    HapRunInParallel((blockRows + kBlockRowsPerJob - 1) / kBlockRowsPerJob, [&](int job) {
        const int last = std::min(blockRows, (job + 1) * kBlockRowsPerJob);
        for (int by = job * kBlockRowsPerJob; by < last; ++by)
            decodeScaledYCoCgRow(src + by * bytesPerBlockRow, w, std::min(4, h - by * 4),
                                 dst + qsizetype(by) * 4 * w * 4, qsizetype(w) * 4);
        return true;
    });

    auto image = pool->bgra8TexSized(img);
    PLGLContextGuard guard;
    if (!image || !guard) {
        PLLog("ERR: unable to make a %d x %d texture for a decoded hap frame", w, h);
        return nullptr;
    }
    // The pool's BGRA textures are RGBA8 storage: RGBA bytes go in as a plain copy.
    PLMTLTexture& texture = *image->texture();
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    texture.waitForWrites();
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glTextureSubImage2D(texture.name(), 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constData());
    if (!PLGL::checkErrors(gl, "PLMTLHapDecoderFrame::createDecoded"))
        return nullptr;
    texture.setWriteFence(PLGLFence::create());

    std::shared_ptr<PLMTLHapDecoderFrame> f(new PLMTLHapDecoderFrame);
    f->_frame = frame;
    f->_codecSubType = frame->codecSubType();
    f->_dxtTextureSize = dxt;
    f->_imgSize = img;
    f->_decoded = true;
    f->_textureA = image;
    pool->timestampThis(image);
    if (commandBuffer)
        commandBuffer->noteWritten(image->texture());
    return f;
}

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
