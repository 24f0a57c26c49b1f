#include "media/playback/static/PLGIFPlayerBackend.h"

#include "media/library/PLGIFPlayerItem.h"
#include "platform/foundation/PLLog.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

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

std::shared_ptr<PLGIFPlayerBackend> PLGIFPlayerBackend::create(Settings settings)
{
    return std::make_shared<PLGIFPlayerBackend>(std::move(settings));
}

PLGIFPlayerBackend::PLGIFPlayerBackend(Settings settings) : PLStaticMediaBackend(std::move(settings)) {}

PLGIFPlayerBackend::~PLGIFPlayerBackend()
{
    _unloadMedia();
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

std::optional<PLError> PLGIFPlayerBackend::_loadMediaAtURL(const QString& url)
{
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
            std::lock_guard g(gifLock_);
            _imgSrc.reset();
            _frameSource = source;
            _frameCount = starts->size();
            _frameStartTimes = *starts;
            _duration = d;
            _size = source->naturalSize().value_or(QSizeF());
            _texCache.clear();
            ++mediaGeneration_;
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
    QList<double> starts;
    starts.reserve(scan.delays.size());
    qint64 total = 0;
    for (const int hundredths : scan.delays) {
        starts.append(double(total) / kTimescale);
        total += delayUnitsForSeconds(hundredths > 0 ? hundredths / 100.0 : 0.0);
    }
    const QSize size = scan.screen.isEmpty() ? scan.firstFrame : scan.screen;
    auto decoder = std::make_shared<Decoder>(bytes, size);

    std::lock_guard g(gifLock_);
    _frameSource.reset();
    _imgSrc = std::move(decoder);
    _frameCount = starts.size();
    _frameStartTimes = std::move(starts);
    _duration = double(total) / kTimescale;
    _size = QSizeF(size);
    _texCache.clear();
    ++mediaGeneration_;
    return std::nullopt;
}

void PLGIFPlayerBackend::_unloadMedia()
{
    std::lock_guard g(gifLock_);
    _imgSrc.reset();
    _frameStartTimes.clear();
    _frameSource.reset();
    _frameCount = 0;
    _duration = 0;
    _size = QSizeF();
    _texCache.clear();
    ++mediaGeneration_;
}

qint64 PLGIFPlayerBackend::_frameIndexForMediaTime(double mediaTime)
{
    std::lock_guard g(gifLock_);
    const qint64 n = std::min<qint64>(_frameCount, _frameStartTimes.size());
    if (n <= 1 || !(mediaTime >= 0))
        return 0;
    qint64 lo = 0, hi = n - 1;
    while (lo < hi) {
        const qint64 mid = (lo + hi + 1) / 2;
        if (mediaTime >= _frameStartTimes[mid])
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

std::shared_ptr<PLMTLTextureImage> PLGIFPlayerBackend::_textureForFrameIndex(qint64 index)
{
    std::shared_ptr<Decoder> decoder;
    std::shared_ptr<PLMoviePlayerStaticMediaSource> source;
    quint64 generation;
    {
        std::lock_guard g(gifLock_);
        if (index < 0 || index >= _frameCount)
            return nullptr;
        if (auto cached = _texCache.value(index))
            return cached;
        decoder = _imgSrc;
        source = _frameSource;
        generation = mediaGeneration_;
    }
    QImage image;
    if (source)
        image = source->newImageForFrameIndex(index);
    else if (decoder)
        image = decoder->imageAt(index);
    if (image.isNull())
        return nullptr;
    std::shared_ptr<PLMTLTextureImage> texture = textureForCGImage(image);
    if (texture) {
        std::lock_guard g(gifLock_);
        if (generation == mediaGeneration_) {
            if (_texCache.size() > kMaxCachedFrames - 1)
                _texCache.clear();
            _texCache.insert(index, texture);
        }
    }
    return texture;
}

double PLGIFPlayerBackend::durationSeconds() const
{
    std::lock_guard g(gifLock_);
    return _duration;
}

double PLGIFPlayerBackend::fps() const
{
    std::lock_guard g(gifLock_);
    return _duration > 0 ? double(_frameCount) / _duration : 0.0;
}

QSizeF PLGIFPlayerBackend::naturalSize() const
{
    std::lock_guard g(gifLock_);
    return _size;
}

qint64 PLGIFPlayerBackend::frameCount() const
{
    std::lock_guard g(gifLock_);
    return _frameCount;
}

qint64 PLGIFPlayerBackend::cachedFrameCount() const
{
    std::lock_guard g(gifLock_);
    return _texCache.size();
}

void PLGIFPlayerBackend::loadVideoSyncSampleTimes(SyncTimesHandler completionHandler)
{
    QList<PLTime> times;
    {
        std::lock_guard g(gifLock_);
        times.reserve(_frameStartTimes.size());
        for (const double s : _frameStartTimes)
            times.append(timeAtTimescale600(s));
    }
    if (completionHandler)
        completionHandler(times);
}
