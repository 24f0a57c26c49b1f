#pragma once
// A plain multi-line text view that follows the window's theme and reports clicks and the keypad
// Enter key to its delegate (see PLThemedTextView.h). Return inserts a line break as usual.
#include "ui/controls/editor/PLThemedTextView.h"

#include <QTextEdit>

class PLNSTextView : public PLThemedTextView<QTextEdit> {
public:
    explicit PLNSTextView(QWidget* parent = nullptr) : PLThemedTextView(parent, "PLNSTextView") {}
};
