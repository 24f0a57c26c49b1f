#pragma once
// The table cell of times in seconds: with timecode on it draws a number as timecode and edits it
// in a line edit that follows the timecode typing and nudging rules (Up/Down nudge, Escape ends
// the edit without keeping it); an edit commits the seconds as a double, a blank text as no
// value, and an unreadable text nothing (the editor's tooltip says "Not a timecode"). With
// timecode off it is the themed table's default cell. Its settings are its own and are pushed
// into its formatter whenever one is made. Main thread only.
#include "ui/controls/additions/PLTimecodeFormatter.h"
#include "ui/controls/views/NSTextFieldTableFormatSuppliedCell.h"

#include <memory>

class PLTimecodeFieldCell : public NSTextFieldTableFormatSuppliedCell {
    Q_OBJECT

public:
    explicit PLTimecodeFieldCell(QObject* parent = nullptr);
    ~PLTimecodeFieldCell() override;

    bool timecodeEnabled() const { return timecodeEnabled_; }
    void setTimecodeEnabled(bool enabled);
    // The cell's formatter while timecode is on, else none.
    PLTimecodeFormatter* timecodeFormatter() const { return formatter_.get(); }

    double fps() const { return fps_; }
    void setFps(double fps);
    bool showsSign() const { return showsSign_; }
    void setShowsSign(bool showsSign);
    bool oneBasedFrames() const { return oneBasedFrames_; }
    void setOneBasedFrames(bool oneBased);
    std::int64_t rounding() const { return rounding_; }
    void setRounding(std::int64_t rounding);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    QString textForValue(const QVariant& value) const override;

private:
    void _pushSettingsToFormatter();

    std::unique_ptr<PLTimecodeFormatter> formatter_;
    bool timecodeEnabled_ = false;
    double fps_ = 0;
    bool showsSign_ = false;
    bool oneBasedFrames_ = false;
    std::int64_t rounding_ = 0;
};
