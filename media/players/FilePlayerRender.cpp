// Frame delivery on the render thread: the current player's newest frame, or the held last texture.
#include "media/players/FilePlayer.h"

#include "app/canvas/PLFrame.h"
#include "app/pacing/PLFPSAdapt.h"
#include "media/players/FilePlayerInternal.h"
#include "platform/gpu/PLMTLTextureImage.h"

using namespace FilePlayerDetail;

// ---------------------------------------------------------------- render thread

void FilePlayer::_dropHeldTexture()
{
    std::lock_guard g(lastRenderedTexLock_);
    lastRenderedTex_.reset();
}

void FilePlayer::setQuicktimeWantsBlackFrame()
{
    _dropHeldTexture();
}

bool FilePlayer::holdsLastTexture() const
{
    std::lock_guard g(lastRenderedTexLock_);
    return lastRenderedTex_ != nullptr;
}

std::shared_ptr<PLFrame> FilePlayer::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (deleted_.load())
        return nullptr;
    // The three flags are read once, before the player is asked, so one pass decides by the same
    // values throughout.
    const int loading = sourceLoadingCount_.load();
    const bool userEjected = ejectButtonUsed_.load();
    const bool firstFrameRendered = renderedNewFileFirstFrame_.load();
    // During a load the player isn't asked at all; the held texture bridges the gap, or null if
    // there is none.
    if (loading > 0) {
        std::lock_guard g(lastRenderedTexLock_);
        return lastRenderedTex_ ? PLFrame::createWithTexture(lastRenderedTex_) : nullptr;
    }
    FilePlayerSource source;
    {
        // Copied under the lock so that the type and the player belong to the same publication.
        std::lock_guard g(publishLock_);
        source = publishedSource_;
    }
    std::shared_ptr<PLFrame> frame;
    if (source.player) {
        bool ask = true;
        if (source.type != MediaSourceType::movie)
            ask = throttler_->timeForAnotherFrame();
        if (ask)
            frame = source.player->allocAndRenderFrameInCommandBuffer(commandBuffer);
    }
    // A frame without a texture counts as no new picture.
    const auto fresh = frame ? frame->texture() : nullptr;
    if (fresh) {
        std::lock_guard g(lastRenderedTexLock_);
        lastRenderedTex_ = fresh;
    } else if (!userEjected) {
        // After a user eject this is skipped, so the old picture doesn't come back.
        std::lock_guard g(lastRenderedTexLock_);
        if (lastRenderedTex_) {
            if (!frame)
                frame = std::make_shared<PLFrame>();
            // A frame the player did return is kept and just given the held texture.
            frame->setTexture(lastRenderedTex_);
        }
    }
    // A repeated texture doesn't count as the new file's first frame.
    if (fresh && !firstFrameRendered) {
        if (auto d = delegate())
            d->filePlayerRenderingFirstFrameOfNewFile(this);
        renderedNewFileFirstFrame_.store(true);
    }
    return frame;
}

void FilePlayer::renderUpkeep()
{
    // Upkeep pauses during a load, as frame requests do.
    if (deleted_.load() || sourceLoadingCount_.load() > 0)
        return;
    if (auto p = currentSource())
        p->renderUpkeep();
}
