#pragma once
// The editable text cell of the lists (asset libraries, preset and receiver lists, media-bin
// pages): a table or outline column delegate that may show an image at its right edge. The image
// is tinted with the text colour unless tintsImages is off, and a click on it sends the cell's own
// image action (apart from the view's own click handling); a click on the text never does. The
// field editor of an edit takes the colours of the nearest theme supplier.
//
// Per row, the model may override what the cell itself holds:
//   Qt::DecorationRole  the row's image (QImage, QPixmap or QIcon); a null image there means "no
//                       image" for that row; without the role the cell's own image shows;
//   Qt::ForegroundRole  the row's text colour (QColor or QBrush), which also tints the image.
// Works in any QAbstractItemView. Main thread only.
#include "ui/controls/views/PLControlSize.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class PLTextImageCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    // What an image click hands the action: the mouse-down, where it was and in which cell.
    struct ImageClick {
        QPointF position;         // in the control view's viewport coordinates
        QPointF globalPosition;
        Qt::MouseButton button = Qt::LeftButton;
        Qt::KeyboardModifiers modifiers;
        QPersistentModelIndex index;
        QPointer<QWidget> controlView;   // the item view
    };
    using ImageAction = std::function<void(const ImageClick& click)>;

    // No image, tinting on, editable.
    explicit PLTextImageCell(QObject* parent = nullptr);
    ~PLTextImageCell() override;

    // A new cell with the placeholder text "asdf".
    static PLTextImageCell* create(QObject* parent = nullptr);
    // A new cell with the same state (placeholder, font, text colour, image, tinted image,
    // source rectangle, image target and action, control size, tinting); always editable.
    virtual PLTextImageCell* copy(QObject* parent = nullptr) const;

    // Shown, dimmed, in rows whose text is empty, and in their editor.
    QString placeholderString() const { return placeholder_; }
    void setPlaceholderString(const QString& placeholder) { placeholder_ = placeholder; }
    // Not editable: no editor is made, whatever the model allows.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    // The font of the text; an invalid (default) font leaves the view's.
    QFont font() const { return font_.value_or(QFont()); }
    bool hasFont() const { return font_.has_value(); }
    Q_INVOKABLE void setFont(const QFont& font) { font_ = font; }
    PLControlSize controlSize() const { return controlSize_; }
    void setControlSize(PLControlSize size) { controlSize_ = size; }

    QColor textColor() const { return textColor_; }
    // Re-tints the image with the colour (no tinted image without image or colour).
    Q_INVOKABLE void setTextColor(const QColor& color);
    // All three at once; a null tinted image is made from the image and the colour.
    void setTextColor(const QColor& color, const QImage& image, const QImage& tintedImage);

    QImage image() const { return image_; }
    QImage tintedImage() const { return tintedImage_; }
    // A non-null image also sets the source rectangle to its whole size; the tint is remade.
    void setImage(const QImage& image);
    QRectF imageSrcRect() const { return imageSrcRect_; }
    void setImageSrcRect(const QRectF& rect) { imageSrcRect_ = rect; }
    bool tintsImages() const { return tintsImages_; }
    void setTintsImages(bool tints) { tintsImages_ = tints; }

    // The object the image action belongs to: while a target is set the action runs only as long
    // as the target lives. No target: the action always runs.
    QObject* imageTarget() const { return imageTarget_; }
    void setImageTarget(QObject* target);
    const ImageAction& imageAction() const { return imageAction_; }
    void setImageAction(ImageAction action) { imageAction_ = std::move(action); }

    // Where the cell's image is drawn in a cell frame: the source rectangle fitted into the frame
    // (sizing tool mode 0), then moved to the frame's right edge and top. Zero without an image.
    QRectF imageDstRectForCellFrame(const QRectF& cellFrame) const;
    // The same for the image shown in the model's row.
    QRectF imageDstRectForCellFrame(const QRectF& cellFrame, const QModelIndex& index) const;

    // Draws the text as the plain delegate does, then the image source-atop, upright.
    void drawWithFrame(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Colours a field editor from the control view's nearest supplier (label text first).
    void setUpFieldEditorAttributes(QWidget* editor, QWidget* controlView) const;

    // ---- QStyledItemDelegate
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The frame's image rectangle for a source rectangle (subclasses may move it); a source
    // rectangle without area answers the zero rectangle.
    virtual QRectF imageDstRectForSourceRect(const QRectF& srcRect, const QRectF& cellFrame) const;
    // Copies this cell's state into `to` (for subclasses' copies).
    void copyStateTo(PLTextImageCell& to) const;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct RowImage {
        QImage image, tinted;
        QRectF src;
    };
    // The image the row shows, its tint and source rectangle; `frameSize` picks an icon's pixmap.
    RowImage rowImage(const QModelIndex& index, const QSize& frameSize) const;
    QColor rowTextColor(const QModelIndex& index) const;
    void retint();
    void sendImageAction(const ImageClick& click);

    QString placeholder_;
    bool editable_ = true;
    std::optional<QFont> font_;
    PLControlSize controlSize_ = PLControlSize::Regular;
    QColor textColor_;
    QImage image_;
    QImage tintedImage_;
    QRectF imageSrcRect_;
    bool tintsImages_ = true;
    QPointer<QObject> imageTarget_;
    bool hasImageTarget_ = false;
    ImageAction imageAction_;

    // The mouse-down of the click being tracked, while it lay on the image.
    std::optional<ImageClick> pressOnImage_;
    // Tints of row images, remade only when the row's image or colour changes.
    mutable qint64 rowTintKey_ = 0;
    mutable QRgb rowTintColor_ = 0;
    mutable QImage rowTint_;
};
