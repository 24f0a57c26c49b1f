/*
 * Turns one layer tap into an input device by handing each buffer first to the mix listeners and
 * then to the input delegates. Input demand (startInput, stopInput) and the listener list both
 * feed _updateTap, which decides whether the tap runs and whether it holds the stage's output.
 * Listener and demand state sits under listenLock_, while the stage pointer has its own lock so
 * that it can be read without the other. Teardown refuses new demand first, then switches the tap
 * off and lets go of it.
 */
#include "audio/PLLayerAudioDevice.h"

#include "audio/LayerAudioStage.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapTypeInfo.h"
#include "platform/audio/PLAudioPCMBuffer.h"

QString PLLayerAudioDevice::deviceNameForLayerNamed(const QString& layerName, bool preFader)
{
    return preFader ? QStringLiteral("%1 (Pre-Fader)").arg(layerName) : layerName;
}

QString PLLayerAudioDevice::deviceUIDForLayerNamed(const QString& layerName, bool preFader)
{
    return preFader ? QStringLiteral("MirxLayerAudio:%1:pre").arg(layerName) : QStringLiteral("MirxLayerAudio:%1").arg(layerName);
}

std::shared_ptr<PLLayerAudioDevice> PLLayerAudioDevice::create(const QString& layerName, bool preFader,
                                                               const std::shared_ptr<LayerAudioTap>& tap,
                                                               const std::shared_ptr<LayerAudioStage>& stage)
{
    if (!tap || layerName.isEmpty())
        return nullptr;
    const QString name = PLAudioManager::defaultManager().uniqueNameForDeviceNamed(deviceNameForLayerNamed(layerName, preFader));
    auto device = std::make_shared<PLLayerAudioDevice>(Key(), name, deviceUIDForLayerNamed(layerName, preFader), preFader,
                                                       tap, stage);
    // Done here and not in the constructor, because a shared pointer to the device exists only
    // after make_shared returns.
    tap->setDelegate(device);
    return device;
}

PLLayerAudioDevice::PLLayerAudioDevice(Key, const QString& name, const QString& uid, bool preFader,
                                       const std::shared_ptr<LayerAudioTap>& tap,
                                       const std::shared_ptr<LayerAudioStage>& stage)
    : PLAudioDevice(name, uid), tap_(tap), preFader_(preFader), stage_(stage)
{
    setMirxName(name);
    setDeviceThumbnail(ImageForSymbolOrImageName(QStringLiteral("rectangle.stack.fill")));
    setInputFormat(LayerAudioTap::publishedFormat());
    setExpectedMaxInputFrameCount(LayerAudioTap::maxDeliveredFrames());
}

PLLayerAudioDevice::~PLLayerAudioDevice() = default;

QString PLLayerAudioDevice::deviceToolTip() const
{
    return toolTipWithLead(preFader() ? QStringLiteral("What this layer plays, before its volume and mute.")
                                      : QStringLiteral("What this layer plays, after its volume and mute."));
}

std::shared_ptr<LayerAudioStage> PLLayerAudioDevice::stage() const
{
    std::lock_guard g(stageLock_);
    return stage_.lock();
}

void PLLayerAudioDevice::setStage(const std::shared_ptr<LayerAudioStage>& stage)
{
    std::lock_guard g(stageLock_);
    stage_ = stage;
}

std::shared_ptr<LayerAudioTap> PLLayerAudioDevice::tap() const
{
    std::lock_guard g(listenLock_);
    return tap_.lock();
}

// The caller holds listenLock_. Input demand both enables the tap and holds the output; a live mix
// listener only enables it. With one listener and no input delegate the result is enabled but not
// holding. If an input delegate then joins and leaves, the hold flips twice while tapOn_ stays
// true, so setEnabled is not called again.
void PLLayerAudioDevice::_updateTap()
{
    auto tap = tap_.lock();
    if (!tap)
        return;
    bool anyListener = false;
    for (const auto& l : mixListeners_)
        anyListener = anyListener || !l.expired();
    tap->setHoldsOutput(!deletedHere_ && wantsStream_);
    const bool wanted = !deletedHere_ && (wantsStream_ || anyListener);
    if (wanted != tapOn_) {
        tapOn_ = wanted;
        tap->setEnabled(wanted);
    }
}

void PLLayerAudioDevice::notifyStage()
{
    if (auto s = stage())
        s->layerAudioSourceListeningChanged();
}

void PLLayerAudioDevice::startInput()
{
    {
        std::lock_guard g(listenLock_);
        if (deletedHere_ || wantsStream_)
            return;
        wantsStream_ = true;
        setInputRunning(true);
        _updateTap();
    }
    // Outside the lock, since a stage that asked this device for its tap in response would
    // otherwise lock the same non-recursive mutex twice. A repeated start returns earlier and does
    // not notify.
    notifyStage();
}

void PLLayerAudioDevice::stopInput()
{
    {
        std::lock_guard g(listenLock_);
        if (!wantsStream_)
            return;
        wantsStream_ = false;
        setInputRunning(false);
        _updateTap();
    }
    notifyStage();
}

void PLLayerAudioDevice::addMixListener(const std::shared_ptr<PLLayerAudioMixListener>& listener)
{
    if (!listener)
        return;
    std::lock_guard g(listenLock_);
    if (deletedHere_)
        return;
    // Adding the same listener twice keeps one entry, so it gets each buffer once.
    for (const auto& l : mixListeners_)
        if (l.lock() == listener)
            return;
    mixListeners_.push_back(listener);
    _updateTap();
}

void PLLayerAudioDevice::removeMixListener(const std::shared_ptr<PLLayerAudioMixListener>& listener)
{
    if (!listener)
        return;
    std::lock_guard g(listenLock_);
    // Expired entries are swept out along with the one asked for.
    std::erase_if(mixListeners_, [&](const std::weak_ptr<PLLayerAudioMixListener>& l) {
        auto p = l.lock();
        return !p || p == listener;
    });
    _updateTap();
}

void PLLayerAudioDevice::layerAudioTap(LayerAudioTap* tap, const PLAudioPCMBuffer& deliversAudioBuffer, double atTime)
{
    (void)tap;
    if (deleted())
        return;
    // The tap's thread is not a device thread: a small snapshot here is fine.
    std::vector<std::shared_ptr<PLLayerAudioMixListener>> snapshot;
    {
        std::lock_guard g(listenLock_);
        if (deletedHere_)
            return;
        // The strong references keep the listeners alive through the calls made after the lock is
        // released. If every entry has expired, the list is emptied and the tap is re-evaluated;
        // it stays on only if input delegates still want the stream.
        if (tapOn_ && !mixListeners_.empty()) {
            for (const auto& l : mixListeners_)
                if (auto p = l.lock())
                    snapshot.push_back(std::move(p));
            if (snapshot.empty()) {
                mixListeners_.clear();
                _updateTap();
            }
        }
    }
    for (const auto& l : snapshot)
        l->layerAudioDevice(this, deliversAudioBuffer, atTime);
    pushAudioBufferToInputDelegates(&deliversAudioBuffer, nullptr);
    convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(&deliversAudioBuffer, nullptr);
}

void PLLayerAudioDevice::prepareToBeDeleted()
{
    {
        std::lock_guard g(listenLock_);
        if (deletedHere_)
            return;
        // Set before the base teardown, so a startInput or addMixListener arriving meanwhile is
        // refused. stopInput does not test this flag, so the base can still stop a running input.
        deletedHere_ = true;
    }
    PLAudioDevice::prepareToBeDeleted();   // stops input (stopInput runs) and tells the delegates
    std::shared_ptr<LayerAudioTap> tap;
    {
        std::lock_guard g(listenLock_);
        mixListeners_.clear();
        // Needs tap_ to switch the tap off, so the pointer is reset only afterwards.
        _updateTap();
        tap = tap_.lock();
        tap_.reset();
    }
    // The tap may already serve another device, whose delegate link must survive this teardown.
    if (tap && tap->delegateIs(this))
        tap->setDelegate(nullptr);
}
