#include "media/playback/static/PLGIFPlayerBackend.h"

#include "media/library/PLGIFPlayerItem.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/RenderProperties.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// A picture no texture can hold would load and then never show.
bool fitsOneTexture(QSizeF size)
{
    const double side = RenderProperties::global().max2DTextureSize();
    return size.width() <= side && size.height() <= side &&
           size.width() * size.height() <= double(PLGIFPlayerItem::kMaxFramePixels);
}

std::optional<PLError> tooLarge(const QString& url, QSizeF size)
{
    PLLog("\t\terr: GIF too large (%.0f x %.0f) %s, %s", size.width(), size.height(), qPrintable(url),
          "-[PLGIFPlayerBackend _loadMediaAtURL:]");
    return PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("couldn't open GIF"));
}

} // namespace

// Decodes the frames of one GIF's bytes in order. GIF frames build on the ones before them, so
// asking for an earlier frame starts again from the first; playing forwards decodes each frame once.
class PLGIFPlayerBackend::Decoder {
public:
    Decoder(QByteArray bytes, QSize screen) : bytes_(std::move(bytes)), screen_(screen) {}

    QImage imageAt(qint64 index)
    {
        std::lock_guard g(lock_);
        if (index < 0 || qint64(screen_.width()) * qint64(screen_.height()) > PLGIFPlayerItem::kMaxFramePixels)
            return {};
        if (!reader_ || index < next_) {
            reader_.reset();
            buffer_ = std::make_unique<QBuffer>(&bytes_);
            buffer_->open(QIODevice::ReadOnly);
            reader_ = std::make_unique<QImageReader>(buffer_.get(), "gif");
            next_ = 0;
        }
        QImage image;
        while (next_ <= index) {
            image = reader_->read();
            if (image.isNull()) {
                reader_.reset();   // start again next time
                return {};
            }
            ++next_;
        }
        return image;
    }

private:
    std::mutex lock_;
    QByteArray bytes_;
    const QSize screen_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QImageReader> reader_;   // declared after the buffer it reads
    qint64 next_ = 0;
};

struct PLGIFPlayerBackend::Frames {
    mutable std::mutex gifLock;
    std::shared_ptr<Decoder> imgSrc;   // when the backend reads the bytes itself
    std::shared_ptr<PLMoviePlayerStaticMediaSource> frameSource;   // the prepared item, when used
    qint64 frameCount = 0;
    QList<double> frameStartTimes;
    double duration = 0;
    QSizeF size;
    QHash<qint64, std::shared_ptr<PLMTLTextureImage>> texCache;
    quint64 generation = 0;   // raised whenever the media changes, so a late decode is not cached
    QList<qint64> wanted;     // frames waiting for the queue, the newest first
    qint64 decoding = -1;     // the frame the queue is decoding
    qint64 lastAsked = -1;    // the frame last asked for
    int direction = 1;        // of play: 1 forwards, -1 backwards

    // The frame and the ones read ahead of it, wrapped, each once. Under gifLock.
    QList<qint64> windowLocked(qint64 index) const
    {
        QList<qint64> out;
        if (frameCount <= 0 || index < 0)
            return out;
        for (qint64 k = 0; k <= kReadAheadFrames; ++k) {
            const qint64 j = ((index + k * direction) % frameCount + frameCount) % frameCount;
            if (!out.contains(j))
                out.append(j);
        }
        return out;
    }

    // Puts what of the window is neither cached nor on its way at the front of the wanted list;
    // answers how many were not waiting before (each needs one queued decode). Under gifLock.
    qint64 wantLocked(qint64 index)
    {
        QList<qint64> fresh;
        for (const qint64 j : windowLocked(index))
            if (!texCache.contains(j) && j != decoding)
                fresh.append(j);
        qint64 added = 0;
        for (const qint64 j : fresh)
            if (!wanted.removeOne(j))
                ++added;
        wanted = fresh + wanted;
        while (wanted.size() > kMaxWantedFrames)
            wanted.removeLast();   // a queued decode without a frame to do does nothing
        return added;
    }

    // Decodes, uploads and caches frame i unless it is cached; the texture, or null when there is
    // none or the media changed meanwhile.
    std::shared_ptr<PLMTLTextureImage> decode(qint64 index, bool fromQueue)
    {
        std::shared_ptr<Decoder> decoder;
        std::shared_ptr<PLMoviePlayerStaticMediaSource> source;
        quint64 startGeneration;
        {
            std::lock_guard g(gifLock);
            if (index < 0 || index >= frameCount)
                return nullptr;
            if (auto cached = texCache.value(index))
                return cached;
            decoder = imgSrc;
            source = frameSource;
            startGeneration = generation;
            if (fromQueue)
                decoding = index;
        }
        QImage image;
        if (source)
            image = source->newImageForFrameIndex(index);
        else if (decoder)
            image = decoder->imageAt(index);
        std::shared_ptr<PLMTLTextureImage> texture = textureForCGImage(image);
        std::lock_guard g(gifLock);
        if (fromQueue && decoding == index)
            decoding = -1;
        if (!texture || startGeneration != generation)
            return nullptr;
        if (texCache.size() > kMaxCachedFrames - 1) {
            // Emptied whole, but for what is about to be shown: the frames would only be decoded again.
            QHash<qint64, std::shared_ptr<PLMTLTextureImage>> kept;
            for (const qint64 j : windowLocked(lastAsked))
                if (auto t = texCache.value(j))
                    kept.insert(j, std::move(t));
            texCache = std::move(kept);
        }
        texCache.insert(index, texture);
        return texture;
    }

    void decodeNext()
    {
        qint64 index;
        {
            std::lock_guard g(gifLock);
            if (wanted.isEmpty())
                return;
            index = wanted.takeFirst();
        }
        decode(index, true);
    }
};

std::shared_ptr<PLGIFPlayerBackend> PLGIFPlayerBackend::create(Settings settings)
{
    return std::make_shared<PLGIFPlayerBackend>(std::move(settings));
}

std::shared_ptr<PLGIFPlayerBackend> PLGIFPlayerBackend::create(GIFSettings settings)
{
    return std::make_shared<PLGIFPlayerBackend>(std::move(settings));
}

PLGIFPlayerBackend::PLGIFPlayerBackend(Settings settings) : PLGIFPlayerBackend(GIFSettings{std::move(settings), {}}) {}

PLGIFPlayerBackend::PLGIFPlayerBackend(GIFSettings settings)
    : PLStaticMediaBackend(settings.base), frames_(std::make_shared<Frames>()),
      decodeDispatch_(std::move(settings.decodeQueue)), loadDispatch_(std::move(settings.base.loadQueue))
{
    if (!decodeDispatch_) {
        decodeQueue_ = std::make_unique<SerialQueue>(QStringLiteral("com.palund.PLGIFPlayerBackend.decode"));
        decodeDispatch_ = [q = decodeQueue_.get()](std::function<void()> work) { q->async(std::move(work)); };
    }
}

PLGIFPlayerBackend::~PLGIFPlayerBackend()
{
    _unloadMedia();
    decodeQueue_.reset();   // waits for the decode running; what is queued finds nothing to do
}

bool PLGIFPlayerBackend::canPlayURL(const QString& url)
{
    return QFileInfo(localPathForURL(url)).suffix().toLower() == QLatin1String("gif");
}

qint64 PLGIFPlayerBackend::delayUnitsForSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1.0e6)
        return kTimescale / 10;
    const double ms = std::round(seconds * 1000.0) / 1000.0;
    const qint64 units = qint64(std::llround(ms * kTimescale));
    return units > 0 ? units : 0;
}

void PLGIFPlayerBackend::setRate(double rate, PLTime time, PLTime atHostTime)
{
    if (time.isValid() && std::isfinite(time.seconds()) && std::isfinite(rate) && rate != 0) {
        std::lock_guard g(frames_->gifLock);
        frames_->direction = rate > 0 ? 1 : -1;
    }
    PLStaticMediaBackend::setRate(rate, time, atHostTime);
}

void PLGIFPlayerBackend::videoFrameForItemTime(PLTime time, FrameHandler completionHandler)
{
    const double t = time.seconds();
    if (!time.isValid() || !std::isfinite(t)) {
        if (completionHandler)
            completionHandler(nullptr);
        return;
    }
    // On the load queue, not the decode queue: the handler may hold the last reference to the
    // backend, and the decode queue must not be destroyed from its own block.
    auto work = [frames = frames_, index = _frameIndexForMediaTime(t), handler = std::move(completionHandler)] {
        auto frame = frames->decode(index, false);
        if (handler)
            handler(std::move(frame));
    };
    if (loadDispatch_)
        loadDispatch_(std::move(work));
    else
        QThreadPool::globalInstance()->start(std::move(work));
}

std::optional<PLError> PLGIFPlayerBackend::_loadMediaAtURL(const QString& url)
{
    auto store = [this](std::shared_ptr<Decoder> decoder, std::shared_ptr<PLMoviePlayerStaticMediaSource> source,
                        QList<double> starts, double duration, QSizeF size) {
        {
            std::lock_guard g(frames_->gifLock);
            frames_->imgSrc = std::move(decoder);
            frames_->frameSource = std::move(source);
            frames_->frameCount = starts.size();
            frames_->frameStartTimes = std::move(starts);
            frames_->duration = duration;
            frames_->size = size;
            frames_->texCache.clear();
            frames_->wanted.clear();
            frames_->lastAsked = -1;
            frames_->direction = 1;
            ++frames_->generation;
        }
        // The first picture is part of the load; the next ones follow on the queue.
        frames_->decode(0, false);
        qint64 added;
        {
            std::lock_guard g(frames_->gifLock);
            added = frames_->wantLocked(0);
        }
        dispatchDecodes(added);
    };

    // A prepared item that lists its frames gives the table and the pictures.
    const auto source = _staticMediaSource();
    if (source && source->answersNewImageForFrameIndex()) {
        const std::optional<QList<double>> starts = source->frameStartTimesSeconds();
        const double d = source->durationSeconds().value_or(0);
        bool ordered = starts.has_value();
        if (starts) {
            double previous = 0;
            for (const double s : *starts) {
                ordered = ordered && std::isfinite(s) && s >= previous;
                previous = s;
            }
        }
        if (ordered && !starts->isEmpty() && std::isfinite(d) && d > 0) {
            const QSizeF size = source->naturalSize().value_or(QSizeF());
            if (!fitsOneTexture(size))
                return tooLarge(url, size);
            store(nullptr, source, *starts, d, size);
            return std::nullopt;
        }
    }

    const QByteArray bytes = _dataForLoadAtURL(url);
    const bool isGIF = bytes.size() >= 13 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"));
    if (!isGIF) {
        PLLog("\t\terr: couldn't open GIF %s, %s", qPrintable(url), "-[PLGIFPlayerBackend _loadMediaAtURL:]");
        return PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("couldn't open GIF"));
    }
    const PLGIFPlayerItem::Scan scan = PLGIFPlayerItem::scanGIF(bytes);
    if (scan.delays.isEmpty()) {
        PLLog("\t\terr: GIF has no frames %s, %s", qPrintable(url), "-[PLGIFPlayerBackend _loadMediaAtURL:]");
        return PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("GIF has no frames"));
    }
    const QSize size = scan.screen.isEmpty() ? scan.firstFrame : scan.screen;
    if (!fitsOneTexture(QSizeF(size)))
        return tooLarge(url, QSizeF(size));
    QList<double> starts;
    starts.reserve(scan.delays.size());
    qint64 total = 0;
    for (const int hundredths : scan.delays) {
        starts.append(double(total) / kTimescale);
        total += delayUnitsForSeconds(hundredths > 0 ? hundredths / 100.0 : 0.0);
    }
    store(std::make_shared<Decoder>(bytes, size), nullptr, std::move(starts), double(total) / kTimescale, QSizeF(size));
    return std::nullopt;
}

void PLGIFPlayerBackend::_unloadMedia()
{
    std::lock_guard g(frames_->gifLock);
    frames_->imgSrc.reset();
    frames_->frameStartTimes.clear();
    frames_->frameSource.reset();
    frames_->frameCount = 0;
    frames_->duration = 0;
    frames_->size = QSizeF();
    frames_->texCache.clear();
    frames_->wanted.clear();
    frames_->decoding = -1;
    frames_->lastAsked = -1;
    frames_->direction = 1;
    ++frames_->generation;
}

qint64 PLGIFPlayerBackend::_frameIndexForMediaTime(double mediaTime)
{
    std::lock_guard g(frames_->gifLock);
    const qint64 n = std::min<qint64>(frames_->frameCount, frames_->frameStartTimes.size());
    if (n <= 1 || !(mediaTime >= 0))
        return 0;
    qint64 lo = 0, hi = n - 1;
    while (lo < hi) {
        const qint64 mid = (lo + hi + 1) / 2;
        if (mediaTime >= frames_->frameStartTimes[mid])
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

std::shared_ptr<PLMTLTextureImage> PLGIFPlayerBackend::_textureForFrameIndex(qint64 index)
{
    std::shared_ptr<PLMTLTextureImage> cached;
    qint64 added;
    {
        std::lock_guard g(frames_->gifLock);
        if (index < 0 || index >= frames_->frameCount)
            return nullptr;
        frames_->lastAsked = index;
        cached = frames_->texCache.value(index);
        added = frames_->wantLocked(index);
    }
    dispatchDecodes(added);
    return cached;
}

void PLGIFPlayerBackend::dispatchDecodes(qint64 count)
{
    for (qint64 k = 0; k < count; ++k)
        decodeDispatch_([frames = frames_] { frames->decodeNext(); });
}

double PLGIFPlayerBackend::durationSeconds() const
{
    std::lock_guard g(frames_->gifLock);
    return frames_->duration;
}

double PLGIFPlayerBackend::fps() const
{
    std::lock_guard g(frames_->gifLock);
    return frames_->duration > 0 ? double(frames_->frameCount) / frames_->duration : 0.0;
}

QSizeF PLGIFPlayerBackend::naturalSize() const
{
    std::lock_guard g(frames_->gifLock);
    return frames_->size;
}

qint64 PLGIFPlayerBackend::frameCount() const
{
    std::lock_guard g(frames_->gifLock);
    return frames_->frameCount;
}

qint64 PLGIFPlayerBackend::cachedFrameCount() const
{
    std::lock_guard g(frames_->gifLock);
    return frames_->texCache.size();
}

QList<qint64> PLGIFPlayerBackend::cachedFrames() const
{
    std::lock_guard g(frames_->gifLock);
    QList<qint64> out = frames_->texCache.keys();
    std::sort(out.begin(), out.end());
    return out;
}

QList<qint64> PLGIFPlayerBackend::wantedFrames() const
{
    std::lock_guard g(frames_->gifLock);
    return frames_->wanted;
}

void PLGIFPlayerBackend::loadVideoSyncSampleTimes(SyncTimesHandler completionHandler)
{
    QList<PLTime> times;
    {
        std::lock_guard g(frames_->gifLock);
        times.reserve(frames_->frameStartTimes.size());
        for (const double s : frames_->frameStartTimes)
            times.append(timeAtTimescale600(s));
    }
    if (completionHandler)
        completionHandler(times);
}
