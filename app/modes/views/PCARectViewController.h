#pragma once
// The rectangle pop-over of the advanced output table: six rows of nudge buttons (each button a
// signed step in points), four number fields and a Close button over the mode's PCARectTarget.
// It is a Qt::Popup, so a click outside closes it like Close does; every close runs the handler
// given at opening (the mode's one undo step for the opening).
// Main thread only; made by the advanced panel and reused for every opening.
#include "app/modes/PCARectTarget.h"

#include <QWidget>

#include <array>
#include <functional>

class QLineEdit;

class PCARectViewController : public QWidget {
public:
    explicit PCARectViewController(PCARectTarget& target, QWidget* parent = nullptr);
    ~PCARectViewController() override;

    // Shows the pop-over above `rect` of `view` (below when there is no room above); the handler
    // runs when it closes.
    void openPickerRelativeToRect(const QRect& rect, QWidget* view, std::function<void()> completionHandler);
    void pushTargetToUI();
    void closeClicked() { close(); }
    QLineEdit* field(PCARectTarget::Component c) const { return fields_[size_t(c)]; }
    static constexpr std::array<int, 4> kSteps{-10, -1, 1, 10};

protected:
    void hideEvent(QHideEvent* event) override;

private:
    PCARectTarget& target_;   // the mode's; the mode outlives its panel and this pop-over
    std::array<QLineEdit*, 4> fields_{};
    std::function<void()> popoverClosedHandler_;
};
