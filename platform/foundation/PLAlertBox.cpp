/*
 * Builds a modal QMessageBox from an alert request and turns the click into a number from 1000 to
 * 1002 plus the state of the checkbox. PLShowAlert picks the way: with no QApplication it leaves
 * the answer to PLAnswerAlertUnseen, on the main thread it calls showBox directly, and on another
 * thread it has main run showBox and waits.
 */
#include "platform/foundation/PLAlertBox.h"

#include "platform/foundation/MainThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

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
        // An empty title leaves its slot null without moving the others: with titles "Yes", "" and
        // "No", the third button still answers 1002.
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
    // No clicked button counts as the second one if the box has it; otherwise the 1000 set above
    // stands.
    if (!clicked && buttons[1])
        a.button = 1001;
    a.suppressed = suppress && suppress->isChecked();
    return a;
}

} // namespace

PLAlertAnswer PLShowAlert(const PLAlertRequest& request)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return PLAnswerAlertUnseen(request);
    if (isMainThread())
        return showBox(request);
    PLAlertAnswer a;
    // The lambda may write to a local of this thread because the call returns only after it has
    // run.
    runOnMainSync([&] { a = showBox(request); });
    return a;
}
