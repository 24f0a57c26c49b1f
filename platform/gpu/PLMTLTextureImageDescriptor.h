#pragma once
// What PLMTLPool::textureForDescriptor makes: size, pixel format, storage and usage, and an
// optional backing: a CPU-visible buffer the texture takes its bytes from, an existing
// shareable texture to wrap, or a decoder's pixel buffer object that is kept alive with the
// image (its pixels reach the texture through the caller's own upload).
// Filled on one thread, then read-only.
#include "platform/gpu/PLMTLPixelFormat.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>

class MirxObject;
class PLMTLBuffer;
class PLMTLTexture;

class PLMTLTextureImageDescriptor {
public:
    static std::shared_ptr<PLMTLTextureImageDescriptor> createWithWidth(uint32_t width, uint32_t height,
                                                                        PLMTLPixelFormat pixelFormat,
                                                                        int storage, int usage,
                                                                        qsizetype bytesPerRow);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    PLMTLPixelFormat pixelFormat() const { return pixelFormat_; }
    int storage() const { return storage_; }
    int usage() const { return usage_; }
    qsizetype bytesPerRow() const { return bytesPerRow_; }

    std::shared_ptr<PLMTLBuffer> mtlBufferBacking() const { return buffer_; }
    void setMtlBufferBacking(std::shared_ptr<PLMTLBuffer> buffer) { buffer_ = std::move(buffer); }
    std::shared_ptr<PLMTLTexture> iosfcBacking() const { return iosfc_; }
    void setIosfcBacking(std::shared_ptr<PLMTLTexture> surface) { iosfc_ = std::move(surface); }
    std::shared_ptr<MirxObject> cvpbBacking() const { return cvpb_; }
    void setCvpbBacking(std::shared_ptr<MirxObject> pixelBuffer) { cvpb_ = std::move(pixelBuffer); }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    PLMTLPixelFormat pixelFormat_ = PLMTLPixelFormat::Invalid;
    int storage_ = 0;
    int usage_ = 0;
    qsizetype bytesPerRow_ = 0;
    std::shared_ptr<PLMTLBuffer> buffer_;
    std::shared_ptr<PLMTLTexture> iosfc_;
    std::shared_ptr<MirxObject> cvpb_;
};
