#pragma once
// The default cell of themed tables and outlines: it draws the value as text in the theme's table
// text colour and font (no cell background: the rows are painted by the table), draws nothing
// while the table withholds its values nor where a cell view is set on the index, and edits in a line edit coloured from the table's text
// attributes first. Main thread only.
#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

class NSTextFieldTableFormatSuppliedCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit NSTextFieldTableFormatSuppliedCell(QObject* parent = nullptr);

    // What the theme gives every cell that answers them.
    Q_INVOKABLE void setTextColor(const QColor& color) { textColor_ = color; }
    Q_INVOKABLE void setFont(const QFont& font) { font_ = font; hasFont_ = true; }
    QColor textColor() const { return textColor_; }
    QFont font() const { return font_; }
    // Row height the cell asks for (outlines); -1 leaves it to the style.
    Q_INVOKABLE void setRowHeight(int height) { rowHeight_ = height; }

    // Colours the editor from the nearest supplier of the control view (table text first); logs
    // and leaves it as made without one.
    void setUpFieldEditorAttributes(QWidget* editor, QWidget* controlView) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The text drawn for a value; a formatting cell replaces it.
    virtual QString textForValue(const QVariant& value) const { return value.toString(); }

private:
    QColor textColor_;
    QFont font_;
    bool hasFont_ = false;
    int rowHeight_ = -1;
};
