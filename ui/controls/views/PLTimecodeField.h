#pragma once
// A themed text field whose value is a time in seconds, shown and edited as timecode: typing
// overwrites digits, separators jump between groups and Up/Down nudge the time (the formatter's
// rules). When editing ends the text is read back: a readable text becomes the new value (and
// timeInSecondsChanged is sent when it differs), an unreadable one puts the last value back and
// reports "Not a timecode" (timecodeError and the tooltip). With timecode off the field edits
// plain text. Main thread only.
#include "ui/controls/additions/PLTimecodeFormatter.h"
#include "ui/controls/views/FirstResponderTextField.h"

#include <QVariant>

class PLTimecodeCharValidator;

class PLTimecodeField : public FirstResponderTextField {
    Q_OBJECT

public:
    explicit PLTimecodeField(QWidget* parent = nullptr);

    PLTimecodeFormatter& timecodeFormatter() { return formatter_; }
    bool timecodeEnabled() const { return timecodeEnabled_; }
    void setTimecodeEnabled(bool enabled);

    // The value when it is a number; otherwise the text read by the formatter, 0 when unreadable.
    double timeInSeconds() const;
    void setTimeInSeconds(double seconds);
    // Text set as such is the value (a string), read as timecode by timeInSeconds.
    void setStringValue(const QString& value) override;
    // A number, a string (plain text) or nothing (a blank text).
    QVariant objectValue() const { return objectValue_; }
    void setObjectValue(const QVariant& value);

    double fps() const { return formatter_.fps(); }
    void setFps(double fps);
    bool showsSign() const { return formatter_.showsSign(); }
    void setShowsSign(bool showsSign);
    bool oneBasedFrames() const { return formatter_.oneBasedFrames(); }
    void setOneBasedFrames(bool oneBased);
    std::int64_t rounding() const { return formatter_.rounding(); }
    void setRounding(std::int64_t rounding);

    QString description() const override;

signals:
    void timeInSecondsChanged(double seconds);
    void timecodeError(const QString& error);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _rerender();
    void _updateToolTip();
    // Reads the text as the new value (editing ends); idempotent.
    void _commitEditing();

    PLTimecodeFormatter formatter_;
    PLTimecodeCharValidator* validator_ = nullptr;
    QVariant objectValue_;
    bool timecodeEnabled_ = true;
};
