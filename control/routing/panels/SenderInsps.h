#pragma once
// The one shared inspector of each sender kind: MIDISenderInspector, OSCSenderInspector and
// DMXSenderInspector edit the settings of the sender a senders tab selected; the senders reach each
// pane by its class name through pane() (SenderSeams).
#include "control/routing/panels/DMXSenderInspector.h"
#include "control/routing/panels/MIDISenderInspector.h"
#include "control/routing/panels/OSCSenderInspector.h"
