/*
 * Turns a normalised value into a MIDI message for the current sender type and sends it to the
 * chosen destination and to a common port, dropping repeats. messageForValue only builds the
 * message; sendMIDI decides whether it goes out, from the last note or controller value sent and
 * one pending flag per type. lock_ guards the ports, the label and this repeat state, while the
 * settings are atomics. The destination is held weakly and remembered by its full name, so it can
 * be found again after the MIDI setup changes.
 */
#include "control/routing/MIDISender.h"

#include "control/input/M5MIDIManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/midi/PLMIDIManager.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;

std::int32_t clamp127(std::int32_t v) { return std::clamp(v, 0, 127); }

// trunc(x) for x within 0..127 after clamping; x is finite.
int truncated127(double x) { return int(std::trunc(std::clamp(x, 0.0, 127.0))); }
} // namespace

MIDISender::MIDISender() { generalInit(); }

MIDISender::MIDISender(const std::shared_ptr<PLMIDIManager>& manager) : manager_(manager)
{
    if (manager)
        commonOutPort_ = manager->virtualDest();
    generalInit();
}

void MIDISender::generalInit()
{
    // The observers are in place before the first lookup, so a setup change during that lookup is
    // still handled. Both handlers ignore notifications posted by a manager other than this
    // sender's.
    auto& center = NotificationCenter::defaultCenter();
    aboutToChangeToken_ = PLObserverToken(center.addObserver(PLMIDISetupAboutToChangeNotification, nullptr,
                                                             [this](const PLNotification& n) {
                                                                 if (!manager_.isPoster(n.object))
                                                                     return;
                                                                 std::lock_guard g(lock_);
                                                                 // Only the port is dropped; outputLabel_ stays,
                                                                 // since refreshOutPort needs it to find the
                                                                 // destination once the setup has changed.
                                                                 outPort_.reset();
                                                             }));
    changedToken_ = PLObserverToken(center.addObserver(MirxMIDISetupChangedNotification, nullptr, [this](const PLNotification& n) {
        if (manager_.isPoster(n.object))
            refreshOutPort();
    }));
    refreshOutPort();
}

MIDISender::~MIDISender()
{
    if (!deleted())
        prepareToBeDeleted();
}

void MIDISender::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The base goes first: with deleted set and the delegate cleared, the steps below cause no
    // reports, and setters called meanwhile do nothing.
    MIDIOSCDMXSender::prepareToBeDeleted();
    uninspectSelf();
    manager_.drop();
    {
        // This block ends before the tokens are reset because the handlers take lock_ too; waiting
        // for one with the lock held would deadlock.
        std::lock_guard g(lock_);
        outPort_.reset();
        commonOutPort_.reset();
    }
    // Waits for a notification being handled on another thread, which may still use this sender.
    aboutToChangeToken_.reset();
    changedToken_.reset();
}

QString MIDISender::description() const
{
    // Channels are stored as 0..15 and shown as 1..16.
    return QStringLiteral("<MIDISender %1 ch. %2>").arg(outputLabel()).arg(channel() + 1);
}

std::shared_ptr<PLMIDIManager> MIDISender::manager()
{
    // The first use makes the application's manager, whose virtual output every message also
    // goes to.
    return manager_.get(deleted(), [this] {
        std::shared_ptr<PLMIDIManager> main = M5MIDIManager::mainManager();
        PLMIDINode::Ptr common = main ? main->virtualDest() : nullptr;
        std::lock_guard g(lock_);
        // Teardown sets deleted before it clears commonOutPort_ under this lock. A port stored
        // just before that is cleared by it, and after it this test fails, so none is left behind.
        if (!commonOutPort_ && !deleted())
            commonOutPort_ = std::move(common);
        return main;
    });
}

// ---- sending

void MIDISender::transmitLocked(const PLMIDIMessage::Ptr& msg)
{
    // The caller holds lock_. An expired destination is skipped, and the common port still gets
    // the message.
    if (!msg)
        return;
    if (const auto port = outPort_.lock())
        port->sendMsg(msg);
    if (commonOutPort_)
        commonOutPort_->sendMsg(msg);
}

PLMIDIMessage::Ptr MIDISender::offMessageLocked(int channel, int note) const
{
    // Off velocity 0 gives a real note-off; 64, say, gives a note-on with velocity 64 instead.
    const int vel = noteOffVel();
    return PLMIDIMessage::createFromVals(vel == 0 ? kNoteOff : kNoteOn, channel, note, vel);
}

void MIDISender::sendMIDI(const PLMIDIMessage::Ptr& msg, bool force)
{
    if (!msg || deleted())
        return;
    std::lock_guard g(lock_);
    // Without a live destination nothing is sent, not even to the common port, and the repeat
    // state stays as it was.
    if (outPort_.expired())
        return;
    switch (senderType()) {
    case TypeSingleNote:
        if (msg->type() == kNoteOn) {
            // A note-on passes only while the note is off, unless forced or pending. With
            // threshold 64 the values 0.6, 0.7, 0.2 give an on, nothing, then an off.
            if (force || !singleNoteCurrentlyOn_)
                shouldSendSingleNote_ = true;
            if (!shouldSendSingleNote_)
                return;
            transmitLocked(msg);
            singleNoteCurrentlyOn_ = true;
            shouldSendSingleNote_ = false;
        } else if (msg->type() == kNoteOff) {
            if (force || singleNoteCurrentlyOn_)
                shouldSendSingleNote_ = true;
            if (!shouldSendSingleNote_)
                return;
            // A non-zero off velocity goes out as a note-on with that velocity.
            transmitLocked(msg->data2() != 0 ? PLMIDIMessage::createFromVals(kNoteOn, msg->channel(), msg->data1(), msg->data2())
                                             : msg);
            singleNoteCurrentlyOn_ = false;
            shouldSendSingleNote_ = false;
        }
        break;
    case TypeNoteRange: {
        // In this type the note-offs are made below, so a note-on is the only message accepted.
        if (msg->type() != kNoteOn)
            return;
        const int note = msg->data1();
        // Only the note number counts: a new velocity on the same note is a repeat and is dropped.
        if (force || note != lastNoteRangeNoteSent_)
            shouldSendNoteRangeVal_ = true;
        if (!shouldSendNoteRangeVal_)
            return;
        // Read before it is overwritten, as the exclusive mode below must switch this note off.
        const int prev = lastNoteRangeNoteSent_;
        lastNoteRangeNoteSent_ = note;
        shouldSendNoteRangeVal_ = false;
        if (!noteRangeSendNoteoffs()) {
            transmitLocked(msg);
        } else if (!noteRangeMutexNoteoffs()) {
            transmitLocked(msg);
            // Without exclusive mode each note is ended at once, so nothing stays on between
            // values.
            transmitLocked(offMessageLocked(msg->channel(), note));
        } else {
            if (prev < 0) {
                // After a reset the sounding note is unknown, so the whole range is switched off.
                // With range 60..72 and new note 66, offs go out for 60 to 72 and then the on for
                // 66; the next note, 70, needs only an off for 66.
                for (int k = noteRangeLow(); k <= noteRangeHigh(); ++k)
                    transmitLocked(offMessageLocked(msg->channel(), k));
            } else {
                transmitLocked(offMessageLocked(msg->channel(), prev));
            }
            transmitLocked(msg);
        }
        break;
    }
    case TypeController: {
        if (msg->type() != kControlChange)
            return;
        const int v = msg->data2();
        // Compared after scaling to 0..127: values 0.500 and 0.503 both become 63, so the second
        // is not sent.
        if (force || v != lastCtrlValSent_)
            shouldSendCtrlVal_ = true;
        if (!shouldSendCtrlVal_)
            return;
        transmitLocked(msg);
        lastCtrlValSent_ = v;
        shouldSendCtrlVal_ = false;
        break;
    }
    default:
        break;
    }
}

PLMIDIMessage::Ptr MIDISender::messageForValue(double v) const
{
    // clamp would let a NaN through, and converting it to int is undefined. sendMIDI ignores the
    // null returned here.
    if (std::isnan(v))
        return nullptr;
    v = std::clamp(v, 0.0, 1.0);
    // At least 1, since MIDI receivers take a note-on with velocity 0 as a note-off. A value of
    // 0.004 scales to 0.508, truncates to 0 and is raised to 1.
    const auto onVelocity = [this, v] { return std::max(1, staticVelFlag() ? staticVel() : truncated127(127.0 * v)); };
    switch (senderType()) {
    case TypeSingleNote: {
        const double t = singleNoteThresh() / 127.0;
        // Threshold 64 gives t of about 0.504, so 0.50 is off and 0.51 is on. Threshold 0 needs
        // its own test, because v >= 0 would hold even for value 0 and the note could never go
        // off.
        const bool on = t > 0 ? v >= t : v > 0;
        if (on)
            return PLMIDIMessage::createFromVals(kNoteOn, channel(), singleNote(), onVelocity());
        return PLMIDIMessage::createFromVals(kNoteOff, channel(), singleNote(), noteOffVel());
    }
    case TypeNoteRange: {
        const double low = noteRangeLow(), high = noteRangeHigh();
        // Truncation means the top note is reached only at the very end: for 36..48, 0.5 gives 42,
        // 0.99 gives 47 and 1.0 gives 48.
        return PLMIDIMessage::createFromVals(kNoteOn, channel(), truncated127(low + (high - low) * v), onVelocity());
    }
    case TypeController:
        return PLMIDIMessage::createFromVals(kControlChange, channel(), ctrl(), truncated127(127.0 * v));
    default:
        return nullptr;
    }
}

// ---- output

QString MIDISender::outputLabel() const
{
    std::lock_guard g(lock_);
    return outputLabel_;
}

PLMIDINode::Ptr MIDISender::outPort() const
{
    if (deleted())
        return nullptr;
    std::lock_guard g(lock_);
    return outPort_.lock();
}

void MIDISender::switchToOutPortAtIndex(qint64 index)
{
    if (deleted())
        return;
    {
        std::lock_guard g(lock_);
        outPort_.reset();
    }
    PLMIDINode::Ptr dest;
    // manager() may take lock_ on first use, so it is called with the lock released. When no
    // destination is found the sender has no output but keeps its old label.
    if (const auto m = manager(); m && index >= 0)
        dest = m->destArray().lockObjectAtIndex(index);
    if (dest) {
        const QString name = dest->fullName();
        std::lock_guard g(lock_);
        outPort_ = dest;
        outputLabel_ = name;
        // The new destination has not seen the last value, so the next message of each type passes
        // even if it repeats.
        shouldSendSingleNote_ = true;
        shouldSendCtrlVal_ = true;
        shouldSendNoteRangeVal_ = true;
    }
    changed();
}

void MIDISender::refreshOutPort()
{
    if (deleted())
        return;
    QString label;
    {
        std::lock_guard g(lock_);
        outPort_.reset();
        // Copied so that the manager is searched without the lock. A label that is not found is
        // kept, and a later setup change tries it again.
        label = outputLabel_;
    }
    if (!label.isEmpty()) {
        if (const auto m = manager()) {
            if (auto dest = m->findDestNodeWithFullName(label)) {
                std::lock_guard g(lock_);
                outPort_ = dest;
            }
        }
    }
    changed();
}

void MIDISender::senderTypeChanged()
{
    // setSenderType has already told the delegate, so changed() would report twice.
    refreshInspectorIfInspected();
    resetRepeats(ResetAll);
}

// ---- settings

bool MIDISender::singleNoteCurrentlyOn() const
{
    std::lock_guard g(lock_);
    return singleNoteCurrentlyOn_;
}

void MIDISender::resetRepeats(unsigned which)
{
    std::lock_guard g(lock_);
    if (which & ResetSingleNote) {
        singleNoteCurrentlyOn_ = false;
        // The pending flag lets a note-off through as well as a note-on. A reset of the single
        // note alone leaves the flag as it was.
        if (which == ResetAll)
            shouldSendSingleNote_ = true;
    }
    if (which & ResetNoteRange) {
        // No note number is -1, so the next note counts as new, and in exclusive mode it first
        // clears the range.
        lastNoteRangeNoteSent_ = -1;
        shouldSendNoteRangeVal_ = true;
    }
    if (which & ResetController) {
        lastCtrlValSent_ = -1;
        shouldSendCtrlVal_ = true;
    }
}

template <class T>
void MIDISender::storeIfChanged(std::atomic<T>& field, T value, unsigned resets)
{
    // The deleted test comes first, so a deleted sender's field is not written. An unchanged value
    // neither reports nor resets.
    if (deleted() || field.exchange(value) == value)
        return;
    changed();
    if (resets)
        resetRepeats(resets);
}

void MIDISender::setChannel(std::int32_t v) { storeIfChanged(channel_, std::clamp(v, 0, 15), ResetAll); }
void MIDISender::setSingleNote(std::int32_t v)
{
    v = clamp127(v);
    if (deleted())
        return;
    const std::int32_t old = singleNote_.exchange(v);
    if (old == v)
        return;
    {
        // Nothing else would ever switch the old note off.
        std::lock_guard g(lock_);
        if (singleNoteCurrentlyOn_)
            transmitLocked(offMessageLocked(channel(), old));
        // Marked off so that the next on-value starts the new note even though the value never
        // fell below the threshold.
        singleNoteCurrentlyOn_ = false;
    }
    // Outside the block above, because the delegate must be called with no lock held.
    changed();
}
// The threshold, velocities and note-off flags reset nothing: they shape later messages but do not
// make a repeat pass.
void MIDISender::setSingleNoteThresh(std::int32_t v) { storeIfChanged(singleNoteThresh_, clamp127(v)); }
void MIDISender::setStaticVelFlag(bool flag) { storeIfChanged(staticVelFlag_, flag); }
void MIDISender::setStaticVel(std::int32_t v) { storeIfChanged(staticVel_, clamp127(v)); }
void MIDISender::setNoteOffVel(std::int32_t v) { storeIfChanged(noteOffVel_, clamp127(v)); }
void MIDISender::setNoteRangeLow(std::int32_t v) { storeIfChanged(noteRangeLow_, clamp127(v), ResetNoteRange); }
void MIDISender::setNoteRangeHigh(std::int32_t v) { storeIfChanged(noteRangeHigh_, clamp127(v), ResetNoteRange); }
void MIDISender::setNoteRangeSendNoteoffs(bool flag) { storeIfChanged(noteRangeSendNoteoffs_, flag); }
void MIDISender::setNoteRangeMutexNoteoffs(bool flag) { storeIfChanged(noteRangeMutexNoteoffs_, flag); }
void MIDISender::setCtrl(std::int32_t v) { storeIfChanged(ctrl_, clamp127(v), ResetController); }

// ---- snapshots

QVariantMap MIDISender::createSnapshot() const
{
    QVariantMap s = MIDIOSCDMXSender::createSnapshot();
    // A null label means no output was ever named and writes no key; loadSnapshot then keeps the
    // label it has.
    if (const QString label = outputLabel(); !label.isNull())
        s.insert(QStringLiteral("outputLabel2"), label);
    s.insert(QStringLiteral("channel"), qint64(channel()));
    s.insert(QStringLiteral("singleNote"), qint64(singleNote()));
    s.insert(QStringLiteral("staticVelFlag"), staticVelFlag());
    s.insert(QStringLiteral("staticVel"), qint64(staticVel()));
    if (noteOffVel() != 0)
        s.insert(QStringLiteral("noteOffVel"), qint64(noteOffVel()));
    s.insert(QStringLiteral("singleNoteThresh"), qint64(singleNoteThresh()));
    s.insert(QStringLiteral("noteRangeLow"), qint64(noteRangeLow()));
    s.insert(QStringLiteral("noteRangeHigh"), qint64(noteRangeHigh()));
    s.insert(QStringLiteral("noteRangeSendNoteoffs"), noteRangeSendNoteoffs());
    s.insert(QStringLiteral("noteRangeMutexNoteoffs"), noteRangeMutexNoteoffs());
    s.insert(QStringLiteral("ctrl"), qint64(ctrl()));
    return s;
}

void MIDISender::loadSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    MIDIOSCDMXSender::loadSnapshot(s);

    QString label;
    if (const auto full = PLSnapshotValue::string(s.value(QStringLiteral("outputLabel2")))) {
        label = *full;
    } else if (const auto shortName = PLSnapshotValue::string(s.value(QStringLiteral("outputLabel")))) {
        // Older files name the destination by its short name.
        if (const auto m = manager())
            if (const auto dest = m->findDestNodeNamed(*shortName))
                label = dest->fullName();
    }

    const auto load = [&s](const char* key, std::atomic<std::int32_t>& field, std::int32_t max) {
        // Clamped as 64-bit before narrowing, so an oversized number becomes the maximum instead
        // of wrapping: 300 loads as 127. A missing key leaves the field alone.
        if (const auto v = PLSnapshotValue::integer(s.value(QLatin1String(key))))
            field.store(std::int32_t(std::clamp<qint64>(*v, 0, max)));
    };
    const auto loadFlag = [&s](const char* key, std::atomic<bool>& field) {
        if (const auto v = PLSnapshotValue::boolean(s.value(QLatin1String(key))))
            field.store(*v);
    };
    load("channel", channel_, 15);
    load("singleNote", singleNote_, 127);
    loadFlag("staticVelFlag", staticVelFlag_);
    load("staticVel", staticVel_, 127);
    // createSnapshot leaves this key out for 0, so a missing key must load as 0 and not keep the
    // previous velocity.
    noteOffVel_.store(0);
    load("noteOffVel", noteOffVel_, 127);
    load("singleNoteThresh", singleNoteThresh_, 127);
    load("noteRangeLow", noteRangeLow_, 127);
    load("noteRangeHigh", noteRangeHigh_, 127);
    loadFlag("noteRangeSendNoteoffs", noteRangeSendNoteoffs_);
    noteRangeMutexNoteoffs_.store(false);
    loadFlag("noteRangeMutexNoteoffs", noteRangeMutexNoteoffs_);
    load("ctrl", ctrl_, 127);
    {
        std::lock_guard g(lock_);
        // Still null when the snapshot names no destination or its short name was not found; the
        // present label then stays.
        if (!label.isNull())
            outputLabel_ = label;
        shouldSendSingleNote_ = true;
        lastNoteRangeNoteSent_ = -1;
        shouldSendNoteRangeVal_ = true;
        shouldSendCtrlVal_ = true;
    }
    // Comes last because it looks up the label just stored. Its changed() is also the one report
    // for the whole load, as the fields above are stored silently.
    refreshOutPort();
}
