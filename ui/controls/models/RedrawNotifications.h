#pragma once
// The redraw family: posted on the default centre with no object and no user info after a theme
// colour changes, so that the views of that family re-read their theme. Names are literal.
#include <array>

namespace RedrawNotifications {

inline constexpr const char* kButtons = "PLRedrawButtonsNotification";
inline constexpr const char* kInspectors = "PLRedrawInspectorsNotification";
inline constexpr const char* kObjectChains = "PLRedrawObjectChainsNotification";
inline constexpr const char* kWindows = "PLRedrawWindowsNotification";
inline constexpr const char* kSliders = "PLRedrawSlidersNotification";
inline constexpr const char* kTables = "PLRedrawTablesNotification";
inline constexpr const char* kLabels = "PLRedrawLabelsNotification";
inline constexpr const char* kWorkspace = "PLRedrawWorkspaceNotification";
inline constexpr const char* kBeziers = "PLRedrawBeziersNotification";
inline constexpr const char* kLevels = "PLRedrawLevelsNotification";
inline constexpr const char* kAA = "PLRedrawAANotification";
inline constexpr const char* kMB = "PLRedrawMBNotification";
inline constexpr const char* kSticky = "PLRedrawStickyNotification";
inline constexpr const char* kControlSurfaceView = "PLRedrawControlSurfaceViewNotification";
inline constexpr const char* kStepSeq = "PLRedrawStepSeqNotification";
inline constexpr const char* kCompQuad = "PLRedrawCompQuadNotification";
inline constexpr const char* kWaveform = "PLRedrawWaveformNotification";
// Posted only by the data-looper colour editor; never part of a theme application.
inline constexpr const char* kDR = "PLRedrawDRNotification";

// The order in which a theme application (load or revert) posts the family.
inline constexpr std::array<const char*, 17> kThemeAppliedOrder = {
    kButtons, kInspectors, kObjectChains, kWindows, kSliders, kTables, kLabels, kWorkspace, kBeziers,
    kLevels, kAA, kMB, kSticky, kControlSurfaceView, kStepSeq, kCompQuad, kWaveform,
};

} // namespace RedrawNotifications
