#include "platform/hap/PLMTLHapDecoderFrame.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/HapFrameParser.h"

#include <cmath>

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

bool PLMTLHapDecoderFrame::requiresFurtherProcessing() const
{
    return _codecSubType == HapCodecSubType::kHapQ || _codecSubType == HapCodecSubType::kHapQAlpha;
}

QString PLMTLHapDecoderFrame::description() const
{
    return QStringLiteral("<PLMTLHapDecoderFrame %1x%2 planes %3>")
        .arg(_imgSize.width())
        .arg(_imgSize.height())
        .arg(int(bool(_textureA)) + int(bool(_textureB)));
}
