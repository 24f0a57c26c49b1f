#pragma once
// The one way to modal alerts. An alert is answered 1000, 1001 or 1002 for the first, second or
// third button (absent titles leave a button out; without any, one "OK" button). The alert
// responder seam (PLFoundationSeams.h) answers every alert on the calling thread: in the program
// the modal message box (PLAlertBox.h), which the widget side sets; unset, the alert is logged and
// answered with the first button. Any thread, but never the render or audio threads.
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
// The log and the first button, for an alert nobody can see.
PLAlertAnswer PLAnswerAlertUnseen(const PLAlertRequest& request);
