/*
 * Brings a rendered frame from the graphics card into a QImage. The source rectangle is first
 * copied into a pooled texture, which is then read into a pixel buffer, waited for with a fence
 * and mapped. A step that fails returns a null image and, if the caller gave a string, the reason.
 * The pass lock and the GL context are held from the copy to the end.
 */
#include "analysis/models/PLFrameReadBack.h"

#include "platform/gpu/CopierMTLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// The longest the calling thread waits for the pixels before the read counts as failed.
constexpr double kFenceSeconds = 5.0;

} // namespace

QImage PLFrameReadBack::read(const std::shared_ptr<PLMTLTextureImage>& image, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (!image || !image->texture())
        return fail(QStringLiteral("no frame"));
    const QRectF src = image->srcRect();
    const double w = std::round(src.width()), h = std::round(src.height());
    // Written as a negation so that a NaN side is refused too. A width of 0.4 has been rounded to
    // 0 and fails here.
    if (!(w >= 1 && h >= 1))
        return fail(QStringLiteral("an empty frame"));
    if (w > maxSide || h > maxSide)
        return fail(QStringLiteral("a frame of %1 x %2 is larger than %3 on a side").arg(w).arg(h).arg(maxSide));
    const auto pool = PLMTLPool::global();
    const auto queue = RenderProperties::global().renderQueue();
    if (!pool || !queue)
        return fail(QStringLiteral("no render device"));
    const auto target = pool->bgra8TexSized(QSizeF(w, h));
    if (!target || !target->texture())
        return fail(QStringLiteral("no texture for the copy"));
    // Taken before the context guard and so released after it, as locals are destroyed in reverse
    // order.
    std::lock_guard serial(CopierMTLScene::offPassLock());
    PLGLContextGuard guard;
    if (!guard)
        return fail(QStringLiteral("no GL context"));
    CopierMTLScene copier(pool->device());
    const auto cb = queue->commandBuffer();
    if (!cb || !copier.copyImg(image, target, true, 2, cb.get()))
        return fail(QStringLiteral("the frame could not be copied"));
    cb->commit();

    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    const auto texture = target->texture();
    // The copy was only committed above; reading must not begin before its writes are done.
    texture->waitForWrites();
    const int tw = texture->width(), th = texture->height();
    // Sized from the texture, not from w and h, because glGetTextureImage returns the whole level.
    const GLsizeiptr bytes = GLsizeiptr(tw) * th * 4;
    // Removes errors left by earlier GL calls, which the check at the end would otherwise blame on
    // this read.
    PLGL::clearErrors(gl);
    GLuint pbo = 0;
    gl->glCreateBuffers(1, &pbo);
    gl->glNamedBufferData(pbo, bytes, nullptr, GL_STREAM_READ);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer is offset 0 in that buffer, so the pixels go
    // there and not to client memory.
    gl->glGetTextureImage(texture->name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(bytes), nullptr);
    // Unbound at once, or later pixel reads in this context would land in the buffer too.
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Created after the read command, so once it signals the buffer is filled.
    const auto fence = PLGLFence::create();
    QImage out;
    if (fence && fence->waitCPU(kFenceSeconds)) {
        if (const void* mapped = gl->glMapNamedBufferRange(pbo, 0, bytes, GL_MAP_READ_BIT)) {
            QImage whole(tw, th, QImage::Format_RGBA8888);
            if (!whole.isNull()) {
                // Copied row by row because QImage sets its own line stride, while the buffer's
                // rows are packed at tw * 4 bytes.
                for (int row = 0; row < th; ++row)
                    std::memcpy(whole.scanLine(row), static_cast<const uchar*>(mapped) + qsizetype(row) * tw * 4,
                                std::size_t(tw) * 4);
                out = whole.copy(0, 0, int(w), int(h));   // a pooled texture may be larger
            }
            gl->glUnmapNamedBuffer(pbo);
        }
    }
    // No return lies between creating the buffer and this call, so it is freed after a timeout or
    // a failed mapping as well.
    gl->glDeleteBuffers(1, &pbo);
    const bool glOK = PLGL::checkErrors(gl, "PLFrameReadBack::read");
    if (out.isNull() || !glOK)
        return fail(fence ? QStringLiteral("the frame could not be read back") : QStringLiteral("no fence"));
    return out;
}
