/*
 * Learns addresses through one temporary receiver and turns each report into a record that is
 * applied on the main thread. start() makes or reuses that receiver, detectionReported() sorts a
 * report under detectLock_ and arms the receiver again where the style asks for it, and _deliver()
 * posts the record. The free functions at the end turn a record into settings of the receivers to
 * be bound. The lock guards the run's own state; learning, disabling and tearing down the receiver
 * happen outside it.
 */
#include "control/routing/ReceiverDetection.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/NodeReceiverIO.h"
#include "platform/foundation/MainThread.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/additions/StringAdditions.h"

void startDetectOfKind(PLNodeReceiver& receiver, int kindIndex)
{
    switch (kindIndex) {
    case DetectKindAll: receiver.startAllDetects(); break;
    case DetectKindMIDI: receiver.startMIDIDetect(); break;
    case DetectKindOSC: receiver.startOSCDetect(); break;
    case DetectKindDMX: receiver.startDMXDetect(); break;
    case DetectKindKey: receiver.startKeyDetect(); break;
    case DetectKindButton: receiver.startButtonDetect(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- the run

std::shared_ptr<ReceiverDetectionRun> ReceiverDetectionRun::create(const QString& receiverDescription, ApplyOnMain apply,
                                                                   const std::shared_ptr<OSCAddressSpace>& space)
{
    // The run must be owned by a shared_ptr, since start() and _deliver() take shared and weak
    // pointers to it.
    return std::make_shared<ReceiverDetectionRun>(receiverDescription, std::move(apply), space);
}

ReceiverDetectionRun::ReceiverDetectionRun(const QString& receiverDescription, ApplyOnMain apply,
                                           const std::shared_ptr<OSCAddressSpace>& space)
    : receiverDescription_(receiverDescription), apply_(std::move(apply)), space_(space)
{
}

ReceiverDetectionRun::~ReceiverDetectionRun()
{
    prepareToBeDeleted();
}

void ReceiverDetectionRun::prepareToBeDeleted()
{
    // Set before stop(), so that reports arriving during the teardown are already turned away.
    deleted_.store(true);
    stop();
}

// Null once the run is deleted. Calling it again keeps the receiver but forgets the addresses
// found so far, so none of them counts as a repeat. For a style other than continuous or range the
// receiver is returned without being armed.
std::shared_ptr<BoolNodeReceiver> ReceiverDetectionRun::start(int style)
{
    if (deleted_.load())
        return nullptr;
    std::shared_ptr<BoolNodeReceiver> rxr;
    bool made = false;
    {
        std::lock_guard lock(detectLock_);
        detectingCont_ = style == DetectStyleContinuous;
        detectingRange_ = style == DetectStyleRange;
        lastDetectedAddress_.clear();
        detectedAddresses_.clear();
        // Tested and made under one lock, so two simultaneous calls share one receiver.
        if (!detectRxr_) {
            detectRxr_ = BoolNodeReceiver::createWithSrc(QString(), false, space_.lock());
            made = true;
        }
        rxr = detectRxr_;
    }
    if (made) {
        rxr->setReceiverDescription(receiverDescription_);
        // Weak, because the run owns the receiver and a strong pointer back would keep both alive.
        // It is set before learning starts, so that the first detection has somewhere to go.
        rxr->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this())));
    }
    if (style == DetectStyleContinuous || style == DetectStyleRange)
        _startLearning(*rxr, detectKind());
    return rxr;
}

void ReceiverDetectionRun::stop()
{
    std::shared_ptr<BoolNodeReceiver> rxr;
    {
        std::lock_guard lock(detectLock_);
        detectingCont_ = detectingRange_ = false;
        lastDetectedAddress_.clear();
        detectedAddresses_.clear();
        // Taken out under the lock and torn down after it, so a call back into the run from there
        // can take the lock. The member is null afterwards, and a second stop() finds nothing to
        // tear down.
        rxr = std::move(detectRxr_);
    }
    if (rxr)
        rxr->prepareToBeDeleted();
}

bool ReceiverDetectionRun::detectingCont() const
{
    std::lock_guard lock(detectLock_);
    return detectingCont_;
}

bool ReceiverDetectionRun::detectingRange() const
{
    std::lock_guard lock(detectLock_);
    return detectingRange_;
}

bool ReceiverDetectionRun::hasFirstCorner() const
{
    std::lock_guard lock(detectLock_);
    // In range style the last address is the first corner, kept until the next start() or stop().
    return detectingRange_ && !lastDetectedAddress_.isEmpty();
}

QString ReceiverDetectionRun::lastDetectedAddress() const
{
    std::lock_guard lock(detectLock_);
    return lastDetectedAddress_;
}

QStringList ReceiverDetectionRun::detectedAddresses() const
{
    std::lock_guard lock(detectLock_);
    return detectedAddresses_;
}

std::shared_ptr<BoolNodeReceiver> ReceiverDetectionRun::detectRxr() const
{
    std::lock_guard lock(detectLock_);
    return detectRxr_;
}

bool ReceiverDetectionRun::isDetectRxr(const BoolNodeReceiver* receiver) const
{
    std::lock_guard lock(detectLock_);
    // Without the first test a null argument would match a run that has no receiver.
    return receiver && detectRxr_.get() == receiver;
}

bool ReceiverDetectionRun::detectLockIsFree() const
{
    // A snapshot only: another thread may take the lock before the caller looks at the answer.
    if (!detectLock_.try_lock())
        return false;
    detectLock_.unlock();
    return true;
}

void ReceiverDetectionRun::_startLearning(BoolNodeReceiver& receiver, int kindIndex)
{
    startDetectOfKind(receiver, kindIndex);
}

void ReceiverDetectionRun::detectionReported(BoolNodeReceiver* receiver)
{
    if (!receiver || deleted_.load() || receiver->deleted() || !receiver->enabled())
        return;
    // Ignores reports raised on this thread by the setEnabled(false) below; reports on other
    // threads still pass.
    if (disablingThread_.load() == std::this_thread::get_id())
        return;
    // The receiver sanitises what it adopts; the record does not trust that.
    const QString address = stringBySanitizingForOSCPath(receiver->srcString());
    if (address.isEmpty())
        return;
    ReceiverDetection record;
    // A strong pointer, so the receiver lives at least as long as the record.
    record.rxr = std::static_pointer_cast<BoolNodeReceiver>(receiver->shared_from_this());
    record.address = address;
    record.echoOutPortName = receiver->echoOutPortName();
    record.srcType = receiver->srcType();
    if (const auto node = receiver->srcNode())
        record.lastMessage = node->lastReceivedMessage();

    bool rearm = false;
    {
        std::lock_guard lock(detectLock_);
        // The style is copied with the rest under one lock, so the record still describes this
        // moment if the run is stopped or restarted before it is applied.
        record.detectingCont = detectingCont_;
        record.detectingRange = detectingRange_;
        const bool isLearner = detectRxr_.get() == receiver;
        // Must be compared before lastDetectedAddress_ is overwritten below, or every address
        // would match itself. The second flag covers any address reported since the start, from
        // other receivers too.
        if (isLearner && address == lastDetectedAddress_)
            record.matchesLastDetectedAddress = true;
        if (detectedAddresses_.contains(address))
            record.matchesExistingRxrAddress = true;
        else
            detectedAddresses_ << address;
        // Continuous style arms again after each report, repeats included.
        if (isLearner && detectingCont_) {
            lastDetectedAddress_ = address;
            rearm = true;
        } else if (isLearner && detectingRange_) {
            // Example: "/a/1" becomes the first corner and learning goes on; "/a/1" again changes
            // nothing and learning goes on; "/a/4" completes the record with start "/a/1" and end
            // "/a/4", and the receiver is not armed again.
            if (lastDetectedAddress_.isEmpty() || lastDetectedAddress_ == address) {
                lastDetectedAddress_ = address;
                rearm = true;
            } else {
                record.rangeStartAddress = lastDetectedAddress_;
                record.rangeEndAddress = address;
            }
        }
    }
    if (rearm) {
        // Outside the lock: disabling and learning reach the receiver's node and notifications.
        disablingThread_.store(std::this_thread::get_id());
        receiver->setEnabled(false);
        // A default id equals that of no running thread, so reports from this thread count again.
        disablingThread_.store(std::thread::id());
        // A run stopped meanwhile has torn the receiver down; learning then starts nothing.
        _startLearning(*receiver, detectKind());
    }
    // Repeats are delivered as well, marked by their flags; applyDetectedAddress() is what turns
    // them down.
    _deliver(std::move(record));
}

void ReceiverDetectionRun::_deliver(ReceiverDetection record)
{
    if (!apply_)
        return;
    // Weak, so a waiting record does not keep the run alive. It is dropped if the run is gone or
    // marked deleted by then; stop() alone does not drop it.
    std::weak_ptr<ReceiverDetectionRun> weak = weak_from_this();
    runOnMain([weak, record = std::move(record)] {
        const auto self = weak.lock();
        if (self && !self->deleted_.load())
            self->apply_(record);
    }, true);
}

// ---------------------------------------------------------------- applying

QString detectionEchoDestination(const ReceiverDetection& record)
{
    // Without a message the sender is unknown. MIDI looks the destination up by the message's
    // source text, OSC by the sender's address and port; other source types have none.
    if (!record.lastMessage)
        return QString();
    if (record.srcType == PLNodeReceiver::SrcMIDI) {
        const auto midi = NodeReceiverIO::midiManager();
        return midi ? midi->defaultEchoDestNameForSrcNamed(record.lastMessage->msgInfo()) : QString();
    }
    if (record.srcType == PLNodeReceiver::SrcOSC) {
        const auto osc = NodeReceiverIO::oscManager();
        return osc ? osc->defaultEchoLabelForRawAddress(record.lastMessage->txAddress(), record.lastMessage->txPort()) : QString();
    }
    return QString();
}

QStringList detectionRangeAddresses(const ReceiverDetection& record, qsizetype maxCount)
{
    if (maxCount <= 0)
        return {};
    const QString first = stringBySanitizingForOSCPath(record.rangeStartAddress);
    const QString last = stringBySanitizingForOSCPath(record.rangeEndAddress);
    if (first.isEmpty() || last.isEmpty())
        return {};
    QStringList out;
    for (const QString& address : calculateInterimAddresses(first, last, maxCount)) {
        const QString clean = stringBySanitizingForOSCPath(address);
        // Addresses with nothing left after cleaning are skipped and the later ones move up, so
        // the list may be shorter than the range.
        if (!clean.isEmpty())
            out << clean;
    }
    return out;
}

bool applyDetectedAddress(const ReceiverDetection& record, PLNodeReceiver& target)
{
    // A repeat or an empty address leaves the target untouched.
    if (record.repeatsAnAddress() || record.address.isEmpty())
        return false;
    // The source is set before enabling, so a target that was off does not come on with its old
    // source.
    target.setSrcString(record.address);
    target.setEnabled(true);
    target.setEchoOutPortName(record.echoOutPortName);
    return true;
}

qsizetype applyDetectedRange(const ReceiverDetection& record, const std::vector<std::shared_ptr<PLNodeReceiver>>& targets)
{
    // The number of targets, empty entries included, limits how many addresses are asked for.
    const QStringList addresses = detectionRangeAddresses(record, qsizetype(targets.size()));
    if (addresses.isEmpty())
        return 0;
    // One destination for the whole range, taken from the message that came with its second
    // corner.
    const QString echo = detectionEchoDestination(record);
    qsizetype bound = 0;
    for (qsizetype i = 0; i < addresses.size() && i < qsizetype(targets.size()); ++i) {
        const auto& target = targets[size_t(i)];
        // An empty entry uses up its address: for targets A, null, C and addresses 1, 2, 3, A gets
        // 1, C gets 3, and the result is 2.
        if (!target)
            continue;
        const auto space = target->addressSpace();
        if (space)
            space->findNodeForAddress(addresses.at(i), true);
        target->setSrcString(addresses.at(i));
        target->setEnabled(true);
        target->setEchoOutPortName(echo);
        ++bound;
    }
    return bound;
}
