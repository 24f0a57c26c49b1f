/*
 * Renders a preview frame without waiting for the GPU and stores the resulting picture for other
 * threads to read. render submits the work and returns; a completion handler later reads the
 * texture back and calls store, which drops outdated passes and reports a change. lock_ guards the
 * picture, its pass number and the callback.
 */
#include "browser/inspectors/FileInspPreview.h"

#include "app/canvas/PLFrame.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLTextureInterop.h"
#include "platform/gpu/RenderProperties.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSrcController.h"
#include "ui/builder/models/RectangleElement.h"

void FileInspPreview::setChanged(std::function<void()> changed)
{
    std::lock_guard lock(lock_);
    changed_ = std::move(changed);
}

void FileInspPreview::render(LayerSrcController& source, LayerFXController& fx, const CompositeeController& composition,
                             std::uint64_t pass)
{
    const auto queue = RenderProperties::global().renderQueue();
    auto cb = queue ? queue->commandBuffer() : nullptr;
    if (!cb)
        return;
    const auto frame = source.allocAndRenderFrameInCommandBuffer(cb);
    cb->commit();
    std::shared_ptr<PLMTLTextureImage> texture;
    if (frame) {
        // The crop comes before the FX chain here, so the effects work on the cropped picture.
        if (const auto rect = composition.rectElement())
            if (const auto t = frame->texture())
                ApplyNormalizedCropToImage(t, rect->rect());
        fx.processFrame(frame, nullptr);
        texture = frame->texture();
    }
    auto show = queue->commandBuffer();
    // This buffer is given no work; its completion triggers the read-back. The weak pointer lets
    // the preview go away meanwhile, while the captured texture stays alive. Without a frame, a
    // null image is stored, which clears the preview.
    show->addCompletedHandler([weak = weak_from_this(), texture, pass] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The read-back runs here, on the completion thread, never on the GUI thread.
        self->store(texture ? CreateCGImageRefFromResizedPLMTLTextureImage(texture, kSize) : QImage(), pass);
    });
    show->commit();
    source.renderUpkeep();
}

void FileInspPreview::store(const QImage& image, std::uint64_t pass)
{
    std::function<void()> changed;
    {
        std::lock_guard lock(lock_);
        // Handlers may finish out of order: once pass 7 is stored, a late 6 is dropped. Pass
        // numbers must therefore rise from render to render.
        if (pass <= storedPass_)
            return;
        storedPass_ = pass;
        // Null after null changes nothing to show, so no callback is made, but the pass still
        // counts.
        if (image.isNull() && image_.isNull())
            return;
        image_ = image;
        changed = changed_;
    }
    // Called outside the lock, so the callback can call image(), which takes the same lock.
    if (changed)
        changed();
}

QImage FileInspPreview::image() const
{
    std::lock_guard lock(lock_);
    return image_;
}
