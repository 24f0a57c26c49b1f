#pragma once
// What the stand-ins for outside frameworks ask of the program above them.
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/PLSeam.h"

namespace PLFoundationSeams {

// Answers every modal alert (PLRunAlert) on the calling thread; unset, PLShowAlert does. The
// shell sets PLShowAlert; tests and headless runs set their own answers.
inline const PLSeam<PLAlertAnswer(const PLAlertRequest& request)> alertResponder{"Foundation.alertResponder"};

} // namespace PLFoundationSeams
