#pragma once
// The views of the remote items that are builder elements: the remote colour, text and position
// items show as the plain colour, text and position elements do, the remote multi-button and
// multi-slider items as the multi elements do. Registered once at start-up with the element view
// registry (which finds a view by the box's exact class). The position item's view inspects the
// item on a click (Shift toggles that). Main thread.
#include "ui/builder/PositionElementView.h"

class OSCQPositionElement;

class OSCQPositionElementView : public PositionElementView {
public:
    explicit OSCQPositionElementView(const std::shared_ptr<OSCQPositionElement>& element, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<OSCQPositionElement> item_;
};

void registerOSCQElementViews();
