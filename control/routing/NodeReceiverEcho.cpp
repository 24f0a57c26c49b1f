/*
 * Turns values handed to a receiver into OSC or MIDI messages that mirror its source, and sends
 * them to a resolved output. The value methods pass a build function to echo(), which copies the
 * settings and the source under their locks, builds with no lock held, stores the result as the
 * last message and then sends it if echo is on. Settings work by name: a name, set or derived from
 * the last received message, is resolved by refreshOutPort() to a weakly held output, and a newly
 * found output gets the last message through resendLast().
 */
#include "control/routing/NodeReceiverEcho.h"

#include "control/routing/PLNodeReceiver.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/NodeReceiverIO.h"
#include "platform/midi/PLMIDINode.h"
#include "platform/osc/OSCOutPort.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// A copy of the receiver's source fields taken in one go under its srcLock_, so that a build sees
// a kind, channel, number and address that belong together. echo() fills it by position, so the
// field order matters.
struct NodeReceiverEcho::Source {
    std::int32_t kind = PLNodeReceiver::SrcOther;
    std::int32_t midiType = 0;
    std::int32_t channel = 0;
    std::int32_t number = 0;
    QString oscAddress;
};

// At most one of the two is set, by the source's kind. Both stay null when the source has no valid
// address, note or controller; echo() stores even that, which drops the previous message.
struct NodeReceiverEcho::Message {
    std::shared_ptr<OSCMessage> osc;
    PLMIDIMessage::Ptr midi;
};

namespace {

bool sameName(const QString& a, const QString& b)
{
    // QString compares a null and an empty string as equal; the null test makes a step from one to
    // the other count as a change.
    return a.isNull() == b.isNull() && a == b;
}

// Values of 0..1 times 127 are often a hair below their integer (they arrived as value / 127 in
// 32-bit floats), so truncation allows for that.
int midiByte(double v)
{
    // Example: 63.999998 plus 0.0001 truncates to 64, while 63.9 still gives 63. The clamp comes
    // before the cast because converting a double outside int's range is undefined.
    return int(std::clamp(std::trunc(v + 1e-4), 0.0, 127.0));
}

// Null when the source names no channel 0-15 or no number 0-127: a typed address such as
// "ch. 0" or "note [300]" has no MIDI form.
PLMIDIMessage::Ptr midiMessage(int status, std::int32_t channel, std::int32_t number, double value)
{
    return PLMIDIMessage::createFromVals(status, channel, number, midiByte(value));
}

std::shared_ptr<OSCMessage> oscMessage(const QString& address)
{
    // Null for an empty address, so callers test the result before they add an argument.
    return address.isEmpty() ? nullptr : OSCMessage::createWithAddress(address);
}

float oscFloat(double v)
{
    // Casting a double beyond float's range is undefined in C++, so 1e300 is limited to FLT_MAX
    // first.
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

double unit(double v)
{
    // A clamp would let NaN through, so non-finite values become 0 beforehand; that includes
    // positive infinity, which does not become 1.
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace

// ---------------------------------------------------------------- settings

bool NodeReceiverEcho::capable() const
{
    if (receiver_.deleted())
        return false;
    const std::int32_t kind = receiver_.srcType();
    return kind == PLNodeReceiver::SrcMIDI || kind == PLNodeReceiver::SrcOSC;
}

bool NodeReceiverEcho::allowed() const
{
    std::lock_guard g(lock_);
    return allowed_;
}

void NodeReceiverEcho::setAllowed(bool allowed)
{
    if (receiver_.deleted())
        return;
    bool changed;
    {
        std::lock_guard g(lock_);
        changed = allowed_ != allowed;
        allowed_ = allowed;
    }
    if (changed)
        receiver_._refreshInspector();
}

bool NodeReceiverEcho::enabled() const
{
    std::lock_guard g(lock_);
    return enabled_;
}

void NodeReceiverEcho::setEnabled(bool flag)
{
    if (receiver_.deleted())
        return;
    bool refreshPort = false;
    bool refreshName = false;
    bool changed = false;
    {
        std::lock_guard g(lock_);
        // While echo is not allowed the flag keeps its value, and only the notification at the end
        // still happens.
        if (allowed_) {
            changed = enabled_ != flag;
            enabled_ = flag;
            // Echo on without a name arms refreshOutPortNameIfNeeded(), which can derive one later
            // from a received message.
            nameMissing_.store(flag && outPortName_.isEmpty());
            // With no live output, a stored name is resolved again, or a missing one is derived.
            // Both call out and take lock_ themselves, so the choice is only noted here and acted
            // on after the lock is released.
            if (flag && oscPort_.expired() && midiDest_.expired()) {
                refreshPort = !outPortName_.isEmpty();
                refreshName = !refreshPort;
            }
        }
    }
    if (refreshPort)
        refreshOutPort();
    else if (refreshName)
        refreshOutPortName();
    if (changed)
        receiver_._refreshInspector();
    // Always: owners redraw their echo state whatever it was.
    receiver_._echoSettingsChanged();
}

QString NodeReceiverEcho::outPortName() const
{
    std::lock_guard g(lock_);
    return outPortName_;
}

void NodeReceiverEcho::setOutPortName(const QString& name)
{
    if (receiver_.deleted())
        return;
    bool refresh = false;
    bool changed = false;
    {
        std::lock_guard g(lock_);
        if (!allowed_)
            return;
        // A new name drops the old output at once, so an echo that starts while the new name is
        // being resolved cannot go to the old one.
        if (!sameName(name, outPortName_)) {
            changed = true;
            oscPort_.reset();
            midiDest_.reset();
            outPortName_ = name;
            nameMissing_.store(enabled_ && name.isEmpty());
        }
        // Also true for an unchanged name whose output has gone, so setting the same name again
        // retries the lookup.
        refresh = enabled_ && oscPort_.expired() && midiDest_.expired() && !name.isEmpty();
    }
    if (refresh)
        refreshOutPort();
    if (changed)
        receiver_._refreshInspector();
}

void NodeReceiverEcho::refreshOutPortNameIfNeeded()
{
    if (nameMissing_.load())
        refreshOutPortName();
}

void NodeReceiverEcho::refreshOutPortName()
{
    if (receiver_.deleted() || !allowed())
        return;
    const auto n = receiver_.srcNode();
    const auto msg = n ? n->lastReceivedMessage() : nullptr;
    if (!msg)
        return;
    const QString name = defaultNameForMessage(*msg, receiver_.srcType());
    // A lookup that finds nothing leaves the current name alone, and a missing name stays marked
    // as missing for a later try.
    if (!name.isEmpty())
        receiver_.setEchoOutPortName(name);
}

QString NodeReceiverEcho::defaultNameForMessage(const OSCMessage& msg, std::int32_t srcKind)
{
    // A MIDI sender is looked up by the message's info text, an OSC sender by its address and
    // port.
    if (srcKind == PLNodeReceiver::SrcMIDI) {
        const auto midi = NodeReceiverIO::midiManager();
        if (midi && !msg.msgInfo().isEmpty())
            return midi->defaultEchoDestNameForSrcNamed(msg.msgInfo());
    } else if (srcKind == PLNodeReceiver::SrcOSC) {
        if (const auto osc = NodeReceiverIO::oscManager())
            return osc->defaultEchoLabelForRawAddress(msg.txAddress(), msg.txPort());
    }
    return QString();
}

void NodeReceiverEcho::refreshOutPort()
{
    if (receiver_.deleted())
        return;
    QString name;
    std::shared_ptr<OSCOutPort> oldOSC;
    PLMIDINode::Ptr oldMIDI;
    {
        std::lock_guard g(lock_);
        if (!allowed_ || outPortName_.isEmpty())
            return;
        name = outPortName_;
        // Strong pointers keep the old outputs alive for the comparison at the end; otherwise a
        // new output could be allocated at a freed one's address and pass for the same.
        oldOSC = oscPort_.lock();
        oldMIDI = midiDest_.lock();
        oscPort_.reset();
        midiDest_.reset();
    }
    std::shared_ptr<OSCOutPort> osc;
    PLMIDINode::Ptr midi;
    const std::int32_t kind = receiver_.srcType();
    if (kind == PLNodeReceiver::SrcMIDI) {
        if (const auto m = NodeReceiverIO::midiManager())
            midi = m->findDestNodeWithFullName(name);
    } else if (kind == PLNodeReceiver::SrcOSC) {
        if (const auto o = NodeReceiverIO::oscManager())
            osc = o->findOutputWithLabel(name);
    }
    {
        // The lookup ran without the lock, so the name is compared again. Had it gone from A to B
        // meanwhile, storing this result would send B's echoes to A.
        std::lock_guard g(lock_);
        // A name set meanwhile resolves itself.
        if (!sameName(name, outPortName_))
            return;
        oscPort_ = osc;
        midiDest_ = midi;
    }
    // An output that was still held and is found again gets nothing. After one of the
    // AboutToChange calls the old pointer is already null, so even the same output counts as new
    // and gets the last message.
    if ((osc && osc != oldOSC) || (midi && midi != oldMIDI))
        resendLast();
}

// ---------------------------------------------------------------- set-up changes

void NodeReceiverEcho::midiSetupAboutToChange()
{
    if (receiver_.srcType() != PLNodeReceiver::SrcMIDI)
        return;
    // Dropped ahead of the change so that echoes in between find no destination;
    // midiSetupChanged() then looks the name up again.
    std::lock_guard g(lock_);
    midiDest_.reset();
}

void NodeReceiverEcho::midiSetupChanged()
{
    if (receiver_.srcType() == PLNodeReceiver::SrcMIDI)
        refreshOutPort();
}

void NodeReceiverEcho::oscOutputsAboutToChange()
{
    if (receiver_.srcType() != PLNodeReceiver::SrcOSC)
        return;
    std::lock_guard g(lock_);
    oscPort_.reset();
}

void NodeReceiverEcho::oscOutputsChanged()
{
    if (receiver_.srcType() == PLNodeReceiver::SrcOSC)
        refreshOutPort();
}

// ---------------------------------------------------------------- building and sending

template <class Build>
void NodeReceiverEcho::echo(const Build& build)
{
    if (receiver_.deleted())
        return;
    bool on;
    std::shared_ptr<OSCOutPort> osc;
    PLMIDINode::Ptr midi;
    {
        std::lock_guard g(lock_);
        if (!allowed_)
            return;
        on = enabled_;
        // Locking the weak pointers here keeps the output alive until the send below, even if a
        // set-up change resets the members meanwhile.
        osc = oscPort_.lock();
        midi = midiDest_.lock();
    }
    Source src;
    {
        std::lock_guard g(receiver_.srcLock_);
        src = {receiver_.srcType_, receiver_.midiSrcType_, receiver_.midiChannel_, receiver_.midiSrcNum_, receiver_.oscSrcString_};
    }
    const std::optional<Message> built = build(src);
    if (!built)
        return;
    {
        // Stored before the test for echo being on, so a receiver with echo off still remembers
        // its latest value for a later resendLast().
        std::lock_guard g(msgLock_);
        oscMsg_ = built->osc;
        midiMsg_ = built->midi;
    }
    if (!on || !receiver_.enabled())
        return;
    // Output and source were read under different locks, so a change of kind in between can pair
    // an OSC output with a MIDI source; nothing is sent then.
    if (src.kind == PLNodeReceiver::SrcOSC && built->osc && osc)
        osc->sendThisMessage(built->osc);
    else if (src.kind == PLNodeReceiver::SrcMIDI && built->midi && midi)
        midi->sendMsg(built->midi);
}

void NodeReceiverEcho::boolVal(bool value, std::int32_t midiNoteOff, std::int32_t midiNoteOn)
{
    echo([&](const Source& s) -> std::optional<Message> {
        Message m;
        const double midiValue = value ? midiNoteOn : midiNoteOff;
        if (s.kind == PLNodeReceiver::SrcOSC) {
            if ((m.osc = oscMessage(s.oscAddress)))
                m.osc->addBOOL(value);
        } else if (s.kind == PLNodeReceiver::SrcMIDI) {
            // Off goes out as a note-on status with midiNoteOff as its velocity, which MIDI reads
            // as note-off when that is 0. echoDouble() uses status 0x80 instead.
            if (s.midiType == PLNodeReceiver::MIDINote)
                m.midi = midiMessage(0x90, s.channel, s.number, midiValue);
            else if (s.midiType == PLNodeReceiver::MIDIController)
                m.midi = midiMessage(0xB0, s.channel, s.number, midiValue);
        } else {
            return std::nullopt;
        }
        return m;
    });
}

void NodeReceiverEcho::normalizedDouble(double value)
{
    // Only the controller's value is limited to the range: 1.5 goes out as 1.5 by OSC and as 127
    // on a controller. NaN and infinity are dropped and leave the last message in place.
    if (std::isfinite(value))
        echoDouble(value, unit(value) * 127.0);
}

void NodeReceiverEcho::nonNormalizedDouble(double value)
{
    // The value itself is the controller's number: 64.7 is sent as 64, and 300 as 127.
    if (std::isfinite(value))
        echoDouble(value, value);
}

void NodeReceiverEcho::echoDouble(double value, double controllerValue)
{
    echo([&](const Source& s) -> std::optional<Message> {
        Message m;
        if (s.kind == PLNodeReceiver::SrcOSC) {
            if ((m.osc = oscMessage(s.oscAddress)))
                m.osc->addFloat(oscFloat(value));
        } else if (s.kind == PLNodeReceiver::SrcMIDI) {
            // A note knows only on and off here: 0.01 gives velocity 127, while zero or a negative
            // value gives a note-off.
            if (s.midiType == PLNodeReceiver::MIDINote)
                m.midi = value > 0.0 ? midiMessage(0x90, s.channel, s.number, 127) : midiMessage(0x80, s.channel, s.number, 0);
            else if (s.midiType == PLNodeReceiver::MIDIController)
                m.midi = midiMessage(0xB0, s.channel, s.number, controllerValue);
        } else {
            return std::nullopt;
        }
        return m;
    });
}

void NodeReceiverEcho::stringVal(const QString& value)
{
    echo([&](const Source& s) -> std::optional<Message> {
        if (s.kind != PLNodeReceiver::SrcOSC)
            return std::nullopt;
        Message m;
        if ((m.osc = oscMessage(s.oscAddress)))
            m.osc->addString(value);
        return m;
    });
}

void NodeReceiverEcho::colorVals(double red, double green, double blue, double alpha)
{
    echo([&](const Source& s) -> std::optional<Message> {
        if (s.kind != PLNodeReceiver::SrcOSC)
            return std::nullopt;
        Message m;
        if ((m.osc = oscMessage(s.oscAddress)))
            m.osc->addColor(QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), float(unit(alpha))));
        return m;
    });
}

void NodeReceiverEcho::resendLast()
{
    if (receiver_.deleted() || !receiver_.enabled())
        return;
    std::shared_ptr<OSCOutPort> osc;
    PLMIDINode::Ptr midi;
    {
        std::lock_guard g(lock_);
        if (!allowed_ || !enabled_)
            return;
        osc = oscPort_.lock();
        midi = midiDest_.lock();
    }
    std::shared_ptr<OSCMessage> oscMsg;
    PLMIDIMessage::Ptr midiMsg;
    {
        std::lock_guard g(msgLock_);
        oscMsg = oscMsg_;
        midiMsg = midiMsg_;
    }
    // The kind is read afresh, as the stored message may have been built for an earlier one; a
    // mismatch sends nothing.
    const std::int32_t kind = receiver_.srcType();
    if (kind == PLNodeReceiver::SrcOSC && oscMsg && osc)
        osc->sendThisMessage(oscMsg);
    else if (kind == PLNodeReceiver::SrcMIDI && midiMsg && midi)
        midi->sendMsg(midiMsg);
}

std::shared_ptr<OSCMessage> NodeReceiverEcho::lastOSCMessage() const
{
    std::lock_guard g(msgLock_);
    return oscMsg_;
}

PLMIDIMessage::Ptr NodeReceiverEcho::lastMIDIMessage() const
{
    std::lock_guard g(msgLock_);
    return midiMsg_;
}

void NodeReceiverEcho::forgetOutput()
{
    {
        std::lock_guard g(lock_);
        oscPort_.reset();
        midiDest_.reset();
        outPortName_ = QString();
        // The name was just cleared, so with echo on it counts as missing until one is derived,
        // either right below or by a later refreshOutPortNameIfNeeded().
        nameMissing_.store(enabled_);
    }
    refreshOutPortName();
}

void NodeReceiverEcho::keepOnlyMessageOfKind(std::int32_t kind)
{
    std::lock_guard g(msgLock_);
    if (kind == PLNodeReceiver::SrcOSC)
        midiMsg_.reset();
    else
        oscMsg_.reset();
}

bool NodeReceiverEcho::onForSnapshot(QString* name) const
{
    // One lock covers both reads so that name and state match. The name is written even when the
    // answer is false.
    std::lock_guard g(lock_);
    *name = outPortName_;
    return allowed_ && enabled_;
}
