#pragma once
// A swatch that blends from red (0) through yellow (0.5) to green (1), with the value as a
// percentage in its lower left corner. Main thread only.
#include <QColor>
#include <QFont>
#include <QWidget>

class ColorChangePanel : public QWidget {
public:
    explicit ColorChangePanel(QWidget* parent = nullptr);

    double val() const { return val_; }
    // Kept within 0...1; a value that is not finite counts as 0.
    void setVal(double value);

    QFont font9() const { return font_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor redColor_{255, 0, 0};
    QColor yellowColor_{255, 255, 0};
    QColor greenColor_{0, 255, 0};
    QFont font_;
    QColor textColor_{Qt::black};
    double val_ = 0;
};
