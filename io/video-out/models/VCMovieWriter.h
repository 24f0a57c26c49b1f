#pragma once
// The recorder's writer: a serial queue of its own ("VideoCapture") reads each kept frame back at
// the exporter's size and appends it, in the order the frames were kept, so that neither the render
// thread nor the frame thread ever waits on a read-back, an encoder or the drive. A queued frame
// holds its texture, so the pool cannot hand it out again before it is read. A frame the writer
// could not append is logged and counted as failed for the take; the stop goes behind the frames
// already queued.
//
// Threads: write() and stop() from any thread; the steps on the writer's queue.
#include <QtGlobal>

#include <memory>

class PLAVFExporter;
class PLMTLTextureImage;
class SerialQueue;
class VCTakeCounter;

class VCMovieWriter {
public:
    explicit VCMovieWriter(VCTakeCounter& counter);
    ~VCMovieWriter();   // runs what is queued: steps whose exporter is gone end at once
    VCMovieWriter(const VCMovieWriter&) = delete;
    VCMovieWriter& operator=(const VCMovieWriter&) = delete;

    // The frame at value/timescale seconds into `exporter`'s file.
    void write(const std::weak_ptr<PLAVFExporter>& exporter, const std::shared_ptr<PLMTLTextureImage>& frame,
               qint64 value, qint32 timescale);
    // Finishes `exporter`'s file once the frames queued before have been appended.
    void stop(const std::weak_ptr<PLAVFExporter>& exporter);
    // Blocks until the steps queued so far have run (tests and tools).
    void drain();

private:
    VCTakeCounter& counter_;
    std::unique_ptr<SerialQueue> queue_;
};
