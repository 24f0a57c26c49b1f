/*
 * Creates or adopts GL textures and moves pixels between them and memory or a backing buffer, at
 * mipmap level 0. Each upload checks its arguments, gets a context through the guard, clears old
 * GL errors, waits for the last write, transfers, and on success publishes a new write fence;
 * getBytes waits likewise but publishes none. Later users wait on that one fence, so a new kind of
 * write has to keep this order.
 */
#include "platform/gpu/PLMTLTexture.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLPixelOrder.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <vector>

namespace {

// For compressed formats bytesPerPixel counts the bytes of one 4 x 4 block. Partial blocks round
// up: 10 x 5 texels take 3 x 2 = 6 blocks.
qint64 compressedSize(const PLMTLPixelFormatInfo* info, int w, int h)
{
    const qint64 bw = (w + 3) / 4;
    const qint64 bh = (h + 3) / 4;
    return bw * bh * info->bytesPerPixel;
}

}

std::unique_ptr<PLMTLTexture> PLMTLTexture::create(const Shape& shape)
{
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(shape.pixelFormat);
    auto device = RenderProperties::global().device();
    if (!info || !device)
        return nullptr;
    const bool is3D = shape.type == Type::Texture3D;
    // Asking for BGRA storage has effect only on a 2D BGRA8Unorm texture. shape_ records the
    // outcome, not the request, because getBytes decides from it whether to swap channels.
    const bool bgraStored = shape.bgraStored && !is3D && shape.pixelFormat == PLMTLPixelFormat::BGRA8Unorm;
    const int limit = is3D ? device->maxTexture3DSize() : device->maxTexture2DSize();
    const int depth = is3D ? shape.depth : 1;
    if (shape.width < 1 || shape.height < 1 || depth < 1 || shape.width > limit || shape.height > limit ||
        depth > limit)
        return nullptr;
    if (is3D && info->compressed)
        return nullptr;
    PLGLContextGuard guard;
    if (!guard)
        return nullptr;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    GLuint name = 0;
    gl->glCreateTextures(is3D ? GL_TEXTURE_3D : GL_TEXTURE_2D, 1, &name);
    if (is3D)
        gl->glTextureStorage3D(name, 1, info->internalFormat, shape.width, shape.height, depth);
    else if (bgraStored) {
        // The renderer keeps an unsized format made from BGRA bytes in their order; sized
        // storage would keep RGBA. Made mutable, bound only for the call.
        GLint bound = 0;
        gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        gl->glBindTexture(GL_TEXTURE_2D, name);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, shape.width, shape.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    } else
        gl->glTextureStorage2D(name, 1, info->internalFormat, shape.width, shape.height);
    // Only level 0 exists. Without this limit the mutable texture would be incomplete under GL's
    // default minifying filter, which uses mipmaps.
    gl->glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, 0);
    if (gl->glGetError() != GL_NO_ERROR) {
        PLLog("ERR: unable to make a %d x %d %s texture", shape.width, shape.height, info->name);
        gl->glDeleteTextures(1, &name);
        return nullptr;
    }
    std::unique_ptr<PLMTLTexture> t(new PLMTLTexture);
    t->name_ = name;
    t->shape_ = shape;
    t->shape_.depth = depth;
    t->shape_.bgraStored = bgraStored;
    t->deletions_ = device->deletionQueueRef();
    return t;
}

// Size and format are recorded as given and GL is not asked for them, so they must match the real
// texture. Without takeOwnership the destructor leaves the name alone.
std::shared_ptr<PLMTLTexture> PLMTLTexture::wrap(GLuint name, PLMTLPixelFormat format, int width, int height,
                                                 bool takeOwnership)
{
    auto device = RenderProperties::global().device();
    if (!name || !device || width < 1 || height < 1 || !PLMTLPixelFormatGetInfo(format))
        return nullptr;
    std::shared_ptr<PLMTLTexture> t(new PLMTLTexture);
    t->name_ = name;
    t->owned_ = takeOwnership;
    t->shape_.pixelFormat = format;
    t->shape_.width = width;
    t->shape_.height = height;
    t->deletions_ = device->deletionQueueRef();
    return t;
}

PLMTLTexture::~PLMTLTexture()
{
    if (!name_ || !owned_)
        return;
    // GL names can be deleted only with a context of the share group current. On a thread without
    // one the name goes to the device's queue, held weakly so a texture can outlive it.
    if (PLGL::shareGroupIsCurrent()) {
        if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions()) {
            gl->glDeleteTextures(1, &name_);
            return;
        }
    }
    if (auto q = deletions_.lock())
        q->deleteTexture(name_);
}

GLenum PLMTLTexture::target() const
{
    return shape_.type == Type::Texture3D ? GL_TEXTURE_3D : GL_TEXTURE_2D;
}

qint64 PLMTLTexture::byteSize() const
{
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(shape_.pixelFormat);
    if (!info)
        return 0;
    if (info->compressed)
        return compressedSize(info, shape_.width, shape_.height);
    return qint64(shape_.width) * shape_.height * shape_.depth * info->bytesPerPixel;
}

bool PLMTLTexture::replaceRegion(const QRect& region, int mipmapLevel, const void* bytes, qsizetype bytesPerRow,
                                 GLenum format, GLenum type)
{
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(shape_.pixelFormat);
    if (!info || !bytes || mipmapLevel != 0 || shape_.type != Type::Texture2D || region.isEmpty() ||
        !QRect(0, 0, shape_.width, shape_.height).contains(region))
        return false;
    PLGLContextGuard guard;
    if (!guard)
        return false;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    waitForWrites();
    if (info->compressed) {
        // A row here is a row of blocks, and padded input is repacked so that GL gets the blocks
        // without gaps. With 16-byte blocks, an 8 x 8 region has tightRow 32 and two block rows;
        // at bytesPerRow 48 the copies start at bytes 0 and 48. A bytesPerRow of 0 means tight.
        const qsizetype tightRow = qsizetype((region.width() + 3) / 4) * info->bytesPerPixel;
        const int blockRows = (region.height() + 3) / 4;
        std::vector<unsigned char> packed;
        const void* src = bytes;
        if (bytesPerRow > tightRow) {
            packed.resize(size_t(tightRow) * blockRows);
            for (int r = 0; r < blockRows; ++r)
                memcpy(packed.data() + r * tightRow, static_cast<const unsigned char*>(bytes) + r * bytesPerRow,
                       size_t(tightRow));
            src = packed.data();
        } else if (bytesPerRow != 0 && bytesPerRow < tightRow) {
            return false;
        }
        gl->glCompressedTextureSubImage2D(name_, 0, region.x(), region.y(), region.width(), region.height(),
                                          info->internalFormat, GLsizei(tightRow * blockRows), src);
    } else {
        const qsizetype tight = qsizetype(region.width()) * info->bytesPerPixel;
        if (bytesPerRow == 0)
            bytesPerRow = tight;
        // GL takes the stride in whole pixels, so one that is not a multiple of the pixel size
        // cannot be expressed.
        if (bytesPerRow < tight || bytesPerRow % info->bytesPerPixel != 0)
            return false;
        // With GL's default alignment of 4, a tight row of three one-byte pixels would be read as
        // four bytes.
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / info->bytesPerPixel));
        gl->glTextureSubImage2D(name_, 0, region.x(), region.y(), region.width(), region.height(),
                                format ? format : info->uploadFormat, format ? type : info->uploadType, bytes);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    if (!PLGL::checkErrors(gl, "PLMTLTexture::replaceRegion"))
        return false;
    setWriteFence(PLGLFence::create());
    return true;
}

bool PLMTLTexture::replaceRegion3D(int x, int y, int z, int w, int h, int d, const void* bytes,
                                   qsizetype bytesPerRow, qsizetype bytesPerImage)
{
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(shape_.pixelFormat);
    if (!info || info->compressed || !bytes || shape_.type != Type::Texture3D || w < 1 || h < 1 || d < 1 ||
        x < 0 || y < 0 || z < 0 || x + w > shape_.width || y + h > shape_.height || z + d > shape_.depth)
        return false;
    const qsizetype tightRow = qsizetype(w) * info->bytesPerPixel;
    if (bytesPerRow == 0)
        bytesPerRow = tightRow;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * h;
    if (bytesPerRow < tightRow || bytesPerRow % info->bytesPerPixel != 0 || bytesPerImage < bytesPerRow * h ||
        bytesPerImage % bytesPerRow != 0)
        return false;
    PLGLContextGuard guard;
    if (!guard)
        return false;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    waitForWrites();
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / info->bytesPerPixel));
    // Image height is counted in rows, hence the whole-multiple check above. For 16 x 16 slices of
    // 4-byte texels, a bytesPerRow of 64 and bytesPerImage of 1280 give 20 rows, and GL skips the
    // last four of each slice.
    gl->glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, GLint(bytesPerImage / bytesPerRow));
    gl->glTextureSubImage3D(name_, 0, x, y, z, w, h, d, info->uploadFormat, info->uploadType, bytes);
    gl->glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!PLGL::checkErrors(gl, "PLMTLTexture::replaceRegion3D"))
        return false;
    setWriteFence(PLGLFence::create());
    return true;
}

bool PLMTLTexture::getBytes(void* bytes, qsizetype bytesPerRow, const QRect& region, GLenum format,
                            GLenum type) const
{
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(shape_.pixelFormat);
    if (!info || !bytes || shape_.type != Type::Texture2D || region.isEmpty() ||
        !QRect(0, 0, shape_.width, shape_.height).contains(region))
        return false;
    if (!format) {
        format = info->compressed ? GL_RGBA : info->uploadFormat;
        type = info->compressed ? GL_UNSIGNED_BYTE : info->uploadType;
    }
    // A texture stored as BGRA is fetched in that order and swapped afterwards, so the caller
    // still gets the RGBA asked for. The pixel size is 4 bytes either way.
    const bool swapAfter = shape_.bgraStored && format == GL_RGBA && type == GL_UNSIGNED_BYTE;
    if (swapAfter)
        format = GL_BGRA;
    int bpp = 4;
    switch (format) {
    case GL_RED: bpp = 1; break;
    case GL_RG: bpp = 2; break;
    default: bpp = 4; break;
    }
    // Channel count times channel size: GL_RG with half floats is 2 x 2 = 4 bytes, RGBA floats 16.
    // The packed 2_10_10_10 type holds all its channels in 4 bytes.
    if (type == GL_FLOAT)
        bpp *= 4;
    else if (type == GL_HALF_FLOAT)
        bpp *= 2;
    else if (type == GL_UNSIGNED_INT_2_10_10_10_REV)
        bpp = 4;
    const qsizetype tight = qsizetype(region.width()) * bpp;
    if (bytesPerRow == 0)
        bytesPerRow = tight;
    if (bytesPerRow < tight || bytesPerRow % bpp != 0)
        return false;
    PLGLContextGuard guard;
    if (!guard)
        return false;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    waitForWrites();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(bytesPerRow / bpp));
    // The last row needs no padding after it, so the buffer may end with its last pixel: 10 x 4
    // pixels of 4 bytes at stride 64 need 64 x 3 + 40 = 232 bytes.
    const qsizetype total = bytesPerRow * (region.height() - 1) + tight;
    gl->glGetTextureSubImage(name_, 0, region.x(), region.y(), 0, region.width(), region.height(), 1, format, type,
                             GLsizei(total), bytes);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!PLGL::checkErrors(gl, "PLMTLTexture::getBytes"))
        return false;
    if (swapAfter) {
        for (int row = 0; row < region.height(); ++row)
            PLSwapRedAndBlue(static_cast<std::uint8_t*>(bytes) + row * bytesPerRow, region.width());
    }
    return true;
}

// The exchange is atomic and pairs with the load in writeFence(), so one thread can publish while
// another waits. Keeping only the newest fence is enough for the uploads here, since each waits
// for the one before it.
void PLMTLTexture::setWriteFence(std::shared_ptr<PLGLFence> fence)
{
    // The old fence is let go here, after the swap.
    const auto old = writeFence_.exchange(std::move(fence), std::memory_order_acq_rel);
}

std::shared_ptr<PLGLFence> PLMTLTexture::writeFence() const
{
    return writeFence_.load(std::memory_order_acquire);
}

void PLMTLTexture::waitForWrites() const
{
    if (auto f = writeFence())
        f->waitGPU();
}

// offset and length are counted from the start of the buffer, and the change is widened to whole
// rows. With backingOffset_ 256 and 64-byte rows, a change of 100 bytes at 400 has rel 144 and, in
// a picture of at least four rows, covers rows 2 to 3, read from byte 384.
bool PLMTLTexture::uploadFromBackingBuffer(qsizetype offset, qsizetype length)
{
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(shape_.pixelFormat);
    if (!backing_ || !info || info->compressed || bytesPerRow_ <= 0 || length <= 0 || offset < 0)
        return false;
    const qsizetype rel = offset - backingOffset_;
    int firstRow = int(std::max<qsizetype>(0, rel) / bytesPerRow_);
    int lastRow = int(std::min<qsizetype>(qsizetype(shape_.height) * bytesPerRow_ - 1, rel + length - 1) / bytesPerRow_);
    // The first test is needed because integer division rounds towards zero: a change ending just
    // before the picture gives -1 / 64 = 0, which would pass for row 0.
    if (rel + length <= 0 || firstRow >= shape_.height || lastRow < firstRow)
        return true;   // nothing of the picture changed
    PLGLContextGuard guard;
    if (!guard)
        return false;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    waitForWrites();
    // While a buffer is bound here, GL reads the data pointer as a byte offset into it. It must be
    // unbound afterwards, or later uploads from memory would have their addresses taken as
    // offsets.
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, backing_->name());
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow_ / info->bytesPerPixel));
    const qsizetype start = backingOffset_ + qsizetype(firstRow) * bytesPerRow_;
    gl->glTextureSubImage2D(name_, 0, 0, firstRow, shape_.width, lastRow - firstRow + 1, info->uploadFormat,
                            info->uploadType, reinterpret_cast<const void*>(start));
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (!PLGL::checkErrors(gl, "PLMTLTexture::uploadFromBackingBuffer"))
        return false;
    setWriteFence(PLGLFence::create());
    return true;
}

QString PLMTLTexture::label() const
{
    // The copy is made under the lock, as a QString must not be read while another thread assigns
    // it.
    std::lock_guard<std::mutex> g(lock_);
    return label_;
}

void PLMTLTexture::setLabel(const QString& label)
{
    std::lock_guard<std::mutex> g(lock_);
    label_ = label;
}
