#pragma once
// The cells of the cue outline: one item delegate on every column that draws and edits each row
// with the cell its model names for it (CellRole): text (the outline's themed text cell, with a
// placeholder where the value is empty), a check box, a colour well, the jump button, an image,
// or a pop-up of titles (the targets menu, a target's possible values). The time column's cell is
// framed while its row's cue is current (BorderedRole); it is the timecode cell (timeCell()), which
// the outline turns to timecode in SMPTE mode: it draws the time in seconds as timecode and types
// it with the timecode rules (digits overwrite, Up/Down nudge). Main thread only.
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class PLColorWellCell;
class PLNSButtonCell;
class PLTimecodeFieldCell;

class CuesOutlineCells : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum Role {
        CellRole = Qt::UserRole + 0x4300,
        PlaceholderRole,    // text shown, slanted, when the value is empty
        BorderedRole,       // bool: a frame round the cell
        MenuTitlesRole,     // QStringList of a pop-up cell; its value is the chosen index
        ImageRole,          // QImage of an image cell
        MenuEnabledRole,    // QVariantList of bools: which titles can be chosen (headings cannot)
    };
    enum Cell { TextCell = 0, CheckCell, ColorWellCell, JumpButtonCell, ImageCell, MenuCell, NoCell, TimecodeCell };

    using Click = std::function<void(const QModelIndex& index)>;

    explicit CuesOutlineCells(QAbstractItemView* view);
    ~CuesOutlineCells() override;

    // A click on a colour well (the colour panel) and on a jump button.
    void setColorClick(Click click) { colorClick_ = std::move(click); }
    void setJumpClick(Click click) { jumpClick_ = std::move(click); }
    // The font of the value cells (the theme's table font).
    void setValueFont(const QFont& font);

    PLNSButtonCell* valueButtonCell() const { return buttonCell_; }
    PLColorWellCell* valueColorWell() const { return colorWell_; }
    PLColorWellCell* jumpButtonCell() const { return jumpCell_; }
    PLTimecodeFieldCell* timeCell() const { return timeCell_; }

    // The theme's table text, as the outline gives its column cells; the time cell draws with it.
    Q_INVOKABLE void setTextColor(const QColor& color);
    Q_INVOKABLE void setFont(const QFont& font);

    // The text an editor of the cell opens with (what an untouched edit still shows).
    QString editingText(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    static int cellOf(const QModelIndex& index);
    QAbstractItemDelegate* textCell() const;
    QColor defaultTextColor() const;   // the outline's, invalid before a theme

    QPointer<QAbstractItemView> view_;
    PLNSButtonCell* buttonCell_ = nullptr;
    PLColorWellCell* colorWell_ = nullptr;
    PLColorWellCell* jumpCell_ = nullptr;
    PLTimecodeFieldCell* timeCell_ = nullptr;
    Click colorClick_;
    Click jumpClick_;
    QFont font_;
    bool hasFont_ = false;
};
