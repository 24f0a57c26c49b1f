#pragma once
// The modal message box behind PLRunAlert, for the widget side: the shell and the widget tests'
// main set it on the alert responder seam (PLFoundationSeams.h), so that foundation and the models
// build and link without Qt Widgets. Any thread: off the main thread the box is shown on main
// while the caller waits (never from the render or audio threads). Without a QApplication the
// alert is logged and answered with the first button, as PLRunAlert does with no box above it.
#include "platform/foundation/PLRunAlertPanel.h"

PLAlertAnswer PLShowAlert(const PLAlertRequest& request);
