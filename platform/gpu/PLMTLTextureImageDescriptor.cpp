/*
 * Fills a descriptor with the values as given, adjusting only a negative row stride, which becomes
 * 0; the backings stay unset until the caller adds one.
 */
#include "platform/gpu/PLMTLTextureImageDescriptor.h"

std::shared_ptr<PLMTLTextureImageDescriptor> PLMTLTextureImageDescriptor::createWithWidth(
    uint32_t width, uint32_t height, PLMTLPixelFormat pixelFormat, int storage, int usage, qsizetype bytesPerRow)
{
    auto d = std::make_shared<PLMTLTextureImageDescriptor>();
    d->width_ = width;
    d->height_ = height;
    d->pixelFormat_ = pixelFormat;
    d->storage_ = storage;
    d->usage_ = usage;
    d->bytesPerRow_ = bytesPerRow < 0 ? 0 : bytesPerRow;
    return d;
}
