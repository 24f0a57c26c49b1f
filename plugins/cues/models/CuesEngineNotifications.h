#pragma once
// What a cue list's engine tells its panel, posted on NotificationCenter with the engine as the
// object (observe with addMainThreadObserver and the engine's address). Posted on the thread of the
// change (main, a receiver's thread or "DSProc"); the tick posts only when something changed, and
// the labels at most five times a second and only while someone observes them.
#include <QString>

namespace CuesEngineNotifications {
// The cue list, its order or a setting the outline shows changed: reload the outline.
inline const QString ReloadOutline = QStringLiteral("CuesEngineReloadOutlineNotification");
// The data sources were added, removed or renamed: rebuild the targets menu.
inline const QString DataSourcesChanged = QStringLiteral("CuesEngineDataSourcesChangedNotification");
// The span, envelope or marks of the time slider changed (sliderMinRange, sliderMaxRange,
// sliderMarkValues).
inline const QString SliderChanged = QStringLiteral("CuesEngineSliderChangedNotification");
// Time to rewrite the labels and move the slider to currentTime(); userInfo "time" (double).
inline const QString UpdateLabels = QStringLiteral("CuesEngineUpdateLabelsNotification");
// The current cues changed: userInfo "follow" (the cue to show, as an opaque pointer value
// "cue" qulonglong, 0 for none) — the panel finds the row and redraws the current cues.
inline const QString FollowCurrentCues = QStringLiteral("CuesEngineFollowCurrentCuesNotification");
// The pause state changed without the button (end of a play-once list, auto-pause).
inline const QString PauseChanged = QStringLiteral("CuesEnginePauseChangedNotification");
// The options inspector should refresh (settings changed).
inline const QString SettingsChanged = QStringLiteral("CuesEngineSettingsChangedNotification");
} // namespace CuesEngineNotifications
