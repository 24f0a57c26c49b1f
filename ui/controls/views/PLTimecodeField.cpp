/*
 * Edits a time as timecode text while keeping the value behind it. objectValue_ holds the last
 * value set or committed, and the formatter turns it into the shown text. Typing changes only the
 * text; Return, Enter, Escape or losing focus runs _commitEditing, which parses it, stores the
 * result and signals a changed time, or puts the old value back. With timecode off, the text
 * itself becomes the value.
 */
#include "ui/controls/views/PLTimecodeField.h"

#include "ui/controls/views/PLTimecodeLineEditing.h"

#include <QKeyEvent>
#include <QToolTip>

#include <cmath>

namespace {

bool isNumber(const QVariant& v) { return PLTimecodeFormatter::isNumberValue(v); }

} // namespace

PLTimecodeField::PLTimecodeField(QWidget* parent) : FirstResponderTextField(parent)
{
    // Kept as a member so setTimecodeEnabled can take it off and put the same one back.
    validator_ = new PLTimecodeCharValidator(this);
    setValidator(validator_);
    _updateToolTip();
}

QString PLTimecodeField::description() const { return QStringLiteral("<PLTimecodeField \"%1\">").arg(stringValue()); }

void PLTimecodeField::setTimecodeEnabled(bool enabled)
{
    if (enabled == timecodeEnabled_)
        return;
    timecodeEnabled_ = enabled;
    formatter_.resetSegmentEntry();
    setValidator(enabled ? validator_ : nullptr);
    _updateToolTip();
    update();
}

double PLTimecodeField::timeInSeconds() const
{
    // A stored number wins over the text, so digits typed but not yet committed do not change the
    // answer. Only a non-number value has its text parsed, with 0 if that fails.
    if (isNumber(objectValue_)) {
        const double v = objectValue_.toDouble();
        return std::isfinite(v) ? v : 0;   // shown as zero, so it is zero
    }
    double seconds = 0;
    return formatter_.getSeconds(&seconds, text()) ? seconds : 0;
}

void PLTimecodeField::setTimeInSeconds(double seconds)
{
    // With timecode off, the formatted text is stored as a string, so timeInSeconds later reads
    // the time back from that text.
    if (timecodeEnabled_) {
        setObjectValue(seconds);
        return;
    }
    setStringValue(formatter_.stringForSeconds(seconds));
}

void PLTimecodeField::setStringValue(const QString& value)
{
    // A null string is stored as an empty one, while the base class gets the value as it came.
    objectValue_ = value.isNull() ? QStringLiteral("") : value;
    FirstResponderTextField::setStringValue(value);
}

void PLTimecodeField::setObjectValue(const QVariant& value)
{
    objectValue_ = value;
    FirstResponderTextField::setStringValue(timecodeEnabled_ ? formatter_.stringForObjectValue(value) : value.toString());
}

void PLTimecodeField::setFps(double fps)
{
    if (fps == formatter_.fps())   // NaN never equals: always a change
        return;
    formatter_.setFps(fps);
    _updateToolTip();
    _rerender();
}

void PLTimecodeField::setShowsSign(bool showsSign)
{
    if (showsSign == formatter_.showsSign())
        return;
    formatter_.setShowsSign(showsSign);
    _rerender();
}

void PLTimecodeField::setOneBasedFrames(bool oneBased)
{
    if (oneBased == formatter_.oneBasedFrames())
        return;
    formatter_.setOneBasedFrames(oneBased);
    _rerender();
}

void PLTimecodeField::setRounding(std::int64_t rounding)
{
    if (rounding == formatter_.rounding())
        return;
    formatter_.setRounding(rounding);
    _rerender();
}

void PLTimecodeField::_rerender()
{
    // Formats again from the stored number, not from the text, so changing the rate back and forth
    // loses no precision. Text still being typed is replaced; a string value stays as it is.
    if (isNumber(objectValue_) && timecodeEnabled_)
        setObjectValue(objectValue_);
    else
        update();
}

void PLTimecodeField::_updateToolTip()
{
    if (!timecodeEnabled_)
        setToolTip(QString());
    else if (formatter_.fps() > 0)
        setToolTip(QString::asprintf("Timecode at %g fps", formatter_.fps()));
    else
        setToolTip(QString::asprintf("Timecode at %g fps (rate not known)", 30.0));
}

void PLTimecodeField::_commitEditing()
{
    formatter_.resetSegmentEntry();
    if (!timecodeEnabled_) {
        objectValue_ = text();
        return;
    }
    const QString shown = formatter_.stringForObjectValue(objectValue_);
    // Unchanged text is not parsed: a time between two frames would otherwise be replaced by the
    // one read back from its display. It also makes a second commit, such as the focus loss after
    // Return, do nothing.
    if (text() == shown)
        return;
    QVariant value;
    QString error;
    if (!formatter_.getObjectValue(&value, text(), &error)) {
        // The last good value comes back; the performer sees why.
        setText(shown);
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), error, this);
        emit timecodeError(error);
        return;
    }
    // The old number is noted before it is overwritten, so that retyping the same time in another
    // form tidies the text without a signal.
    const bool hadNumber = isNumber(objectValue_);
    const double before = hadNumber ? objectValue_.toDouble() : 0;
    objectValue_ = value;
    setText(formatter_.stringForObjectValue(value));
    if (isNumber(value) && (!hadNumber || value.toDouble() != before))
        emit timeInSecondsChanged(value.toDouble());
}

void PLTimecodeField::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Committed before the base class handles the key, so whatever it triggers already finds
        // the final text and value.
        _commitEditing();
        FirstResponderTextField::keyPressEvent(event);
        return;
    }
    // A key the timecode editing takes ends here and does not reach the line edit's own handling.
    if (timecodeEnabled_ && PLTimecodeHandleKey(this, formatter_, event)) {
        event->accept();
        return;
    }
    FirstResponderTextField::keyPressEvent(event);
}

void PLTimecodeField::focusInEvent(QFocusEvent* event)
{
    formatter_.resetSegmentEntry();
    FirstResponderTextField::focusInEvent(event);
}

void PLTimecodeField::focusOutEvent(QFocusEvent* event)
{
    // Leaving the field commits like Return does, and before the base class reacts to the focus
    // loss.
    _commitEditing();
    FirstResponderTextField::focusOutEvent(event);
}
