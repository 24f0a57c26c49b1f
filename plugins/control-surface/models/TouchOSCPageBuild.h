#pragma once
// Rebuilds a control surface from one page of an imported TouchOSC layout (a page description of
// TouchOSCParser): every item and expression goes, then each control becomes one item made by the
// panel's factory under the control's name and configured by a snapshot built here. Receivers,
// when asked for, listen on "/OSC<address>" (grid cells add "/<n>" or "/<col>/<row>"), where the
// phone's messages arrive, and may echo back to the named OSC output so the phone follows.
// Main thread (the positioning step is queued to it when called elsewhere).
#include "plugins/control-surface/models/TouchOSCPageBuildItems.h"

class ControlSurfaceView;

void loadTouchOSCImportLayoutPage(ControlSurfaceView& view, const QVariantMap& page, const TouchOSCImportOptions& options);
