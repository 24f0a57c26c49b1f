#pragma once
// The one way to modal alerts. PLShowAlert shows a modal message box on the main thread and
// answers 1000, 1001 or 1002 for the first, second or third button (absent titles leave a button
// out; without any, one "OK" button). The alert responder seam (PLFoundationSeams.h) answers every
// alert on the calling thread; unset, PLShowAlert does. Any thread: off the main thread the box is
// shown on main while the caller waits (never from the render or audio threads). Without a
// QApplication the alert is logged and answered with the first button.
#include <QString>

struct PLAlertRequest {
    QString title;
    QString message;
    QString button1, button2, button3;
    bool suppressionButton = false;   // shows "Don't show this again"
};

struct PLAlertAnswer {
    int button = 1000;
    bool suppressed = false;   // the "Don't show this again" box was ticked
};

int PLRunAlertPanel(const QString& title, const QString& message, const QString& button1 = {},
                    const QString& button2 = {}, const QString& button3 = {});
PLAlertAnswer PLRunAlert(const PLAlertRequest& request);
// The message box (or, without a QApplication, the log), whatever the responder seam holds.
PLAlertAnswer PLShowAlert(const PLAlertRequest& request);
