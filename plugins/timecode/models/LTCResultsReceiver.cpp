/*
 * Ties one consumer to the shared receiver of a device and channel pair and answers questions
 * about the incoming timecode through it. A change of device or channel ends in _attach, which
 * leaves the old receiver, asks LTCGlobalController for the one of the new pair and registers this
 * object there. The result getters lock the weak receiverHolder_ on each call and use fixed
 * fallbacks when it is empty. propLock_ guards the settings and both weak pointers, and is
 * released before the receiver is called.
 */
#include "plugins/timecode/models/LTCResultsReceiver.h"

#include "plugins/timecode/models/LTCGlobalController.h"
#include "plugins/timecode/models/LTCSnapshotKeys.h"

namespace {
const QString kSystemInputName = QStringLiteral("<System Input>");
using namespace LTCSnapshotKeys;
}

std::shared_ptr<LTCResultsReceiver> LTCResultsReceiver::create()
{
    // The constructor is private, so make_shared cannot reach it. _attach calls shared_from_this,
    // which needs an owning shared_ptr, so attaching waits until r exists.
    std::shared_ptr<LTCResultsReceiver> r(new LTCResultsReceiver());
    r->_attach(kSystemInputName, 0);
    return r;
}

// Does the detaching for owners that did not call prepareToBeDeleted; after that call deleted_ is
// already set and the body returns at once.
LTCResultsReceiver::~LTCResultsReceiver()
{
    // Without a shared_ptr any more: detach by identity.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<LTCReceiver> r;
    {
        std::lock_guard p(propLock_);
        r = receiverHolder_.lock();
    }
    if (r)
        r->removeDelegate(this);
    LTCGlobalController::global().pruneReceivers();
}

void LTCResultsReceiver::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    std::shared_ptr<LTCReceiver> r;
    {
        // The pointer is copied under the lock but used after it: propLock_ is not recursive and
        // enabled() takes it, so a receiver that asked its delegates from inside removeDelegate
        // would deadlock.
        std::lock_guard p(propLock_);
        r = receiverHolder_.lock();
        receiverHolder_.reset();
        delegate_.reset();
    }
    if (r)
        r->removeDelegate(this);
    LTCGlobalController::global().pruneReceivers();
    deleted_.store(true);
}

void LTCResultsReceiver::_attach(const QString& name, int32_t channel)
{
    std::shared_ptr<LTCReceiver> old;
    {
        std::lock_guard p(propLock_);
        // The choice is stored before a receiver is looked up, so it still reaches snapshots when
        // the controller returns none.
        preferredAudioDeviceName_ = name;
        targetAudioChannel_ = channel;
        old = receiverHolder_.lock();
    }
    if (old)
        old->removeDelegate(this);
    auto& controller = LTCGlobalController::global();
    const auto r = controller.receiverForInputDeviceNamed(name, channel);
    if (r)
        r->addDelegate(shared_from_this());
    {
        std::lock_guard p(propLock_);
        // The reference kept is weak, and a null r empties it, which turns the results to their
        // fallbacks. The local r still holds the new receiver while the controller prunes.
        receiverHolder_ = r;
    }
    controller.pruneReceivers();
}

void LTCResultsReceiver::setInputDeviceByName(const QString& name, int32_t channel)
{
    if (deleted() || name.isNull() || channel < 0)
        return;
    {
        std::lock_guard p(propLock_);
        if (name == preferredAudioDeviceName_ && channel == targetAudioChannel_)
            return;
    }
    _attach(name, channel);
}

void LTCResultsReceiver::setInputDeviceByName(const QString& name)
{
    int32_t channel;
    {
        std::lock_guard p(propLock_);
        channel = targetAudioChannel_;
    }
    setInputDeviceByName(name, channel);
}

void LTCResultsReceiver::setTargetAudioChannel(int32_t channel)
{
    QString name;
    {
        std::lock_guard p(propLock_);
        name = preferredAudioDeviceName_;
    }
    if (!name.isNull())
        setInputDeviceByName(name, channel);
}

QString LTCResultsReceiver::inputDeviceName() const
{
    std::lock_guard p(propLock_);
    return preferredAudioDeviceName_;
}

int32_t LTCResultsReceiver::targetAudioChannel() const
{
    // Reads the attached receiver, not the stored setting: with channel 3 chosen and no receiver
    // this gives 0, while createSnapshot still writes 3.
    const auto r = receiver();
    return r ? r->targetAudioChannel() : 0;
}

void LTCResultsReceiver::setEnabled(bool enabled)
{
    {
        std::lock_guard p(propLock_);
        enabled_ = enabled;
    }
    // Runs once the new value is stored and the lock is free, since an evaluation that reads
    // enabled() takes propLock_ itself.
    if (const auto r = receiver())
        r->evaluateEnabledStateFromDelegates();
}

bool LTCResultsReceiver::enabled() const
{
    std::lock_guard p(propLock_);
    return enabled_;
}

void LTCResultsReceiver::setDelegate(const std::shared_ptr<LTCResultsReceiverDelegate>& delegate)
{
    std::lock_guard p(propLock_);
    delegate_ = delegate;
}

std::shared_ptr<LTCResultsReceiverDelegate> LTCResultsReceiver::delegate() const
{
    std::lock_guard p(propLock_);
    return delegate_.lock();
}

std::shared_ptr<LTCReceiver> LTCResultsReceiver::receiver() const
{
    std::lock_guard p(propLock_);
    return receiverHolder_.lock();
}

double LTCResultsReceiver::currentTime() const
{
    const auto r = receiver();
    return r ? r->currentTime() : 0;
}

QString LTCResultsReceiver::smpteString() const
{
    const auto r = receiver();
    return r ? r->smpteString() : QString();
}

bool LTCResultsReceiver::signalDetected() const
{
    const auto r = receiver();
    return r && r->signalDetected();
}

LTCInputState LTCResultsReceiver::inputState() const
{
    const auto r = receiver();
    return r ? r->inputState() : LTCInputState::Waiting;
}

double LTCResultsReceiver::fps() const
{
    const auto r = receiver();
    return r ? r->fps() : 24.0;
}

double LTCResultsReceiver::sampleRate() const
{
    const auto r = receiver();
    return r ? r->sampleRate() : 0;
}

double LTCResultsReceiver::signalLevel() const
{
    const auto r = receiver();
    return r ? r->signalLevel() : 0;
}

int32_t LTCResultsReceiver::numberOfAvailableInputChannels() const
{
    const auto r = receiver();
    return r ? r->numberOfAvailableInputChannels() : 0;
}

void LTCResultsReceiver::ltcReceiverChanged(LTCReceiver* receiver)
{
    (void)receiver;
    // delegate() returns a strong pointer, so the delegate stays alive through the call even if
    // its owner lets go meanwhile.
    if (const auto d = delegate())
        d->ltcResultsReceiverChanged(this);
}

QString LTCResultsReceiver::description() const
{
    return QString::asprintf("<LTCResultsReceiver %s/%d, %p>", qPrintable(inputDeviceName()), targetAudioChannel(),
                             static_cast<const void*>(this));
}

QVariantMap LTCResultsReceiver::createSnapshot() const
{
    std::lock_guard p(propLock_);
    QVariantMap s;
    s.insert(kEnabled, enabled_);
    s.insert(kTargetAudioChannel, qint64(targetAudioChannel_));
    if (!preferredAudioDeviceName_.isNull())
        s.insert(kPreferredAudioDeviceName, preferredAudioDeviceName_);
    return s;
}

void LTCResultsReceiver::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    if (const auto enabled = flag(snapshot, kEnabled)) {
        std::lock_guard p(propLock_);
        enabled_ = *enabled;
    }
    // Channel and name are applied one after the other, so a snapshot that changes both attaches
    // twice: from "<System Input>"/0, loading "A"/2 passes through "<System Input>"/2. The
    // one-argument overload below picks up the channel just stored.
    if (const auto ch = channel(snapshot, 0))
        setTargetAudioChannel(*ch);
    const QString name = deviceName(snapshot);
    if (!name.isNull())
        setInputDeviceByName(name);
    // A loaded "enabled" must reach the shared receiver even when the pair did not change.
    if (const auto r = receiver())
        r->evaluateEnabledStateFromDelegates();
}
