#pragma once
// What a timecode engine tells its panels and inspector, posted on NotificationCenter with the
// engine as object (observe with addMainThreadObserver and the engine's address). Posted on the
// thread of the change: main for edits, "DSProc" for the tick (only when something changed, the
// text at most five times a second), a receiver's thread for values that arrive there.
#include "control/routing/TimeSourceSeams.h"

#include <QString>

namespace TimecodeEngineNotifications {
// The reference list changed (added, removed, renamed, moved, sorted, imported): refill the
// pop-up from refTimesPUBTitles() and select refTimesPUBSelectedIndex(), without output.
inline const QString RefTimesChanged = QStringLiteral("TimecodeEngineRefTimesChangedNotification");
// The last reference at or before the time changed: userInfo "index" (qint64, -1 none); the
// pop-up selects it without output.
inline const QString RefIndexChanged = QStringLiteral("TimecodeEngineRefIndexChangedNotification");
// The source's kind, LTC detection or rate changed: the transport buttons are enabled only for
// kind 4 (Generated), the play/pause button shows paused(), the timecode field is editable only
// for kind 4, the pop-up is enabled while there are references.
inline const QString SourceTypeChanged = QStringLiteral("TimecodeEngineSourceTypeChangedNotification");
// The panel's time text, at most five times a second: userInfo "text" (QString) and "fps"
// (double, the field's rate); the field keeps its text while it is edited.
inline const QString UpdateTimecodeText = QStringLiteral("TimecodeEngineUpdateTimecodeTextNotification");
// A setting the settings inspector shows changed (source, outputs, start time, offsets, rates):
// refresh it when the plugin's settings are inspected.
inline const QString SettingsChanged = QStringLiteral("TimecodeEngineSettingsChangedNotification");
} // namespace TimecodeEngineNotifications

// Class-wide, object null: PLTimecodePluginsChangedNotification (control/routing/TimeSourceSeams.h)
// when an engine joins or leaves the live list or is renamed (the clock and timecode pickers
// rebuild their menus). Posted by the engine; the plugin does not.
