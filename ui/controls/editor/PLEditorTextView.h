#pragma once
// The code editor following the window's theme and reporting clicks and the keypad Enter key to
// its delegate (see PLThemedTextView.h). The theme gives the view's font and text colour; colours
// the styles and the default text colour put in the text stay.
#include "ui/controls/editor/EditorTextView.h"
#include "ui/controls/editor/PLThemedTextView.h"

class PLEditorTextView : public PLThemedTextView<EditorTextView> {
public:
    explicit PLEditorTextView(QWidget* parent = nullptr) : PLThemedTextView(parent, "PLEditorTextView") {}
};
