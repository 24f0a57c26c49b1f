#pragma once
// What the themed text views tell their delegate; every call is optional (empty by default).
class QTextEdit;

class PLTextViewDelegate {
public:
    virtual ~PLTextViewDelegate() = default;
    // The keypad Enter key without Shift (nothing is inserted).
    virtual void textViewEnterKeyPressed(QTextEdit* view) { (void)view; }
    // A single or double click ended (after the view handled it).
    virtual void textViewClicked(QTextEdit* view) { (void)view; }
    virtual void textViewDoubleClicked(QTextEdit* view) { (void)view; }
};
