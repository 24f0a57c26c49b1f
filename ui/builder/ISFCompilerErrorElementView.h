#pragma once
// The view of an ISF compile-error element: the warning button, 27 points square and centred in
// the content view, whose click reveals the shader's compiler log, and the element's message
// beside it on one line (the whole message as the line's tool tip). Made through
// ElementViewRegistry and owned by its parent.
// Main thread only.
#include "ui/builder/ElementBoxView.h"

class ISFCompilerErrorElement;
class QLabel;
class QToolButton;

class ISFCompilerErrorElementView : public ElementBoxView {
public:
    explicit ISFCompilerErrorElementView(const std::shared_ptr<ISFCompilerErrorElement>& element, QWidget* parent = nullptr);

    QToolButton* warningButton() const { return button_; }
    // The message as shown.
    QString shownMessage() const;
    void elementBoxNeedsDisplay(ElementBox* box) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();

    QToolButton* button_ = nullptr;   // children of the content view
    QLabel* message_ = nullptr;
};

// Registers the view for ISFCompilerErrorElement (at the builder's set-up).
void registerISFCompilerErrorElementViews();
