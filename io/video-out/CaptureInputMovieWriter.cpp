#include "io/video-out/CaptureInputMovieWriter.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "io/video-in/VideoInSeams.h"
#include "io/video-out/VideoCaptureFiles.h"
#include "platform/audio/PLAudioInterleave.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioRingBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLDeleteOnMain.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cmath>

namespace {
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// The movie's ear on its sound input. Called on the input's one audio thread, which may be
// JACK's: it only interleaves into its ring, from the moment the first frame was handed over
// (samples stamped earlier are cut) until it is closed. The device may call it a little after it
// was removed, so it owns all it writes into. A ring the queue has not emptied for kSoundSeconds
// keeps what it has and leaves the newest sound out.
class CaptureInputMovieSound final : public PLAudioInputDeviceDelegate {
public:
    static constexpr uint32_t kChunk = 512;

    CaptureInputMovieSound(double rate, int channels)
        : rate_(rate), channels_(channels), ring_(std::size_t(rate * CaptureInputMovieWriter::kSoundSeconds), channels),
          scratch_(new float[kChunk * std::size_t(channels)]())
    {
    }

    // Once: the host time from which sound belongs to the movie.
    void open(double hostTime)
    {
        double none = 0;
        start_.compare_exchange_strong(none, hostTime, std::memory_order_acq_rel);
    }
    void close() { closed_.store(true, std::memory_order_release); }
    int channels() const { return channels_; }
    double rate() const { return rate_; }
    PLAudioRingBuffer& ring() { return ring_; }
    // Seconds from the first frame to the first sample in the ring (an input that starts with the
    // recording is heard a little later); valid once the ring has had sound.
    double lateStart() const
    {
        return std::max(0.0, firstStamp_.load(std::memory_order_acquire) - start_.load(std::memory_order_acquire));
    }

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        const double start = start_.load(std::memory_order_acquire);
        if (start <= 0 || closed_.load(std::memory_order_acquire))
            return;
        // The track's rate is fixed when the file opens; sound at another rate would play at the
        // wrong speed, and resampling does not belong on this thread.
        if (buffer.format().streamDescription.sampleRate != rate_)
            return;
        const uint32_t frames = buffer.frameLength();
        uint32_t from = 0;
        if (atTime && atTime->isHostTimeValid() && atTime->hostTime() < start)
            from = uint32_t(std::min<double>(frames, std::ceil((start - atTime->hostTime()) * rate_)));
        if (from >= frames)
            return;
        if (firstStamp_.load(std::memory_order_relaxed) <= 0)   // before the ring shows it
            firstStamp_.store(atTime && atTime->isHostTimeValid() ? std::max(start, atTime->hostTime() + from / rate_) : start,
                              std::memory_order_release);
        while (from < frames) {
            const uint32_t n = std::min(frames - from, kChunk);
            PLAudioCopyInterleaved(buffer, scratch_.get(), from, n, uint32_t(channels_));
            ring_.write(scratch_.get(), n);
            from += n;
        }
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override { close(); }

private:
    const double rate_;
    const int channels_;
    PLAudioRingBuffer ring_;
    std::unique_ptr<float[]> scratch_;   // the audio thread's
    std::atomic<double> start_{0};
    std::atomic<double> firstStamp_{0};   // host time of the first sample written
    std::atomic<bool> closed_{false};
};

QString CaptureInputMovieWriter::uniquePath(const QString& folder, const QString& name, const QString& extension)
{
    return VideoCaptureFiles::uniquePath(folder, name, QDateTime::currentDateTime(), extension,
                                         [](const QString& p) { return QFileInfo::exists(p); },
                                         VideoCaptureFiles::deviceFileName);
}

void CaptureInputMovieWriter::install()
{
    VideoInSeams::captureFilePath.set(&CaptureInputMovieWriter::uniquePath);
    VideoInSeams::startCaptureMovie.set([](const CaptureInputMovieRequest& request) -> std::shared_ptr<CaptureInputMovie> {
        return start(request);
    });
}

CaptureInputMovieWriter::CaptureInputMovieWriter(CaptureInputMovieRequest request)
    : request_(std::move(request)), exporter_(std::make_shared<PLAVFExporter>()),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.CaptureInputMovie")))
{
}

CaptureInputMovieWriter::~CaptureInputMovieWriter()
{
    stopSound();
    queue_.reset();   // its blocks are done before the exporter goes
}

QVariantMap CaptureInputMovieWriter::soundSettings() const
{
    if (!request_.sound)
        return {};
    const auto format = request_.sound->inputFormat();
    const double rate = format ? format->streamDescription.sampleRate : 0;
    const uint32_t channels = format ? format->streamDescription.channelsPerFrame : 0;
    if (!(rate >= 1 && rate <= 384000) || rate != std::floor(rate) || channels < 1 || channels > PLAudioPCMBuffer::kMaxChannels) {
        PLLog("err: %s, the sound of %s has no format a movie can take: video only", __func__,
              qPrintable(request_.sound->description()));
        return {};
    }
    return {{QStringLiteral("AVFormatIDKey"), PLAVFAudioFormat::kLPCM},
            {QStringLiteral("AVSampleRateKey"), int(rate)},
            {QStringLiteral("AVNumberOfChannelsKey"), int(channels)}};
}

void CaptureInputMovieWriter::stopSound()
{
    if (!sound_)
        return;
    sound_->close();
    if (request_.sound)
        request_.sound->removeInputDelegate(sound_);
}

void CaptureInputMovieWriter::drainSound()
{
    if (!sound_)
        return;
    auto& ring = sound_->ring();
    const std::size_t frames = ring.readableFrames();
    if (!frames)
        return;
    if (!soundStarted_) {
        // Silence for the time the input took to be heard, so the sound stays with the picture.
        soundStarted_ = true;
        const auto late = std::size_t(std::llround(sound_->lateStart() * sound_->rate()));
        if (late) {
            soundChunk_.assign(late * std::size_t(sound_->channels()), 0.f);
            exporter_->exportAudioBuffer(soundChunk_.data(), int(late));
        }
    }
    // In pieces the exporter's ring can take; then, as silence, what the full ring left out after
    // them (the newest sound of a stalled queue), so that later sound keeps its time.
    constexpr std::size_t kPiece = 4096;
    soundChunk_.resize(std::min(frames, kPiece) * std::size_t(sound_->channels()));
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, kPiece);
        ring.read(soundChunk_.data(), n);
        exporter_->exportAudioBuffer(soundChunk_.data(), int(n));
        done += n;
    }
    const std::uint64_t overrun = ring.overrunFrames();
    if (overrun > soundOverrun_)
        exporter_->skipAudioFrames(int(std::min<std::uint64_t>(overrun - soundOverrun_, std::uint64_t(INT_MAX))));
    soundOverrun_ = overrun;
}

std::shared_ptr<CaptureInputMovieWriter> CaptureInputMovieWriter::start(const CaptureInputMovieRequest& request)
{
    if (request.path.isEmpty() || request.size.isEmpty()) {
        PLLog("ERR: %s, no path or no frame size for the movie", __func__);
        return nullptr;
    }
    // The last hold may go on the queue or the exporter's thread; both are joined on main.
    std::shared_ptr<CaptureInputMovieWriter> movie(new CaptureInputMovieWriter(request), PLDeleteOnMain());
    movie->exporter_->setDelegate(movie);
    // The recorder's default codec and quality.
    const QVariantMap video{{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(PLAVFCodec::kJPEG)},
                            {QStringLiteral("AVVideoQualityKey"), 0.76},
                            {QStringLiteral("AVVideoWidthKey"), request.size.width()},
                            {QStringLiteral("AVVideoHeightKey"), request.size.height()},
                            {QStringLiteral("fps"), 0.0},
                            {QStringLiteral("canvasFPS"), request.fps > 0 ? request.fps : 30.0}};
    const QVariantMap sound = movie->soundSettings();
    // A refused file is told as finished with its error, as one that fails later is.
    QString error;
    if (!movie->exporter_->startExportingToFile(request.path, sound, video, &error)) {
        PLLog("err: %s, %s", __func__, qPrintable(error));
        return movie;
    }
    if (!sound.isEmpty() && movie->exporter_->hasAudio()) {
        movie->sound_ = std::make_shared<CaptureInputMovieSound>(sound.value(QStringLiteral("AVSampleRateKey")).toDouble(),
                                                                 sound.value(QStringLiteral("AVNumberOfChannelsKey")).toInt());
        request.sound->addInputDelegate(movie->sound_);
    }
    return movie;
}

void CaptureInputMovieWriter::appendFrame(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (!frame || finishing_.load())
        return;
    if (queued_.fetch_add(1) >= kQueuedFrames) {
        queued_.fetch_sub(1);
        return;
    }
    if (sound_)
        sound_->open(PLAudioTime::hostTimeNow());   // the sound starts with the first frame
    const double stamp = std::isfinite(frame->time()) ? frame->time() : steadySeconds();
    const std::weak_ptr<CaptureInputMovieWriter> weak = weak_from_this();
    queue_->async([weak, frame, stamp] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->queued_.fetch_sub(1);
        const QImage buffer = self->exporter_->allocatePixelBufferForExport();
        if (buffer.isNull())
            return;
        const QImage picture = CreateCGImageRefFromResizedPLMTLTextureImage(frame, buffer.size());
        if (picture.isNull()) {
            PLLog("ERR: unable to read back a frame in %s", __func__);
            return;
        }
        if (self->firstTime_ < 0)
            self->firstTime_ = stamp;
        const qint64 value = std::llround((stamp - self->firstTime_) * kTimescale);
        if (value <= self->lastValue_)
            return;   // the exporter takes only later frames
        self->lastValue_ = value;
        const qint64 before = self->exporter_->framesDropped();
        self->exporter_->exportPixelBuffer(picture.convertToFormat(buffer.format()), value, kTimescale);
        self->drainSound();
        if (self->exporter_->framesDropped() == before && self->request_.frameWritten)
            self->request_.frameWritten();
    });
}

void CaptureInputMovieWriter::finish()
{
    if (finishing_.exchange(true))
        return;
    stopSound();   // no sound after the press
    // After the frames queued before it.
    queue_->async([self = shared_from_this()] {
        self->drainSound();
        self->exporter_->stopExporting();
    });
}

void CaptureInputMovieWriter::exporterFinishedWritingFile(PLAVFExporter*, const QString& path, const QString& error)
{
    if (told_.exchange(true))
        return;
    const auto self = weak_from_this().lock();
    if (!self)
        return;   // told while going away: nobody waits any more
    runOnMain([self, path, error] {
        if (self->request_.finished)
            self->request_.finished(path, error);
    });
}
