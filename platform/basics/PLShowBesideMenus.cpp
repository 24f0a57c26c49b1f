#include "platform/basics/PLShowBesideMenus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const char* const kWaiterName = "PLShowBesideMenusWaiter";

// A child of the window: it goes with it, and a waiting show with it.
class Waiter : public QObject {
public:
    Waiter(QWidget* window, std::function<void()> show) : QObject(window), show_(std::move(show))
    {
        setObjectName(QString::fromLatin1(kWaiterName));
        watchPopUp();
    }
    void replace(std::function<void()> show) { show_ = std::move(show); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == popUp_ && event->type() == QEvent::Hide)
            popUpWent();
        return false;
    }

private:
    void popUpWent()
    {
        // A menu deleted while open sends its Hide and then its destroyed signal: look once.
        if (lookPending_)
            return;
        if (popUp_) {
            popUp_->removeEventFilter(this);
            QObject::disconnect(popUp_, nullptr, this, nullptr);
        }
        popUp_.clear();
        // After the menu's own hiding: its choice may open another menu, or close its parent.
        lookPending_ = true;
        QTimer::singleShot(0, this, [this] { watchPopUp(); });
    }

    void watchPopUp()
    {
        lookPending_ = false;
        if (QWidget* popUp = QApplication::activePopupWidget()) {
            popUp_ = popUp;
            popUp->installEventFilter(this);
            QObject::connect(popUp, &QObject::destroyed, this, [this] { popUpWent(); });
            return;
        }
        const auto show = std::move(show_);
        deleteLater();
        if (show)
            show();
    }

    std::function<void()> show_;
    QPointer<QWidget> popUp_;
    bool lookPending_ = false;
};

Waiter* waiterOf(QWidget* window)
{
    return window ? window->findChild<Waiter*>(QString::fromLatin1(kWaiterName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void PLShowBesideMenus(QWidget* window, std::function<void()> show)
{
    if (!window || !show)
        return;
    if (Waiter* waiting = waiterOf(window)) {
        waiting->replace(std::move(show));
        return;
    }
    if (!QApplication::activePopupWidget()) {
        show();
        return;
    }
    new Waiter(window, std::move(show));
}

void PLCancelShowBesideMenus(QWidget* window)
{
    if (Waiter* waiting = waiterOf(window)) {
        waiting->replace({});
        waiting->setObjectName(QString());   // a new show waits anew
        waiting->deleteLater();
    }
}
