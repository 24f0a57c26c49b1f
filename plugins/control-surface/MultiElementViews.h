#pragma once
// The views of the multi-button and multi-slider elements: the box's title and a content view
// holding one control per element of the group, laid out in its columns and rows (row 0 at the
// top). Slider controls are bound to the group's slider items; the buttons hand presses and
// releases to the group (momentary groups hold a button while it is down) and show its state.
// The grid is rebuilt when the group's counts change. A click on the box (its title) shows the
// group in the inspector, with Shift it toggles that. Made through ElementViewRegistry and owned
// by the parent. Main thread only.
#include "ui/builder/ElementBoxView.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <memory>

class MultiButtonElement;
class MultiSliderElement;
class PLSliderControl;
class QPushButton;

class MultiButtonElementView : public ElementBoxView {
public:
    explicit MultiButtonElementView(const std::shared_ptr<MultiButtonElement>& element, QWidget* parent = nullptr);
    QList<QPushButton*> buttonControls() const { return buttons_; }
    void elementBoxNeedsDisplay(ElementBox* box) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void place();
    void showState();

    std::weak_ptr<MultiButtonElement> element_;
    QList<QPushButton*> buttons_;
    QSize counts_;
    QTimer poll_;
};

class MultiSliderElementView : public ElementBoxView {
public:
    explicit MultiSliderElementView(const std::shared_ptr<MultiSliderElement>& element, QWidget* parent = nullptr);
    QList<PLSliderControl*> sliderControls() const { return sliders_; }
    void elementBoxNeedsDisplay(ElementBox* box) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void place();

    std::weak_ptr<MultiSliderElement> element_;
    QList<PLSliderControl*> sliders_;
    QSize counts_;
    QTimer poll_;
};

// The cell of element i in a grid of `counts` inside `area` (row 0 at the top).
QRect multiElementCell(const QRect& area, const QSize& counts, int index);

// Registers both views for the plain multi-button and multi-slider elements (once, at start-up).
void registerMultiElementViews();
