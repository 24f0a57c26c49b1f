/*
 * Offers the backend's input devices as picker sources and streams the chosen one to the delegate.
 * sourceDescriptions() gives each device a run-time id that lasts while it stays listed, and
 * systemDevicesChanged() compares these ids to tell a device that stayed from one that was
 * reconnected or lost. beginStreamingFromSource() stops the old input, opens a new one through
 * open() and then publishes it with its state under monitor_. The ids have a lock of their own,
 * idsLock_.
 */
#include "audio/picker/MultiAudioSourceCAInputsHandler.h"

#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/additions/ImageAdditions.h"

#include <algorithm>

namespace {

const QString kDefaultInputUID = QStringLiteral("CADefaultInputUID");

QImage thumbnailNamed(const QString& name) { return PLImageNamed(name, QSize(16, 16)); }

MultiAudioSourceDescriptionPtr inputDescription(const QString& name, const QString& uid, std::optional<qint64> id)
{
    auto d = MultiAudioSourceDescription::create();
    d->setSrcTypeUID(QStringLiteral("CAInputsUID"));
    d->setSrcTypeName(QStringLiteral("Audio Inputs"));
    d->setSrcName(name);
    d->setSrcUID(uid);
    d->setSrcID(id);
    d->setSrcThumbnail(thumbnailNamed(QStringLiteral("microphone.square")));
    return d;
}

} // namespace

// An open input stream and the buffer its callbacks fill.
struct MultiAudioSourceCAInputsHandler::Input {
    std::shared_ptr<PLAudioPCMBuffer> buffer;
    std::unique_ptr<PLAudioStream> stream;   // closed first
    // The stream's callback writes to the buffer through a plain pointer to this object, so the
    // stream has to end while the buffer still exists.
    ~Input() { stream.reset(); }
};

std::shared_ptr<MultiAudioSourceCAInputsHandler> MultiAudioSourceCAInputsHandler::create(std::shared_ptr<PLAudioBackend> backend)
{
    std::shared_ptr<MultiAudioSourceCAInputsHandler> h(new MultiAudioSourceCAInputsHandler(std::move(backend)));
    std::weak_ptr<MultiAudioSourceCAInputsHandler> weak = h;
    // The observer holds only a weak pointer, so the notification centre does not keep the handler
    // alive and a late notification finds nothing to call.
    h->devicesChanged_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(PLAudioDevicesChangedNotification, nullptr,
                                                                                        [weak](const PLNotification&) {
                                                                                            if (auto me = weak.lock())
                                                                                                me->systemDevicesChanged();
                                                                                        }));
    return h;
}

MultiAudioSourceCAInputsHandler::MultiAudioSourceCAInputsHandler(std::shared_ptr<PLAudioBackend> backend) : backend_(std::move(backend)) {}

MultiAudioSourceCAInputsHandler::~MultiAudioSourceCAInputsHandler()
{
    devicesChanged_.reset();
    std::unique_ptr<Input> input;
    // Locals are destroyed in reverse order: the lock is released first, and then the input closes
    // its stream.
    std::lock_guard g(monitor_);
    input.swap(input_);
}

MultiAudioSourceDescriptionPtr MultiAudioSourceCAInputsHandler::descriptionForDefaultCAAudioDevice()
{
    // Without an id this entry is passed over by systemDevicesChanged(), so it is neither marked
    // as lost nor restarted there.
    return inputDescription(QStringLiteral("System Default"), kDefaultInputUID, std::nullopt);
}

QImage MultiAudioSourceCAInputsHandler::sourceTypeThumbnail() const { return thumbnailNamed(QStringLiteral("microphone")); }

QList<MultiAudioSourceDescriptionPtr> MultiAudioSourceCAInputsHandler::sourceDescriptions()
{
    QList<MultiAudioSourceDescriptionPtr> list{descriptionForDefaultCAAudioDevice(), MultiAudioSourceDescription::create()};
    // Without a usable backend the list still has its two fixed entries.
    if (!backend_ || !backend_->isAvailable())
        return list;
    QList<PLAudioDeviceInfo> inputs;
    for (const PLAudioDeviceInfo& d : backend_->devices())
        if (d.inputChannels > 0)
            inputs.append(d);
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const PLAudioDeviceInfo& a, const PLAudioDeviceInfo& b) { return a.name.toLower().localeAwareCompare(b.name.toLower()) < 0; });
    // A device seen at the last listing keeps its id and a new one takes the next number. ids_ is
    // then replaced by the devices present now, so an absent device is forgotten. With a as 1 and
    // b as 2, a listing without b keeps only a, and b comes back as 3.
    std::map<QString, qint64> ids;
    {
        std::lock_guard g(idsLock_);
        for (const PLAudioDeviceInfo& d : inputs) {
            auto it = ids_.find(d.uid);
            ids[d.uid] = it != ids_.end() ? it->second : nextID_++;
        }
        ids_ = ids;
    }
    // The shown name is made unique against the entries already in the list, while the UID stays
    // the device's own.
    for (const PLAudioDeviceInfo& d : inputs)
        list.append(inputDescription(uniqueSrcNameForDesiredName(d.name, list), d.uid, ids[d.uid]));
    return list;
}

std::unique_ptr<MultiAudioSourceCAInputsHandler::Input> MultiAudioSourceCAInputsHandler::open(const PLAudioStreamRequest& r)
{
    auto input = std::make_unique<Input>();
    // Room for the largest buffer a backend's stream gives; made before its callbacks start.
    constexpr std::uint32_t kCapacity = 16384;
    input->buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(r.sampleRate, std::uint32_t(r.channels)), kCapacity);
    // The callback keeps this plain pointer. It stays valid when the unique_ptr is moved to
    // input_, because the Input itself does not move.
    Input* in = input.get();
    // Buffers are timed by their samples: a callback woken late or early moves no buffer's time.
    input->stream = backend_->openInput(r, [this, in, channels = r.channels, rate = r.sampleRate, clock = PLAudioSampleClock()](
                                               const float* samples, std::uint32_t frames, std::uint64_t sampleTime) mutable {
        // Frames beyond the buffer's capacity are dropped: of 20000 frames, 16384 are kept.
        const std::uint32_t n = std::min(frames, in->buffer->frameCapacity());
        float* const* planes = in->buffer->floatChannelData();
        for (std::uint32_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                planes[c][f] = samples[f * std::uint32_t(channels) + std::uint32_t(c)];
        in->buffer->setFrameLength(n);
        // The clock lives in the callback, which is mutable for that reason, so each opened stream
        // starts with a new one.
        const double start = clock.hostTimeOfBuffer(std::int64_t(sampleTime), rate, PLAudioTime::hostTimeNow());
        const PLAudioTime time = PLAudioTime::timeWithHostTime(start, std::int64_t(sampleTime), rate);
        // The time is a local of the callback, so the pointer holds only during this call.
        pushAudioBufferToDelegate(in->buffer, &time);
    });
    // If the backend gave no stream the Input is discarded, so a non-null result always has one.
    return input->stream ? std::move(input) : nullptr;
}

MultiAudioSourceDescriptionPtr MultiAudioSourceCAInputsHandler::beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial)
{
    // The old input is closed before the new one is tried, so a failed start leaves nothing
    // streaming and no current source.
    stopStreaming();
    if (!backend_)
        return nullptr;
    auto match = bestDescriptionMatchForPartialDescription(partial);
    if (!match)
        return nullptr;
    PLAudioStreamRequest r;
    // For the default entry the device UID stays empty, which is also what inputDeviceUID() then
    // reports.
    if (!match->srcIsEqual(*descriptionForDefaultCAAudioDevice()))
        r.deviceUID = match->srcUID().value_or(QString());
    // Two channels are asked for unless the device is found in the list. Then its own count is
    // used, up to kMaxChannels, so a mono microphone is opened with 1.
    r.channels = 2;
    for (const PLAudioDeviceInfo& d : backend_->devices())
        if (d.uid == r.deviceUID && d.inputChannels > 0)
            r.channels = std::min<int>(d.inputChannels, int(PLAudioPCMBuffer::kMaxChannels));
    r.sampleRate = 48000;
    auto input = open(r);
    // The stream may run at another rate than the one asked for. If it reports 44100, the input is
    // opened again with 44100, so that the buffer's format and the times computed in the callback
    // use the real rate.
    if (input && input->stream->format().sampleRate != r.sampleRate) {
        r.sampleRate = input->stream->format().sampleRate;
        input = open(r);
    }
    if (!input) {
        PLLog("\t\tstart error: %s cannot be opened", qUtf8Printable(match->srcName().value_or(QString())));
        return nullptr;
    }
    // The input, its UID and the state change under one lock, so inputDeviceUID() cannot see a new
    // UID before its input is in place.
    std::lock_guard g(monitor_);
    input_ = std::move(input);
    inputUID_ = r.deviceUID;
    setCurrentSource(match);
    setRunning(true);
    setStatus(MultiAudioSourceStatusStreaming);
    return match;
}

void MultiAudioSourceCAInputsHandler::stopStreaming()
{
    // Declared outside the locked block, so the stream closes after monitor_ is released.
    std::unique_ptr<Input> input;
    {
        std::lock_guard g(monitor_);
        input.swap(input_);
        inputUID_.reset();
        setCurrentSource(nullptr);
        setRunning(false);
        setStatus(MultiAudioSourceStatusIdle);
    }
}

std::optional<QString> MultiAudioSourceCAInputsHandler::inputDeviceUID() const
{
    std::lock_guard g(monitor_);
    return inputUID_;
}

void MultiAudioSourceCAInputsHandler::systemDevicesChanged()
{
    // The listing comes first because it renews the ids compared below.
    const QList<MultiAudioSourceDescriptionPtr> list = sourceDescriptions();
    notifyDelegateSourceListChanged();
    const auto current = currentSource();
    if (!current || !current->srcID())
        return;
    // The same UID with another id means the device was away at some listing and came back, for
    // example as 3 after 2. The same UID and id mean it is still there and nothing is done. A
    // device that leaves and returns between two listings keeps its id and counts as still there.
    for (const auto& d : list) {
        if (d->srcUIDIsEqual(*current) && !d->srcIDIsEqual(*current)) {
            PLLog("\t\taudio device %s - %s was reconnected", qUtf8Printable(d->srcName().value_or(QString())),
                  qUtf8Printable(d->srcUID().value_or(QString())));
            beginStreamingFromSource(d);
            // beginStreamingFromSource() does not tell the delegate itself, so it is done here,
            // whether or not the device could be opened.
            notifyDelegateActiveAudioSourceStatusChanged();
            return;
        }
        if (d->srcUIDIsEqual(*current))
            return;
    }
    // One loss is reported once, however often the list changes afterwards. The current source is
    // kept, so its UID can be matched when the device returns.
    if (status() != MultiAudioSourceStatusSourceLost) {
        PLLog("\t\taudio device %s - %s was terminated while in use", qUtf8Printable(current->srcName().value_or(QString())),
              qUtf8Printable(current->srcUID().value_or(QString())));
        setStatus(MultiAudioSourceStatusSourceLost);
        notifyDelegateActiveAudioSourceStatusChanged();
    }
}
