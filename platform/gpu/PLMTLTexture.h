#pragma once
// One GL texture of the render device's share group (what the Metal-named classes call their
// texture): 2D or 3D, a pixel format, a size, the fence of the last work that wrote it, and
// optionally a CPU-visible buffer whose bytes it takes when they are marked modified.
// Made and written on a thread with a share-group context current (PLGLContextGuard sees to
// it); the accessors are safe from any thread. Deleting it needs no context: the name waits
// in the device's deletion queue.
#include "platform/gpu/PLMTLPixelFormat.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QtGui/qopengl.h>

#include <atomic>
#include <memory>
#include <mutex>

class PLGLDeletionQueue;
class PLGLFence;
class PLMTLBuffer;

class PLMTLTexture {
public:
    enum class Type { Texture2D, Texture3D };
    struct Shape {
        Type type = Type::Texture2D;
        PLMTLPixelFormat pixelFormat = PLMTLPixelFormat::BGRA8Unorm;
        int width = 0;
        int height = 0;
        int depth = 1;
        int storageMode = 0;
        int usage = 7;
        // A 2D BGRA8Unorm texture whose texels are kept in B, G, R, A byte order, a window's own,
        // where the format's storage keeps R, G, B, A: the software renderer draws such a texture
        // into a window on its fast path. BGRA bytes go up and come back as a plain copy; RGBA
        // bytes read back are swapped on the CPU (getBytes), as the renderer would texel by
        // texel, more slowly.
        bool bgraStored = false;
    };

    // nullptr for a size outside 1 … the device's largest, an unknown format, no context or a
    // GL error (logged).
    static std::unique_ptr<PLMTLTexture> create(const Shape& shape);
    // Wraps a 2D texture made elsewhere in the share group; with `takeOwnership` the name is
    // deleted with this object.
    static std::shared_ptr<PLMTLTexture> wrap(GLuint name, PLMTLPixelFormat format, int width, int height,
                                              bool takeOwnership);
    ~PLMTLTexture();
    PLMTLTexture(const PLMTLTexture&) = delete;
    PLMTLTexture& operator=(const PLMTLTexture&) = delete;

    GLuint name() const { return name_; }
    GLenum target() const;
    Type type() const { return shape_.type; }
    PLMTLPixelFormat pixelFormat() const { return shape_.pixelFormat; }
    int width() const { return shape_.width; }
    int height() const { return shape_.height; }
    int depth() const { return shape_.depth; }
    QSize size() const { return {shape_.width, shape_.height}; }
    int storageMode() const { return shape_.storageMode; }
    int usage() const { return shape_.usage; }
    const Shape& shape() const { return shape_; }
    qint64 byteSize() const;
    // Made by a pool call that asks for a surface shared with other APIs. In GL every texture
    // of the share group is shared already, so this is only a mark the bridges read.
    bool isIOSurfaceBacked() const { return ioSurfaceBacked_; }
    void setIOSurfaceBacked(bool flag) { ioSurfaceBacked_ = flag; }

    // Uploads bytes into a region of mip level 0 (2D); rows run from region.top() down the
    // texture's rows. For compressed formats the bytes are whole 4x4 blocks. `format`/`type`
    // default to the pixel format's own: RGBA bytes go into an RGBA8-stored texture (the pool's
    // plain BGRA ones) as a plain copy, where BGRA bytes are swizzled texel by texel on a software
    // rasterizer; a texture kept in BGRA order (Shape::bgraStored) the other way round. Stamps a
    // write fence. Needs a share-group context (made current when missing).
    bool replaceRegion(const QRect& region, int mipmapLevel, const void* bytes, qsizetype bytesPerRow,
                       GLenum format = 0, GLenum type = 0);
    // The same for a box of a 3D texture.
    bool replaceRegion3D(int x, int y, int z, int w, int h, int d, const void* bytes, qsizetype bytesPerRow,
                         qsizetype bytesPerImage);
    // Reads a region back after waiting for the last write. `format`/`type` default to the
    // pixel format's own (BGRA bytes for BGRA8Unorm).
    bool getBytes(void* bytes, qsizetype bytesPerRow, const QRect& region, GLenum format = 0,
                  GLenum type = 0) const;

    // The fence of the last work that wrote the texture, set when that work was committed.
    void setWriteFence(std::shared_ptr<PLGLFence> fence);
    std::shared_ptr<PLGLFence> writeFence() const;
    // Makes the current context wait (on the GPU) for that work before using the texture.
    void waitForWrites() const;

    // The CPU-visible buffer a buffer-backed texture takes its bytes from, and its row stride.
    std::shared_ptr<PLMTLBuffer> backingBuffer() const { return backing_; }
    qsizetype bytesPerRow() const { return bytesPerRow_; }
    // Uploads the rows of the backing buffer that hold [offset, offset + length).
    bool uploadFromBackingBuffer(qsizetype offset, qsizetype length);

    QString label() const;
    void setLabel(const QString& label);

private:
    friend class PLMTLPool;
    PLMTLTexture() = default;

    GLuint name_ = 0;
    bool owned_ = true;
    bool ioSurfaceBacked_ = false;
    Shape shape_;
    std::weak_ptr<PLGLDeletionQueue> deletions_;
    std::shared_ptr<PLMTLBuffer> backing_;
    qsizetype bytesPerRow_ = 0;
    qsizetype backingOffset_ = 0;

    // Set and read by every pass; libstdc++ guards it with a spin bit, not a mutex (see PLFrame).
    std::atomic<std::shared_ptr<PLGLFence>> writeFence_;
    mutable std::mutex lock_;   // label_
    QString label_;
};
