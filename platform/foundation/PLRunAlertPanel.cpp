#include "platform/foundation/PLRunAlertPanel.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

QStringList buttonTitles(const PLAlertRequest& r)
{
    QStringList titles;
    for (const QString* t : {&r.button1, &r.button2, &r.button3})
        titles.append(*t);
    return titles;
}

// Shown on the main thread with a QApplication.
PLAlertAnswer showBox(const PLAlertRequest& r)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Mirx"));
    box.setText(r.title);
    box.setInformativeText(r.message);
    const QStringList titles = buttonTitles(r);
    // The first button is the default, the second the one Escape picks.
    const QMessageBox::ButtonRole roles[3] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                              QMessageBox::DestructiveRole};
    QPushButton* buttons[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        QString t = titles.at(i);
        if (t.isEmpty() && i == 0)
            t = QStringLiteral("OK");
        if (!t.isEmpty())
            buttons[i] = box.addButton(t, roles[i]);
    }
    box.setDefaultButton(buttons[0]);
    box.setEscapeButton(buttons[1] ? buttons[1] : buttons[0]);
    QCheckBox* suppress = nullptr;
    if (r.suppressionButton) {
        suppress = new QCheckBox(QStringLiteral("Don't show this again"), &box);
        box.setCheckBox(suppress);
    }
    box.exec();
    PLAlertAnswer a;
    QAbstractButton* clicked = box.clickedButton();
    a.button = 1000;
    for (int i = 0; i < 3; ++i)
        if (buttons[i] && clicked == buttons[i])
            a.button = 1000 + i;
    if (!clicked && buttons[1])
        a.button = 1001;
    a.suppressed = suppress && suppress->isChecked();
    return a;
}

} // namespace

PLAlertAnswer PLRunAlert(const PLAlertRequest& request)
{
    if (auto answer = PLFoundationSeams::alertResponder(request))
        return *answer;
    return PLShowAlert(request);
}

PLAlertAnswer PLShowAlert(const PLAlertRequest& request)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (isMainThread())
            return showBox(request);
        PLAlertAnswer a;
        runOnMainSync([&] { a = showBox(request); });
        return a;
    }
    // Headless: nobody can answer, so the first button is taken and the alert kept in the log.
    const QString first = request.button1.isEmpty() ? QStringLiteral("OK") : request.button1;
    PLLog("ALERT: %s - %s (answered \"%s\")", qPrintable(request.title), qPrintable(request.message),
          qPrintable(first));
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
