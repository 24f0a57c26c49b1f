/*
 * Builds a 2 x 2 or caller-sized frameless widget that stays on top and takes no input. Both
 * factories end in the constructor, and neither shows the window nor keeps the pointer, so the
 * caller does both.
 */
#include "ui/workspace/windows/ClearWindow.h"

#include <QGuiApplication>
#include <QScreen>

ClearWindow* ClearWindow::createWithFrame(const QRectF& frame)
{
    return new ClearWindow(frame);
}

// Subtracting 1 puts the centre of the 2 x 2 rect on the target: a 1000 x 1000 screen at the
// origin gives (499, 339, 2, 2), centred on (500, 340).
QRectF ClearWindow::centeredFrameForScreen(const QRectF& s)
{
    // 0.66 of the height from the bottom is 0.34 from the top.
    return QRectF(s.x() + s.width() * 0.5 - 1, s.y() + s.height() * (1.0 - 0.66) - 1, 2, 2);
}

ClearWindow* ClearWindow::createCenteredOnMainScreen()
{
    // With no primary screen the empty rect stands in and the frame becomes (-1, -1, 2, 2).
    QScreen* s = QGuiApplication::primaryScreen();
    return new ClearWindow(centeredFrameForScreen(s ? QRectF(s->geometry()) : QRectF()));
}

ClearWindow::ClearWindow(const QRectF& frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(frame.toRect());
}
