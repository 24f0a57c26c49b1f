#pragma once
// What the stand-ins for outside frameworks ask of the program above them.
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/PLSeam.h"

namespace PLFoundationSeams {

// Answers every modal alert (PLRunAlert) on the calling thread. The shell and the widget tests'
// main set the message box (PLShowAlert, PLAlertBox.h: a widget, which foundation may not link);
// tests and headless runs set their own answers. Unset, the alert is logged and answered with its
// first button.
inline const PLSeam<PLAlertAnswer(const PLAlertRequest& request)> alertResponder{"Foundation.alertResponder"};

} // namespace PLFoundationSeams
