#pragma once
// The title-bar accessory's view: fills the title bar and lets every click that lands on none of
// its subviews through to what lies beneath. Main thread only.
#include <QWidget>

class WinTitlebarView : public QWidget {
public:
    explicit WinTitlebarView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
