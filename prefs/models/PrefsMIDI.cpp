/*
 * Keeps the MIDI pane's choices in the user defaults and passes source enabling on to the manager.
 * load() fills in absent values, or resets them when forced, and returns a snapshot for the pane;
 * the setters then store one choice at a time. The 14-bit flag also lives in a global that the
 * MIDI input reads, so load() and setFourteenBit() both update it along with the defaults.
 */
#include "prefs/models/PrefsMIDI.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

namespace {

const QString kNoteNames = QStringLiteral("PLMIDIUseNaturalNoteNamesFlag");
const QString kFourteenBit = QStringLiteral("fourteenBitMIDI");
const QString kTrigger = QStringLiteral("BoolRxrDefMIDITriggerMode");
const QString kClock = QStringLiteral("defaultMIDIClockSrc");

// Answers null without a manager or for a row outside the list, so the callers only need to test
// the node.
PLMIDINode::Ptr sourceAt(const M5MIDIManager::Ptr& midi, int row)
{
    if (!midi || row < 0 || row >= int(midi->sourceArray().lockCount()))
        return nullptr;
    return midi->sourceArray().lockObjectAtIndex(row);
}

} // namespace

const QString PrefsMIDI::kNoteNamesChanged = QStringLiteral("PLMIDIUseNaturalNoteNamesFlagChangedNotification");

PrefsMIDI::PrefsMIDI(M5MIDIManager::Ptr manager) : midi_(std::move(manager)) {}

QStringList PrefsMIDI::keys()
{
    return {kNoteNames, kFourteenBit, kTrigger, kClock};
}

PrefsMIDI::Shown PrefsMIDI::load(bool force)
{
    Shown s;
    UserDefaults& d = PrefsDefaults::store();
    bool stored = false;
    if (force && midi_) {
        // The saved entries go first, so that the two loads further down read defaults that are
        // already cleared.
        midi_->clearDedicatedFromDefaults();
        midi_->clearEnableStatesFromDefaults();
        for (const PLMIDINode::Ptr& n : midi_->sourceArray().lockCreateArrayCopy())
            n->setEnabled(true);
        midi_->loadDedicatedFromDefaults();
        midi_->loadSourceEnableStatesFromDefaults();
    }
    if (force) {
        // Written before the lookup below, so a forced load picks its clock source the same way as
        // a normal one.
        d.setObject(QStringLiteral("To Mirx"), kClock);
        stored = true;
    }
    if (midi_) {
        if (const PLMIDINode::Ptr v = midi_->virtualSource())
            s.clockSources << v->name();
        for (const PLMIDINode::Ptr& n : midi_->sourceArray().lockCreateArrayCopy())
            s.clockSources << n->name();
    }
    const QString clock = d.stringForKey(kClock);
    s.clockSource = int(s.clockSources.indexOf(clock));
    // A stored name that matches no current source is replaced by the first in the list. With an
    // empty list the stored name is left alone and the index stays -1.
    if (s.clockSource < 0 && !s.clockSources.isEmpty()) {
        s.clockSource = 0;
        d.setObject(s.clockSources.first(), kClock);
        stored = true;
    }
    if (force || !d.hasKey(kNoteNames)) {
        d.setInteger(1, kNoteNames);
        stored = true;
    }
    s.naturalNoteNames = d.integerForKey(kNoteNames) != 0;
    if (!force && d.hasKey(kFourteenBit)) {
        s.fourteenBit = d.boolForKey(kFourteenBit);
    } else {
        d.setBool(false, kFourteenBit);
        stored = true;
    }
    // Runs on every load, even when nothing was written, because the global does not follow the
    // defaults by itself.
    PLMIDIFourteenBitCCs.store(s.fourteenBit);
    if (!force && d.hasKey(kTrigger)) {
        // Any non-zero number reads as row 1.
        s.triggerMode = d.integerForKey(kTrigger) != 0 ? 1 : 0;
    } else {
        d.setInteger(0, kTrigger);
        stored = true;
    }
    // However many values were written, there is one synchronise and one notification, and that
    // notification goes out even if the note names themselves did not change.
    if (stored) {
        d.synchronize();
        NotificationCenter::defaultCenter().post(kNoteNamesChanged);
    }
    return s;
}

void PrefsMIDI::setNaturalNoteNames(bool on)
{
    PrefsDefaults::storeSetting(kNoteNames, qint64(on ? 1 : 0));
    NotificationCenter::defaultCenter().post(kNoteNamesChanged);
}

void PrefsMIDI::setFourteenBit(bool on)
{
    PLMIDIFourteenBitCCs.store(on);
    PrefsDefaults::storeSetting(kFourteenBit, bool(on));
}

void PrefsMIDI::setTriggerMode(int row)
{
    PrefsDefaults::storeSetting(kTrigger, qint64(row));
}

void PrefsMIDI::setClockSource(const QString& name)
{
    if (name.isEmpty())
        return;
    PrefsDefaults::storeSetting(kClock, QVariant(name));
}

int PrefsMIDI::sourceCount() const
{
    return midi_ ? int(midi_->sourceArray().lockCount()) : 0;
}

QString PrefsMIDI::sourceNameAt(int row) const
{
    const PLMIDINode::Ptr n = sourceAt(midi_, row);
    return n ? n->fullName() : QString();
}

bool PrefsMIDI::sourceEnabledAt(int row) const
{
    const PLMIDINode::Ptr n = sourceAt(midi_, row);
    return n && n->enabled();
}

void PrefsMIDI::setSourceEnabled(int row, bool on)
{
    const PLMIDINode::Ptr n = sourceAt(midi_, row);
    if (!n)
        return;
    n->setEnabled(on);
    // midi_ needs no test here, since sourceAt() finds a node only when there is a manager.
    midi_->saveSourceEnableStatesToDefaults();
}
