#pragma once
// Learning many receivers in one go, shared by the inspector tables (marks, nudges, presets,
// pop-up items, receivers): the user presses controls and each detected address goes into the
// next target (continuous), or a first and a last control give every address in between
// (range). A run object owns the tab's own learning receiver and the run's state; each press is
// reduced to a ReceiverDetection record on the thread that delivered it and handed to the tab on
// the main thread, where the tab applies it to its own targets with the helpers below.
//
// Threads: start, stop and the helpers on main; detectionReported (the learning receiver's
// delegate call) on the input thread that learned (MIDI, OSC, DMX, HID, main for keys). The run's
// fields are read and written under detectLock_, a leaf: never held while a receiver is told
// anything (learning starts, enabling, teardown), so that input threads never wait on main.
#include "control/routing/BoolReceiverDelegateProtocol.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BoolNodeReceiver;
class OSCAddressSpace;
class OSCMessage;
class PLNodeReceiver;

// One detected press, from the detecting thread to main.
struct ReceiverDetection {
    std::shared_ptr<BoolNodeReceiver> rxr;   // the receiver that detected
    QString address;                          // its source, sanitised as an OSC path
    QString echoOutPortName;
    std::int64_t srcType = 0;                 // PLNodeReceiver::SrcType (2 MIDI, 4 OSC)
    std::shared_ptr<OSCMessage> lastMessage;  // the last message of its source node
    bool detectingCont = false;
    bool detectingRange = false;
    bool matchesLastDetectedAddress = false;  // the learning receiver took this address last
    bool matchesExistingRxrAddress = false;   // seen before in this run
    QString rangeStartAddress;                // both set: a completed range
    QString rangeEndAddress;

    bool completesRange() const { return detectingRange && !rangeStartAddress.isEmpty() && !rangeEndAddress.isEmpty(); }
    // A control already used in this run: a continuous run skips it.
    bool repeatsAnAddress() const { return matchesLastDetectedAddress || matchesExistingRxrAddress; }
};
// The tabs' names for the record.
using SliderMarkDetection = ReceiverDetection;
using SliderNudgeDetection = ReceiverDetection;
using PUBItemDetection = ReceiverDetection;
using CellPresetDetection = ReceiverDetection;

// The detect-kind pop-up's items and the styles pop-up's items.
enum ReceiverDetectKind : int { DetectKindAll = 0, DetectKindMIDI = 1, DetectKindOSC = 2, DetectKindDMX = 3, DetectKindKey = 4, DetectKindButton = 5 };
enum ReceiverDetectStyle : int { DetectStyleSingle = 0, DetectStyleContinuous = 1, DetectStyleRange = 2 };
// Starts learning of the pop-up's kind on the receiver; other indexes start nothing.
void startDetectOfKind(PLNodeReceiver& receiver, int kindIndex);

class ReceiverDetectionRun : public BoolReceiverDelegateProtocol, public std::enable_shared_from_this<ReceiverDetectionRun> {
public:
    // Called on main with each record. Capture the tab weakly: a queued record may outlive it.
    using ApplyOnMain = std::function<void(const ReceiverDetection&)>;

    // receiverDescription labels the learning receiver ("Slider Mark Inspector 'Detect' Receiver").
    // Without a space, the application-wide one.
    static std::shared_ptr<ReceiverDetectionRun> create(const QString& receiverDescription, ApplyOnMain apply,
                                                        const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    ReceiverDetectionRun(const QString& receiverDescription, ApplyOnMain apply, const std::shared_ptr<OSCAddressSpace>& space);   // use create
    ~ReceiverDetectionRun() override;

    // The kind index the learning receiver learns (read again at every re-arm). Any thread.
    void setDetectKind(int kindIndex) { detectKind_.store(kindIndex); }
    int detectKind() const { return detectKind_.load(); }

    // A new run of the style: flags set (none for single), the run's addresses cleared, the
    // learning receiver made when missing; for continuous and range it starts learning. Answers
    // the learning receiver.
    std::shared_ptr<BoolNodeReceiver> start(int style);
    // Ends the run: flags off, addresses cleared, the learning receiver torn down.
    void stop();
    // stop, and no record is handed on any more.
    void prepareToBeDeleted();

    bool detectingCont() const;
    bool detectingRange() const;
    bool running() const { return detectingCont() || detectingRange(); }
    // Range run that has its first corner ("Detect: Press Top-Right").
    bool hasFirstCorner() const;
    QString lastDetectedAddress() const;
    QStringList detectedAddresses() const;
    std::shared_ptr<BoolNodeReceiver> detectRxr() const;
    // Identity only; null is never the learning receiver.
    bool isDetectRxr(const BoolNodeReceiver* receiver) const;
    bool isDetectRxr(const std::shared_ptr<BoolNodeReceiver>& receiver) const { return isDetectRxr(receiver.get()); }
    // True when no thread holds the run's lock; for checks from another thread.
    bool detectLockIsFree() const;

    // A receiver reports an enabled source (learned, or re-enabled): the record is made and
    // handed to main; the learning receiver is re-armed for the next press. Any thread.
    void detectionReported(BoolNodeReceiver* receiver);

    // ---- the learning receiver's delegate
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override { detectionReported(receiver); }
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override
    {
        (void)receiver;
        (void)path;
        return true;
    }

protected:
    // Learning starts here (the run's lock is never held); the same kinds as startDetectOfKind.
    virtual void _startLearning(BoolNodeReceiver& receiver, int kindIndex);

private:
    void _deliver(ReceiverDetection record);

    const QString receiverDescription_;
    const ApplyOnMain apply_;
    const std::weak_ptr<OSCAddressSpace> space_;
    std::atomic<int> detectKind_{DetectKindAll};
    std::atomic<bool> deleted_{false};
    // The thread disabling the learning receiver for a re-arm: its own report of that is no press.
    std::atomic<std::thread::id> disablingThread_{};

    mutable std::mutex detectLock_;
    std::shared_ptr<BoolNodeReceiver> detectRxr_;
    bool detectingCont_ = false;
    bool detectingRange_ = false;
    QString lastDetectedAddress_;
    QStringList detectedAddresses_;
};

// ---- applying records on main
// The echo output for the targets of a record: for a MIDI press the MIDI manager's default echo
// destination of the sending source, for an OSC press the OSC manager's default label of the
// sender; otherwise none.
QString detectionEchoDestination(const ReceiverDetection& record);
// The addresses of a completed range, first to last, at most maxCount of them (built no further),
// each sanitised as an OSC path; empty when the corners form no range.
QStringList detectionRangeAddresses(const ReceiverDetection& record, qsizetype maxCount);
// Continuous: unless the record repeats an address, the target takes its address, is enabled and
// takes its echo output. Answers whether it did.
bool applyDetectedAddress(const ReceiverDetection& record, PLNodeReceiver& target);
// Range: the targets in order take the range's addresses (their nodes made when missing),
// enabled, with the echo destination; surplus addresses are never built, surplus targets keep
// their sources. Answers how many targets were bound.
qsizetype applyDetectedRange(const ReceiverDetection& record, const std::vector<std::shared_ptr<PLNodeReceiver>>& targets);
