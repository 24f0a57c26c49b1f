/*
 * Draws and edits seconds as timecode while a formatter exists, and hands drawing and editing to
 * the base cell when there is none. An edit passes through createEditor, setEditorData,
 * setModelData if it is committed, and destroyEditor; the keys in between reach the same formatter
 * through an event filter on the line edit. That one formatter carries the entry state of a partly
 * typed group, so it is reset when an edit starts, commits and ends.
 */
#include "ui/controls/views/PLTimecodeFieldCell.h"

#include "ui/controls/views/PLTimecodeLineEditing.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolTip>

PLTimecodeFieldCell::PLTimecodeFieldCell(QObject* parent) : NSTextFieldTableFormatSuppliedCell(parent) {}

PLTimecodeFieldCell::~PLTimecodeFieldCell() = default;

void PLTimecodeFieldCell::setTimecodeEnabled(bool enabled)
{
    timecodeEnabled_ = enabled;
    if (!enabled) {
        // An editor that is still open looks the formatter up at each key, so from here on it
        // finds none and its keys go to the line edit unchanged.
        formatter_.reset();
        return;
    }
    // Enabling twice keeps the existing formatter, so a pointer from timecodeFormatter() stays
    // valid.
    if (!formatter_)
        formatter_ = std::make_unique<PLTimecodeFormatter>();
    _pushSettingsToFormatter();
}

void PLTimecodeFieldCell::setFps(double fps)
{
    fps_ = fps;
    _pushSettingsToFormatter();
}

void PLTimecodeFieldCell::setShowsSign(bool showsSign)
{
    showsSign_ = showsSign;
    _pushSettingsToFormatter();
}

void PLTimecodeFieldCell::setOneBasedFrames(bool oneBased)
{
    oneBasedFrames_ = oneBased;
    _pushSettingsToFormatter();
}

void PLTimecodeFieldCell::setRounding(std::int64_t rounding)
{
    rounding_ = rounding;
    _pushSettingsToFormatter();
}

void PLTimecodeFieldCell::_pushSettingsToFormatter()
{
    // With timecode off a setter only fills its field; the value waits there for the next enable.
    if (!formatter_)
        return;
    formatter_->setFps(fps_);
    formatter_->setShowsSign(showsSign_);
    formatter_->setOneBasedFrames(oneBasedFrames_);
    formatter_->setRounding(rounding_);
}

QString PLTimecodeFieldCell::textForValue(const QVariant& value) const
{
    return formatter_ ? formatter_->stringForObjectValue(value) : NSTextFieldTableFormatSuppliedCell::textForValue(value);
}

QWidget* PLTimecodeFieldCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!formatter_)
        return NSTextFieldTableFormatSuppliedCell::createEditor(parent, option, index);
    formatter_->resetSegmentEntry();
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setValidator(new PLTimecodeCharValidator(editor));
    // The key filter belongs to the editor and may outlive the cell, so the lambda holds a guarded
    // pointer and answers null once the cell is gone.
    QPointer<const PLTimecodeFieldCell> self(this);
    new PLTimecodeEditorKeys(editor, [self]() -> PLTimecodeFormatter* { return self ? self->timecodeFormatter() : nullptr; });
    setUpFieldEditorAttributes(editor, const_cast<QWidget*>(option.widget));
    return editor;
}

void PLTimecodeFieldCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!formatter_ || !line) {
        NSTextFieldTableFormatSuppliedCell::setEditorData(editor, index);
        return;
    }
    QVariant value = index.data(Qt::EditRole);
    if (!value.isValid())
        value = index.data(Qt::DisplayRole);
    line->setText(formatter_->stringForObjectValue(value));
}

void PLTimecodeFieldCell::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!formatter_ || !line || !model) {
        NSTextFieldTableFormatSuppliedCell::setModelData(editor, model, index);
        return;
    }
    formatter_->resetSegmentEntry();
    QVariant value;
    QString error;
    if (!formatter_->getObjectValue(&value, line->text(), &error)) {
        QToolTip::showText(line->mapToGlobal(line->rect().bottomLeft()), error, line);
        return;
    }
    // At 25 fps "10:01:02:13" is stored as 36000 + 62 + 13/25 = 36062.52.
    model->setData(index, value, Qt::EditRole);
}

void PLTimecodeFieldCell::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Escape skips setModelData, so a half-typed group has to be dropped here as well.
    if (formatter_)
        formatter_->resetSegmentEntry();
    NSTextFieldTableFormatSuppliedCell::destroyEditor(editor, index);
}
