/*
 * Builds a message box that owns itself: it is shown without blocking, frees itself on closing,
 * and hands the outcome back through its finished signal.
 */
#include "app/panels/PLBackgroundNoticePanel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

bool PLBackgroundNoticePanel::present(const QString& title, const QString& message, const QString& buttonTitle,
                                      std::function<void()> dismissed)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Mirx"));
    box->setText(title);
    box->setInformativeText(message);
    if (!buttonTitle.isEmpty())
        box->setDefaultButton(box->addButton(buttonTitle, QMessageBox::AcceptRole));
    else
        box->setStandardButtons(QMessageBox::Ok);
    // finished() comes once, whichever way the window is closed.
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)](int) { dismissed(); });
    // The box is fitted to its text before it is shown, because the centring below needs its size.
    // On a 1920 wide area starting at 0, a 400 wide frame gets its left edge at 760.
    box->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The position is set from the frame rectangle, since move() places the frame and not the
        // client area.
        QRect r = box->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box->move(r.topLeft());
    }
    box->show();
    box->raise();
    return true;
}
