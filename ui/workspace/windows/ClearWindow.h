#pragma once
// An invisible window that lets every click through, above the normal windows: other subsystems
// open alerts and progress sheets on it. It shows nothing itself. Main thread only.
#include <QRectF>
#include <QWidget>

class ClearWindow : public QWidget {
public:
    static ClearWindow* createWithFrame(const QRectF& frame);
    // 2 x 2 points, centred at half the width and 0.66 of the height of the primary screen,
    // measured from its top (Qt's y runs down).
    static ClearWindow* createCenteredOnMainScreen();
    static QRectF centeredFrameForScreen(const QRectF& screen);

    explicit ClearWindow(const QRectF& frame);
};
