#pragma once
// The MIDI kind of sender: owners hand it the messages their values make (a single note switched
// on and off, a note of a range, a controller value); it sends each to the chosen destination
// and then, always, to the application's own virtual output. It drops what would repeat the
// last message of its type (a note already on, the same range note, the same controller value)
// unless forced, and adds the note-offs of note ranges. The destination is identified by its full
// name, and found again by it after every MIDI setup change.
//
// Threads: sends from the threads that change owners' values; settings, switches and loads from
// the main thread; the setup notifications on the posting thread. lock_ guards the destination,
// its label and the repeat state; it is held while messages are handed to the destinations (so
// one sender's messages go out one at a time and in order) and never while reporting or asking
// the manager. The destinations never call back into the sender.
//
// Teardown: prepareToBeDeleted leaves the inspector, drops the manager and the destinations and
// stops observing; afterwards sends, setters, switches and refreshes do nothing.
#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/SenderManagerLink.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/midi/PLMIDINode.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class PLMIDIManager;

class MIDISender : public MIDIOSCDMXSender, public MIDIOSCDMXSenderClassPanes<MIDISender> {
public:
    using Ptr = std::shared_ptr<MIDISender>;
    static constexpr const char* kInspectorClassName = "MIDISenderInspector";
    enum : std::int32_t { TypeSingleNote = 1, TypeNoteRange = 2, TypeController = 4 };

    // With the application's MIDI manager, taken when first needed.
    MIDISender();
    explicit MIDISender(const std::shared_ptr<PLMIDIManager>& manager);
    ~MIDISender() override;

    void prepareToBeDeleted() override;
    QString inspectorClassName() const override { return QString::fromLatin1(kInspectorClassName); }
    QString description() const override;

    // Nothing without a destination, for a null message or one that does not belong to the type.
    void sendMIDI(const PLMIDIMessage::Ptr& msg, bool force = false);

    // What an owner sends for its value v normalised to 0..1, by the sender type; nothing for NaN
    // or another type.
    PLMIDIMessage::Ptr messageForValue(double v) const;

    // ---- Output
    void switchToOutPortAtIndex(qint64 index) override;
    void refreshOutPort() override;
    QString outputLabel() const;
    PLMIDINode::Ptr outPort() const;   // null once deleted


    // ---- Settings: clamped; an unchanged value does nothing.
    std::int32_t channel() const { return channel_.load(); }
    void setChannel(std::int32_t v);               // 0-15
    std::int32_t singleNote() const { return singleNote_.load(); }
    void setSingleNote(std::int32_t v);            // 0-127; switches the old note off if on
    bool singleNoteCurrentlyOn() const;
    std::int32_t singleNoteThresh() const { return singleNoteThresh_.load(); }
    void setSingleNoteThresh(std::int32_t v);      // in 127ths of the owner's value
    bool staticVelFlag() const { return staticVelFlag_.load(); }
    void setStaticVelFlag(bool flag);
    std::int32_t staticVel() const { return staticVel_.load(); }
    void setStaticVel(std::int32_t v);
    std::int32_t noteOffVel() const { return noteOffVel_.load(); }
    void setNoteOffVel(std::int32_t v);            // 0: a true note-off
    std::int32_t noteRangeLow() const { return noteRangeLow_.load(); }
    void setNoteRangeLow(std::int32_t v);
    std::int32_t noteRangeHigh() const { return noteRangeHigh_.load(); }
    void setNoteRangeHigh(std::int32_t v);
    bool noteRangeSendNoteoffs() const { return noteRangeSendNoteoffs_.load(); }
    void setNoteRangeSendNoteoffs(bool flag);
    bool noteRangeMutexNoteoffs() const { return noteRangeMutexNoteoffs_.load(); }
    void setNoteRangeMutexNoteoffs(bool flag);
    std::int32_t ctrl() const { return ctrl_.load(); }
    void setCtrl(std::int32_t v);

    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;

private:
    enum Reset : unsigned { ResetSingleNote = 1, ResetNoteRange = 2, ResetController = 4, ResetAll = 7 };

    // Refreshes the inspector and lets the next message out.
    void senderTypeChanged() override;

    void generalInit();
    std::shared_ptr<PLMIDIManager> manager();
    // Under lock_: to the destination, then to the virtual output.
    void transmitLocked(const PLMIDIMessage::Ptr& msg);
    PLMIDIMessage::Ptr offMessageLocked(int channel, int note) const;
    void resetRepeats(unsigned which);
    // Stores a (clamped) setting; on a change reports, refreshes the inspector and resets.
    template <class T>
    void storeIfChanged(std::atomic<T>& field, T value, unsigned resets = 0);

    SenderManagerLink<PLMIDIManager> manager_;

    mutable std::mutex lock_;
    std::weak_ptr<PLMIDINode> outPort_;
    PLMIDINode::Ptr commonOutPort_;   // the manager's virtual destination
    QString outputLabel_;
    bool singleNoteCurrentlyOn_ = false;
    bool shouldSendSingleNote_ = true;
    std::int32_t lastNoteRangeNoteSent_ = -1;
    bool shouldSendNoteRangeVal_ = true;
    std::int32_t lastCtrlValSent_ = -1;
    bool shouldSendCtrlVal_ = true;

    std::atomic<std::int32_t> channel_{0};
    std::atomic<std::int32_t> singleNote_{0};
    std::atomic<std::int32_t> singleNoteThresh_{5};
    std::atomic<bool> staticVelFlag_{true};
    std::atomic<std::int32_t> staticVel_{127};
    std::atomic<std::int32_t> noteOffVel_{0};
    std::atomic<std::int32_t> noteRangeLow_{0};
    std::atomic<std::int32_t> noteRangeHigh_{127};
    std::atomic<bool> noteRangeSendNoteoffs_{true};
    std::atomic<bool> noteRangeMutexNoteoffs_{false};
    std::atomic<std::int32_t> ctrl_{0};

    PLObserverToken aboutToChangeToken_;
    PLObserverToken changedToken_;
};
