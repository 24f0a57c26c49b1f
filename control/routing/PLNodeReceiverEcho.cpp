// Echo of PLNodeReceiver: values sent back to where the source's input comes from, to the same
// OSC address on an OSC output, or as the same note or controller on a MIDI destination.
#include "control/routing/PLNodeReceiver.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/NodeReceiverIO.h"
#include "platform/midi/PLMIDINode.h"
#include "platform/osc/OSCOutPort.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The parsed source, copied field by field under one hold of srcLock_, so that a build function
// sees the channel, number and address of the same source and can run with no lock held.
struct PLNodeReceiver::EchoSource {
    std::int32_t kind = SrcOther;
    std::int32_t midiType = 0;
    std::int32_t channel = 0;
    std::int32_t number = 0;
    QString oscAddress;
};

// What a build function returns. It fills at most one of the two, the one for the source's kind.
// Both stay null when the source has no such form, for example a pitch wheel, and that empty
// result still replaces the stored last message; returning nothing at all leaves it in place.
struct PLNodeReceiver::EchoMessage {
    std::shared_ptr<OSCMessage> osc;
    PLMIDIMessage::Ptr midi;
};

namespace {

// QString's == treats null and empty as equal; here they differ, so going from a null name to ""
// counts as a change.
bool sameName(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

// Values of 0..1 times 127 are often a hair below their integer (they arrived as value / 127 in
// 32-bit floats), so truncation allows for that.
int midiByte(double v)
{
    // Worked values: 63.99999 gives 64, 63.9 gives 63, -5 gives 0 and 300 gives 127. The input
    // must not be NaN, which clamp lets through and which has no defined conversion to int.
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
    // An empty address gives null, so builders test the result before adding a value to it.
    return address.isEmpty() ? nullptr : OSCMessage::createWithAddress(address);
}

float oscFloat(double v)
{
    // Converting a double beyond the float range is undefined, so 1e300 is sent as FLT_MAX
    // instead.
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

double unit(double v)
{
    // Clamp alone would let NaN through. Infinities also become 0, so +inf gives 0 and not 1.
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

} // namespace

// ---------------------------------------------------------------- settings

bool PLNodeReceiver::echoCapable() const
{
    if (deleted())
        return false;
    const std::int32_t kind = srcType();
    // Key, DMX and other sources have no output to send values back to.
    return kind == SrcMIDI || kind == SrcOSC;
}

bool PLNodeReceiver::echoAllowed() const
{
    std::lock_guard g(echoLock_);
    return echoAllowed_;
}

void PLNodeReceiver::setEchoAllowed(bool allowed)
{
    if (deleted())
        return;
    bool changed;
    {
        std::lock_guard g(echoLock_);
        changed = echoAllowed_ != allowed;
        // The enabled flag and output name stay as they are, so allowing echo again brings back
        // the former settings.
        echoAllowed_ = allowed;
    }
    if (changed)
        _refreshInspector();
}

bool PLNodeReceiver::echoEnabled() const
{
    std::lock_guard g(echoLock_);
    return echoEnabled_;
}

// While echo is not allowed the new flag is dropped, yet _echoSettingsChanged still runs.
void PLNodeReceiver::setEchoEnabled(bool flag)
{
    if (deleted())
        return;
    bool refreshPort = false;
    bool refreshName = false;
    bool changed = false;
    {
        std::lock_guard g(echoLock_);
        if (echoAllowed_) {
            changed = echoEnabled_ != flag;
            echoEnabled_ = flag;
            // Kept in step with the flag and the name under echoLock_, so that
            // refreshEchoOutPortNameIfNeeded can test one atomic instead of taking the lock.
            echoNameMissing_.store(flag && echoOutPortName_.isEmpty());
            // No live output is held, either because none was resolved or because it has gone.
            // With a name set, that name is looked up; without one, a name is derived from the
            // last sender, and setting it does the look-up.
            if (flag && echoOSCPort_.expired() && echoMIDIDest_.expired()) {
                refreshPort = !echoOutPortName_.isEmpty();
                refreshName = !refreshPort;
            }
        }
    }
    // Both refreshes take echoLock_ themselves. The mutex is not recursive, so they must run after
    // the block above has released it.
    if (refreshPort)
        refreshEchoOutPort();
    else if (refreshName)
        refreshEchoOutPortName();
    if (changed)
        _refreshInspector();
    // Always: owners redraw their echo state whatever it was.
    _echoSettingsChanged();
}

QString PLNodeReceiver::echoOutPortName() const
{
    std::lock_guard g(echoLock_);
    return echoOutPortName_;
}

void PLNodeReceiver::setEchoOutPortName(const QString& name)
{
    if (deleted())
        return;
    bool refresh = false;
    bool changed = false;
    {
        std::lock_guard g(echoLock_);
        if (!echoAllowed_)
            return;
        if (!sameName(name, echoOutPortName_)) {
            changed = true;
            // Dropping both outputs stops echoes to the old one at once. It also means
            // refreshEchoOutPort finds no previous output, so whatever the new name resolves to is
            // sent the last echo message.
            echoOSCPort_.reset();
            echoMIDIDest_.reset();
            echoOutPortName_ = name;
            echoNameMissing_.store(echoEnabled_ && name.isEmpty());
        }
        // Setting the same name again retries a look-up that found nothing. While echo is off the
        // name is only stored, and setEchoEnabled resolves it later.
        refresh = echoEnabled_ && echoOSCPort_.expired() && echoMIDIDest_.expired() && !name.isEmpty();
    }
    if (refresh)
        refreshEchoOutPort();
    if (changed)
        _refreshInspector();
}

void PLNodeReceiver::refreshEchoOutPortNameIfNeeded()
{
    if (echoNameMissing_.load())
        refreshEchoOutPortName();
}

// Derives the name from the last message the bound node received. Without a node, a message or a
// known default the present name stays; otherwise setEchoOutPortName stores the new one and
// resolves it.
void PLNodeReceiver::refreshEchoOutPortName()
{
    if (deleted() || !echoAllowed())
        return;
    const auto n = srcNode();
    const auto msg = n ? n->lastReceivedMessage() : nullptr;
    if (!msg)
        return;
    const QString name = _defaultEchoNameForMessage(*msg, srcType());
    if (!name.isEmpty())
        setEchoOutPortName(name);
}

// A MIDI sender is identified by the message's info string, an OSC sender by its address and port.
// The result is null for other kinds, or when the manager is not there.
QString PLNodeReceiver::_defaultEchoNameForMessage(const OSCMessage& msg, std::int32_t srcKind)
{
    if (srcKind == SrcMIDI) {
        const auto midi = NodeReceiverIO::midiManager();
        if (midi && !msg.msgInfo().isEmpty())
            return midi->defaultEchoDestNameForSrcNamed(msg.msgInfo());
    } else if (srcKind == SrcOSC) {
        if (const auto osc = NodeReceiverIO::oscManager())
            return osc->defaultEchoLabelForRawAddress(msg.txAddress(), msg.txPort());
    }
    return QString();
}

// Works in three steps: take the name and forget the outputs under the lock, search the managers
// without it, then store the result under the lock again. Echoes built during the search are
// stored but have no output to go to.
void PLNodeReceiver::refreshEchoOutPort()
{
    if (deleted())
        return;
    QString name;
    std::shared_ptr<OSCOutPort> oldOSC;
    PLMIDINode::Ptr oldMIDI;
    {
        std::lock_guard g(echoLock_);
        if (!echoAllowed_ || echoOutPortName_.isEmpty())
            return;
        name = echoOutPortName_;
        // Held strongly until the comparison at the end, so a newly made output cannot reuse the
        // address of the old one and pass for it.
        oldOSC = echoOSCPort_.lock();
        oldMIDI = echoMIDIDest_.lock();
        echoOSCPort_.reset();
        echoMIDIDest_.reset();
    }
    std::shared_ptr<OSCOutPort> osc;
    PLMIDINode::Ptr midi;
    // Only the output matching the source kind is searched for; the other stays null and is stored
    // as such.
    const std::int32_t kind = srcType();
    if (kind == SrcMIDI) {
        if (const auto m = NodeReceiverIO::midiManager())
            midi = m->findDestNodeWithFullName(name);
    } else if (kind == SrcOSC) {
        if (const auto o = NodeReceiverIO::oscManager())
            osc = o->findOutputWithLabel(name);
    }
    {
        std::lock_guard g(echoLock_);
        // A name set meanwhile resolves itself.
        if (!sameName(name, echoOutPortName_))
            return;
        echoOSCPort_ = osc;
        echoMIDIDest_ = midi;
    }
    // An output that was already in use is not sent the same value twice. After a set-up change
    // the old pointer was cleared beforehand, so any output found again receives the last value.
    if ((osc && osc != oldOSC) || (midi && midi != oldMIDI))
        resendLastEchoMsg();
}

// ---------------------------------------------------------------- set-up changes

void PLNodeReceiver::midiSetupAboutToChangeNotification()
{
    if (srcType() != SrcMIDI)
        return;
    // Only the resolved destination is forgotten. The name stays, for midiSetupChangedNotification
    // to look up in the new set-up.
    std::lock_guard g(echoLock_);
    echoMIDIDest_.reset();
}

void PLNodeReceiver::midiSetupChangedNotification()
{
    if (srcType() == SrcMIDI)
        refreshEchoOutPort();
}

void PLNodeReceiver::oscOutputsAboutToChangeNotification()
{
    if (srcType() != SrcOSC)
        return;
    std::lock_guard g(echoLock_);
    echoOSCPort_.reset();
}

void PLNodeReceiver::oscOutputsChangedNotification()
{
    if (srcType() == SrcOSC)
        refreshEchoOutPort();
}

void PLNodeReceiver::_makeAllReceiversPerform(void (PLNodeReceiver::*operation)())
{
    _nodeReceiverArray().lockMakeObjectsPerform([operation](const Ptr& r) { ((*r).*operation)(); });
}

// Call this before the MIDI set-up changes and sendMIDISetupChangedNotification after it; without
// the second call, receivers with a MIDI source stay without a destination.
void PLNodeReceiver::sendMIDISetupAboutToChangeNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::midiSetupAboutToChangeNotification);
}

void PLNodeReceiver::sendMIDISetupChangedNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::midiSetupChangedNotification);
}

void PLNodeReceiver::sendOSCOutputsAboutToChangeNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::oscOutputsAboutToChangeNotification);
}

void PLNodeReceiver::sendOSCOutputsChangedNotification()
{
    _makeAllReceiversPerform(&PLNodeReceiver::oscOutputsChangedNotification);
}

// ---------------------------------------------------------------- building and sending

template <class Build>
void PLNodeReceiver::_echo(const Build& build)
{
    // The common path of the echo calls: copy the settings, copy the source, build, store, send.
    // Each lock is released before the next step, so neither the build function nor the output
    // runs under one.
    if (deleted())
        return;
    bool on;
    std::shared_ptr<OSCOutPort> osc;
    PLMIDINode::Ptr midi;
    {
        std::lock_guard g(echoLock_);
        if (!echoAllowed_)
            return;
        // Decides only about sending. With echo off the message is still built and stored, so that
        // a later resendLastEchoMsg has the current value.
        on = echoEnabled_;
        osc = echoOSCPort_.lock();
        midi = echoMIDIDest_.lock();
    }
    EchoSource src;
    {
        std::lock_guard g(srcLock_);
        src = {srcType_, midiSrcType_, midiChannel_, midiSrcNum_, oscSrcString_};
    }
    const std::optional<EchoMessage> built = build(src);
    // The kind of source cannot carry this value, such as a string for a MIDI source, so the last
    // message stays as it was.
    if (!built)
        return;
    {
        std::lock_guard g(echoMsgLock_);
        echoOSCMsg_ = built->osc;
        echoMIDIMsg_ = built->midi;
    }
    if (!on || !enabled())
        return;
    // Kind, message and output must all agree: an output resolved while the source was of another
    // kind is not used.
    if (src.kind == SrcOSC && built->osc && osc)
        osc->sendThisMessage(built->osc);
    else if (src.kind == SrcMIDI && built->midi && midi)
        midi->sendMsg(built->midi);
}

void PLNodeReceiver::echoBoolVal(bool value)
{
    echoBoolVal(value, 0, 127);
}

void PLNodeReceiver::echoBoolVal(bool value, std::int32_t midiNoteOff, std::int32_t midiNoteOn)
{
    _echo([&](const EchoSource& s) -> std::optional<EchoMessage> {
        EchoMessage m;
        const double midiValue = value ? midiNoteOn : midiNoteOff;
        if (s.kind == SrcOSC) {
            if ((m.osc = oscMessage(s.oscAddress)))
                m.osc->addBOOL(value);
        } else if (s.kind == SrcMIDI) {
            // The off value also goes out with status 0x90. Velocity 0 then counts as a note off
            // in MIDI, while an off value of 12 arrives as a note on with velocity 12.
            if (s.midiType == MIDINote)
                m.midi = midiMessage(0x90, s.channel, s.number, midiValue);
            else if (s.midiType == MIDIController)
                m.midi = midiMessage(0xB0, s.channel, s.number, midiValue);
        } else {
            return std::nullopt;
        }
        return m;
    });
}

// Only the controller value is scaled and limited; OSC gets the value as given. So 0.5 goes out as
// 0.5 or controller value 63 (63.5 truncated), and 1.5 as 1.5 or 127. NaN and infinities are
// dropped.
void PLNodeReceiver::echoNormalizedDouble(double value)
{
    if (std::isfinite(value))
        _echoDouble(value, unit(value) * 127.0);
}

// Here the value is already in controller units: 64.0 gives 64, and 0.5 gives 0.
void PLNodeReceiver::echoNonNormalizedDouble(double value)
{
    if (std::isfinite(value))
        _echoDouble(value, value);
}

void PLNodeReceiver::_echoDouble(double value, double controllerValue)
{
    _echo([&](const EchoSource& s) -> std::optional<EchoMessage> {
        EchoMessage m;
        if (s.kind == SrcOSC) {
            if ((m.osc = oscMessage(s.oscAddress)))
                m.osc->addFloat(oscFloat(value));
        } else if (s.kind == SrcMIDI) {
            // A note carries only on or off: 0.01 already gives velocity 127, and zero or less
            // gives a real note off, status 0x80, unlike echoBoolVal.
            if (s.midiType == MIDINote)
                m.midi = value > 0.0 ? midiMessage(0x90, s.channel, s.number, 127) : midiMessage(0x80, s.channel, s.number, 0);
            else if (s.midiType == MIDIController)
                m.midi = midiMessage(0xB0, s.channel, s.number, controllerValue);
        } else {
            return std::nullopt;
        }
        return m;
    });
}

void PLNodeReceiver::echoStringVal(const QString& value)
{
    _echo([&](const EchoSource& s) -> std::optional<EchoMessage> {
        if (s.kind != SrcOSC)
            return std::nullopt;
        EchoMessage m;
        if ((m.osc = oscMessage(s.oscAddress)))
            m.osc->addString(value);
        return m;
    });
}

void PLNodeReceiver::echoColorVals(double red, double green, double blue, double alpha)
{
    _echo([&](const EchoSource& s) -> std::optional<EchoMessage> {
        if (s.kind != SrcOSC)
            return std::nullopt;
        EchoMessage m;
        // Components are brought into 0..1 first, the range fromRgbF expects; a NaN alpha becomes
        // 0, fully transparent.
        if ((m.osc = oscMessage(s.oscAddress)))
            m.osc->addColor(QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), float(unit(alpha))));
        return m;
    });
}

// Sends the stored message again without rebuilding it, under the same conditions as _echo.
// Nothing happens before the first echo, or when the stored message belongs to another source
// kind.
void PLNodeReceiver::resendLastEchoMsg()
{
    if (deleted() || !enabled())
        return;
    std::shared_ptr<OSCOutPort> osc;
    PLMIDINode::Ptr midi;
    {
        std::lock_guard g(echoLock_);
        if (!echoAllowed_ || !echoEnabled_)
            return;
        osc = echoOSCPort_.lock();
        midi = echoMIDIDest_.lock();
    }
    std::shared_ptr<OSCMessage> oscMsg;
    PLMIDIMessage::Ptr midiMsg;
    {
        // Taken only after echoLock_ is released, so the two are never held together.
        std::lock_guard g(echoMsgLock_);
        oscMsg = echoOSCMsg_;
        midiMsg = echoMIDIMsg_;
    }
    const std::int32_t kind = srcType();
    if (kind == SrcOSC && oscMsg && osc)
        osc->sendThisMessage(oscMsg);
    else if (kind == SrcMIDI && midiMsg && midi)
        midi->sendMsg(midiMsg);
}

// Returns the stored object itself, not a copy. It is null before the first OSC echo and after a
// MIDI one, since each build replaces both messages.
std::shared_ptr<OSCMessage> PLNodeReceiver::lastEchoOSCMessage() const
{
    std::lock_guard g(echoMsgLock_);
    return echoOSCMsg_;
}

PLMIDIMessage::Ptr PLNodeReceiver::lastEchoMIDIMessage() const
{
    std::lock_guard g(echoMsgLock_);
    return echoMIDIMsg_;
}
