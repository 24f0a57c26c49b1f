#pragma once
// The views of the remote items that the builder view does not know: the remote pop-up element
// is shown by OSCQPopUpElementView, a PLPopUpButton bound to its button's pop-up item filling the
// content view. (Remote sliders and buttons are builder control items: the builder view shows
// them with its plain slider and button controls.) A click on the box inspects the button, with
// Shift it toggles that. Made through ElementViewRegistry and owned by its parent. Main thread.
#include "ui/builder/ElementBoxView.h"

class OSCQPopUpElement;
class PLPopUpButton;

class OSCQPopUpElementView : public ElementBoxView {
public:
    explicit OSCQPopUpElementView(const std::shared_ptr<OSCQPopUpElement>& element, QWidget* parent = nullptr);
    ~OSCQPopUpElementView() override;

    PLPopUpButton* popUpControl() const { return popUp_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    PLPopUpButton* popUp_ = nullptr;   // child of the content view
};

// Registers the views above with the element view registry (once, at start-up).
void registerOSCQItemViews();
