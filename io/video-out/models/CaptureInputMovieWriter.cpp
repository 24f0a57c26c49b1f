/*
 * Writes the frames and sound of a capture input to a movie file. install puts uniquePath and
 * start into the video input's seams; start opens the file, and appendFrame then queues each frame
 * on a serial queue, where it is read back, stamped and exported. Sound takes no part in that
 * queue: its delegate gets the exporter when the first frame comes. finish stops the sound and
 * queues the file's end behind the waiting frames, and the exporter's closing call is passed to
 * the request on main.
 */
#include "io/video-out/models/CaptureInputMovieWriter.h"

#include "audio/PLAudioDevice.h"
#include "io/video-in/VideoInSeams.h"
#include "io/video-out/models/VCAudioIn.h"
#include "io/video-out/models/VideoCaptureFiles.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLDeleteOnMain.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace {
// The fallback clock for frames without a finite time; being steady, it doesn't jump when the
// system time is changed.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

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
    // The sound goes first, so that the device is detached before the exporter is destroyed.
    stopSound();
    queue_.reset();   // its blocks are done before the exporter goes
}

// An empty map means a movie without sound, and start then attaches no delegate.
QVariantMap CaptureInputMovieWriter::soundSettings() const
{
    if (!request_.sound)
        return {};
    const auto format = request_.sound->inputFormat();
    const double rate = format ? format->streamDescription.sampleRate : 0;
    const uint32_t channels = format ? format->streamDescription.channelsPerFrame : 0;
    // The rate goes to the exporter as an int, so it must be whole: 44100 passes, 44100.5 doesn't.
    // A missing format counts as rate 0 and fails too, and the negated range test also catches
    // NaN.
    if (!(rate >= 1 && rate <= 384000) || rate != std::floor(rate) || channels < 1 || channels > PLAudioPCMBuffer::kMaxChannels) {
        PLLog("err: %s, the sound of %s has no format a movie can take: video only", __func__,
              qPrintable(request_.sound->description()));
        return {};
    }
    return {{QStringLiteral("AVFormatIDKey"), PLAVFAudioFormat::kLPCM},
            {QStringLiteral("AVSampleRateKey"), int(rate)},
            {QStringLiteral("AVNumberOfChannelsKey"), int(channels)}};
}

// Runs its body at most once: only the caller that moves the state from waiting to starting goes
// on, and after a stop the state is no longer waiting.
void CaptureInputMovieWriter::startSound()
{
    int state = kSoundWaiting;
    if (!soundState_.compare_exchange_strong(state, kSoundStarting))
        return;
    // The sound's time 0 is when the first frame came; the exporter leaves out what came before.
    exporter_->setAudioTimeOrigin(PLAudioTime::hostTimeNow());
    sound_->setExporter(exporter_.get());
    // A successful exchange leaves the expected value alone, so state still says waiting and must
    // be set for the second exchange.
    state = kSoundStarting;
    if (!soundState_.compare_exchange_strong(state, kSoundStarted))
        sound_->setExporter(nullptr);   // stopped meanwhile: the stop left this to the start
}

void CaptureInputMovieWriter::stopSound()
{
    if (!sound_)
        return;
    // The exchange settles who detaches the exporter. From started, it is done here; from
    // starting, startSound sees its second exchange fail and does it; from waiting, the exporter
    // was never set. A repeated call finds stopped and only removes the delegate again.
    if (soundState_.exchange(kSoundStopped) == kSoundStarted)
        sound_->setExporter(nullptr);
    if (request_.sound)
        request_.sound->removeInputDelegate(sound_);
}

std::shared_ptr<CaptureInputMovieWriter> CaptureInputMovieWriter::start(const CaptureInputMovieRequest& request)
{
    // The only case that gives null; a file the exporter refuses still gives a movie object.
    if (request.path.isEmpty() || request.size.isEmpty()) {
        PLLog("ERR: %s, no path or no frame size for the movie", __func__);
        return nullptr;
    }
    // The last hold may go on the queue or the exporter's thread; both are joined on main.
    std::shared_ptr<CaptureInputMovieWriter> movie(new CaptureInputMovieWriter(request), PLDeleteOnMain());
    // Set before the export starts, so that an early failure already has a delegate to be told to.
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
    // sound_ exists only when the exporter really took the sound, and appendFrame reads a null
    // sound_ as "video only". Until the first frame the delegate has no exporter.
    if (!sound.isEmpty() && movie->exporter_->hasAudio()) {
        movie->sound_ = std::make_shared<VCAudioIn>();
        request.sound->addInputDelegate(movie->sound_);
    }
    return movie;
}

void CaptureInputMovieWriter::appendFrame(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (!frame || finishing_.load())
        return;
    // fetch_add returns the count before this frame, so at most kQueuedFrames wait. One more is
    // dropped and its count taken back, and the caller never waits for the encoder.
    if (queued_.fetch_add(1) >= kQueuedFrames) {
        queued_.fetch_sub(1);
        return;
    }
    if (sound_ && soundState_.load() == kSoundWaiting)
        startSound();
    // Taken here and not on the queue, so that time spent waiting doesn't shift the frame in the
    // movie.
    const double stamp = std::isfinite(frame->time()) ? frame->time() : steadySeconds();
    // Weak, so that waiting frames don't keep the writer alive; once it is gone they do nothing.
    const std::weak_ptr<CaptureInputMovieWriter> weak = weak_from_this();
    queue_->async([weak, frame, stamp] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The place is given back before the slow read-back, so the limit counts waiting frames
        // and not the one in work.
        self->queued_.fetch_sub(1);
        const QImage buffer = self->exporter_->allocatePixelBufferForExport();
        if (buffer.isNull())
            return;
        const QImage picture = CreateCGImageRefFromResizedPLMTLTextureImage(frame, buffer.size());
        if (picture.isNull()) {
            PLLog("ERR: unable to read back a frame in %s", __func__);
            return;
        }
        // Set only after a successful read-back, so the first readable frame is time 0. A frame
        // stamped half a second later gets the value kTimescale / 2.
        if (self->firstTime_ < 0)
            self->firstTime_ = stamp;
        const qint64 value = std::llround((stamp - self->firstTime_) * kTimescale);
        if (value <= self->lastValue_)
            return;   // the exporter takes only later frames
        self->lastValue_ = value;
        // The drop count is compared before and after the call, so frameWritten is told only of
        // frames that the exporter didn't drop. It is called on the queue's thread.
        const qint64 before = self->exporter_->framesDropped();
        self->exporter_->exportPixelBuffer(picture.convertToFormat(buffer.format()), value, kTimescale);
        if (self->exporter_->framesDropped() == before && self->request_.frameWritten)
            self->request_.frameWritten();
    });
}

void CaptureInputMovieWriter::finish()
{
    // Set before anything else: from here appendFrame turns new frames away, and a second finish
    // returns at once.
    if (finishing_.exchange(true))
        return;
    stopSound();   // no sound after the press
    // After the frames queued before it.
    queue_->async([self = shared_from_this()] { self->exporter_->stopExporting(); });
}

void CaptureInputMovieWriter::exporterFinishedWritingFile(PLAVFExporter*, const QString& path, const QString& error)
{
    // The request hears of the end once, even if the exporter reports again.
    if (told_.exchange(true))
        return;
    const auto self = weak_from_this().lock();
    if (!self)
        return;   // told while going away: nobody waits any more
    // The strong hold keeps the writer, and so the request's callback, alive until main has run
    // it.
    runOnMain([self, path, error] {
        if (self->request_.finished)
            self->request_.finished(path, error);
    });
}
