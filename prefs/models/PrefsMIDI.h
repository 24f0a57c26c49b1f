#pragma once
// The MIDI pane's settings over the MIDI manager: natural note names, 14-bit control changes,
// the trigger mode of learned boolean receivers, the clocks' default MIDI source and each
// source's enable state (saved by the manager under "midiSourcesEnabledDict2"). The launch loads
// the dedicated sources and the enable states (ControlInputLaunch). Widget-free; main thread.
#include "control/input/M5MIDIManager.h"

#include <QString>
#include <QStringList>

class PrefsMIDI {
public:
    explicit PrefsMIDI(M5MIDIManager::Ptr manager = M5MIDIManager::mainManager());

    static QStringList keys();
    static const QString kNoteNamesChanged;   // "PLMIDIUseNaturalNoteNamesFlagChangedNotification"

    struct Shown {
        bool naturalNoteNames = true;
        bool fourteenBit = false;
        int triggerMode = 0;
        QStringList clockSources;   // the manager's own source first
        int clockSource = -1;
    };
    // Absent or forced values are stored; forced also puts the clock source back to "To Mirx"
    // and enables every source.
    Shown load(bool force);

    static void setNaturalNoteNames(bool on);
    // Stored, and the MIDI input pairs control changes 0-31 with 32-63 while it is on (the load
    // sets the same from the stored value).
    static void setFourteenBit(bool on);
    static void setTriggerMode(int row);
    static void setClockSource(const QString& name);

    int sourceCount() const;
    QString sourceNameAt(int row) const;
    bool sourceEnabledAt(int row) const;
    void setSourceEnabled(int row, bool on);

private:
    M5MIDIManager::Ptr midi_;
};
