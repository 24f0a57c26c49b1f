#pragma once
// How a line edit hands its edits to a timecode formatter: each typed character, Backspace and
// Delete becomes the proposed text the formatter judges (standing, refused, or replaced by the
// formatter's own text and selection), and Up/Down nudge the time (Shift ten steps, Alt frames).
// A validator refuses characters the typing rules never let in for edits that come another way
// (paste, drop, the context menu); a sign there is left to the reading of the text. The timecode field and the timecode table cell's editor share this.
// Main thread only.
#include <QPointer>
#include <QValidator>

#include <functional>

class PLTimecodeFormatter;
class QKeyEvent;
class QLineEdit;

// YES when the event was a timecode edit and is done with (handled or refused); NO leaves it to
// the line edit.
bool PLTimecodeHandleKey(QLineEdit* edit, PLTimecodeFormatter& formatter, QKeyEvent* event);

// Acceptable text holds only digits, ":;., ", "+" and "-"; anything else is refused. (A text
// shown with a sign must stay acceptable, or the line edit would never finish editing it.)
class PLTimecodeCharValidator : public QValidator {
    Q_OBJECT

public:
    explicit PLTimecodeCharValidator(QObject* parent);
    State validate(QString& input, int& pos) const override;
};

// Sends the keys of a cell's editor to the cell's formatter (`formatter` answers it, or none once
// the cell dropped it).
class PLTimecodeEditorKeys : public QObject {
    Q_OBJECT

public:
    PLTimecodeEditorKeys(QLineEdit* editor, std::function<PLTimecodeFormatter*()> formatter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> editor_;
    std::function<PLTimecodeFormatter*()> formatter_;
};
