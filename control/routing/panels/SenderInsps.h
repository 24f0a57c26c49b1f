#pragma once
// The one shared inspector of each sender kind: MIDISenderInspector, OSCSenderInspector and
// DMXSenderInspector edit the settings of the sender a senders tab selected; the senders reach each
// pane by its class name through pane() (SenderSeams).
#include "control/routing/panels/DMXSenderInsp.h"
#include "control/routing/panels/MIDISenderInsp.h"
#include "control/routing/panels/OSCSenderInsp.h"
