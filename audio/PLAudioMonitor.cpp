/*
 * Turns stored settings into a playing output by recomputing the whole target each time. Device
 * notifications, new source choices and the provider's availability callback all end in _apply,
 * which picks a device and channel selection, points the provider at the source, and starts, keeps
 * or idles the output. Starting waits for the provider to have audio, so a first start normally
 * comes through its callback rather than the call that set the source. The render block shares
 * only the IO state with the rest, and a state string decides whether the delegate hears of a
 * pass.
 */
#include "audio/PLAudioMonitor.h"

#include "audio/AudioSeams.h"
#include "audio/PLAudioChannelResolution.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioPCMBufferVolume.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

std::shared_ptr<PLAudioMonitor> PLAudioMonitor::create(std::shared_ptr<PLAudioMonitorOutput> output)
{
    auto monitor = std::make_shared<PLAudioMonitor>(Key(), std::move(output));
    // Observing must follow make_shared: weak_from_this yields an empty pointer until a shared_ptr
    // owns the object, and every observer would then do nothing.
    monitor->observe();
    return monitor;
}

PLAudioMonitor::PLAudioMonitor(Key, std::shared_ptr<PLAudioMonitorOutput> output)
    : output_(std::move(output)), io_(std::make_shared<IOState>()),
      channelSelection_(PLAudioChannelSelection::automaticSelection()),
      resolvedChannelSelection_(PLAudioChannelSelection::automaticSelection())
{
}

PLAudioMonitor::~PLAudioMonitor()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", __func__);
        prepareToBeDeleted();
    }
}

void PLAudioMonitor::observe()
{
    std::weak_ptr<PLAudioMonitor> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    // Holds the monitor weakly, so a subscription does not keep it alive. While the mode is off,
    // device changes are ignored and the last resolved state stays.
    const auto reapply = [weak](const PLNotification&) {
        if (auto m = weak.lock(); m && m->outputMode_ != OutputOff)
            m->apply();
    };
    observers_.emplace_back(center.addObserver(QStringLiteral("PLAudioDevicesChangedNotification"), nullptr, reapply));
    observers_.emplace_back(
        center.addObserver(QStringLiteral("PLAudioDefaultOutputDeviceChangedNotification"), nullptr, reapply));
    observers_.emplace_back(center.addObserver(QStringLiteral("PLAudioDeviceRenamedNotification"), nullptr,
                                               [weak](const PLNotification& note) {
                                                   if (auto m = weak.lock())
                                                       m->deviceRenamed(note);
                                               }));
}

void PLAudioMonitor::prepareToBeDeleted()
{
    // The exchange makes a second call a no-op. Setting the flag before the teardown also makes
    // callbacks that arrive during it return at their own deleted_ checks.
    if (deleted_.exchange(true))
        return;
    observers_.clear();
    defaultsObserver_.reset();
    if (output_)
        output_->stopOutput();
    // The member and the published pointer are emptied before the provider's own teardown, so a
    // render finds no provider and takes its silent path.
    std::shared_ptr<LiveInputAudioProvider> provider = std::move(provider_);
    provider_.reset();
    io_->provider.publish(nullptr);
    if (provider)
        provider->prepareToBeDeleted();
}

void PLAudioMonitor::useSourceDeviceWithUID(const QString& uid, const QString& name)
{
    if (deleted_.load())
        return;
    {
        // The lock ends with this block because apply may run _apply directly, which takes the
        // same non-recursive mutex and would deadlock.
        std::lock_guard g(sourceLock_);
        sourceDeviceUID_ = uid;
        sourceDeviceName_ = name;
    }
    apply();
}

QString PLAudioMonitor::sourceDeviceUID() const
{
    std::lock_guard g(sourceLock_);
    return sourceDeviceUID_;
}

QString PLAudioMonitor::sourceDeviceName() const
{
    std::lock_guard g(sourceLock_);
    return sourceDeviceName_;
}

void PLAudioMonitor::setChannelSelection(const PLAudioChannelSelection::Ptr& selection)
{
    // Used in named-device mode only; default mode reads its selection from the user defaults, and
    // off uses automatic.
    channelSelection_ = selection ? selection : PLAudioChannelSelection::automaticSelection();
}

void PLAudioMonitor::setIdleStopDelay(double seconds)
{
    // NaN fails the comparison too and becomes 0.
    idleStopDelay_ = seconds > 0 ? seconds : 0;
}

void PLAudioMonitor::setDefaultsChangedNotificationName(const QString& name)
{
    if (deleted_.load())
        return;
    // Dropping the old token first means at most one defaults subscription exists; an empty name
    // leaves none.
    defaultsObserver_.reset();
    defaultsChangedNotificationName_ = name;
    if (name.isEmpty())
        return;
    std::weak_ptr<PLAudioMonitor> weak = weak_from_this();
    defaultsObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak](const PLNotification&) {
        if (auto m = weak.lock(); m && m->outputMode_ != OutputOff)
            m->apply();
    }));
}

void PLAudioMonitor::setVolume(double volume)
{
    // The render thread multiplies by it: NaN and infinities would reach the device.
    if (!std::isfinite(volume))
        return;
    io_->volume.store(volume);
}

bool PLAudioMonitor::running() const
{
    return output_ && output_->running();
}

bool PLAudioMonitor::sourceHasAudio() const
{
    return provider_ && provider_->hasAudio();
}

uint32_t PLAudioMonitor::sourceChannelCount() const
{
    return provider_ ? provider_->sourceChannelCount() : 0;
}

bool PLAudioMonitor::outputDeviceIsAvailable(const std::shared_ptr<PLAudioDevice>& device)
{
    if (!device || device->deleted() || !device->outputFormat())
        return false;
    // Comparing pointers rejects a device that has left the manager, or whose UID now belongs to
    // another object there.
    return PLAudioManager::defaultManager().outputDeviceWithUID(device->deviceUID(), QString()) == device;
}

void PLAudioMonitor::apply()
{
    if (deleted_.load())
        return;
    // Off the main thread this returns before anything is resolved, so getters read straight
    // afterwards can still show the previous state.
    if (!isMainThread()) {
        std::weak_ptr<PLAudioMonitor> weak = weak_from_this();
        runOnMain([weak] {
            if (auto m = weak.lock())
                m->apply();
        });
        return;
    }
    _apply();
    _notifyIfStateChanged();
}

void PLAudioMonitor::_stopOutputIfRunning()
{
    if (output_ && output_->running())
        output_->stopOutput();
}

void PLAudioMonitor::_apply()
{
    if (deleted_.load())
        return;
    // Invalidates an idle stop parked by an earlier pass: one parked at generation 4 finds 5 here
    // and gives up. If this pass idles the output again, it parks a new stop and the delay starts
    // over.
    ++idleStopGeneration_;
    QString sourceUID, sourceName;
    {
        std::lock_guard g(sourceLock_);
        sourceUID = sourceDeviceUID_;
        sourceName = sourceDeviceName_;
    }
    const bool hasSource = !sourceUID.isEmpty() || !sourceName.isEmpty();

    auto& manager = PLAudioManager::defaultManager();
    std::shared_ptr<PLAudioDevice> device;
    PLAudioChannelSelection::Ptr selection;
    bool missing = false;
    if (outputMode_ == OutputDefault) {
        const UserDefaults& defaults = UserDefaults::standardUserDefaults();
        if (!defaultDeviceDefaultsKey_.isEmpty()) {
            const QVariant v = defaults.objectForKey(defaultDeviceDefaultsKey_);
            const QString named = v.typeId() == QMetaType::QString ? v.toString() : QString();
            if (!named.isEmpty() && named != QLatin1String("<Default Output>") && named != QLatin1String("DefaultOutput")
                && named != QLatin1String("<System Default Output>"))
                device = manager.outputDeviceWithUID(named, named);
        }
        // A configured device that cannot be found falls back to the default output, as do the
        // placeholder names and values that are not strings. None of these cases marks the device
        // as missing.
        if (!device)
            device = manager.defaultOutputDevice();
        if (!defaultChannelLegacyDefaultsKey_.isEmpty() && !defaultChannelSelectionDefaultsKey_.isEmpty()
            && (defaults.objectForKey(defaultChannelLegacyDefaultsKey_).isValid()
                || defaults.objectForKey(defaultChannelSelectionDefaultsKey_).isValid()))
            selection = PLAudioChannelSelection::selectionFromDefaults(defaults, defaultChannelLegacyDefaultsKey_, 0,
                                                                       defaultChannelSelectionDefaultsKey_);
    } else if (outputMode_ == OutputNamedDevice) {
        device = manager.outputDeviceWithUID(outputDeviceUID_, outputDeviceName_);
        // Named mode with neither UID nor name set has no device but is not missing one.
        missing = (!outputDeviceUID_.isEmpty() || !outputDeviceName_.isEmpty()) && !device;
        selection = channelSelection_;
    } else {
        selection = PLAudioChannelSelection::automaticSelection();
    }
    if (!selection)
        selection = PLAudioChannelSelection::automaticSelection();
    // A device that was found can still be unusable, for instance without an output format. Named
    // mode reports that as missing; default mode just ends up with no device.
    if (device && !outputDeviceIsAvailable(device)) {
        device.reset();
        if (outputMode_ == OutputNamedDevice)
            missing = true;
    }
    // Stored before the early returns below, so the state string describes this pass even when
    // nothing plays.
    resolvedOutputDevice_ = device;
    resolvedChannelSelection_ = selection;
    outputDeviceIsMissing_ = missing;

    // With no target the output stops at once, without the grace period. The provider is kept for
    // reuse and only lets go of its device.
    if (outputMode_ == OutputOff || !device) {
        _stopOutputIfRunning();
        lastOutputUID_.clear();
        if (provider_)
            provider_->useNoDevice();
        return;
    }
    const QString uid = device->deviceUID();
    if (!hasSource) {
        if (provider_)
            provider_->useNoDevice();
        _idleOutputOnDeviceWithUID(uid);
        return;
    }
    if (!provider_) {
        // Made on the first pass that has both a source and a device. It is published last, after
        // the delegate and consumer stage are set, so the render thread cannot borrow it half
        // wired.
        provider_ = LiveInputAudioProvider::create();
        const auto self = shared_from_this();
        provider_->setDelegate(std::shared_ptr<LiveInputAudioProviderDelegate>(self, static_cast<LiveInputAudioProviderDelegate*>(this)));
        provider_->setConsumerStage(std::shared_ptr<LayerAudioStage>(self, static_cast<LayerAudioStage*>(this)));
        io_->provider.publish(provider_);
    }
    provider_->useDeviceWithUID(sourceUID, sourceName);
    // The output is not started for a silent source. When audio arrives,
    // liveInputAudioProviderAvailabilityChanged runs _apply again and gets past this point.
    if (!provider_->hasAudio()) {
        _idleOutputOnDeviceWithUID(uid);
        return;
    }
    const uint32_t deviceChannels = device->outputFormat()->streamDescription.channelsPerFrame;
    const auto resolution = selection->resolutionForOutputChannelCount(deviceChannels, provider_->nativeAudioLayoutTag());
    if (!output_)
        output_ = AudioSeams::makeMonitorOutput().value_or(nullptr);
    if (!output_)
        return;
    // An output that has stopped by itself does not count as the same, so it is restarted even on
    // an unchanged device.
    const bool same = lastOutputUID_ == uid && output_->running();
    if (!same) {
        // Called even when nothing runs, for example before the first start, so an output must
        // accept a stop while stopped.
        output_->stopOutput();
        output_->setDevice(device);
    }
    // Read after setDevice, because the format depends on the device.
    const auto format = output_->outputFormat();
    if (format)
        provider_->setAudioOutputFormat(*format);
    // Format and routing are in place before a start, so the first render has both. With an
    // unchanged device they are updated while it plays, and a new channel selection causes no
    // restart.
    provider_->setAudioOutputRouting(resolution->outputRouting());
    if (same)
        return;
    // Stays empty until a start succeeds, so a failed one is tried again by the next apply.
    lastOutputUID_.clear();
    if (!format)
        return;
    // The render thread owns this field; it can be written here because the old block was stopped
    // and the new one has not started. From 0 the first buffer fades in.
    io_->lastVolume = 0;
    // Capturing the IO state instead of the monitor avoids an ownership cycle through output_, and
    // keeps the state alive as long as the block.
    const std::shared_ptr<IOState> io = io_;
    if (output_->startOutputWithBlock([io](PLAudioPCMBuffer& buffer, const PLAudioTime* time) { render(*io, buffer, time); }))
        lastOutputUID_ = uid;
}

void PLAudioMonitor::render(IOState& io, PLAudioPCMBuffer& buffer, const PLAudioTime* time)
{
    const auto provider = io.provider.borrow();
    if (provider && provider->renderAudioToBuffer(buffer, time)) {
        const double volume = io.volume.load();
        // Unity gain is skipped only if the previous buffer also ended there. Going from 0.5 to
        // 1.0 still needs the ramp, or the level would jump.
        if (volume != 1.0 || io.lastVolume != 1.0)
            PLAudioPCMBufferAdjustVolume(buffer, float(io.lastVolume), float(volume));
        io.lastVolume = volume;
        return;
    }
    for (uint32_t c = 0; c < buffer.channelCount(); ++c)
        std::memset(buffer.floatChannelData()[c], 0, sizeof(float) * buffer.frameCapacity());
    // The next buffer with audio ramps up from silence.
    io.lastVolume = 0;
}

void PLAudioMonitor::_idleOutputOnDeviceWithUID(const QString& uid)
{
    if (!output_ || !output_->running())
        return;
    // The grace period applies only to the device still wanted; an output left running on another
    // one stops now.
    if (lastOutputUID_ != uid) {
        output_->stopOutput();
        lastOutputUID_.clear();
        return;
    }
    const uint64_t generation = idleStopGeneration_;
    std::weak_ptr<PLAudioMonitor> weak = weak_from_this();
    // The delay is capped before conversion: 5.0 gives 5000 ms, and the cap gives 86,400,000 ms,
    // which fits an int where a huge or infinite delay would not.
    QTimer::singleShot(int(std::llround(std::min(idleStopDelay_, 86400.0) * 1000)), QCoreApplication::instance(),
                       [weak, generation] {
                           if (auto m = weak.lock())
                               m->_idleStopParkedAtGeneration(generation);
                       });
}

void PLAudioMonitor::_idleStopParkedAtGeneration(uint64_t generation)
{
    // Audio may have returned without a new pass, so the source is checked as well as the
    // generation.
    if (deleted_.load() || generation != idleStopGeneration_ || sourceHasAudio())
        return;
    _stopOutputIfRunning();
    lastOutputUID_.clear();
    _notifyIfStateChanged();
}

// Doubles as the change detector for the delegate: a value left out of it, such as the volume,
// never triggers a report by changing. The map iterates in key order, so equal selections give
// equal text.
QString PLAudioMonitor::stateDescription() const
{
    const auto device = resolvedOutputDevice_.lock();
    const auto selection = resolvedChannelSelection_ ? resolvedChannelSelection_ : PLAudioChannelSelection::automaticSelection();
    QStringList persisted;
    const QVariantMap p = selection->persistedValue();
    for (auto it = p.begin(); it != p.end(); ++it) {
        QString value = it.value().toString();
        // A variant list has no direct string form, so its elements are joined by hand: 2 and 3
        // become "(2,3)".
        if (it.value().typeId() == QMetaType::QVariantList) {
            QStringList parts;
            for (const QVariant& v : it.value().toList())
                parts << v.toString();
            value = "(" + parts.join(",") + ")";
        }
        persisted << it.key() + "=" + value;
    }
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(device ? device->deviceUID() : QString())
        .arg(int(outputDeviceIsMissing_))
        .arg(int(running()))
        .arg(int(sourceHasAudio()))
        .arg(sourceChannelCount())
        .arg("{" + persisted.join(";") + "}");
}

void PLAudioMonitor::_notifyIfStateChanged()
{
    const QString state = stateDescription();
    if (state == notifiedState_)
        return;
    // Recorded before the call, so a delegate that applies again is compared with the state it is
    // just being told about.
    notifiedState_ = state;
    if (auto d = delegate())
        d->audioMonitorStateChanged(this);
}

void PLAudioMonitor::liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider* provider)
{
    if (deleted_.load() || provider != provider_.get())
        return;
    // Reports even when the state string is unchanged, unlike apply. Storing the string keeps the
    // next apply from repeating the report.
    _apply();
    notifiedState_ = stateDescription();
    if (auto d = delegate())
        d->audioMonitorStateChanged(this);
}

void PLAudioMonitor::deviceRenamed(const PLNotification& note)
{
    const QString oldUID = note.userInfo.value(QStringLiteral("oldUID")).toString();
    const QString oldName = note.userInfo.value(QStringLiteral("oldName")).toString();
    const QVariant newUID = note.userInfo.value(QStringLiteral("newUID"));
    const QVariant newName = note.userInfo.value(QStringLiteral("newName"));
    // A stored UID alone decides the match; the name is compared only when no UID is stored. A key
    // absent from the notification leaves its field as it was. Nothing is applied here, only the
    // stored identity changes.
    std::lock_guard g(sourceLock_);
    const bool byUID = !sourceDeviceUID_.isEmpty() && sourceDeviceUID_ == oldUID;
    const bool byName = sourceDeviceUID_.isEmpty() && !sourceDeviceName_.isEmpty() && sourceDeviceName_ == oldName;
    if (!byUID && !byName)
        return;
    if (newUID.isValid())
        sourceDeviceUID_ = newUID.toString();
    if (newName.isValid())
        sourceDeviceName_ = newName.toString();
}
