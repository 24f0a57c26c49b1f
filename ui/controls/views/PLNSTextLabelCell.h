#pragma once
// A text cell (item delegate) whose text sits centred vertically in rows taller than the text; its
// editor opens on the same centred rectangle. Main thread only.
#include <QStyledItemDelegate>

class PLNSTextLabelCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit PLNSTextLabelCell(QObject* parent = nullptr);

    // `platformRect` shrunk to `naturalHeight` around its vertical middle when it is taller (the
    // difference taken in single precision); otherwise unchanged.
    static QRectF centredRect(const QRectF& platformRect, double naturalHeight);
    // The rectangle the text is drawn in: centred, except while an editor is being placed.
    QRectF drawingRectForBounds(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The text's own height for these bounds.
    double cellHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    mutable bool mIsEditingOrSelecting = false;
};
