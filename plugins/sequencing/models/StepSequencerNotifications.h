#pragma once
// What the step sequencer's model posts on NotificationCenter for widgets that are not its view
// (the shared "Step Sequencer Track" inspector). Posted on main by edits of the track, with the
// track as object; never from the control tick. The view hears its controller through
// StepSequencerViewDelegate instead.
#include <QString>

namespace StepSequencerNotifications {
// A track became inspected, or its step receivers changed while inspected: refresh its tables.
inline const QString TrackTablesNeedRefresh = QStringLiteral("StepSequencerTrackTablesNeedRefreshNotification");
} // namespace StepSequencerNotifications
