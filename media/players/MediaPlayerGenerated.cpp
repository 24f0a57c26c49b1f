/*
 * Draws a generated picture into a cached texture and gives each pass a freshly stamped copy of
 * it. Loads, ejects and size changes write the picture, size and redraw flag under the lock; the
 * render pass takes them out in one step and draws without holding it.
 */
#include "media/players/MediaPlayerGenerated.h"

#include "app/canvas/PLFrame.h"
#include "media/players/FilePlayer.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/basics/PLTime.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

MediaPlayerGenerated::MediaPlayerGenerated()
{
    setSourceType(MediaSourceType::coreImage);
}

void MediaPlayerGenerated::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    (void)attributes;
    if (deleted()) {
        reportLoadOutcome(LoadOutcome::cancelled);
        return;
    }
    // Another kind of file, or null, gives a null picture, which still replaces the old one before
    // the load reports failed.
    auto picture = std::dynamic_pointer_cast<PLGeneratedPictureFile>(file);
    const auto fp = filePlayer();
    {
        std::lock_guard g(lock_);
        picture_ = picture;
        if (fp)
            size_ = fp->playerSize();
        redraw_ = true;
    }
    if (fp) {
        fp->setCleanApertureSettings(QRectF(0, 0, 1, 1));
        fp->setRenderedNewFileFirstFrame(false);
    }
    reportLoadOutcome(picture ? LoadOutcome::loaded : LoadOutcome::failed);
}

void MediaPlayerGenerated::eject()
{
    std::lock_guard g(lock_);
    // The texture is left to the render thread, which drops it at its next pass when it finds no
    // picture.
    picture_.reset();
}

void MediaPlayerGenerated::setPlayerSize(const QSizeF& size)
{
    std::lock_guard g(lock_);
    if (size != size_) {
        size_ = size;
        redraw_ = true;
    }
}

std::shared_ptr<PLFrame> MediaPlayerGenerated::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)commandBuffer;
    std::shared_ptr<PLGeneratedPictureFile> picture;
    QSizeF size;
    bool redraw;
    {
        std::lock_guard g(lock_);
        picture = picture_;
        size = size_;
        redraw = redraw_;
        // Lowered in the same locked step that copies the size. If the size goes from 640x360 to
        // 1280x720 during the drawing, the flag is raised again and the next pass draws at the new
        // size.
        redraw_ = false;
    }
    if (deleted() || !picture) {
        texture_.reset();
        return nullptr;
    }
    if (redraw || !texture_) {
        texture_ = CreateTextureFromCGImage(picture->render(QSize(int(size.width()), int(size.height()))));
        if (!texture_) {
            std::lock_guard g(lock_);
            // Taken again just for the flag, so the next pass retries the drawing.
            redraw_ = true;
            return nullptr;
        }
    }
    // The same picture, stamped as a new frame.
    auto copy = texture_->copy();
    copy->setTime(PLHostTimeSecondsNow());
    return PLFrame::createWithTexture(std::move(copy));
}
