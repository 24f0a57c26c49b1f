/*
 * A host second becomes a picture in steps: setRate stores the anchor, _mediaTimeForHostSeconds
 * extrapolates from it, and the subclass hooks turn that media time into an index and then a
 * texture. loadURL numbers each load and queues runLoad, which publishes its outcome only while
 * that number is still the latest; unload raises the number as well. lock_ guards the fields and
 * is released before a hook is called, so hooks can take locks of their own. Until a load has
 * succeeded, refreshes get null.
 */
#include "media/playback/static/PLStaticMediaBackend.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QFile>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// For the handler of a load that a newer load or an unload overtook, whether before it began or
// while it ran.
PLError supersededError()
{
    return PLError(PLMoviePlayerErrorDomain, 4);
}

} // namespace

PLStaticMediaBackend::PLStaticMediaBackend(Settings settings) : settings_(std::move(settings)) {}

PLStaticMediaBackend::~PLStaticMediaBackend() = default;

std::shared_ptr<PLMTLTextureImage> PLStaticMediaBackend::textureForCGImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    return CreateTextureFromCGImage(image);
}

QString PLStaticMediaBackend::localPathForURL(const QString& url)
{
    if (url.startsWith(QLatin1String("file:")))
        return QUrl(url).toLocalFile();
    return url;
}

double PLStaticMediaBackend::hostSecondsNow() const
{
    return settings_.hostSeconds ? settings_.hostSeconds() : PLHostTimeSecondsNow();
}

PLTime PLStaticMediaBackend::timeAtTimescale600(double seconds)
{
    // Rounds to the nearest 1/600 s: 0.125 s is 75 units, and 0.0333 s (19.98) becomes 20.
    const double units = std::round(seconds * kTimescale);
    // The bound stays under the qint64 maximum of about 9.22e18, because converting a double
    // beyond it is undefined.
    if (!std::isfinite(units) || std::fabs(units) > 9.0e18)
        return PLTime::invalid();
    return PLTime::make(qint64(units), kTimescale);
}

void PLStaticMediaBackend::loadURL(const QString& url, LoadHandler completionHandler)
{
    quint64 counter;
    {
        std::lock_guard g(lock_);
        // Numbered on the caller's thread, so the order of the calls decides which load is newest,
        // not the order in which a pool happens to run them.
        counter = ++_loadCounter;
    }
    std::shared_ptr<PLStaticMediaBackend> self = weak_from_this().lock();
    if (!self) {
        // Not held by a shared_ptr: nothing could keep it alive on another thread.
        PLLog("\t\terr: backend not shared, loading on the caller's thread, %s", "-[PLStaticMediaBackend loadURL:completionHandler:]");
        runLoad(url, completionHandler, counter);
        return;
    }
    auto work = [self, url, handler = std::move(completionHandler), counter] { self->runLoad(url, handler, counter); };
    if (settings_.loadQueue)
        settings_.loadQueue(std::move(work));
    else
        QThreadPool::globalInstance()->start(std::move(work));
}

void PLStaticMediaBackend::loadURL(const QString& url, std::shared_ptr<PLMoviePlayerStaticMediaSource> staticMediaSource,
                                   LoadHandler completionHandler)
{
    {
        std::lock_guard g(lock_);
        // Stored before the load is queued, since the load may read it on another thread at once.
        // A null source replaces an earlier one.
        _mediaSource = std::move(staticMediaSource);
    }
    loadURL(url, std::move(completionHandler));
}

void PLStaticMediaBackend::runLoad(const QString& url, const LoadHandler& handler, quint64 counter)
{
    // Held across the unload and load below, so two runs cannot mix their media.
    std::lock_guard run(loadRunLock_);
    {
        std::lock_guard g(lock_);
        // With loads 1 and 2 queued back to back, run 1 finds the counter at 2 and gives up
        // without touching any media.
        if (_loadCounter != counter) {
            if (handler)
                handler(supersededError());
            return;
        }
    }
    _unloadMedia();
    const std::optional<PLError> error = _loadMediaAtURL(url);
    bool superseded = false;
    {
        std::lock_guard g(lock_);
        if (_loadCounter != counter) {
            // A newer load or an unload came while this one ran: its media must not stay.
            superseded = true;
        } else {
            // Published under the same lock as the counter check, so no newer load or unload can
            // slip in between.
            _loaded = !error.has_value();
            _url = error ? QString() : url;
            _hasAnchor = false;
            // Index -1 makes frame 0 count as new at the next refresh.
            _lastVendedIndex = -1;
        }
    }
    if (superseded) {
        // loadRunLock_ is still held, so a newer load has not brought in its media yet and only
        // this run's is dropped.
        _unloadMedia();
        if (handler)
            handler(supersededError());
        return;
    }
    if (handler)
        handler(error);
}

void PLStaticMediaBackend::unload()
{
    {
        std::lock_guard g(lock_);
        // Does not wait for a running load: that load sees the new number when it ends and drops
        // its own media.
        ++_loadCounter;
        _loaded = false;
        _url.clear();
        _mediaSource.reset();
        _hasAnchor = false;
        _lastVendedIndex = -1;
    }
    _unloadMedia();
}

std::optional<PLError> PLStaticMediaBackend::_loadMediaAtURL(const QString&)
{
    // A subclass that leaves this hook alone fails its loads and so never counts as loaded.
    return PLError(PLMoviePlayerErrorDomain, 2);
}

std::shared_ptr<PLMoviePlayerStaticMediaSource> PLStaticMediaBackend::_staticMediaSource() const
{
    std::lock_guard g(lock_);
    return _mediaSource;
}

QByteArray PLStaticMediaBackend::_dataForLoadAtURL(const QString& url) const
{
    if (const auto source = _staticMediaSource()) {
        const QByteArray bytes = source->mediaData();
        // A source that gives no bytes is no error; the file at the URL is tried instead.
        if (!bytes.isEmpty())
            return bytes;
    }
    QFile f;
    // The size is tested before reading, so an oversized file is not pulled into memory; exactly
    // 536870912 bytes still pass.
    if (!PLNativeFileName::openForReading(f, localPathForURL(url)) || f.size() > kMaxFileBytes)
        return {};
    return f.readAll();
}

void PLStaticMediaBackend::setRate(double rate, PLTime time, PLTime atHostTime)
{
    const double t = time.seconds();
    // Unusable input leaves the earlier anchor in force.
    if (!time.isValid() || !std::isfinite(t) || !std::isfinite(rate))
        return;
    const double host = atHostTime.isValid() && std::isfinite(atHostTime.seconds()) ? atHostTime.seconds() : hostSecondsNow();
    std::lock_guard g(lock_);
    _anchorRate = rate;
    _anchorTime = t;
    _anchorHostSeconds = host;
    _hasAnchor = true;
}

void PLStaticMediaBackend::cueToTime(PLTime time, CueHandler completionHandler)
{
    // A cue is an anchor at rate 0, so media time stays put however far the host clock runs.
    setRate(0, time, PLTime::fromSeconds(hostSecondsNow()));
    if (completionHandler)
        completionHandler(true);
}

double PLStaticMediaBackend::_mediaTimeForHostSeconds(double hostSeconds) const
{
    double t = 0;
    {
        std::lock_guard g(lock_);
        // Anchored at media time 0 and host 30 with rate 2, host 30.05 gives 0.1.
        if (_hasAnchor)
            t = _anchorTime + (hostSeconds - _anchorHostSeconds) * _anchorRate;
    }
    // An infinite host second at rate 0 gives NaN, which std::clamp would pass through.
    if (std::isnan(t))
        t = 0;
    const double d = durationSeconds();
    // The end is included, so the index hook can be handed the duration itself. An unknown,
    // infinite or zero duration pins the time to 0.
    return std::clamp(t, 0.0, std::isfinite(d) && d > 0 ? d : 0.0);
}

double PLStaticMediaBackend::hostSecondsOfStamp(const PLDisplayLinkTimeStamp& timeStamp) const
{
    if (timeStamp.flags & PLDisplayLinkTimeStamp::HostTimeValid)
        return double(timeStamp.hostTime) * 1e-9;
    return hostSecondsNow();
}

std::shared_ptr<PLMTLTextureImage> PLStaticMediaBackend::videoFrameForHostTime(const PLDisplayLinkTimeStamp& timeStamp)
{
    quint64 counter;
    {
        std::lock_guard g(lock_);
        if (!_loaded)
            return nullptr;
        counter = _loadCounter;
    }
    const qint64 index = _frameIndexForMediaTime(_mediaTimeForHostSeconds(hostSecondsOfStamp(timeStamp)));
    {
        std::lock_guard g(lock_);
        // A repeat ends here, before the texture hook is asked.
        if (index == _lastVendedIndex)
            return nullptr;
    }
    std::shared_ptr<PLMTLTextureImage> texture = _textureForFrameIndex(index);
    // A missing texture is not recorded, so the next refresh asks for the same frame again.
    if (texture) {
        std::lock_guard g(lock_);
        // A load that landed meanwhile starts afresh: its first refresh must ask again.
        if (counter == _loadCounter)
            _lastVendedIndex = index;
    }
    return texture;
}

std::shared_ptr<PLMTLTextureImage> PLStaticMediaBackend::videoFrameForItemTime(PLTime time)
{
    const double t = time.seconds();
    if (!time.isValid() || !std::isfinite(t))
        return nullptr;
    // Leaves _lastVendedIndex alone, so a request here does not swallow a refresh. The time is not
    // clamped to the duration, unlike on the refresh path.
    return _textureForFrameIndex(_frameIndexForMediaTime(t));
}

void PLStaticMediaBackend::videoFrameForItemTime(PLTime time, FrameHandler completionHandler)
{
    std::shared_ptr<PLStaticMediaBackend> self = weak_from_this().lock();
    if (!self) {
        if (completionHandler)
            completionHandler(videoFrameForItemTime(time));
        return;
    }
    auto work = [self, time, handler = std::move(completionHandler)] {
        auto frame = self->videoFrameForItemTime(time);
        if (handler)
            handler(std::move(frame));
    };
    if (settings_.loadQueue)
        settings_.loadQueue(std::move(work));
    else
        QThreadPool::globalInstance()->start(std::move(work));
}

PLTime PLStaticMediaBackend::itemTimeForCVTimeStamp(const PLDisplayLinkTimeStamp& timeStamp) const
{
    return itemTimeForHostTime(hostSecondsOfStamp(timeStamp));
}

PLTime PLStaticMediaBackend::itemTimeForHostTime(double hostSeconds) const
{
    return timeAtTimescale600(_mediaTimeForHostSeconds(hostSeconds));
}

PLTime PLStaticMediaBackend::duration() const
{
    return timeAtTimescale600(durationSeconds());
}

bool PLStaticMediaBackend::hasVideo() const
{
    std::lock_guard g(lock_);
    return _loaded;
}

QString PLStaticMediaBackend::url() const
{
    std::lock_guard g(lock_);
    return _url;
}

std::weak_ptr<PLMoviePlayerBackendDelegate> PLStaticMediaBackend::delegate() const
{
    std::lock_guard g(lock_);
    return delegate_;
}

void PLStaticMediaBackend::setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> delegate)
{
    std::lock_guard g(lock_);
    delegate_ = std::move(delegate);
}

double PLStaticMediaBackend::volume() const
{
    std::lock_guard g(lock_);
    return volume_;
}

void PLStaticMediaBackend::setVolume(double volume)
{
    std::lock_guard g(lock_);
    volume_ = volume;
}

bool PLStaticMediaBackend::defersAudioDecoding() const
{
    std::lock_guard g(lock_);
    return defersAudioDecoding_;
}

void PLStaticMediaBackend::setDefersAudioDecoding(bool defers)
{
    std::lock_guard g(lock_);
    defersAudioDecoding_ = defers;
}
