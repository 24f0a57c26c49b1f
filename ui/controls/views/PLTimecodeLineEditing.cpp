/*
 * Turns key presses in a line edit into proposals for a timecode formatter and carries out its
 * answer. PLTimecodeHandleKey works out the text and caret the key would lead to, and the
 * formatter lets it stand, rejects it or supplies its own text and selection. True means the key
 * is used up; false lets the line edit act on it. PLTimecodeEditorKeys calls this from an event
 * filter, and the validator checks characters on its own, without the formatter.
 */
#include "ui/controls/views/PLTimecodeLineEditing.h"

#include "ui/controls/additions/PLTimecodeFormatter.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

PLStringRange selectionOf(const QLineEdit* edit)
{
    if (edit->hasSelectedText())
        return {edit->selectionStart(), edit->selectedText().size()};
    // Without a selection selectionStart() is -1, so the caret serves as an empty range.
    return {edit->cursorPosition(), 0};
}

void apply(QLineEdit* edit, const TimecodeEditResult& r)
{
    // setText moves the caret to the end and drops the selection, so both are set after it. It
    // doesn't emit textEdited either, which is why that is sent by hand below.
    edit->setText(r.text);
    if (r.selection.length > 0)
        edit->setSelection(int(r.selection.location), int(r.selection.length));
    else
        edit->setCursorPosition(int(r.selection.location));
    // A change by the user, as typing would announce it.
    emit edit->textEdited(r.text);
}

// Runs one proposal; YES when the line edit must not handle the key itself.
bool propose(QLineEdit* edit, PLTimecodeFormatter& f, const QString& proposed, qsizetype caret)
{
    // The proposal is judged against the current text and selection, so the edit must still be
    // unchanged at this point.
    const TimecodeEditResult r = f.isPartialStringValid(proposed, PLStringRange{caret, 0}, edit->text(), selectionOf(edit));
    switch (r.outcome) {
    case TimecodeEditResult::Replace: apply(edit, r); return true;
    case TimecodeEditResult::Reject: return true;
    default: return false;
    }
}

bool isTyping(const QKeyEvent* e)
{
    const QString t = e->text();
    // Alt alone doesn't rule a key out, so a printable character typed with it still counts as
    // typing.
    if (t.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    // Return, Tab and Escape can carry control characters as text; they must reach the line edit,
    // or Return could not finish the edit.
    for (QChar c : t)
        if (!c.isPrint())
            return false;
    return true;
}

} // namespace

bool PLTimecodeHandleKey(QLineEdit* edit, PLTimecodeFormatter& f, QKeyEvent* e)
{
    if (!edit || edit->isReadOnly() || !edit->isEnabled())
        return false;
    const QString text = edit->text();
    const PLStringRange sel = selectionOf(edit);
    const int key = e->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const TimecodeEditCommand command =
            key == Qt::Key_Up ? (shift ? TimecodeEditCommand::MoveUpAndModifySelection : TimecodeEditCommand::MoveUp)
                              : (shift ? TimecodeEditCommand::MoveDownAndModifySelection : TimecodeEditCommand::MoveDown);
        const TimecodeEditResult r = f.nudgeForCommand(command, text, sel, shift, e->modifiers() & Qt::AltModifier);
        if (r.outcome != TimecodeEditResult::Replace)
            return false;
        apply(edit, r);
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;   // word deletions stay the line edit's
        // With the seconds of "00:01:02:03" selected this proposes "00:01::03" and caret 6.
        if (sel.length > 0)
            return propose(edit, f, text.left(sel.location) + text.mid(sel.location + sel.length), sel.location);
        // In "50:01:02:03" with the caret at 1 the proposal is "0:01:02:03" and caret 0, which the
        // formatter can answer with a full "00:01:02:03".
        if (key == Qt::Key_Backspace && sel.location > 0)
            return propose(edit, f, text.left(sel.location - 1) + text.mid(sel.location), sel.location - 1);
        if (key == Qt::Key_Delete && sel.location < text.size())
            return propose(edit, f, text.left(sel.location) + text.mid(sel.location + 1), sel.location);
        return false;
    }
    if (isTyping(e)) {
        // A 5 typed at the start of "00:01:02:03" is proposed as "500:01:02:03" with caret 1;
        // turning that into an overwrite is the formatter's work.
        const QString typed = e->text();
        return propose(edit, f, text.left(sel.location) + typed + text.mid(sel.location + sel.length),
                       sel.location + typed.size());
    }
    return false;
}

PLTimecodeCharValidator::PLTimecodeCharValidator(QObject* parent) : QValidator(parent) {}

QValidator::State PLTimecodeCharValidator::validate(QString& input, int&) const
{
    // Only characters are judged, not their order: "::" and an empty text are Acceptable, so
    // Return still ends the edit and the reading of the text decides.
    for (QChar c : std::as_const(input)) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool sep = c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('.') ||
                         c == QLatin1Char(',') || c == QLatin1Char(' ');
        const bool sign = c == QLatin1Char('+') || c == QLatin1Char('-');
        if (!(digit || sep || sign))
            return Invalid;
    }
    return Acceptable;
}

// The editor is the parent, so the filter is deleted with it.
PLTimecodeEditorKeys::PLTimecodeEditorKeys(QLineEdit* editor, std::function<PLTimecodeFormatter*()> formatter)
    : QObject(editor), editor_(editor), formatter_(std::move(formatter))
{
    if (editor)
        editor->installEventFilter(this);
}

bool PLTimecodeEditorKeys::eventFilter(QObject* watched, QEvent* event)
{
    // The formatter is fetched anew for each key because the cell may have dropped it since the
    // last one.
    if (watched == editor_.data() && event->type() == QEvent::KeyPress)
        if (PLTimecodeFormatter* f = formatter_ ? formatter_() : nullptr)
            if (PLTimecodeHandleKey(editor_.data(), *f, static_cast<QKeyEvent*>(event)))
                return true;
    return QObject::eventFilter(watched, event);
}
