/*
 * Plays the sound of one layer or preview. A provider fills each buffer, which then passes the
 * pre-fader tap, the meter, the volume, the limiter and the post-fader tap on its way to a device
 * output or an internal clocked one. Controls and attributes change the request, and
 * updateAudioOutput turns it into a target, a format and a routing. What the IO thread reads is
 * published as one constant record with a version number. audioLock_ guards the choice and start
 * of the output, providerLock_ each publish. With neither audio nor a listener, the output stops
 * after a delay.
 */
#include "media/players/MediaPlayerAudioController.h"

#include "audio/LayerAudioMeter.h"
#include "audio/LayerAudioTap.h"
#include "audio/PLAudioChannelResolution.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioPeakLimiter.h"
#include "media/players/AUHALOutput.h"
#include "media/players/MediaPlayerAVFButtonImages.h"
#include "media/players/MediaPlayerAudioProviderProtocol.h"
#include "media/players/PLHostClockAudioOutput.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioPCMBufferVolume.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// These titles are also compared with requests, including names that come from saved snapshots, so
// a changed title would change how older files are read.
const QString MediaPlayerAudioController::kDefaultOutputTitle = QStringLiteral("<Default Output>");
const QString MediaPlayerAudioController::kInternalOnlyTitle = QStringLiteral("<Internal Only>");

namespace {

// Read by every buffer: a plain global, so the IO thread checks no guard of a static.
std::atomic<bool> gClippingProtection{true};

// Set at class set-up from "audioClippingProtection": on unless a number says otherwise.
void loadClippingProtectionOnce()
{
    // The static runs this once, even when several threads arrive together, so later calls do not
    // overwrite what setAudioClippingProtection has stored.
    static const bool loaded = [] {
        const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("audioClippingProtection"));
        const auto type = v.typeId();
        // A stored text is not a number and leaves the protection on, whatever it says; a stored 0
        // or false turns it off.
        const bool isNumber = type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::LongLong ||
                              type == QMetaType::Double || type == QMetaType::UInt || type == QMetaType::ULongLong;
        gClippingProtection.store(isNumber ? v.toBool() : true);
        return true;
    }();
    (void)loaded;
}

std::atomic<double> gDeferredStopDelay{MediaPlayerAudioController::kDeferredStopSeconds};

// The stage whose buffer this thread renders: one released there (its provider held the last
// reference) is deleted once that buffer is done, not under it.
thread_local MediaPlayerAudioController* tlsRenderingStage = nullptr;

} // namespace

// What the IO thread reads on every buffer, in one published value: one borrow a buffer.
struct MediaPlayerAudioController::IOState {
    // This reference keeps the provider alive while the IO thread's copy of the record is out,
    // which lets a buffer use a bare pointer to it.
    std::shared_ptr<MediaPlayerAudioProviderProtocol> provider;
    PLAudioRoutingMap tapRoutingMap = PLAudioRoutingMapFromRouting(nullptr);
    uint32_t tapLayoutTag = kStereoLayoutTag;
    LayerAudioMeterWeights tapMeterWeights;

    // The weights start in step with the stereo tag above. updateAudioOutput makes them again only
    // when the layout tag or the mix channel count differs.
    IOState() { LayerAudioMeterWeightsMake(&tapMeterWeights, kStereoLayoutTag, 2); }
};

// ---------------------------------------------------------------- class level

bool MediaPlayerAudioController::audioClippingProtection()
{
    loadClippingProtectionOnce();
    return gClippingProtection.load();
}

void MediaPlayerAudioController::setAudioClippingProtection(bool on)
{
    // The stored default is loaded first, or a later first load would write it over the value set
    // here.
    loadClippingProtectionOnce();
    gClippingProtection.store(on);
}

void MediaPlayerAudioController::setDeferredStopDelayForTesting(double seconds)
{
    // NaN, infinity and negative values fall back to the standard delay; zero is accepted.
    gDeferredStopDelay.store(std::isfinite(seconds) && seconds >= 0 ? seconds : kDeferredStopSeconds);
}

bool MediaPlayerAudioController::IsDefaultOutputRequest(const QVariant& name)
{
    // An invalid variant or one that is not a string counts as the default output, and so do an
    // empty string and three fixed titles. A device name such as "Desk" does not.
    if (!name.isValid() || name.typeId() != QMetaType::QString)
        return true;
    const QString s = name.toString();
    return s.isEmpty() || s == kDefaultOutputTitle || s == QLatin1String("DefaultOutput") ||
           s == QLatin1String("<System Default Output>");
}

bool MediaPlayerAudioController::IsNamedOutputRequest(const QVariant& name)
{
    // The internal-only title is neither a default nor a named request, so updateAudioOutput gives
    // it automatic channels.
    return !IsDefaultOutputRequest(name) && name.toString() != kInternalOnlyTitle;
}

// ---------------------------------------------------------------- creation and teardown

std::shared_ptr<MediaPlayerAudioController> MediaPlayerAudioController::create()
{
    // The last reference can go while this stage is rendering a buffer on the same thread. The
    // flag then hands the deletion to _renderOutputBuffer, which does it after the buffer.
    std::shared_ptr<MediaPlayerAudioController> stage(new MediaPlayerAudioController(), [](MediaPlayerAudioController* p) {
        if (tlsRenderingStage == p)
            p->deleteAfterRender_ = true;
        else
            delete p;
    });
    // Wiring and observing wait until the shared pointer exists. In the constructor weak_from_this
    // would give an empty pointer, and the callbacks made from it would do nothing.
    stage->_wireControls();
    stage->_observe();
    if (isMainThread()) {
        stage->_applyMuteButtonImageTiles();
        stage->updateAudioOutputsMenu();
    } else {
        // Away from the main thread, the button images and menus are sent there and may arrive
        // after create has returned; the weak reference lets the stage go in the meantime.
        runOnMain([weak = std::weak_ptr<MediaPlayerAudioController>(stage)] {
            if (auto self = weak.lock())
                self->_applyMuteButtonImageTiles();
        });
        stage->_syncMenusToRequestOnMain();
    }
    return stage;
}

// records_ starts with a default IOState, so the code that loads it can use the result without a
// null test.
MediaPlayerAudioController::MediaPlayerAudioController()
    : volumeSlider_(SliderUIObject::create()),
      muteButton_(ButtonUIObject::create()),
      outputsPopUp_(PopUpButtonUIObject::create()),
      channelsPopUp_(PopUpButtonUIObject::create()),
      audioPassThru_(std::make_shared<AUHALOutput>()),
      internalOutput_(std::make_shared<PLHostClockAudioOutput>()),
      records_(std::make_shared<const IOState>()),
      preFaderTap_(std::make_shared<LayerAudioTap>()),
      postFaderTap_(std::make_shared<LayerAudioTap>()),
      outputLimiter_(PLAudioPeakLimiter::createWithChannelCount(8)),
      audioMeter_(std::make_unique<LayerAudioMeter>()),
      devices_(*this),
      menus_(*this, request_),
      attributes_(*this, request_, menus_)
{
    // Loading the setting here lets the render path read the plain atomic without going through
    // the static's guard.
    loadClippingProtectionOnce();
}

MediaPlayerAudioController::~MediaPlayerAudioController()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", "<MediaPlayerAudioController>");
        prepareToBeDeleted();
    }
    // An output started by an update that raced the teardown renders into this stage: it stops
    // before the members it reads go.
    audioPassThru_->stop();
    internalOutput_->stop();
    _dropIORecords();
}

void MediaPlayerAudioController::prepareToBeDeleted()
{
    // The exchange lets just one caller tear down, even when two threads arrive together. The
    // calls that test deleted_ return early from here on.
    if (deleted_.exchange(true))
        return;
    // The observers go first, so that no notice asks for a new output during the teardown. The
    // outputs stop next, because _dropIORecords leaves the IO copies alone while one is running.
    _stopObserving();
    audioPassThru_->stop();
    internalOutput_->stop();
    _dropIORecords();
    devices_.retireSourceDevices();
    preFaderTap_->prepareToBeDeleted();
    postFaderTap_->prepareToBeDeleted();
    // Declared outside the locked block, so the retired record is let go after providerLock_ is
    // free. A provider whose destructor called clearAudioProvider would otherwise wait on a lock
    // its own thread holds.
    Dropped dropped;
    {
        std::lock_guard g(providerLock_);
        dropped = _publishProvider(nullptr);
    }
    volumeSlider_->prepareToBeDeleted();
    muteButton_->prepareToBeDeleted();
    outputsPopUp_->prepareToBeDeleted();
    channelsPopUp_->prepareToBeDeleted();
}

// ---------------------------------------------------------------- provider

std::shared_ptr<MediaPlayerAudioProviderProtocol> MediaPlayerAudioController::audioProvider() const
{
    // The caller gets its own reference, so the provider stays alive for it even if another thread
    // replaces it at once.
    return records_.load()->provider;
}

MediaPlayerAudioController::Dropped MediaPlayerAudioController::_publishProvider(std::shared_ptr<MediaPlayerAudioProviderProtocol> provider)
{
    // The caller releases them after its lock; one a buffer still renders is let go on the main
    // thread after that buffer.
    Dropped dropped;
    // Published records are never changed in place: a copy takes over the routing and weights and
    // gets the new provider. Callers hold providerLock_, since two copies made side by side would
    // lose one of the changes.
    auto next = std::make_shared<IOState>(*records_.load());
    next->provider = std::move(provider);
    _publishRecords(std::move(next), &dropped);
    return dropped;
}

void MediaPlayerAudioController::_publishRecords(std::shared_ptr<const IOState> next, Dropped* dropped)
{
    records_.publish(std::move(next), dropped);
    // The number rises after the publish and with release order, so a buffer that sees the new
    // number through its acquire load also finds the new records, or later ones.
    recordsVersion_.fetch_add(1, std::memory_order_release);
}

void MediaPlayerAudioController::_dropIORecords()
{
    std::lock_guard g(audioLock_);   // starts happen under it
    // The IO fields are plain members without a lock of their own, so they are cleared only when
    // no buffer can be reading them.
    if (tlsRenderingStage == this || outputRunning())
        return;
    // Never the last reference: the published value keeps what a copy still holds.
    ioRecords_.reset();
    ioProvider_ = nullptr;
    // With the number back at 0, the comparison in _renderBuffer calls for a new copy once a
    // publish has raised the published one.
    ioRecordsVersion_ = 0;
}

void MediaPlayerAudioController::setAudioProvider(const std::shared_ptr<MediaPlayerAudioProviderProtocol>& provider)
{
    if (deleted_.load())
        return;
    Dropped dropped;
    {
        std::lock_guard g(providerLock_);
        // Setting the same provider again publishes nothing, so the IO thread has nothing to copy.
        // A new provider is only put in place here: the output, format and routing follow with the
        // next applyAudioOutput.
        const auto old = audioProvider();
        if (old == provider)
            return;
        dropped = _publishProvider(provider);
    }
}

bool MediaPlayerAudioController::clearAudioProvider(const MediaPlayerAudioProviderProtocol* provider)
{
    if (!provider)
        return false;
    Dropped dropped;
    {
        std::lock_guard g(providerLock_);
        // Only the provider still in place is removed. If A has been replaced by B, a late call
        // for A returns false and B plays on.
        const auto old = audioProvider();
        if (old.get() != provider)
            return false;
        dropped = _publishProvider(nullptr);
    }
    // The meter shows no channels at once, while the output runs on for the delay, so a provider
    // that follows soon finds it still going.
    _setMeteredChannelCountHasAudio(false, kStereoLayoutTag);
    scheduleDeferredOutputStop();
    return true;
}

// ---------------------------------------------------------------- levels

void MediaPlayerAudioController::_setMeteredChannelCountHasAudio(bool hasAudio, uint32_t layoutTag)
{
    // The low 16 bits of a layout tag hold its channel count. No audio gives 0, mono gives 1 and
    // everything else 2, so a six-channel source is metered as two.
    meteredChannelCount_.store(!hasAudio ? 0 : ((layoutTag & 0xFFFF) == 1 ? 1 : 2));
}

void MediaPlayerAudioController::volumeControlsUsed()
{
    if (deleted_.load())
        return;
    // Mute wins without moving the slider: at 0.8 with mute on the volume is 0.0, and it returns
    // to 0.8 when mute goes off. A value that is not finite ends as silence.
    const double v = muteButton_->intValue() == 1 ? 0.0 : volumeSlider_->rangedValue();
    audioVolume_.store(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
}

void MediaPlayerAudioController::setVolume(double volume)
{
    // std::clamp would pass NaN on to the slider; infinity needs no such test, as it is clamped to
    // 1.0.
    if (std::isnan(volume))
        return;
    volumeSlider_->setValueWithRangedValue(std::clamp(volume, 0.0, 1.0), true);
}

void MediaPlayerAudioController::readAudioLevelsPostFader(float* postFader, float* preFader) const
{
    // The levels are read into local arrays first, so either pointer may be null. One that is
    // given needs room for three floats.
    float pre[3] = {0, 0, 0}, post[3] = {0, 0, 0};
    // With the protection off the peak is infinite, so no finite level is held down to it.
    const float peak = audioClippingProtection() ? outputLimiter_->ceiling() : std::numeric_limits<float>::infinity();
    audioMeter_->readLevels(pre, audioVolume_.load(), peak, post);
    if (postFader)
        std::copy(post, post + 3, postFader);
    if (preFader)
        std::copy(pre, pre + 3, preFader);
}

// ---------------------------------------------------------------- the road of one buffer

// The output calls this only while it runs: the stage stops both outputs (which waits for a
// buffer in progress) before any of what it reads here goes, so it holds no reference to itself.
// Hot: the render path's code is laid out with the rest of the output callback's.
[[gnu::hot]] void MediaPlayerAudioController::_renderOutputBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* time)
{
    // A null list with a count of 0 means that the result stays in the buffer and is not added
    // into the device's.
    _renderOutputBuffer(buffer, nullptr, 0, time);
}

[[gnu::hot]] void MediaPlayerAudioController::_renderOutputBuffer(PLAudioPCMBuffer& buffer, float* const* into, uint32_t intoCount,
                                                                  const PLAudioTime* time)
{
    // The earlier mark is put back instead of null, so a stage rendered from within another
    // stage's buffer leaves the outer one still marked.
    MediaPlayerAudioController* const outer = tlsRenderingStage;
    tlsRenderingStage = this;
    _renderBuffer(buffer, into, intoCount, time);
    tlsRenderingStage = outer;
    // The member can still be read because the deleter only set this flag. Nothing may touch the
    // stage after the delete.
    if (deleteAfterRender_)
        delete this;   // its teardown stopped the output: no further buffer comes here
}

[[gnu::hot]] void MediaPlayerAudioController::_renderBuffer(PLAudioPCMBuffer& buffer, float* const* into, uint32_t intoCount,
                                                            const PLAudioTime* time)
{
    // A copy of the records is taken only after a publish: the copy the thread let go is never
    // the last (the published value keeps retired ones while a copy is out), so nothing is freed
    // here.
    if (const uint32_t version = recordsVersion_.load(std::memory_order_acquire); version != ioRecordsVersion_) {
        // The version was read before the records. If a publish falls in between, newer records
        // are kept under the older number, and the next buffer merely copies once more.
        std::shared_ptr<const IOState> next = records_.load();
        ioRecords_.swap(next);
        ioRecordsVersion_ = version;
        // The pointer, map and tag are taken out of the record here, so the buffers that follow
        // read them directly. The pointer stays good as long as ioRecords_ holds the record.
        ioProvider_ = ioRecords_->provider.get();
        ioRoutingMap_ = ioRecords_->tapRoutingMap;
        ioLayoutTag_ = ioRecords_->tapLayoutTag;
    }
    // What this buffer reads next is cold after a period of other work: asked for at once, it
    // arrives while the provider renders. An idle tap or meter is skipped (whether they are is
    // asked now, where the output had it come in ahead): the memory they write is left alone.
    const bool preWanted = preFaderTap_->ioWanted();
    const bool meterWanted = audioMeter_->ioWanted();
    if (meterWanted)
        audioMeter_->prefetchForIO();
    outputLimiter_->prefetchForProcessing();
    // A missing provider and one that returns false both give silence. The whole capacity is
    // zeroed, not just frameLength, so no old samples remain whatever length the provider left
    // behind.
    MediaPlayerAudioProviderProtocol* const provider = ioProvider_;
    if (!provider || !provider->renderAudioToBuffer(buffer, time))
        for (uint32_t c = 0; c < buffer.channelCount(); ++c)
            std::memset(buffer.floatChannelData()[c], 0, sizeof(float) * buffer.frameCapacity());

    // The tap and the meter read the samples before the volume changes them.
    // readAudioLevelsPostFader gets its post-fader levels later, from these measurements and the
    // current volume.
    const double hostTime = LayerAudioTap::hostTimeOfIOTime(time);
    if (preWanted)
        preFaderTap_->ioWriteFromBuffer(&buffer, &ioRoutingMap_, ioLayoutTag_, hostTime);
    if (meterWanted) {
        const auto view = LayerAudioDeviceBuffer::planar(buffer.floatChannelData(), buffer.frameLength(), buffer.channelCount(),
                                                         buffer.format().streamDescription.sampleRate);
        audioMeter_->ioMeasureBuffer(view, &ioRoutingMap_, &ioRecords_->tapMeterWeights);
    }

    // Stored only on a change: a store per buffer would be a locked instruction.
    const double now = audioVolume_.load();
    // The adjustment is skipped only when both volumes are 1.0. Going from 0.5 to 1.0 still needs
    // this buffer adjusted from the one to the other; the next buffer finds 1.0 twice and skips
    // it.
    const double last = audioLastVolume_.load();
    if (!(now == 1.0 && last == 1.0))
        PLAudioPCMBufferAdjustVolume(buffer, float(last), float(now));
    if (last != now)
        audioLastVolume_.store(now);

    // The setting is a lone flag with no other data behind it, so a relaxed load is enough, and
    // the limiter is told only when its state differs.
    if (const bool on = gClippingProtection.load(std::memory_order_relaxed); outputLimiter_->enabled() != on)
        outputLimiter_->setEnabled(on);
    // Without a post-fader listener the limited buffer is only added into the device's: the
    // limiter does that as it delays it.
    if (into && !postFaderTap_->ioWanted()) {
        outputLimiter_->processDeviceBufferAddingInto(&buffer, &ioRoutingMap_, into, intoCount);
        return;
    }
    // Here the limiter works in place, so the post-fader tap hears the limited sound before it is
    // added to the device's buffers.
    outputLimiter_->processDeviceBuffer(&buffer, &ioRoutingMap_);

    // Asked again because a buffer without a device list also comes this way, whether or not
    // anyone listens.
    if (postFaderTap_->ioWanted())
        postFaderTap_->ioWriteFromBuffer(&buffer, &ioRoutingMap_, ioLayoutTag_, hostTime);
    if (into)
        buffer.addInto(into, intoCount, buffer.frameLength());
}

// ---------------------------------------------------------------- output

void MediaPlayerAudioController::applyAudioOutput()
{
    // updateAudioOutput takes no audioLock_ itself and relies on its caller to hold it.
    std::lock_guard g(audioLock_);
    updateAudioOutput();
}

bool MediaPlayerAudioController::_sourcesListening() const
{
    return preFaderTap_->holdsOutput() || postFaderTap_->holdsOutput();
}

QString MediaPlayerAudioController::lastAudioDeviceUID() const
{
    // The string is copied under the lock, as an update on another thread may be replacing it.
    std::lock_guard g(audioLock_);
    return lastAudioDeviceUID_;
}

bool MediaPlayerAudioController::outputRunning() const
{
    return audioPassThru_->running() || internalOutput_->running();
}

std::shared_ptr<MediaPlayerAudioOutput> MediaPlayerAudioController::_outputForInternalOnly(bool internalOnly) const
{
    return internalOnly ? internalOutput_ : audioPassThru_;
}

void MediaPlayerAudioController::updateAudioOutput()
{
    if (deleted_.load())
        return;
    // Raising the number calls off a pending deferred stop: a timer set with 5 finds 6 and gives
    // up.
    audioStopGeneration_.fetch_add(1);
    const QString name = desiredAudioOutputName();

    // 2. The internal-only flip stops the output no longer used.
    const bool internalOnly = layerMode_.load() && name == kInternalOnlyTitle;
    // The exchange returns the former mode, so the stop and the notice happen on a real change and
    // not on every update.
    if (internalOnly_.exchange(internalOnly) != internalOnly) {
        if (internalOnly)
            audioPassThru_->stop();
        else
            internalOutput_->stop();
        // With no last target, step 10 cannot keep an output and has to start the one now chosen.
        lastAudioDeviceUID_.clear();
        std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock())
                if (!self->deleted())
                    NotificationCenter::defaultCenter().post(MediaPlayerAudioControllerInternalOnlyChangedNotification,
                                                             self.get());
        });
    }

    // 3.
    const auto provider = audioProvider();
    // A listening tap is enough to keep the output going without a provider; its buffers are then
    // silent.
    const bool listening = _sourcesListening();
    if (!provider && !listening) {
        _setMeteredChannelCountHasAudio(false, kStereoLayoutTag);
        scheduleDeferredOutputStop();
        return;
    }

    // 4, 5. The request and the selection.
    auto selection = desiredChannelSelection();
    // A channel choice belongs to a named device. With the default or the internal-only output it
    // gives way to the automatic selection.
    if (!selection || !IsNamedOutputRequest(name))
        selection = PLAudioChannelSelection::automaticSelection();
    QString request;
    // A layer's own request comes first. A preview, or a layer with a null name, takes the stored
    // settings, each under its own set of keys.
    if (layerMode_.load() && !name.isNull()) {
        request = name;
    } else {
        const bool preview = !layerMode_.load();
        const QString deviceKey = preview ? QStringLiteral("QTAudioPreviewDevice") : QStringLiteral("QTAudioDefaultDevice");
        const QString legacyKey = preview ? QStringLiteral("QTAudioPreviewChannel") : QStringLiteral("QTAudioDefaultChannel");
        const QString selectionKey =
            preview ? QStringLiteral("QTAudioPreviewChannelSelection") : QStringLiteral("QTAudioDefaultChannelSelection");
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QVariant stored = defaults.objectForKey(deviceKey);
        // A stored default marker leaves the request empty, which sends step 6 to the registry's
        // default device.
        if (!IsDefaultOutputRequest(stored))
            request = stored.toString();
        // Stored channel settings replace the selection as soon as one of the two keys exists. If
        // they give none, the automatic selection steps in, so step 9 has one to use.
        if (defaults.objectForKey(legacyKey).isValid() || defaults.objectForKey(selectionKey).isValid()) {
            selection = PLAudioChannelSelection::selectionFromDefaults(defaults, legacyKey, 0, selectionKey);
            if (!selection)
                selection = PLAudioChannelSelection::automaticSelection();
        }
    }

    // 6. The target.
    std::shared_ptr<PLAudioDevice> device;
    QString targetUID;
    if (internalOnly) {
        // The internal output has no device UID, so this text with its rate and channel count
        // serves as the target that step 10 compares.
        targetUID = QStringLiteral("MirxInternalOnlyAudioOutput:%1:%2")
                        .arg(kPLHostClockAudioDefaultSampleRate, 0, 'f', 0)
                        .arg(kPLHostClockAudioDefaultChannelCount);
        selection = PLAudioChannelSelection::automaticSelection();
    } else {
        PLAudioManager& registry = PLAudioManager::defaultManager();
        // A requested device that is not found gives way to the default one. If there is no
        // default either, the UID is empty and step 10 starts afresh each time.
        if (!request.isEmpty())
            device = registry.outputDeviceWithUID(request, request);
        if (!device)
            device = registry.defaultOutputDevice();
        targetUID = device ? device->deviceUID() : QString();
    }

    // 7. What the meter says.
    const bool hasAudio = provider && provider->hasAudio();
    const uint32_t sourceTag = hasAudio ? provider->nativeAudioLayoutTag() : kStereoLayoutTag;
    // The provider is read a second time: if it was cleared or replaced during this update, the
    // meter shows nothing instead of the old provider's channels.
    if (hasAudio && audioProvider() != provider)
        _setMeteredChannelCountHasAudio(false, kStereoLayoutTag);
    else
        _setMeteredChannelCountHasAudio(hasAudio, sourceTag);

    // 8.
    if (!hasAudio && !listening) {
        // The provider is there but has no sound and nobody listens, so a running output is let go
        // after the delay and no new one is started.
        scheduleDeferredOutputStop();
        return;
    }

    // 9. The routing.
    std::shared_ptr<const PLAudioOutputRouting> routing;
    if (hasAudio) {
        uint32_t outputChannels = kPLHostClockAudioDefaultChannelCount;
        if (!internalOnly) {
            const auto format = device ? device->outputFormat() : std::nullopt;
            // A missing device, or one that gives no format, is routed as two channels.
            outputChannels = format ? format->streamDescription.channelsPerFrame : 2;
        }
        routing = selection->resolutionForOutputChannelCount(outputChannels, sourceTag)->outputRouting();
    }

    // 10. Keep or (re)start the output.
    const auto output = _outputForInternalOnly(internalOnly);
    // The output is kept only for the same, non-empty target and while it still runs, so one that
    // has stopped is started again. When just the channels change, the running output goes on and
    // picks up the new routing through step 12.
    const bool keep = lastAudioDeviceUID_ == targetUID && !targetUID.isEmpty() && output->running();
    if (!keep) {
        // The old output stops before its rate, device or hot memory changes, so no buffer runs
        // during the change. The casts hold because the constructor made each output with exactly
        // this type.
        output->stop();
        if (internalOnly)
            static_cast<PLHostClockAudioOutput*>(output.get())
                ->setSampleRate(kPLHostClockAudioDefaultSampleRate, kPLHostClockAudioDefaultChannelCount);
        else {
            auto* deviceOutput = static_cast<AUHALOutput*>(output.get());
            deviceOutput->setDevice(device);
            // The first range runs from recordsVersion_ to the end of audioLastVolume_. The class
            // must keep declaring them in this order, with the members a buffer reads between
            // them; reversed, the size would wrap to a huge number.
            const auto* hot = reinterpret_cast<const char*>(&recordsVersion_);
            deviceOutput->setHotMemory({{hot, size_t(reinterpret_cast<const char*>(&audioLastVolume_ + 1) - hot)},
                                        {outputLimiter_.get(), outputLimiter_->processingHotBytes()},
                                        {preFaderTap_->ioHotMemory(), 1},
                                        {postFaderTap_->ioHotMemory(), 1},
                                        {audioMeter_->ioHotMemory(), audioMeter_->ioHotBytes()}});
        }
    }

    // 11. The provider hears the format and routing it renders for.
    if (hasAudio) {
        // This comes before the start in step 14, so the first buffer of a new output is already
        // rendered in the right format.
        provider->setAudioOutputFormat(output->outputFormat());
        provider->setAudioOutputRouting(routing);
    }

    // 12. The records the IO thread copies.
    {
        // Without audio the routing is null, so the map is the one for no routing and the tag
        // falls back to stereo, as in a new IOState.
        const PLAudioRoutingMap map = PLAudioRoutingMapFromRouting(routing.get());
        const uint32_t tag = routing ? routing->layoutTag() : kStereoLayoutTag;
        // Only this function (under audioLock_) changes them; a provider change goes in between.
        Dropped dropped;
        // Declared after dropped, the guard is destroyed first at the end of the block, so the
        // retired records are released without the lock.
        std::lock_guard p(providerLock_);
        // The copy is made from the newest records under the lock, so a provider set earlier in
        // this update is kept.
        auto next = std::make_shared<IOState>(*records_.load());
        if (next->tapMeterWeights.layoutTag != tag || next->tapMeterWeights.channelCount != map.mixChannelCount)
            LayerAudioMeterWeightsMake(&next->tapMeterWeights, tag, map.mixChannelCount);
        next->tapRoutingMap = map;
        next->tapLayoutTag = tag;
        _publishRecords(std::move(next), &dropped);
    }

    // 13, 14.
    if (!keep) {
        // The limiter delays what it is given; without the reset, samples left from the last run
        // could sound in the first buffer.
        outputLimiter_->requestReset();
        const auto render = [this](PLAudioPCMBuffer& buffer, const PLAudioTime* time) { _renderOutputBuffer(buffer, time); };
        // The internal output renders into the buffer alone. The device output also hands over the
        // device's own buffers, so the limiter can add into them directly.
        if (internalOnly)
            output->startOutputWithBlock(render);
        else
            static_cast<AUHALOutput*>(output.get())
                ->startOutputWithMixBlock([this](PLAudioPCMBuffer& buffer, float* const* into, uint32_t intoCount, const PLAudioTime* time) {
                    _renderOutputBuffer(buffer, into, intoCount, time);
                });
    }
    lastAudioDeviceUID_ = targetUID;

    // 15.
    if (hasAudio && !audioProvider() && !_sourcesListening())
        scheduleDeferredOutputStop();
}

void MediaPlayerAudioController::scheduleDeferredOutputStop()
{
    // A stage that is not running has nothing to stop, and a tap that still holds the output keeps
    // it going.
    if (deleted_.load() || !outputRunning() || _sourcesListening())
        return;
    // fetch_add returns the old number, so the added 1 gives this request its own: from 7 it takes
    // 8. Another request makes that 9, the first timer gives up and the wait starts over.
    const quint64 generation = audioStopGeneration_.fetch_add(1) + 1;
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    // Seconds become whole milliseconds, rounded to the nearest: 0.25 gives 250.
    const int delayMs = int(std::lround(gDeferredStopDelay.load() * 1000.0));
    runOnMain([weak, generation, delayMs] {
        // The timer is set from the main thread, where an event loop runs to fire it; on a worker
        // thread without one it would never fire.
        QTimer::singleShot(delayMs, QCoreApplication::instance(), [weak, generation] {
            const auto self = weak.lock();
            if (!self || self->deleted() || self->audioStopGeneration_.load() != generation)
                return;
            // The main thread does not wait for an update in progress, which may take time to stop
            // and start a device.
            std::unique_lock lock(self->audioLock_, std::try_to_lock);
            if (!lock.owns_lock())
                return;   // the next update or schedule decides again
            const auto provider = self->audioProvider();
            const bool hasAudio = provider && provider->hasAudio();
            // Everything is tested again under the lock, as it may have changed since the first
            // look. A provider without audio does not prevent the stop, but a listener does.
            if (self->deleted() || self->audioStopGeneration_.load() != generation || self->_sourcesListening() || hasAudio)
                return;
            self->audioPassThru_->stop();
            self->internalOutput_->stop();
            // The copies go after both outputs have stopped, since _dropIORecords does nothing
            // while one runs. Clearing the UID then makes the next update start an output again.
            self->_dropIORecords();
            self->lastAudioDeviceUID_.clear();
        });
    });
}

void MediaPlayerAudioController::layerAudioSourceListeningChanged()
{
    if (deleted_.load())
        return;
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    // The update runs on the main thread, whichever thread the listener came or went on. It
    // decides from the listeners there at that moment, so several changes in a row do no harm.
    runOnMain([weak] {
        if (auto self = weak.lock())
            if (!self->deleted())
                self->applyAudioOutput();
    });
}

// ---------------------------------------------------------------- controls

void MediaPlayerAudioController::_wireControls()
{
    // The range and the start values are set before the actions are attached, so this set-up does
    // not run volumeControlsUsed.
    volumeSlider_->setMinRange(0.0);
    volumeSlider_->setMaxRange(1.0);
    volumeSlider_->setDefaultValue(1.0);
    volumeSlider_->setValueWithRangedValue(1.0, false);
    volumeSlider_->setSliderName(QStringLiteral("Volume"));
    muteButton_->setButtonType(1);   // toggle
    muteButton_->setTitle(QStringLiteral("Mute"));
    // The volume follows its controls on the thread that moved them (a receiver's, the render
    // pass reads the atomic); the pop-ups build menus and so act on the main thread.
    volumeSlider_->setTriggerOnMain(false);
    muteButton_->setTriggerOnMain(false);
    outputsPopUp_->setTriggerOnMain(true);
    channelsPopUp_->setTriggerOnMain(true);
    // The stage owns the controls and the controls hold these actions; a strong reference here
    // would form a circle, and the stage would never be released.
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    const auto volumeUsed = [weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->volumeControlsUsed();
    };
    volumeSlider_->setAction(volumeUsed);
    muteButton_->setAction(volumeUsed);
    outputsPopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->audioOutputMenuUsed();
    });
    channelsPopUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (auto self = weak.lock())
            self->audioChannelsMenuUsed();
    });
}

void MediaPlayerAudioController::_applyMuteButtonImageTiles()
{
    if (deleted())
        return;
    MediaPlayerAVFButtonImages::shared().dress({{MediaPlayerAVFButtonImages::kMute, muteButton_.get()}});
}

void MediaPlayerAudioController::_observe()
{
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A theme edit tints the movie player's images again.
    observers_.emplace_back(center.addMainThreadObserver(kMediaPlayerAVFButtonImagesReload, nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->_applyMuteButtonImageTiles();
    }));
    observers_.emplace_back(center.addMainThreadObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->updateAudioOutputsMenu();
    }));
    observers_.emplace_back(center.addObserver(QTAudioDefaultsChangedNotification, nullptr, [weak](const PLNotification&) {
        auto self = weak.lock();
        // Changed defaults do not concern a layer with an output request of its own. A preview, or
        // a layer with a null name, follows them, the same split that updateAudioOutput makes.
        if (!self || (self->layerMode() && !self->desiredAudioOutputName().isNull()))
            return;
        self->_refreshAudioChannelsAndApply();
    }));
    // No such test is made here, because even a stage with a named request plays on the default
    // device while its own cannot be found.
    observers_.emplace_back(center.addMainThreadObserver(PLAudioDefaultOutputDeviceChangedNotification, nullptr,
                                                         [weak](const PLNotification&) {
                                                             if (auto self = weak.lock())
                                                                 self->_refreshAudioChannelsAndApply();
                                                         }));
}

void MediaPlayerAudioController::_stopObserving()
{
    for (auto& token : observers_)
        token.reset();
    observers_.clear();
}

void MediaPlayerAudioController::setUIItemDescription(const QString& description)
{
    volumeSlider_->setUIItemDescription(description);
    muteButton_->setUIItemDescription(description);
    // The pop-ups add what they choose: "Layer 1" becomes "Layer 1, Audio Output" and "Layer 1,
    // Audio Channels".
    outputsPopUp_->setUIItemDescription(QStringLiteral("%1, Audio Output").arg(description));
    channelsPopUp_->setUIItemDescription(QStringLiteral("%1, Audio Channels").arg(description));
}

// ---------------------------------------------------------------- requests and menus

void MediaPlayerAudioController::setAudioOutputName(const QVariant& name)
{
    if (deleted_.load())
        return;
    // The request comes first because the update reads it. The output is applied on the calling
    // thread, and the menus follow on the main thread, possibly after this call has returned.
    request_.adoptOutputRequest(name, layerMode_.load());
    applyAudioOutput();
    _syncMenusToRequestOnMain();
}

void MediaPlayerAudioController::setAudioChannelsValue(const QVariant& value)
{
    if (deleted_.load())
        return;
    request_.adoptChannelRequest(value);
    applyAudioOutput();
    _syncMenusToRequestOnMain();
}

void MediaPlayerAudioController::_syncMenusToRequestOnMain()
{
    std::weak_ptr<MediaPlayerAudioController> weak = weak_from_this();
    runOnMain([weak] {
        if (auto self = weak.lock())
            if (!self->deleted())
                self->updateAudioOutputsMenu();
    });
}

// ---------------------------------------------------------------- mode and reset

void MediaPlayerAudioController::setLayerMode(bool on)
{
    if (deleted_.load())
        return;
    // The mode is stored first because resetToDefault reads it. A change of mode drops the volume
    // and the request, and the output itself is not updated until the next applyAudioOutput.
    layerMode_.store(on);
    if (isMainThread())
        updateAudioOutputsMenu();
    else
        _syncMenusToRequestOnMain();
    resetToDefault();
}

void MediaPlayerAudioController::resetToDefault()
{
    if (deleted_.load())
        return;
    volumeSlider_->resetToDefault(false);
    outputsPopUp_->resetToDefault(false);
    // In preview mode the mute button is left as it is. If it was on, the volume worked out at the
    // end stays 0.0 although the slider is back at 1.0.
    if (layerMode_.load()) {
        muteButton_->resetToDefault(false);
        muteButton_->setIntValue(0, false);
    }
    volumeSlider_->setValueWithRangedValue(1.0, false);
    outputsPopUp_->selectItemAtIndex(0, false);
    channelsPopUp_->selectItemAtIndex(0, false);
    // A null name with the automatic selection means no request, so the next update takes the
    // stored settings.
    request_.store(QString(), PLAudioChannelSelection::automaticSelection());
    // The volume that the buffers read is worked out here, once the slider and the mute button
    // have their final state.
    volumeControlsUsed();
}

// ---------------------------------------------------------------- the jobs' calls

QStringList MediaPlayerAudioController::orderedAttributeKeysList() { return MediaPlayerAudioAttributes::orderedAttributeKeysList(); }
QStringList MediaPlayerAudioController::snapshotKeys() { return MediaPlayerAudioAttributes::snapshotKeys(); }

void MediaPlayerAudioController::setPublishedLayerName(const QString& name) { devices_.setPublishedLayerName(name); }
void MediaPlayerAudioController::retirePublishedSourceDevices() { devices_.retirePublishedSourceDevices(); }
std::shared_ptr<PLAudioDevice> MediaPlayerAudioController::preFaderSourceDevice() const { return devices_.preFaderSourceDevice(); }
std::shared_ptr<PLAudioDevice> MediaPlayerAudioController::postFaderSourceDevice() const { return devices_.postFaderSourceDevice(); }

QString MediaPlayerAudioController::audioOutputName() const { return request_.audioOutputName(); }
QVariant MediaPlayerAudioController::audioChannelsValue() const { return request_.audioChannelsValue(); }
// Null and empty are different answers: a null name sends updateAudioOutput to the stored
// settings.
QString MediaPlayerAudioController::desiredAudioOutputName() const { return request_.desiredAudioOutputName(); }
std::shared_ptr<const PLAudioChannelSelection> MediaPlayerAudioController::desiredChannelSelection() const
{
    return request_.desiredChannelSelection();
}

void MediaPlayerAudioController::updateAudioOutputsMenu() { menus_.updateAudioOutputsMenu(); }
void MediaPlayerAudioController::updateAudioChannelsMenu() { menus_.updateAudioChannelsMenu(); }
void MediaPlayerAudioController::_refreshAudioChannelsAndApply() { menus_.refreshAudioChannelsAndApply(); }
void MediaPlayerAudioController::audioOutputMenuUsed() { menus_.audioOutputMenuUsed(); }
void MediaPlayerAudioController::audioChannelsMenuUsed() { menus_.audioChannelsMenuUsed(); }

QVariantMap MediaPlayerAudioController::createSnapshot() const { return attributes_.createSnapshot(); }
void MediaPlayerAudioController::loadSnapshot(const QVariantMap& snapshot) { attributes_.loadSnapshot(snapshot); }
FileAttributeDescriptorList MediaPlayerAudioController::fileAttributes() const { return attributes_.fileAttributes(); }
QVariant MediaPlayerAudioController::valueForAttributeKey(const QString& key) const { return attributes_.valueForAttributeKey(key); }
void MediaPlayerAudioController::setValue(const QVariant& value, const QString& forAttributeKey)
{
    // Call this without audioLock_ held. The attributes take their own lock first and reach
    // audioLock_ through applyAudioOutput; two threads taking them in opposite orders could block
    // each other.
    attributes_.setValue(value, forAttributeKey);
}
// Each output or channel key in the dictionary updates the output by itself. With both audioOutput
// and audioChannels that is two updates, and the second keeps the running output if its target is
// the same.
void MediaPlayerAudioController::loadAttributesFromDictionary(const QVariantMap& dict) { attributes_.loadAttributesFromDictionary(dict); }
