#pragma once
// A frameless, 90 % opaque black window that swallows every key press. Main thread only.
#include <QRectF>
#include <QWidget>

class BlackTranslucentPanel : public QWidget {
public:
    explicit BlackTranslucentPanel(const QRectF& contentRect = QRectF(0, 0, 200, 200));
    static QColor backgroundColor() { return QColor::fromRgbF(0, 0, 0, 0.9); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
