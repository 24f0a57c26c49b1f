/*
 * Renders one still picture of the loaded file, waiting for the source frame, and manages the
 * thread that such jobs run on. render takes the frame through the FX chain, then the crop, then
 * scales it onto a black image. start and wait share thread_, which holds the latest job's thread
 * until wait takes it out.
 */
#include "browser/inspectors/FileInspIcon.h"

#include "app/canvas/PLFrame.h"
#include "platform/foundation/PLLog.h"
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

#include <QPainter>

#include <cmath>

QImage FileInspIcon::render(LayerSrcController& source, LayerFXController& fx, const CompositeeController& composition)
{
    source.renderUpkeep();
    const auto queue = RenderProperties::global().renderQueue();
    auto cb = queue ? queue->commandBuffer() : nullptr;
    const auto frame = cb ? source.allocAndRenderFrameInCommandBuffer(cb) : nullptr;
    if (cb) {
        // Committed even when no frame came back. The wait makes sure the GPU is done with the
        // source frame before the FX chain and the read-back use it.
        cb->commit();
        cb->waitUntilCompleted();
    }
    const auto texture = frame ? frame->texture() : nullptr;
    if (!texture) {
        PLLog("err: FileInspector updateIcon failed 2");
        return {};
    }
    const auto rect = composition.rectElement();
    const QRectF crop = rect ? rect->rectInPixels() : QRectF();
    fx.processFrame(frame, nullptr);
    const auto processed = frame->texture();
    if (processed && rect)
        ApplyNormalizedCropToImage(processed, rect->rect());
    const QImage image = processed ? CreateCGImageRefFromPLMTLTextureImage(processed) : QImage();
    if (image.isNull()) {
        PLLog("err: FileInspector updateIcon failed 1");
        return {};
    }
    // The longer side becomes 512: 1920 x 1080 gives 512 x 288, and 1080 x 1920 gives 288 x 512.
    // Without a crop size the image's own counts.
    const double w = crop.width() > 0 ? crop.width() : image.width();
    const double h = crop.height() > 0 ? crop.height() : image.height();
    const QSize size = w > h ? QSize(kLongSide, int(std::lround(kLongSide * h / w)))
                             : QSize(int(std::lround(kLongSide * w / h)), kLongSide);
    QImage icon(size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::black);
    QPainter p(&icon);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), image);
    p.end();
    return icon;
}

void FileInspIcon::start(std::function<void()> job)
{
    std::lock_guard lock(threadLock_);
    // Destroying a std::thread that is still joinable ends the program, so the old one is joined
    // before it is replaced. The caller blocks until that job is done.
    if (thread_ && thread_->joinable())
        thread_->join();
    thread_ = std::make_shared<std::thread>(std::move(job));
}

void FileInspIcon::wait()
{
    std::shared_ptr<std::thread> t;
    {
        std::lock_guard lock(threadLock_);
        // Taken out under the lock but joined outside it, so the lock isn't held while the job
        // finishes.
        t.swap(thread_);
    }
    if (t && t->joinable()) {
        // A thread can't join itself; detaching lets the std::thread object be destroyed while its
        // job still runs.
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
}
