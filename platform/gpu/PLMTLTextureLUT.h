#pragma once
// A colour look-up table as a three-dimensional texture, and what it is made from.
// Made by PLMTLPool::lutForDescriptor; uploads need a share-group context (made current when
// missing); the accessors are safe from any thread.
#include "platform/gpu/PLMTLPixelFormat.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>

class PLMTLTexture;

class PLMTLTextureLUTDescriptor {
public:
    // `size` is the number of entries along each axis; `order` is kept for the callers.
    static std::shared_ptr<PLMTLTextureLUTDescriptor> createWithOrder(int order, std::array<int64_t, 3> size,
                                                                      PLMTLPixelFormat pixelFormat, int storage,
                                                                      int usage);
    int order() const { return order_; }
    std::array<int64_t, 3> size() const { return size_; }
    PLMTLPixelFormat pixelFormat() const { return pixelFormat_; }
    int storage() const { return storage_; }
    int usage() const { return usage_; }

private:
    int order_ = 3;
    std::array<int64_t, 3> size_{0, 0, 0};
    PLMTLPixelFormat pixelFormat_ = PLMTLPixelFormat::RGBA32Float;
    int storage_ = 1;
    int usage_ = 1;
};

class PLMTLTextureLUT {
public:
    PLMTLTextureLUT(std::shared_ptr<PLMTLTexture> texture, std::shared_ptr<PLMTLTextureLUTDescriptor> descriptor);

    std::shared_ptr<PLMTLTexture> texture() const { return texture_; }
    std::shared_ptr<PLMTLTextureLUTDescriptor> descriptor() const { return descriptor_; }
    int order() const;
    std::array<int64_t, 3> size() const;

    // Replaces the whole table: the first axis varies fastest; rows of size-x entries,
    // images of size-x × size-y entries.
    bool replaceWithBytes(const void* bytes, qsizetype bytesPerRow, qsizetype bytesPerImage);

private:
    std::shared_ptr<PLMTLTexture> texture_;
    std::shared_ptr<PLMTLTextureLUTDescriptor> descriptor_;
};
