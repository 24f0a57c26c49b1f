/*
 * Each write becomes a step on one serial queue: lock the exporter, get a buffer for its size,
 * read the texture back at that size, append. A step that fails before the append counts one
 * failed frame and ends, and the next step runs as usual. Stopping is a step too, so it cannot
 * overtake frames queued earlier.
 */
#include "io/video-out/models/VCMovieWriter.h"

#include "io/video-out/models/VCTakeCounter.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

VCMovieWriter::VCMovieWriter(VCTakeCounter& counter)
    : counter_(counter), queue_(std::make_unique<SerialQueue>(QStringLiteral("VideoCapture")))
{
}

VCMovieWriter::~VCMovieWriter()
{
    queue_.reset();
}

void VCMovieWriter::write(const std::weak_ptr<PLAVFExporter>& weakExporter, const std::shared_ptr<PLMTLTextureImage>& frame,
                          qint64 value, qint32 timescale)
{
    VCTakeCounter* counter = &counter_;   // outlives the queue: the destructor drains it first
    queue_->async([counter, weakExporter, frame, value, timescale] {
        // The strong hold lasts for this step, so the exporter cannot go away between the
        // allocation and the append.
        const auto exporter = weakExporter.lock();
        if (!exporter) {
            PLLog("ERR: exporter disappeared while block was waiting to be dispatched in %s", __func__);
            counter->frameFailed();
            return;
        }
        const QImage buffer = exporter->allocatePixelBufferForExport();
        if (buffer.isNull()) {
            PLLog("ERR: unable to allocate cvpb in %s", __func__);
            counter->frameFailed();
            return;
        }
        const QImage picture = CreateCGImageRefFromResizedPLMTLTextureImage(frame, buffer.size());
        if (picture.isNull()) {
            PLLog("ERR: unable to create buffer in %s", __func__);
            counter->frameFailed();
            return;
        }
        // No success is counted here: the written and dropped numbers reach the counter through
        // setEncoder.
        exporter->exportPixelBuffer(picture, value, timescale);
    });
}

void VCMovieWriter::stop(const std::weak_ptr<PLAVFExporter>& weakExporter)
{
    queue_->async([weakExporter] {
        if (const auto e = weakExporter.lock())
            e->stopExporting();
    });
}

void VCMovieWriter::drain()
{
    queue_->sync([] {});
}
