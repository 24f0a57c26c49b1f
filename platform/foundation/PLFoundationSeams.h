#pragma once
// What the stand-ins for outside frameworks ask of the program above them.
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/PLSeam.h"

namespace PLFoundationSeams {

// Answers every modal alert (PLRunAlert) on the calling thread; unset, the alert box does. Tests
// and headless runs set their own answers.
inline const PLSeam<PLAlertAnswer(const PLAlertRequest& request)> alertResponder{"Foundation.alertResponder"};

// Shows an alert nobody answered for: the message box (PLShowAlert, PLAlertBox.h) is a widget, which
// foundation may not link, so the shell and the widget tests' main set it. Unset, the alert is
// logged and answered with its first button.
inline const PLSeam<PLAlertAnswer(const PLAlertRequest& request)> alertBox{"Foundation.alertBox"};

// Ends every pass still drawing (display links a swap left stopping in the background, a render
// thread) before the application object goes, for a main that may include no subsystem: the test
// programs' main calls it after aboutToQuit. The canvas outputs set it as they are first made; the
// program's own quit stops the passes directly. Main thread.
inline const PLSeam<void()> endPassesBeforeExit{"Foundation.endPassesBeforeExit"};

} // namespace PLFoundationSeams
