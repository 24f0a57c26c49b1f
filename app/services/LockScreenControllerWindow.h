#pragma once
// The lock window: borderless, opaque, black, always on top, showing the lock picture; it takes
// the keyboard and swallows every key. Its level is kept as the number the lock asks for (1000
// when it locks, 25 once the application is activated or deactivated); on this system both mean
// "above every other window". It hides while another program is active and shows again when this
// application is. Made and destroyed by LockScreenController, main thread.
#include "app/services/LockScreenControllerView.h"

#include <QMetaObject>
#include <QRasterWindow>

class LockScreenControllerWindow : public QRasterWindow {
    Q_OBJECT
public:
    // On the primary screen, sized by the picture (LockScreenController::lockWindowFrame).
    LockScreenControllerWindow();
    ~LockScreenControllerWindow() override;

    int level() const { return level_; }
    void setLevel(int level) { level_ = level; }
    const LockScreenControllerView& view() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    LockScreenControllerView view_;
    int level_ = 0;
    bool hiddenByDeactivation_ = false;
    QMetaObject::Connection activation_;
};
