#include "app/services/PLBackgroundNotice.h"

#include "app/services/ModalVisibility.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>

namespace {

// Main thread only.
QSet<QString>& shownKeys()
{
    static QSet<QString> keys;
    return keys;
}

PLBackgroundNotice::Presenter& customPresenter()
{
    static PLBackgroundNotice::Presenter p;
    return p;
}

void presentInWindow(const QString& title, const QString& message, const QString& buttonTitle,
                     std::function<void()> dismissed)
{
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
    box->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = box->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box->move(r.topLeft());
    }
    box->show();
    box->raise();
}

void present(const QString& title, const QString& message, const QString& buttonTitle,
             std::function<void()> dismissed)
{
    if (customPresenter()) {
        const PLBackgroundNotice::Presenter p = customPresenter();   // may replace itself
        p(title, message, buttonTitle, std::move(dismissed));
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        presentInWindow(title, message, buttonTitle, std::move(dismissed));
        return;
    }
    PLLog("NOTICE: %s - %s", qPrintable(title), qPrintable(message));
    dismissed();
}

} // namespace

void PLBackgroundNotice::showNoticeWithTitle(const QString& title, const QString& message,
                                             const QString& buttonTitle)
{
    if (!isMainThread()) {
        runOnMain([title, message, buttonTitle] { showNoticeWithTitle(title, message, buttonTitle); });
        return;
    }
    if (PLWillFullscreenHideAModal()) {
        PLLog("\t\tPLBackgroundNotice: suppressing notice (fullscreen would hide it): %s", qPrintable(title));
        return;
    }
    const QString key = title + QLatin1Char('\n') + message;
    if (shownKeys().contains(key)) {
        PLLog("\t\tPLBackgroundNotice: dropping duplicate notice: %s", qPrintable(title));
        return;
    }
    shownKeys().insert(key);
    present(title, message, buttonTitle, [key] {
        runOnMain([key] { shownKeys().remove(key); }, true);
    });
}

PLBackgroundNotice::Presenter PLBackgroundNotice::setPresenter(Presenter presenter)
{
    Presenter old = std::move(customPresenter());
    customPresenter() = std::move(presenter);
    return old;
}

int PLBackgroundNotice::noticeCount()
{
    return int(shownKeys().size());
}
