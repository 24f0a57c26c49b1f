#pragma once
// A picture on the GPU: a texture plus the region of it that holds the picture (`srcRect`, in
// texels, y counting texture rows from row 0), mirror flags, the source frame's timestamp and
// the object it was made from. Rows run from the top of the picture down, as in a QImage:
// with flipV off, texture row 0 is the picture's top row; with flipV on the picture is stored
// upside down.
// Shared between threads as std::shared_ptr; every accessor is safe from any thread. When the
// last image and holder of its texture let go, a pooled texture goes back to its pool.
#include "platform/basics/PLAtomicRect.h"
#include "platform/foundation/MirxObject.h"

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <memory>
#include <atomic>

class PLMTLTexture;
struct PLCPUPicture;

// The geometry record a shader gets for an image (populateStruct): six vec4, 96 bytes.
struct PLMTLTextureImageStruct {
    float srcRect[4];       // bytes 0-15: x, y, width, height in texels
    float textureSize[4];   // 16-31: width, height, 1/width, 1/height
    float dstRect[4];       // 32-47: where the picture is drawn: 0, 0, srcRect width, height
    float flips[4];         // 48-63: flipH, flipV (0 or 1), 0, 0
    float scale[4];         // 64-79: 1, 1, 1, 1
    float reserved[4];      // 80-95: 0
};
static_assert(sizeof(PLMTLTextureImageStruct) == 96, "shaders read this record as six vec4");

class PLMTLTextureImage : public MirxObject {
public:
    static constexpr size_t structSize = sizeof(PLMTLTextureImageStruct);

    // An image of the whole texture; nullptr for no texture. Images made here and by copy() take
    // their memory from blocks freed by earlier images, so a warmed pass allocates none.
    static std::shared_ptr<PLMTLTextureImage> create(std::shared_ptr<PLMTLTexture> texture);
    explicit PLMTLTextureImage(std::shared_ptr<PLMTLTexture> texture);

    std::shared_ptr<PLMTLTexture> texture() const { return texture_; }
    // The shareable surface behind the texture (the texture itself when it was made
    // surface-backed), else nullptr.
    std::shared_ptr<PLMTLTexture> iosfc() const;
    QSizeF size() const;
    int width() const;
    int height() const;

    QRectF srcRect() const;
    void setSrcRect(const QRectF& rect);   // non-finite values are refused
    bool flipH() const;
    void setFlipH(bool flag);
    bool flipV() const;
    void setFlipV(bool flag);
    bool preferDeletion() const;
    void setPreferDeletion(bool flag);
    // The producer's word that every texel of the texture has alpha 1 (it drew it so); false
    // until one says so. A blend over opaque black may then become a copy.
    bool opaque() const { return opaque_.load(std::memory_order_relaxed); }
    void setOpaque(bool flag) { opaque_.store(flag, std::memory_order_relaxed); }
    // The producer's word that it never draws into this texture again (each of its frames gets a
    // texture of its own); false until one says so. The picture may then be shown by reference
    // for as long as an image holds it, as a stamped frame's may.
    bool drawnOnce() const { return drawnOnce_.load(std::memory_order_relaxed); }
    void setDrawnOnce(bool flag) { drawnOnce_.store(flag, std::memory_order_relaxed); }

    // The texture's texels as bytes on the CPU (software renderers), when its producer kept them:
    // it never draws into the texture again while an image holds them. Kept by copies.
    std::shared_ptr<const PLCPUPicture> cpuPicture() const { return cpuPicture_.load(std::memory_order_acquire); }
    void setCPUPicture(std::shared_ptr<const PLCPUPicture> picture)
    {
        cpuPicture_.store(std::move(picture), std::memory_order_release);
    }
    std::shared_ptr<MirxObject> supportingObject() const;
    void setSupportingObject(std::shared_ptr<MirxObject> object);

    // Seconds on the program's monotonic clock, or the source's own time; NaN until stamped.
    double time() const;
    void setTime(double seconds);
    double duration() const;
    void setDuration(double seconds);
    bool hasTimestamp() const;
    // Whether both images carry the same source frame. Images never stamped match nothing.
    bool matchesTimestamp(const PLMTLTextureImage* other) const;
    bool matchesTimestamp(const std::shared_ptr<PLMTLTextureImage>& other) const
    {
        return matchesTimestamp(other.get());
    }

    // A second image on the same texture with the same fields, whose srcRect and flags can
    // then change without touching this one.
    std::shared_ptr<PLMTLTextureImage> copy() const;
    // Writes the 96-byte geometry record (PLMTLTextureImageStruct) to `out`.
    void populateStruct(void* out) const;

    QString description() const override;

private:
    const std::shared_ptr<PLMTLTexture> texture_;
    // The fields a pass reads are atomics, so no read waits for a lock or a writer.
    PLAtomicRect srcRect_;
    std::atomic<bool> flipH_{false};
    std::atomic<bool> flipV_{false};
    std::atomic<bool> preferDeletion_{false};
    std::atomic<bool> opaque_{false};
    std::atomic<bool> drawnOnce_{false};
    std::atomic<double> time_;
    std::atomic<double> duration_{0.0};
    // Read by every copy a pass makes; libstdc++ guards it with a spin bit, not a mutex (see PLFrame).
    std::atomic<std::shared_ptr<MirxObject>> supportingObject_;
    std::atomic<std::shared_ptr<const PLCPUPicture>> cpuPicture_;
};
