/*
 * Builds the lock window around its picture and keeps it in step with the application's state. The
 * view loads the picture first, the picture's size gives the window's frame, and the view then
 * gets that size back as its own drawing area. From then on a state handler hides and shows the
 * window, and resizing updates the view.
 */
#include "app/services/LockScreenControllerWindow.h"

#include "app/services/LockScreenController.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
constexpr int kActivationLevel = 25;

QRect mainScreenFrame()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the frame is an empty rectangle rather than a crash on null.
    return screen ? screen->geometry() : QRect();
}

} // namespace

LockScreenControllerWindow::LockScreenControllerWindow() : view_(QRectF(0, 0, kViewWidth, kViewHeight))
{
    // Without any picture the window still shows, black, at the view's size.
    const QSize image = view_.image().isNull() ? QSize(kViewWidth, kViewHeight) : view_.image().size();
    const QRect frame = LockScreenController::lockWindowFrame(image, mainScreenFrame());
    view_.setFrame(QRectF(QPointF(0, 0), frame.size()));
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    setTitle(QStringLiteral("Mirx Lock"));
    setGeometry(frame);
    activation_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        setLevel(kActivationLevel);
        // Another program brought to the front shows over the lock, which hides until this
        // application is active again.
        if (state == Qt::ApplicationActive) {
            // Shows only what this handler hid. A window hidden by unlocking, with the flag unset,
            // stays hidden while it waits for its deletion.
            if (hiddenByDeactivation_) {
                hiddenByDeactivation_ = false;
                show();
                raise();
            }
        } else if (isVisible()) {
            hiddenByDeactivation_ = true;
            hide();
        }
    });
}

LockScreenControllerWindow::~LockScreenControllerWindow()
{
    // Ends the handler while the members it uses still exist; QObject's own clean-up comes only
    // after they are destroyed.
    disconnect(activation_);
}

void LockScreenControllerWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view_.paint(painter);
}

void LockScreenControllerWindow::resizeEvent(QResizeEvent* event)
{
    // The picture fills the window and follows its size.
    view_.setFrame(QRectF(QPointF(0, 0), size()));
    QRasterWindow::resizeEvent(event);
}

void LockScreenControllerWindow::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void LockScreenControllerWindow::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}
