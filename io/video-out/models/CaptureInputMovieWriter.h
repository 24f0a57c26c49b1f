#pragma once
// The movie writer behind a capture input's Record button, with the recorder's encoder and file
// names: a serial queue of its own reads each frame back and hands it to the exporter, so the
// GPU's completion thread that hands a frame over never waits. Frames are timed by the device's
// stamps from the first one; a frame that finds a full queue is dropped. With a sound input the
// movie has a PCM sound track at that input's rate and channels: the input's buffers go straight to
// the exporter, which places them against the time the first frame was handed over, from then until
// finish. install() answers the video inputs' seams for paths and movies (at launch).
#include "io/video-in/CaptureInputMovie.h"
#include "platform/export/PLAVFExporter.h"

#include <atomic>
#include <memory>

class SerialQueue;
class VCAudioIn;

class CaptureInputMovieWriter : public CaptureInputMovie, public PLAVFExporterDelegate,
                                public std::enable_shared_from_this<CaptureInputMovieWriter> {
public:
    // Null without a path or a frame size; a file the exporter refuses is told through `finished`
    // with its error.
    static std::shared_ptr<CaptureInputMovieWriter> start(const CaptureInputMovieRequest& request);
    ~CaptureInputMovieWriter() override;

    // The recorder's dated name in the capture input's style, in the folder ("~" allowed).
    static QString uniquePath(const QString& folder, const QString& name, const QString& extension);
    static void install();

    void appendFrame(const std::shared_ptr<PLMTLTextureImage>& frame) override;
    void finish() override;

    void exporterStartedWritingFile(PLAVFExporter*, const QString&) override {}
    void exporterFinishedWritingFile(PLAVFExporter* exporter, const QString& path, const QString& error) override;
    void exporterReportsSlowDrive(PLAVFExporter*) override {}

    static constexpr int kTimescale = 6000;
    // Frames read back or waiting to be, before new ones are dropped.
    static constexpr int kQueuedFrames = 8;

private:
    explicit CaptureInputMovieWriter(CaptureInputMovieRequest request);
    // The sound settings for the request's input, empty for video only.
    QVariantMap soundSettings() const;
    void startSound();   // at the first frame handed over
    void stopSound();

    const CaptureInputMovieRequest request_;
    std::shared_ptr<PLAVFExporter> exporter_;
    std::unique_ptr<SerialQueue> queue_;
    std::atomic<int> queued_{0};
    std::atomic<bool> finishing_{false};
    std::atomic<bool> told_{false};
    // The queue's own: the first frame's time and the last value written.
    double firstTime_ = -1;
    qint64 lastValue_ = -1;
    // Listens to request_.sound while the file takes sound; set before the movie is handed out.
    std::shared_ptr<VCAudioIn> sound_;
    // Sound starts with the first frame, once, and never after the stop; neither side waits.
    enum { kSoundWaiting, kSoundStarting, kSoundStarted, kSoundStopped };
    std::atomic<int> soundState_{kSoundWaiting};
};
