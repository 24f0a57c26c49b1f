/*
 * Routes audio between a device and its delegates and keeps starting, stopping and the named taps
 * in step with the delegate lists and properties. Adding or removing a delegate changes a
 * published list and then starts or stops that side by the new count, while the push and pull
 * calls walk a borrowed or kept list without a lock. Taps are made, updated and dropped by
 * refreshTaps and removeTaps, and a changed input format reaches them as a new tool tip. Where
 * locks nest, toolTipPushLock_ is taken before formatLock_, and formatLock_ before propertyLock_;
 * none of them is recursive.
 */
#include "audio/PLAudioDevice.h"

#include "audio/PLAudioDeviceTaps.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioSampleBuffer.h"
#include "platform/foundation/PLLog.h"

PLAudioDevice::PLAudioDevice() : PLAudioDevice(QStringLiteral("Unnamed Audio Device"), QString()) {}

PLAudioDevice::PLAudioDevice(const QString& deviceName, const QString& deviceUID)
    : deviceName_(deviceName), deviceUID_(deviceUID)
{
}

PLAudioDevice::~PLAudioDevice()
{
    // A kind's own share has gone with its destructor; stop() reaches the base's here.
    if (!deleted_.exchange(true))
        _teardown();
}

// The exchange lets one caller through, so a second call, or the destructor afterwards, does not
// repeat the teardown. The flag is set before the taps go, which the check under the lock in
// refreshTaps relies on.
void PLAudioDevice::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    _teardown();
}

void PLAudioDevice::_teardown()
{
    stop();
    // Emptying the lists before the calls means a delegate that removes itself from
    // audioDeviceWasRemoved finds nothing listed. The local copies keep every former delegate
    // alive until all have been told.
    const auto inputs = inputDelegates_.takeAll();
    const auto cmInputs = cmInputDelegates_.takeAll();
    const auto outputs = outputDelegates_.takeAll();
    for (const auto& d : inputs)
        d->audioDeviceWasRemoved(this);
    for (const auto& d : cmInputs)
        d->audioDeviceWasRemoved(this);
    for (const auto& d : outputs)
        d->audioDeviceWasRemoved(this);
    removeTaps();
}

void PLAudioDevice::start()
{
    startInput();
    startOutput();
}

void PLAudioDevice::stop()
{
    stopInput();
    stopOutput();
}

void PLAudioDevice::pushAudioBufferToInputDelegates(const PLAudioPCMBuffer* buffer, const PLAudioTime* atTime)
{
    if (!buffer) {
        PLLog("\t\terr: buffer was nil %s", __func__);
        return;
    }
    // The borrowed list stays unchanged for the whole loop: a delegate added during it is first
    // called for a later buffer, and one removed during it may still get this one.
    const auto delegates = inputDelegates_.borrow();
    for (const auto& d : *delegates)
        d->audioDeviceDidReceiveAudioBuffer(this, *buffer, atTime);
}

void PLAudioDevice::convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(const PLAudioPCMBuffer* buffer,
                                                                            const PLAudioTime* atTime)
{
    (void)atTime;   // the sample buffer carries its own timing
    if (!buffer) {
        PLLog("\t\terr: buffer was nil %s", __func__);
        return;
    }
    // Asked before converting, because making a sample buffer allocates. A conversion that gives
    // null is dropped without a log line.
    if (cmInputDelegates_.isEmpty())
        return;
    if (auto sampleBuffer = PLAudioSampleBuffer::createFromPCMBuffer(*buffer))
        pushCMSampleBufferRefToInputDelegates(sampleBuffer);
}

void PLAudioDevice::pushCMSampleBufferRefToInputDelegates(const std::shared_ptr<const PLAudioSampleBuffer>& sampleBuffer)
{
    if (!sampleBuffer) {
        PLLog("\t\terr: buffer was nil %s", __func__);
        return;
    }
    const auto delegates = cmInputDelegates_.borrow();
    for (const auto& d : *delegates)
        d->audioDeviceDidReceiveCMSampleBufferRef(this, sampleBuffer);
}

namespace {
void prefetchDelegate(const void* d)
{
    // Offsets 0, 64 and 128, so 192 bytes from the object's start. A prefetch is only a hint and
    // does not fault, even where the object is shorter than that.
    for (int line = 0; line < 3; ++line)
        __builtin_prefetch(static_cast<const char*>(d) + 64 * line);
}
} // namespace

// Hot: laid out with the rest of the output callback's code.
[[gnu::hot]] void PLAudioDevice::pullAudioBufferFromOutputDelegates(PLAudioPCMBuffer* buffer, const PLAudioTime* atTime)
{
    if (!buffer) {
        PLLog("\t\terr: buffer was nil %s", __func__);
        return;
    }
    // One borrowed list serves all three passes, so the delegates told to get ready are exactly
    // those that then write.
    const auto delegates = outputDelegates_.borrow();
    // What the delegates read is cold after a period of other work: asked for all at once first.
    // Three lines each: a delegate's first reads may pass its first line.
    for (const auto& d : *delegates)
        prefetchDelegate(d.get());
    for (const auto& d : *delegates)
        d->audioDeviceWillOutputSoon(this);
    for (const auto& d : *delegates)
        d->audioDeviceWillOutputAudioBuffer(this, *buffer, atTime);
}

[[gnu::hot]] void PLAudioDevice::pullAudioBufferFromOutputDelegates(PLAudioPCMBuffer* buffer, const PLAudioTime* atTime,
                                                                    OutputDelegatesSeen& seen)
{
    // The version is read before the snapshot. If a change lands between the two, the newer list
    // is stored under the older version and the next pull merely copies again; in the other order
    // an old list could be kept under the new version. A fresh `seen` has version 0 and the list
    // starts at 1, so the first pull copies.
    if (const uint32_t version = outputDelegates_.version(); version != seen.version) {
        auto next = outputDelegates_.snapshot();
        seen.held.swap(next);
        seen.version = version;
        // With 16 delegates all pointers fit; with 17, whole is false and count 0, and pulls take
        // the borrowing path until the list changes. The raw pointers stay valid because held owns
        // the list they came from.
        seen.whole = seen.held->size() <= qsizetype(OutputDelegatesSeen::kMax);
        seen.count = seen.whole ? uint32_t(seen.held->size()) : 0;
        for (uint32_t i = 0; i < seen.count; ++i)
            seen.delegates[i] = seen.held->at(i).get();
    }
    // The other overload also handles the null buffer, so its log line is in one place.
    if (!seen.whole || !buffer) {
        pullAudioBufferFromOutputDelegates(buffer, atTime);
        return;
    }
    for (uint32_t i = 0; i < seen.count; ++i)
        prefetchDelegate(seen.delegates[i]);
    for (uint32_t i = 0; i < seen.count; ++i)
        seen.delegates[i]->audioDeviceWillOutputSoon(this);
    for (uint32_t i = 0; i < seen.count; ++i)
        seen.delegates[i]->audioDeviceWillOutputAudioBuffer(this, *buffer, atTime);
}

void PLAudioDevice::addInputDelegate(const std::shared_ptr<PLAudioInputDeviceDelegate>& delegate)
{
    // The result is not looked at: a null or repeated delegate leaves the list alone, yet the
    // running rule is applied again. startInput can therefore be called while input already runs
    // and must put up with it.
    inputDelegates_.add(delegate);
    updateInputsRunning();
}

void PLAudioDevice::removeInputDelegate(const std::shared_ptr<PLAudioInputDeviceDelegate>& delegate)
{
    inputDelegates_.remove(delegate);
    updateInputsRunning();
}

void PLAudioDevice::addCMInputDelegate(const std::shared_ptr<PLAudioCMInputDeviceDelegate>& delegate)
{
    cmInputDelegates_.add(delegate);
    updateInputsRunning();
}

void PLAudioDevice::removeCMInputDelegate(const std::shared_ptr<PLAudioCMInputDeviceDelegate>& delegate)
{
    cmInputDelegates_.remove(delegate);
    updateInputsRunning();
}

void PLAudioDevice::addOutputDelegate(const std::shared_ptr<PLAudioOutputDeviceDelegate>& delegate)
{
    outputDelegates_.add(delegate);
    updateOutputsRunning();
}

void PLAudioDevice::removeOutputDelegate(const std::shared_ptr<PLAudioOutputDeviceDelegate>& delegate)
{
    outputDelegates_.remove(delegate);
    updateOutputsRunning();
}

unsigned PLAudioDevice::totalInputs() const
{
    // The two lists are counted one after the other, not at a single moment; updateInputsRunning
    // allows for that by counting again.
    return unsigned(inputDelegates_.count() + cmInputDelegates_.count());
}

unsigned PLAudioDevice::totalOutputs() const
{
    return unsigned(outputDelegates_.count());
}

// No lock is held across start or stop. Two threads changing the delegates at once could each
// act on a count the other has changed; deciding again until the count agrees with what was
// applied leaves the device in the state its final count asks for.
void PLAudioDevice::updateInputsRunning()
{
    // For example, one thread adds the first delegate and reads run as true; before it starts,
    // another removes that delegate and stops the input. The first then starts it, counts 0, sees
    // that this disagrees with true, and goes round again to stop it.
    for (;;) {
        const bool run = totalInputs() > 0;
        run ? startInput() : stopInput();
        if ((totalInputs() > 0) == run)
            return;
    }
}

void PLAudioDevice::updateOutputsRunning()
{
    for (;;) {
        const bool run = totalOutputs() > 0;
        run ? startOutput() : stopOutput();
        if ((totalOutputs() > 0) == run)
            return;
    }
}

void PLAudioDevice::refreshTaps()
{
    if (deleted() || MirxName().isEmpty())
        return;
    auto& manager = PLAudioManager::defaultManager();
    if (hiddenAsInput() || manager.isIgnoringDeviceWithUID(deviceUID())) {
        removeTaps();
        return;
    }
    // Everything is read before formatLock_ is taken: deviceToolTip reads the input format under
    // that same lock and would deadlock inside it.
    const QString baseName = MirxName();
    const QString subgroupTitle = listedWithDefaults() ? QString() : deviceTypeName();
    const qint64 priority = deviceListingPriority();
    const QImage thumbnail = deviceThumbnail();
    const QString toolTip = deviceToolTip();

    if (auto existing = tapController()) {
        existing->updateTapsToBaseName(baseName, subgroupTitle, priority, thumbnail, toolTip);
        // Pushed again because the format may have changed since the tool tip was read above.
        _pushToolTipToTapController();
        return;
    }
    const auto made = PLAudioDeviceTapsSeams::makeDeviceTaps(weak_from_this().lock(), baseName, subgroupTitle, priority,
                                                             thumbnail, toolTip);
    std::shared_ptr<PLAudioDeviceTaps> created = made ? *made : nullptr;
    if (!created)
        return;
    bool stored = false;
    {
        std::lock_guard g(formatLock_);
        // Checked again under the lock, since another thread may have stored taps or begun
        // deletion while these were made. Either deleted is seen here, or the taps are stored
        // before removeTaps takes the lock and are found by it.
        if (!deleted() && !tapController_ && !manager.isIgnoringDeviceWithUID(deviceUID())) {
            tapController_ = created;
            stored = true;
        }
    }
    // A format set before the taps were stored found none to tell, so the current tool tip is
    // pushed now. Taps that lost the race are shut down here, as nothing else refers to them
    // through this device.
    if (stored)
        _pushToolTipToTapController();
    else
        created->prepareToBeDeleted();
}

void PLAudioDevice::removeTaps()
{
    std::shared_ptr<PLAudioDeviceTaps> taps;
    {
        std::lock_guard g(formatLock_);
        // Moved out under the lock and shut down after it, so of two callers only one gets the
        // taps and formatLock_ is not held during the call.
        taps = std::move(tapController_);
        tapController_.reset();
    }
    if (taps)
        taps->prepareToBeDeleted();
}

void PLAudioDevice::_pushToolTipToTapController()
{
    // The tool tip is read and pushed under one lock. Read outside it, an older text could be
    // pushed after a newer one and stay.
    std::lock_guard g(toolTipPushLock_);
    if (deleted())
        return;
    if (auto taps = tapController())
        taps->updateTapsToolTip(deviceToolTip());
}

std::shared_ptr<PLAudioDeviceTaps> PLAudioDevice::tapController() const
{
    std::lock_guard g(formatLock_);
    return tapController_;
}

void PLAudioDevice::setInputFormat(const std::optional<PLAudioFormat>& format)
{
    bool changed = false;
    bool hasTaps = false;
    {
        std::lock_guard g(formatLock_);
        // Changed when just one of the two is set, or both are and differ. The first test guards
        // the second: once it is false and format is set, inputFormat_ is set too and may be
        // dereferenced.
        changed = inputFormat_.has_value() != format.has_value()
            || (format && !PLAudioFormatIsEqual(*inputFormat_, *format));
        inputFormat_ = format;
        hasTaps = bool(tapController_);
    }
    // The tool tip ends in the format summary.
    if (changed && hasTaps && !deleted())
        _pushToolTipToTapController();
}

std::optional<PLAudioFormat> PLAudioDevice::inputFormat() const
{
    std::lock_guard g(formatLock_);
    return inputFormat_;
}

QString PLAudioDevice::deviceTypeName() const
{
    return QStringLiteral("Generic");
}

bool PLAudioDevice::listedWithDefaults() const
{
    return deviceTypeName() == QLatin1String("Defaults");
}

QString PLAudioDevice::deviceToolTip() const
{
    return inputFormatSummary();
}

QString PLAudioDevice::toolTipWithLead(const QString& lead) const
{
    const QString summary = inputFormatSummary();
    if (summary.isNull())
        return lead;
    // The two-argument form fills both places at once, so a "%2" inside the lead is left as it is.
    return QStringLiteral("%1 %2.").arg(lead, summary);
}

QString PLAudioDevice::inputFormatSummary() const
{
    const auto format = inputFormat();
    if (!format)
        return QString();
    const uint32_t channels = format->streamDescription.channelsPerFrame;
    const double rate = format->streamDescription.sampleRate;
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
    // One channel at 11025 gives "1 channel, 11.025 kHz".
    if (channels == 0 || !(rate > 0))
        return QString();
    // %g of the kilohertz: 48, 44.1
    return QString::asprintf("%u %s, %g kHz", channels, channels == 1 ? "channel" : "channels", rate / 1000.0);
}

QString PLAudioDevice::deviceName() const
{
    std::lock_guard g(propertyLock_);
    return deviceName_;
}

void PLAudioDevice::setDeviceName(const QString& name)
{
    std::lock_guard g(propertyLock_);
    deviceName_ = name;
}

QString PLAudioDevice::deviceUID() const
{
    std::lock_guard g(propertyLock_);
    return deviceUID_;
}

void PLAudioDevice::setDeviceUID(const QString& uid)
{
    std::lock_guard g(propertyLock_);
    deviceUID_ = uid;
}

std::optional<PLAudioFormat> PLAudioDevice::outputFormat() const
{
    std::lock_guard g(propertyLock_);
    return outputFormat_;
}

// Unlike setInputFormat this pushes nothing to the taps, as the tool tip made here is built from
// the input format alone.
void PLAudioDevice::setOutputFormat(const std::optional<PLAudioFormat>& format)
{
    std::lock_guard g(propertyLock_);
    outputFormat_ = format;
}

QString PLAudioDevice::MirxName() const
{
    std::lock_guard g(propertyLock_);
    return MirxName_;
}

// Stores the name only; the taps take it up at the next refreshTaps, which does nothing while the
// name is empty.
void PLAudioDevice::setMirxName(const QString& name)
{
    std::lock_guard g(propertyLock_);
    MirxName_ = name;
}

QImage PLAudioDevice::deviceThumbnail() const
{
    std::lock_guard g(propertyLock_);
    return deviceThumbnail_;
}

void PLAudioDevice::setDeviceThumbnail(const QImage& image)
{
    std::lock_guard g(propertyLock_);
    deviceThumbnail_ = image;
}

QString PLAudioDevice::description() const
{
    return QStringLiteral("<PLAudioDevice %1>").arg(MirxName());
}
