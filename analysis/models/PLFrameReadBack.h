#pragma once
// Reads a tap's frame back to the CPU for an analysis: the picture (its source rectangle, flips
// honoured, upright) is copied on the GPU, packed into a pixel buffer and mapped once the fence
// behind that copy has signalled, so no read stalls in the middle of the driver's queue.
//
// Threads: any thread but the render threads (it waits for the GPU); it makes the thread's
// share-group context current for the work. Frames wider or taller than maxSide are refused
// rather than read: an analysis needs no more, and the buffer would be huge.
#include <QImage>
#include <QString>

#include <memory>

class PLMTLTextureImage;

class PLFrameReadBack {
public:
    static constexpr int maxSide = 16384;
    // RGBA8888; a null image with `error` (when given) on failure: no frame, an empty or
    // oversized picture, no GL context, or a fence that never signalled.
    static QImage read(const std::shared_ptr<PLMTLTextureImage>& image, QString* error);
};
