#pragma once
// The view of every element that is one pop-up (PopUpElement, the tap and audio elements, the
// source elements, the clock followers, the OSC node element): a PLPopUpButton bound to the
// element's pop-up item fills the content view. A source element's caution arrow is drawn in
// place of the pop-up's arrow; the OSC node element's menu is refilled from the address space
// each time the pop-up is pressed. Made through ElementViewRegistry and owned by its parent.
// Main thread only.
#include "ui/builder/ElementBoxView.h"

class ElementBoxWithPopUp;
class PLPopUpButton;

class PopUpElementView : public ElementBoxView {
public:
    explicit PopUpElementView(const std::shared_ptr<ElementBoxWithPopUp>& element, QWidget* parent = nullptr);
    ~PopUpElementView() override;

    PLPopUpButton* popUpControl() const { return popUp_; }

    void elementBoxNeedsDisplay(ElementBox* box) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _applyArrow();

    PLPopUpButton* popUp_ = nullptr;   // child of the content view
};

// Registers the view for each of those element classes (at the builder's set-up).
void registerPopUpElementViews();
