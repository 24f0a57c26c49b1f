#pragma once
// The one seam for modal alerts. On the main thread it shows a modal message box and answers
// 1000, 1001 or 1002 for the first, second or third button (absent titles leave a button out;
// without any, one "OK" button). A responder installed by a test or a headless run answers
// instead, without a window, on the calling thread. Any thread: off the main thread the box is
// shown on main while the caller waits (never from the render or audio threads). Without a
// QApplication the alert is logged and answered with the first button.
#include <QString>
#include <functional>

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

using PLAlertResponder = std::function<PLAlertAnswer(const PLAlertRequest&)>;
// Installs the responder (nullptr restores the window); answers the previous one.
PLAlertResponder PLSetAlertResponder(PLAlertResponder responder);

int PLRunAlertPanel(const QString& title, const QString& message, const QString& button1 = {},
                    const QString& button2 = {}, const QString& button3 = {});
PLAlertAnswer PLRunAlert(const PLAlertRequest& request);
