/*
 * Wraps one shared surface as either a texture image or a GL buffer, and narrows the part of an
 * image that is shown. Both conversions look first for the counterpart that the opposite one
 * attached, then for a surface to wrap through the pool they are given. A missing input, surface
 * or wrapper ends them with null.
 */
#include "platform/gpu/PLTextureInterop.h"

#include "platform/gpu/PLBuffer.h"
#include "platform/gpu/PLBufferPool.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <algorithm>
#include <cmath>

void ApplyNormalizedCropToImage(const std::shared_ptr<PLMTLTextureImage>& image, const QRectF& crop)
{
    if (!image)
        return;
    if (!std::isfinite(crop.x()) || !std::isfinite(crop.y()) || !std::isfinite(crop.width()) ||
        !std::isfinite(crop.height()))
        return;
    if (crop == QRectF(0, 0, 1, 1))
        return;
    // A negative width or height is turned positive before clipping: (0.5, 0, 1, 1) becomes (0.5,
    // 0, 0.5, 1).
    const QRectF c = crop.normalized().intersected(QRectF(0, 0, 1, 1));
    double cx = c.x(), cy = c.y();
    const double cw = c.width(), ch = c.height();
    // The crop counts y up; rows of an unflipped picture run top-down.
    if (!image->flipV())
        cy = 1.0 - ch - cy;
    // A mirrored picture counts x from the other edge: x 0 with width 0.25 gives 1 - 0.25 - 0 =
    // 0.75.
    if (image->flipH())
        cx = 1.0 - cw - cx;
    const QRectF s = image->srcRect();
    // The crop is relative to the current srcRect, so a second crop narrows the first one further.
    image->setSrcRect(QRectF(s.x() + cx * s.width(), s.y() + cy * s.height(), cw * s.width(), ch * s.height()));
}

std::shared_ptr<PLMTLTextureImage> textureForPLBuffer(PLMTLPool& pool, const std::shared_ptr<PLBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    if (auto image = std::dynamic_pointer_cast<PLMTLTextureImage>(buffer->userInfo()))
        return image->copy();
    const auto surface = buffer->localSurfaceRef();
    if (!surface)
        return nullptr;
    auto image = pool.textureForIOSurface(surface);
    if (!image)
        return nullptr;
    image->setSrcRect(buffer->srcRect());
    image->setFlipH(false);
    image->setFlipV(!buffer->flipped());
    image->setPreferDeletion(true);
    image->setSupportingObject(buffer);
    pool.timestampThis(image);
    return image;
}

std::shared_ptr<PLBuffer> allocBufferForPLMTLTextureImage(PLBufferPool& pool,
                                                          const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return nullptr;
    if (auto buffer = std::dynamic_pointer_cast<PLBuffer>(image->supportingObject()))
        return buffer->copy();
    const auto surface = image->iosfc();
    if (!surface)
        return nullptr;
    auto buffer = pool.allocBufferForIOSurfaceRef(surface);
    if (!buffer)
        return nullptr;
    buffer->setSrcRect(image->srcRect());
    buffer->setFlipped(image->flipV());
    buffer->setUserInfo(image);
    return buffer;
}
