#pragma once
// The square above a themed table's vertical scroller, beside the header: it continues the grid
// with two lines in the frame colour (half the lower edge, and the middle upright). The colour
// may be read from any thread.
#include <QColor>
#include <QWidget>

#include <mutex>

class ColorTableCornerView : public QWidget {
public:
    explicit ColorTableCornerView(QWidget* parent = nullptr);

    QColor frameColor() const;
    void setFrameColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::mutex lock_;
    QColor frameColor_;
};
