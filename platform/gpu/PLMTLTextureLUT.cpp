/*
 * Pairs a 3D texture with the descriptor it was made from and passes whole-table uploads on to the
 * texture. Either pointer may be null; the order or size then reads as 0.
 */
#include "platform/gpu/PLMTLTextureLUT.h"

#include "platform/gpu/PLMTLTexture.h"

std::shared_ptr<PLMTLTextureLUTDescriptor> PLMTLTextureLUTDescriptor::createWithOrder(
    int order, std::array<int64_t, 3> size, PLMTLPixelFormat pixelFormat, int storage, int usage)
{
    auto d = std::make_shared<PLMTLTextureLUTDescriptor>();
    d->order_ = order;
    d->size_ = size;
    d->pixelFormat_ = pixelFormat;
    d->storage_ = storage;
    d->usage_ = usage;
    return d;
}

PLMTLTextureLUT::PLMTLTextureLUT(std::shared_ptr<PLMTLTexture> texture,
                                 std::shared_ptr<PLMTLTextureLUTDescriptor> descriptor)
    : texture_(std::move(texture)), descriptor_(std::move(descriptor))
{
}

int PLMTLTextureLUT::order() const
{
    return descriptor_ ? descriptor_->order() : 0;
}

std::array<int64_t, 3> PLMTLTextureLUT::size() const
{
    // The size is the texture's own, not the one the descriptor asked for.
    if (!texture_)
        return {0, 0, 0};
    return {texture_->width(), texture_->height(), texture_->depth()};
}

bool PLMTLTextureLUT::replaceWithBytes(const void* bytes, qsizetype bytesPerRow, qsizetype bytesPerImage)
{
    if (!texture_)
        return false;
    // The box always spans the full texture, so for a 33-entry cube `bytes` must hold 33 images of
    // 33 rows.
    return texture_->replaceRegion3D(0, 0, 0, texture_->width(), texture_->height(), texture_->depth(), bytes,
                                     bytesPerRow, bytesPerImage);
}
