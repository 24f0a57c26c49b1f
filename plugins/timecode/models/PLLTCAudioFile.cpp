/*
 * Reads the best audio stream of a file as planar float samples, in order from the start. open()
 * vets the path, picks the stream and works out its length, then rewind() sets up the decoding
 * stream. read() copies out of pending_, the one decoded block kept between calls, and has fill()
 * decode the next when that runs dry. position_, ended_ and draining_ describe the current pass,
 * so rewind() resets them together.
 */
#include "plugins/timecode/models/PLLTCAudioFile.h"

#include "media/library/PLGuardedMovieOpen.h"
#include "media/playback/audio/PLAudioTrackStream.h"
#include "platform/files/PLNativeFileName.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kOpenSeconds = 10;
// Sizes the plane pointer array in fill(), so open() turns away streams with more channels.
constexpr int kMaxChannels = 64;

QString ffmpegText(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QString::fromUtf8(text);
}
}

PLLTCAudioFile::PLLTCAudioFile() = default;
PLLTCAudioFile::~PLLTCAudioFile() = default;

bool PLLTCAudioFile::open(const QString& path, int* error)
{
    *error = 0;
    path_ = path;
    // Declared before format, so it is destroyed after it.
    PLGuardedMovieOpen::Guard guard;
    QString message;
    // The system's own reason first (missing, a loop of links, no permission, a folder): FFmpeg
    // only says it could not open.
    const int fd = ::open(PLNativeFileName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);   // a FIFO never holds the reader
    if (fd < 0) {
        *error = AVERROR(errno);
        return false;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    // A folder opens read-only without error, so it is caught here and not by the fd check. A FIFO
    // or device gives EINVAL, as does a failed fstat, which leaves the mode zero.
    if (!regular) {
        *error = S_ISDIR(info.st_mode) ? AVERROR(EISDIR) : AVERROR(EINVAL);
        return false;
    }
    auto format = PLGuardedMovieOpen::open(path, guard, kOpenSeconds, &message);
    if (!format) {
        *error = AVERROR_INVALIDDATA;
        return false;
    }
    // From here on a false return leaves *error at 0: the file opened, but gives no usable audio.
    if (PLGuardedMovieOpen::findStreamInfo(format.get(), 1) < 0)
        return false;   // opened, no audio that can be read
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    const AVStream* st = format->streams[index];
    sampleRate_ = st->codecpar->sample_rate;
    channels_ = st->codecpar->ch_layout.nb_channels;
    if (!(sampleRate_ > 0) || channels_ <= 0 || channels_ > kMaxChannels) {
        channels_ = 0;
        return false;
    }
    // The stream's own duration wins over the container's, which counts in AV_TIME_BASE units. A
    // duration of 120000 in a 1/48000 time base is 2.5 s, so 120000 frames at 48 kHz. With neither
    // stated, length_ is 0 and is counted below.
    double seconds = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        seconds = double(st->duration) * av_q2d(st->time_base);
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = double(format->duration) / AV_TIME_BASE;
    length_ = std::llround(seconds * sampleRate_);
    streamIndex_ = index;
    QString why;
    if (!rewind(&why))
        return false;
    if (length_ <= 0) {
        // No stated length: counted by reading it through once.
        std::vector<std::vector<float>> scratch(std::size_t(channels_), std::vector<float>(8192));
        std::vector<float*> planes;
        for (auto& s : scratch)
            planes.push_back(s.data());
        // The samples are thrown away: the last read(), which returns 0 at the end, stores the
        // count in length_. The rewind after it returns to frame 0.
        while (read(planes.data(), 8192, &why) > 0) {
        }
        rewind(&why);
    }
    return true;
}

// Goes back by opening a new stream on path_ instead of seeking, so no decoder state or leftover
// samples carry over. open() also uses it for the first pass, once streamIndex_ and channels_ are
// set.
bool PLLTCAudioFile::rewind(QString* error)
{
    stream_ = std::make_unique<PLAudioTrackStream>();
    PLAudioTrackStream::Options options;
    options.readTimeLimitSeconds = kOpenSeconds;
    if (!stream_->open(path_, streamIndex_, options, error)) {
        stream_.reset();
        return false;
    }
    position_ = 0;
    ended_ = false;
    draining_ = false;
    pending_.assign(std::size_t(channels_), {});
    pendingAt_ = 0;
    return true;
}

// Decodes the next frame(s) into pending_; false at the end or on a failure (*error set then).
bool PLLTCAudioFile::fill(QString* error)
{
    if (!stream_) {
        *error = QStringLiteral("not open");
        return false;
    }
    AVCodecContext* decoder = stream_->decoder();
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool got = false;
    while (!got && !ended_) {
        const int rc = avcodec_receive_frame(decoder, frame);
        if (rc == 0) {
            const float* planes[kMaxChannels] = {};
            const int64_t n = stream_->planarFloat(frame, int(sampleRate_), channels_, planes, kMaxChannels);
            av_frame_unref(frame);
            if (n < 0) {
                *error = QStringLiteral("could not convert the audio");
                break;
            }
            for (int c = 0; c < channels_; ++c)
                pending_[std::size_t(c)].assign(planes[c], planes[c] + n);
            pendingAt_ = 0;
            // A frame that converts to no samples is not the end: the loop goes on to the next.
            got = n > 0;
            continue;
        }
        if (rc == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (rc != AVERROR(EAGAIN)) {
            *error = ffmpegText(rc);
            break;
        }
        // The decoder wants input but the file has none left, so this counts as the end too.
        if (draining_) {
            ended_ = true;
            break;
        }
        const int read = stream_->readPacket(packet);
        if (read == AVERROR_EOF) {
            draining_ = true;
            // A null packet makes the decoder give out the frames it still holds, then
            // AVERROR_EOF.
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (read < 0) {
            *error = ffmpegText(read);
            break;
        }
        const int sent = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // A damaged packet is skipped: the decoder goes on with the next.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
            *error = ffmpegText(sent);
            break;
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    return got;
}

int64_t PLLTCAudioFile::read(float* const* planes, int64_t frames, QString* error)
{
    int64_t done = 0;
    while (done < frames) {
        // fill() gives every channel the same number of samples, so channel 0 speaks for all.
        const std::size_t available = pending_.empty() ? 0 : pending_[0].size() - pendingAt_;
        if (available == 0) {
            QString why;
            if (!fill(&why)) {
                // An empty text means the end was reached: what was copied so far is returned as a
                // short read.
                if (!why.isEmpty()) {
                    *error = why;
                    return -1;
                }
                break;
            }
            continue;
        }
        const std::size_t n = std::min<std::size_t>(available, std::size_t(frames - done));
        for (int c = 0; c < channels_; ++c)
            std::copy_n(pending_[std::size_t(c)].begin() + long(pendingAt_), n, planes[c] + done);
        pendingAt_ += n;
        done += int64_t(n);
    }
    position_ += done;
    // The decoded count replaces a stated length that was off. If 120000 was stated but 119500
    // decode, reads of 8192 end with a short one of 4812, and the next, returning 0, sets 119500.
    if (done == 0 && ended_)
        length_ = position_;
    return done;
}
