/*
 * Offers the playing programs as picker sources and turns the chosen one's captured samples into
 * buffers for the delegate. Choosing a source stops the old capture, records the match and opens a
 * new capture, whose callback fills one reused buffer. Changes in the service's program list come
 * in through applicationsChanged(), which restarts the capture or marks the source as lost. The
 * capture pointer is guarded by monitor_, while an atomic serial lets the callback reject blocks
 * of an outdated capture without that lock. Captures are swapped out under the lock and destroyed
 * after it is released.
 */
#include "audio/picker/MultiAudioSourceAppHandler.h"

#include "audio/PLAppAudioCapture.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/ImageAdditions.h"

#include <algorithm>

namespace {

const QString kAllAppsUID = QStringLiteral("SCAllAppsUID");

QImage thumbnailNamed(const QString& name) { return PLImageNamed(name, QSize(16, 16)); }

} // namespace

// One capture and the buffer its blocks are handed on in.
struct MultiAudioSourceAppHandler::Impl {
    std::unique_ptr<PLAppAudioCapture> capture;   // under monitor_
    std::shared_ptr<PLAudioPCMBuffer> buffer;
    std::atomic<std::uint64_t> serial{0};   // of the capture whose blocks fill the buffer
};

std::shared_ptr<MultiAudioSourceAppHandler> MultiAudioSourceAppHandler::create(std::shared_ptr<PLAppAudioCaptureService> service)
{
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<MultiAudioSourceAppHandler> h(new MultiAudioSourceAppHandler(service ? std::move(service) : PLAppAudioCaptureService::shared()));
    // The change handler is added here and not in the constructor because it needs a weak pointer,
    // which exists only once a shared_ptr owns the object. Being weak, it does not keep the
    // handler alive through the service.
    std::weak_ptr<MultiAudioSourceAppHandler> weak = h;
    h->token_ = h->service_->addChangeHandler([weak] {
        if (auto me = weak.lock())
            me->applicationsChanged();
    });
    return h;
}

MultiAudioSourceAppHandler::MultiAudioSourceAppHandler(std::shared_ptr<PLAppAudioCaptureService> service)
    : service_(std::move(service)), d_(std::make_unique<Impl>())
{
    // Every capture reuses this buffer, so the next block overwrites what the delegate was given;
    // whoever wants to keep samples must copy them.
    d_->buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(PLAppAudioCaptureService::kSampleRate, PLAppAudioCaptureService::kChannels),
                                          PLAppAudioCaptureService::kFrames);
}

MultiAudioSourceAppHandler::~MultiAudioSourceAppHandler()
{
    // The change handler is removed before the capture is taken down, and the capture itself is
    // destroyed at the end of the function, outside the lock.
    service_->removeChangeHandler(token_);
    std::unique_ptr<PLAppAudioCapture> capture;
    {
        std::lock_guard g(monitor_);
        capture.swap(d_->capture);
    }
}

// This entry carries no source id. That is why refreshCaptureStreamAndStart() recognises it by its
// UID, and why applicationsChanged() never marks it as lost.
MultiAudioSourceDescriptionPtr MultiAudioSourceAppHandler::descriptionForAllApps()
{
    auto d = MultiAudioSourceDescription::create();
    d->setSrcTypeUID(QStringLiteral("SCAppsUID"));
    d->setSrcTypeName(QStringLiteral("Apps"));
    d->setSrcName(QStringLiteral("All Apps"));
    d->setSrcUID(kAllAppsUID);
    d->setSrcThumbnail(thumbnailNamed(QStringLiteral("music.note.tv")));
    return d;
}

MultiAudioSourceDescriptionPtr MultiAudioSourceAppHandler::descriptionForApp(const QString& name, qint64 processID)
{
    auto d = MultiAudioSourceDescription::create();
    d->setSrcTypeUID(QStringLiteral("SCAppsUID"));
    d->setSrcTypeName(QStringLiteral("Apps"));
    d->setSrcName(name);
    d->setSrcUID(name);
    d->setSrcID(processID);
    return d;
}

QImage MultiAudioSourceAppHandler::sourceTypeThumbnail() const { return thumbnailNamed(QStringLiteral("music.note.tv")); }

QList<MultiAudioSourceDescriptionPtr> MultiAudioSourceAppHandler::sourceDescriptions()
{
    QList<MultiAudioSourceDescriptionPtr> list{descriptionForAllApps(), MultiAudioSourceDescription::create()};
    QList<PLRunningApplication> apps = service_->applications();
    // Case is ignored, so "alpha" comes before "Beta"; names that compare equal keep the service's
    // order.
    std::stable_sort(apps.begin(), apps.end(), [](const PLRunningApplication& a, const PLRunningApplication& b) {
        return a.name.toLower().localeAwareCompare(b.name.toLower()) < 0;
    });
    const QStringList ignored = ignoreUIDs();
    for (const PLRunningApplication& a : apps) {
        if (ignored.contains(a.name))
            continue;
        auto d = descriptionForApp(a.name, a.processID);
        // Only the shown name is made unique. The UID stays the plain name, so two processes of
        // one program share a UID and differ by process id.
        d->setSrcName(uniqueSrcNameForDesiredName(a.name, list));
        list.append(d);
    }
    return list;
}

MultiAudioSourceDescriptionPtr MultiAudioSourceAppHandler::beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial)
{
    // Stopping comes first, so when nothing matches, no source and no capture are left over.
    stopStreaming();
    auto match = bestDescriptionMatchForPartialDescription(partial);
    {
        std::lock_guard g(monitor_);
        setCurrentSource(match);
    }
    // The match is returned even if its capture could not start. The source stays chosen, and
    // applicationsChanged() tries again when its program plays.
    if (match)
        refreshCaptureStreamAndStart(true);
    return match;
}

// Returns true only if the new capture is streaming. With start false the capture is opened but
// the status stays idle.
bool MultiAudioSourceAppHandler::refreshCaptureStreamAndStart(bool start)
{
    std::unique_ptr<PLAppAudioCapture> old;
    bool started = false;
    {
        std::lock_guard g(monitor_);
        const auto current = currentSource();
        if (!current)
            return false;
        const bool all = current->srcUIDIsEqual(*descriptionForAllApps());
        // A program without a process id cannot be opened. This returns before the swap, so a
        // capture already in place is left alone.
        if (!all && !current->srcID())
            return false;
        old.swap(d_->capture);
        setRunning(false);
        setStatus(MultiAudioSourceStatusIdle);
        PLAudioPCMBuffer* buffer = d_->buffer.get();
        // Each capture's callback remembers the serial it was opened under. From 0, a first
        // beginStreamingFromSource() stops (1) and opens (2); a later stop makes it 3, so a late
        // block still carrying 2 is dropped.
        const std::uint64_t serial = ++d_->serial;
        auto capture = service_->open(all ? PLAppAudioCapture::Kind::SystemOutput : PLAppAudioCapture::Kind::Application,
                                      current->srcID().value_or(0), [this, buffer, serial](const float* samples, std::uint32_t frames) {
                                          if (serial != d_->serial.load())
                                              return;
                                          // The samples come interleaved and the buffer has one
                                          // plane per channel: with two channels, frame 3 of
                                          // channel 1 is samples[7].
                                          float* const* planes = buffer->floatChannelData();
                                          for (std::uint32_t f = 0; f < frames; ++f)
                                              for (int c = 0; c < PLAppAudioCaptureService::kChannels; ++c)
                                                  planes[c][f] = samples[f * PLAppAudioCaptureService::kChannels + c];
                                          buffer->setFrameLength(frames);
                                          pushAudioBufferToDelegate(d_->buffer, nullptr);
                                      });
        capture->refresh();
        if (start && capture->streamCount() > 0) {
            setRunning(true);
            setStatus(MultiAudioSourceStatusStreaming);
            started = true;
        } else if (capture->streamCount() == 0) {
            PLLog("\t\tstart error: %s has nothing to capture", qUtf8Printable(current->srcName().value_or(QString())));
        }
        // The capture is kept even without a stream, so that applicationsChanged() can find it
        // capturing once the program starts to play.
        d_->capture = std::move(capture);
    }
    old.reset();
    // The delegate is told after this function has released monitor_ and the old capture is gone.
    if (started)
        notifyDelegateActiveAudioSourceStatusChanged();
    return started;
}

void MultiAudioSourceAppHandler::stopStreaming()
{
    std::unique_ptr<PLAppAudioCapture> capture;
    {
        std::lock_guard g(monitor_);
        setCurrentSource(nullptr);
        // The serial moves on even if there is no capture, which cuts off blocks already on their
        // way before the capture is destroyed below.
        ++d_->serial;
        if (d_->capture) {
            capture.swap(d_->capture);
            setStatus(MultiAudioSourceStatusIdle);
            setRunning(false);
        }
    }
}

bool MultiAudioSourceAppHandler::isCapturing() const
{
    // This asks the capture for its streams and not the status, so it can be false while a source
    // is chosen whose program plays nothing.
    std::lock_guard g(monitor_);
    return d_->capture && d_->capture->streamCount() > 0;
}

void MultiAudioSourceAppHandler::applicationsChanged()
{
    notifyDelegateSourceListChanged();
    const auto current = currentSource();
    if (!current || !current->srcID())
        return;
    const QList<PLRunningApplication> apps = service_->applications();
    const auto same = [&](const PLRunningApplication& a) { return a.processID == *current->srcID(); };
    if (std::any_of(apps.begin(), apps.end(), same)) {
        // The same process plays (again): streaming once its capture has a stream.
        if (status() == MultiAudioSourceStatusStreaming)
            return;
        bool capturing = false;
        {
            std::lock_guard g(monitor_);
            // The open capture may have gained its stream by itself; then only the state has to
            // follow. Otherwise a new capture is opened.
            capturing = d_->capture && d_->capture->streamCount() > 0;
            if (capturing) {
                setRunning(true);
                setStatus(MultiAudioSourceStatusStreaming);
            }
        }
        if (capturing)
            notifyDelegateActiveAudioSourceStatusChanged();
        else
            refreshCaptureStreamAndStart(true);
        return;
    }
    // No program has the current process id at this point, so a match here is the same program
    // under a new one.
    for (const PLRunningApplication& a : apps) {
        auto fresh = descriptionForApp(a.name, a.processID);
        if (current->srcIsEqual(*fresh)) {
            PLLog("\t\tapp %s was relaunched and ready for use", qUtf8Printable(current->srcName().value_or(QString())));
            beginStreamingFromSource(fresh);
            // beginStreamingFromSource() tells the delegate only when a stream started; this
            // reports the change of process in either case.
            notifyDelegateActiveAudioSourceStatusChanged();
            return;
        }
    }
    // The check keeps a loss from being reported again at each list change. The current source is
    // not cleared, so the loop above can recognise the program when it returns.
    if (status() != MultiAudioSourceStatusSourceLost) {
        PLLog("\t\tapp %s was terminated while in use", qUtf8Printable(current->srcName().value_or(QString())));
        setStatus(MultiAudioSourceStatusSourceLost);
        notifyDelegateActiveAudioSourceStatusChanged();
    }
}
