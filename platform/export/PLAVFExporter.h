#pragma once
// One movie file being written. The caller hands over frames (RGBA buffers it got from
// allocatePixelBufferForExport) and interleaved float sound. Frames go into a bounded queue, sound
// into a ring made at the start; a writer thread of the exporter's own encodes both with FFmpeg and
// muxes them into a QuickTime file, so no caller ever waits on the encoder or the drive. A full
// queue drops the frame and reports a slow drive to the delegate. stopExporting drains both,
// finishes the file and reports it.
//
// Sound: exportAudioBuffer neither locks, allocates nor logs, so an audio device's real-time
// thread may call it. Its first samples are placed at their time against the audio time origin
// (silence before them, or the part before the origin left out); after that the track is
// continuous: sound that finds the ring full is written as silence of its length. A timed piece
// that ends by the origin (a buffer from before the movie that came late) is left out and takes
// no time. A source with more channels than the track is mixed down: its channel k goes to k
// modulo the track's, each track channel the mean of those; a mono one is spread. Sound is held
// back for the pictures it goes with, but no more than kSoundLeadSeconds of it: sound further
// ahead is written without them, in its place. When the file has pictures, the track ends with
// the last picture, unless sound was written further already (pictures that stopped coming long
// before the stop): then it keeps all its sound.
//
// Video settings (keys as the recorder's options make them):
//   "AVVideoCodecKey"   one of the codec identifiers below (required)
//   "AVVideoWidthKey", "AVVideoHeightKey"   frame size (required, > 0, <= 16384)
//   "AVVideoQualityKey" 0..1 for PJPEG (and accepted for Hap, which has no quality)
//   "fps"               nominal rate, 0 when every frame is recorded
//   "canvasFPS"         the rate used for the time base when "fps" is 0 (60 when absent)
// Audio settings: "AVFormatIDKey" ('lpcm', 'aac ', 'alac' as a number), "AVSampleRateKey",
//   "AVNumberOfChannelsKey" (1..8; 2 when absent).
//
// Threads: any thread for the calls; delegate callbacks come on the writer thread.
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>

class PLAVFExporter;

class PLAVFExporterDelegate {
public:
    virtual ~PLAVFExporterDelegate() = default;
    virtual void exporterStartedWritingFile(PLAVFExporter* exporter, const QString& path) = 0;
    // `error` is empty on success.
    virtual void exporterFinishedWritingFile(PLAVFExporter* exporter, const QString& path, const QString& error) = 0;
    virtual void exporterReportsSlowDrive(PLAVFExporter* exporter) = 0;
};

namespace PLAVFCodec {
inline constexpr const char* kJPEG = "jpeg";
inline constexpr const char* kH264 = "avc1";
inline constexpr const char* kHEVC = "hvc1";
inline constexpr const char* kProRes422 = "apcn";
inline constexpr const char* kProRes4444 = "ap4h";
inline constexpr const char* kHap = "Hap1";
inline constexpr const char* kHapAlpha = "Hap5";
inline constexpr const char* kHapQ = "HapY";
inline constexpr const char* kHapQAlpha = "HapM";
inline constexpr const char* kHap7Alpha = "Hap7";
}

namespace PLAVFAudioFormat {
inline constexpr quint32 kLPCM = 0x6C70636D;   // 'lpcm'
inline constexpr quint32 kAAC = 0x61616320;    // 'aac '
inline constexpr quint32 kALAC = 0x616C6163;   // 'alac'
}

class PLAVFExporter {
public:
    PLAVFExporter();
    ~PLAVFExporter();   // finishes a file still open (and waits for the writer)
    PLAVFExporter(const PLAVFExporter&) = delete;
    PLAVFExporter& operator=(const PLAVFExporter&) = delete;

    void setDelegate(std::weak_ptr<PLAVFExporterDelegate> delegate);
    // Opens the file and its encoders, then starts the writer. False with `error` set (and the
    // delegate told the file finished with that error) when a codec is refused or the file
    // cannot be made. Once per exporter.
    bool startExportingToFile(const QString& path, const QVariantMap& audioSettings,
                              const QVariantMap& videoSettings, QString* error = nullptr);
    QString destination() const;

    // A frame to fill: RGBA8888 at the exporter's size, or a null image before a start.
    QImage allocatePixelBufferForExport() const;
    // Appends a frame at value/timescale seconds. Frames whose time is not after the previous
    // one's are dropped; so is a frame of the wrong size or one that finds the queue full.
    void exportPixelBuffer(const QImage& frame, qint64 value, qint32 timescale);
    // Planar sound as a device gives it, `channels` planes at `rate`, with the host time
    // (PLHostTimeSecondsNow's clock, NaN when not known: it follows the sound before) of its first
    // frame: interleaved into the track's channels straight into the ring, extra channels mixed
    // in, so an audio thread needs no storage of its own. Sound at another rate than the track's
    // would play at the wrong speed: its time is written as silence. One thread at a time: a call
    // that meets another on a second thread is left out and takes no time.
    void exportAudioBuffer(const float* const* planes, int channels, int frames, double rate, double hostTime);
    // The host time that is the movie's time 0 (the first picture's clock). Before any sound.
    void setAudioTimeOrigin(double hostTime);
    // Finishes the file; the delegate hears exporterFinishedWritingFile on the writer thread.
    void stopExporting();
    // Blocks until the writer has finished the file (for tools and tests).
    void waitUntilFinished();

    bool hasAudio() const;
    qint64 audioFramesWritten() const;   // sample frames given to the encoder, silence included
    qint64 pendingSoundFrames() const;   // taken from the ring, waiting for pictures (for tests)
    qint64 framesWritten() const;
    qint64 framesDropped() const;
    int pendingFrames() const;   // frames queued and not yet encoded

    // Why a codec identifier cannot be written here; empty when it can.
    static QString refusalForCodec(const QString& codec);
    // The queue depth before frames are dropped.
    static constexpr int kQueueFrames = 24;
    // How far sound may run ahead of the pictures written before it is written without them.
    static constexpr double kSoundLeadSeconds = 2.0;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
