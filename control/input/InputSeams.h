#pragma once
// What the input managers call in subsystems above them; an unset seam is skipped.
#include "platform/foundation/PLSeam.h"

#include <QString>

class M5OSCNodeValue;
class M5OSCNodeValueRef;

namespace InputSeams {

// The DMX fixtures plugin class: every live fixture writes its changed values into the
// dedicated output ports. Called first in every Art-Net send pass, on the send thread.
inline const PLSeam<void()> dmxFixturesPortsWillSend{"Input.dmxFixturesPortsWillSend"};

// The node receivers: every live receiver drops its OSC echo port before the OSC output list
// changes, and finds it again by label afterwards. On the thread that changed the list.
inline const PLSeam<void()> oscOutputsAboutToChange{"Input.oscOutputsAboutToChange"};
inline const PLSeam<void()> oscOutputsChanged{"Input.oscOutputsChanged"};

// The node receivers: every live receiver drops its MIDI echo destination before the MIDI setup
// changes, and finds it again by full name afterwards. On the thread that changed the setup.
inline const PLSeam<void()> midiSetupAboutToChange{"Input.midiSetupAboutToChange"};
inline const PLSeam<void()> midiSetupChanged{"Input.midiSetupChanged"};

// The OSCQuery client: the display name of the UI item it would build for a reference to a
// mirrored value ("Slider", "Toggle"), empty when it builds none. Any thread; must not call
// back into anything but the value's accessors.
inline const PLSeam<QString(const M5OSCNodeValueRef&, const M5OSCNodeValue&)> uiItemTypeNameForValueRef{
    "Input.uiItemTypeNameForValueRef"};

} // namespace InputSeams
