/*
 * Builds orthographic matrices and moves pictures between textures and QImages. Read-back goes
 * through CreateCGImageRefFromMTLTexture(), which returns rows as stored; the variants around it
 * either mirror the result by the image's flips or first draw the picture into a pooled target of
 * the wanted size. Failures come back as a null image or pointer.
 */
#include "platform/gpu/PLMTLImageFunctions.h"

#include "platform/gpu/CopierMTLScene.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <cmath>
#include <cstring>

std::array<float, 16> PLMTLOrthoMatrix(const QRectF& c, bool flipH, bool flipV)
{
    double l = c.x(), r = c.x() + c.width(), b = c.y(), t = c.y() + c.height();
    // Swapping the edges is the whole flip: the scale and the offset below both change sign.
    if (flipH)
        std::swap(l, r);
    if (flipV)
        std::swap(b, t);
    std::array<float, 16> m{};
    // An empty side would divide by zero, so the matrix stays all zero.
    if (r == l || t == b)
        return m;
    m[0] = float(2.0 / (r - l));
    m[5] = float(2.0 / (t - b));
    m[10] = -1.0f;
    // For x from 0 to 100 the scale is 0.02 and the offset -1, so 0 lands on -1 and 100 on 1.
    // Flipped, they are -0.02 and 1.
    m[12] = float((l + r) / (l - r));
    m[13] = float((t + b) / (b - t));
    m[14] = 0.5f;
    m[15] = 1.0f;
    return m;
}

std::shared_ptr<PLMTLBuffer> CreateOrthogonalMVPBufferForCanvas(const QRectF& canvas, bool flipH, bool flipV,
                                                                const std::shared_ptr<PLMTLDevice>&)
{
    // NaN and infinity are refused as well as empty sides. A negative width passes and mirrors the
    // picture, since the right edge then lies left of the left one.
    if (!std::isfinite(canvas.width()) || !std::isfinite(canvas.height()) || !std::isfinite(canvas.x()) ||
        !std::isfinite(canvas.y()) || canvas.width() == 0 || canvas.height() == 0)
        return nullptr;
    const auto m = PLMTLOrthoMatrix(canvas, flipH, flipV);
    return PLMTLBuffer::create(sizeof m, 0, m.data());
}

QImage CreateCGImageRefFromMTLTexture(const std::shared_ptr<PLMTLTexture>& texture)
{
    if (!texture || texture->type() != PLMTLTexture::Type::Texture2D)
        return QImage();
    const bool lum = texture->pixelFormat() == PLMTLPixelFormat::R8Unorm;
    QImage out(texture->size(), lum ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888);
    if (out.isNull())
        return QImage();
    // The stride is passed because QImage pads rows to 4 bytes: a grey row of 37 pixels takes 40.
    const bool ok = texture->getBytes(out.bits(), out.bytesPerLine(), QRect(QPoint(0, 0), texture->size()),
                                      lum ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE);
    return ok ? out : QImage();
}

QImage CreateCGImageRefFromPLMTLTextureImage(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return QImage();
    QImage raw = CreateCGImageRefFromMTLTexture(image->texture());
    if (raw.isNull())
        return raw;
    // The pixels arrive in stored order, so the flips are applied here on the CPU.
    if (image->flipH() || image->flipV())
        raw = raw.mirrored(image->flipH(), image->flipV());
    return raw;
}

QImage CreateCGImageRefFromResizedPLMTLTextureImage(const std::shared_ptr<PLMTLTextureImage>& image, const QSize& size)
{
    auto pool = PLMTLPool::global();
    auto queue = RenderProperties::global().renderQueue();
    if (!image || !pool || !queue || size.width() < 1 || size.height() < 1)
        return QImage();
    auto target = pool->bgra8TexSized(QSizeF(size));
    if (!target)
        return QImage();
    std::lock_guard serial(CopierMTLScene::offPassLock());
    // Declared before the copier and the command buffer, so it is destroyed after them.
    PLGLContextGuard guard;
    if (!guard)
        return QImage();
    CopierMTLScene copier(pool->device());
    auto cb = queue->commandBuffer();
    if (!copier.copyImg(image, target, true, 2, cb.get()))
        return QImage();
    // The copy must be committed before the target is read.
    cb->commit();
    return CreateCGImageRefFromMTLTexture(target->texture());
}

std::shared_ptr<PLMTLTextureImage> CreateTextureFromCGImage(const QImage& image)
{
    auto pool = PLMTLPool::global();
    return pool ? pool->createFromNSBitmapImageRep(image) : nullptr;
}
