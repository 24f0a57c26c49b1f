#pragma once
// The echo of one receiver: values sent back to where its source's input comes from, to the same
// OSC address on an OSC output, or as the same note or controller on a MIDI destination. Holds
// whether echo is allowed and on, the output's name and the output it resolves to (weakly), and
// the last message built. Its receiver makes it and calls it for its echo operations; it reads
// the receiver's source and tells it (inspector, kind) of changes. Its two locks are leaves like
// the receiver's own, never held while calling out.
#include "platform/midi/PLMIDIMessage.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class OSCMessage;
class OSCOutPort;
class PLMIDINode;
class PLNodeReceiver;

class NodeReceiverEcho {
public:
    explicit NodeReceiverEcho(PLNodeReceiver& receiver) : receiver_(receiver) {}
    NodeReceiverEcho(const NodeReceiverEcho&) = delete;
    NodeReceiverEcho& operator=(const NodeReceiverEcho&) = delete;

    // ---- settings
    bool capable() const;
    bool allowed() const;
    void setAllowed(bool allowed);
    bool enabled() const;
    void setEnabled(bool enabled);
    QString outPortName() const;
    void setOutPortName(const QString& name);
    void refreshOutPortNameIfNeeded();
    void refreshOutPortName();
    void refreshOutPort();
    // The source's kind changed: the output is derived again from the sender.
    void forgetOutput();
    // Only the message of the new source's kind (SrcOSC or SrcMIDI) is kept.
    void keepOnlyMessageOfKind(std::int32_t kind);
    // Whether the snapshot says echo is on, and the output's name.
    bool onForSnapshot(QString* name) const;
    // The default output for a message from an OSC or MIDI source (srcKind SrcOSC or SrcMIDI);
    // empty when the managers know none.
    static QString defaultNameForMessage(const OSCMessage& msg, std::int32_t srcKind);

    // ---- the MIDI set-up or OSC outputs change: the output is resolved again
    void midiSetupAboutToChange();
    void midiSetupChanged();
    void oscOutputsAboutToChange();
    void oscOutputsChanged();

    // ---- building and sending
    void boolVal(bool value, std::int32_t midiNoteOff, std::int32_t midiNoteOn);
    void normalizedDouble(double value);
    void nonNormalizedDouble(double value);
    void stringVal(const QString& value);
    void colorVals(double red, double green, double blue, double alpha);
    void resendLast();
    std::shared_ptr<OSCMessage> lastOSCMessage() const;
    PLMIDIMessage::Ptr lastMIDIMessage() const;

private:
    // The parsed source a message is built for, and the message built.
    struct Source;
    struct Message;
    // Builds the message, stores it as the last one, and sends it when echo is on, the receiver
    // is enabled and an output is resolved. build(source) answers nothing for a source kind
    // that does not echo this value (nothing is stored then).
    template <class Build> void echo(const Build& build);
    // normalizedDouble and nonNormalizedDouble: the same but for a controller's value.
    void echoDouble(double value, double controllerValue);

    PLNodeReceiver& receiver_;

    mutable std::mutex lock_;
    bool allowed_ = true;
    bool enabled_ = false;
    QString outPortName_;
    // enabled_ with no output name yet: set under lock_, read per message without it.
    std::atomic<bool> nameMissing_{false};
    std::weak_ptr<OSCOutPort> oscPort_;
    std::weak_ptr<PLMIDINode> midiDest_;

    mutable std::mutex msgLock_;
    std::shared_ptr<OSCMessage> oscMsg_;
    PLMIDIMessage::Ptr midiMsg_;
};
