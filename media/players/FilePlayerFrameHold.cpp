/*
 * Gives the render thread the current source's newest frame, or the last texture drawn when there
 * is no new one. While a load is counted, the source is not asked and the held texture is
 * repeated. Each fresh texture replaces the held one, and the first after a load is announced to
 * the delegate.
 */
#include "media/players/FilePlayerFrameHold.h"

#include "app/canvas/PLFrame.h"
#include "app/pacing/PLFPSAdapt.h"
#include "media/players/FilePlayer.h"
#include "platform/gpu/PLMTLTextureImage.h"

void FilePlayerFrameHold::dropHeldTexture()
{
    // Any thread: the texture goes back to its pool on the sweeping thread.
    lastRenderedTex_.store(nullptr);
}

bool FilePlayerFrameHold::holdsLastTexture() const
{
    return lastRenderedTex_.holds();
}

std::shared_ptr<PLFrame> FilePlayerFrameHold::frame(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (fp_.deleted_.load())
        return nullptr;
    const int loading = fp_.sourceLoadingCount_.load();
    const bool userEjected = fp_.ejectButtonUsed_.load();
    const bool firstFrameRendered = fp_.renderedNewFileFirstFrame_.load();
    if (loading > 0) {
        auto held = lastRenderedTex_.load();
        return held ? PLFrame::createWithTexture(std::move(held)) : nullptr;
    }
    const FilePlayerSource source = fp_._publishedSource();
    std::shared_ptr<PLFrame> frame;
    if (source.player) {
        bool ask = true;
        // Movies are asked on every pass. A pass the throttler skips leaves frame null and repeats
        // the held texture below.
        if (source.type != MediaSourceType::movie)
            ask = fp_.throttler_->timeForAnotherFrame();
        if (ask)
            frame = source.player->allocAndRenderFrameInCommandBuffer(commandBuffer);
    }
    const auto fresh = frame ? frame->texture() : nullptr;
    if (fresh) {
        lastRenderedTex_.store(fresh);
    } else if (!userEjected) {
        // After a user's eject nothing is repeated, so the old picture does not come back. A frame
        // that came without a texture is kept and only given the held one.
        if (auto held = lastRenderedTex_.load()) {
            if (!frame)
                frame = PLFrame::createWithTexture(nullptr);
            frame->setTexture(std::move(held));
        }
    }
    if (fresh && !firstFrameRendered) {
        if (auto d = fp_.delegate())
            d->filePlayerRenderingFirstFrameOfNewFile(&fp_);
        fp_.renderedNewFileFirstFrame_.store(true);
    }
    return frame;
}

void FilePlayerFrameHold::renderUpkeep()
{
    if (fp_.deleted_.load() || fp_.sourceLoadingCount_.load() > 0)
        return;
    if (auto p = fp_.currentSource())
        p->renderUpkeep();
}
