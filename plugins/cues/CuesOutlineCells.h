#pragma once
// The cells of the cue outline: one item delegate on every column that draws and edits each row
// with the cell its model names for it (CellRole): text (the outline's themed text cell, with a
// placeholder where the value is empty), a check box, a colour well, the jump button, an image,
// or a pop-up of titles (the targets menu, a target's possible values). The time column's cell is
// framed while its row's cue is current (BorderedRole); in SMPTE mode it is typed as timecode
// (TimecodeFPSRole: digits overwrite, Up/Down nudge). Main thread only.
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class PLColorWellCell;
class PLNSButtonCell;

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
        TimecodeFPSRole,    // double: the text cell is typed as timecode at this rate
    };
    enum Cell { TextCell = 0, CheckCell, ColorWellCell, JumpButtonCell, ImageCell, MenuCell, NoCell };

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

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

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
    Click colorClick_;
    Click jumpClick_;
    QFont font_;
    bool hasFont_ = false;
};
