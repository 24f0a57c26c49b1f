/*
 * Packs the five strings into a request, offers it to the responder seam, and logs it with a
 * default answer when no responder is set.
 */
#include "platform/foundation/PLRunAlertPanel.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLLog.h"

PLAlertAnswer PLRunAlert(const PLAlertRequest& request)
{
    // An unset seam gives an empty optional; a set one's answer is returned as it is.
    if (auto answer = PLFoundationSeams::alertResponder(request))
        return *answer;
    return PLAnswerAlertUnseen(request);
}

PLAlertAnswer PLAnswerAlertUnseen(const PLAlertRequest& request)
{
    // Nobody can answer, so the first button is taken and the alert kept in the log.
    const QString first = request.button1.isEmpty() ? QStringLiteral("OK") : request.button1;
    PLLog("ALERT: %s - %s (answered \"%s\")", qPrintable(request.title), qPrintable(request.message),
          qPrintable(first));
    // The defaults are 1000 and not suppressed, in line with the title just logged.
    return PLAlertAnswer{};
}

int PLRunAlertPanel(const QString& title, const QString& message, const QString& button1,
                    const QString& button2, const QString& button3)
{
    PLAlertRequest r;
    r.title = title;
    r.message = message;
    r.button1 = button1;
    r.button2 = button2;
    r.button3 = button3;
    return PLRunAlert(r).button;
}
