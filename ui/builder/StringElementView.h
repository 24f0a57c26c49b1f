#pragma once
// The views of the string element: the element's box with its text field filling the content
// area, and the field itself, a themed text field bound to a StringElementTextField model. The
// field hands the user's end of editing to the model, follows the model's text (leaving a text
// the user is typing alone), inspects the model while it has the keyboard focus and keeps that
// focus while the model stays inspected (so the user can work in the inspector), gives it up when
// the inspector lets the model go, and keeps the model's visibility cache (window, hidden flag,
// visible rectangle) fresh for the receivers' threads.
// Main thread only. The models never hold these views strongly.
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/models/StringElement.h"
#include "ui/builder/models/StringElementTextField.h"
#include "ui/controls/views/FirstResponderTextField.h"

#include <memory>

class StringElementTextFieldView : public FirstResponderTextField, public StringElementTextFieldViewProtocol {
    Q_OBJECT

public:
    explicit StringElementTextFieldView(const StringElementTextField::Ptr& field, QWidget* parent = nullptr);
    ~StringElementTextFieldView() override;

    StringElementTextField::Ptr field() const { return field_; }

    void stringFieldTextChanged(StringElementTextField* field) override;
    void stringFieldInspectedChanged(StringElementTextField* field) override;
    void stringFieldFrameChanged(StringElementTextField* field) override;

protected:
    void _updateFocus() override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void cacheVisibility();
    void applyFrame();

    StringElementTextField::Ptr field_;
    std::shared_ptr<StringElementTextFieldViewProtocol> handle_;   // the model's weak view; expires with this
};

class StringElementView : public ElementBoxView {
public:
    explicit StringElementView(const std::shared_ptr<StringElement>& element, QWidget* parent = nullptr);

    StringElementTextFieldView* textFieldView() const { return textFieldView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StringElementTextFieldView* textFieldView_ = nullptr;
};

// Registers StringElementView for StringElement boxes with ElementViewRegistry and makes the
// string field inspector (registerStringElementTextFieldInspector). Main thread.
void registerStringElementViews();
