/*
 * Draws a text cell with an optional image at its right edge and turns clicks on that image into
 * an action call. Painting and hit testing both take the row's image from rowImage and its place
 * from imageDstRectForSourceRect, so the clickable area is the drawn one. The cell's own tint is
 * remade when its colour or image is set; tints for rows that override either go through a
 * one-entry cache that const methods update. A click is remembered at the press, checked at the
 * release and delivered through the main loop.
 */
#include "ui/controls/views/PLTextImageCell.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/FieldEditorColors.h"

#include <QApplication>
#include <QBrush>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Gives text such as <QTableView: 0x55d0 "bin">: the runtime class, the address in hex and, if
// there is one, the object name.
QByteArray describeView(const QWidget* view)
{
    if (!view)
        return QByteArrayLiteral("(null)");
    QByteArray d = QByteArray("<") + view->metaObject()->className() + ": 0x" +
                   QByteArray::number(quintptr(view), 16);
    if (!view->objectName().isEmpty())
        d += " \"" + view->objectName().toUtf8() + "\"";
    return d + ">";
}

// A model's decoration as an image; `size` picks the pixmap of an icon.
QImage decorationImage(const QVariant& v, const QSize& size)
{
    // A decoration of another type, a plain colour for instance, gives a null image, and the row
    // then shows none.
    switch (v.typeId()) {
    case QMetaType::QImage:
        return v.value<QImage>();
    case QMetaType::QPixmap:
        return v.value<QPixmap>().toImage();
    case QMetaType::QIcon:
        // An icon has no single size, so the frame's size is asked for; a size with a zero or
        // negative side falls back to 16 x 16.
        return v.value<QIcon>().pixmap(size.isEmpty() ? QSize(16, 16) : size).toImage();
    default:
        return {};
    }
}

// Measured in the image's own pixels, the unit drawImage expects for a source rectangle.
QRectF fullRect(const QImage& image)
{
    return QRectF(0, 0, image.width(), image.height());
}

} // namespace

PLTextImageCell::PLTextImageCell(QObject* parent) : QStyledItemDelegate(parent) {}

PLTextImageCell::~PLTextImageCell() = default;

PLTextImageCell* PLTextImageCell::create(QObject* parent)
{
    auto* cell = new PLTextImageCell(parent);
    cell->setPlaceholderString(QStringLiteral("asdf"));
    return cell;
}

PLTextImageCell* PLTextImageCell::copy(QObject* parent) const
{
    auto* cell = new PLTextImageCell(parent);
    copyStateTo(*cell);
    return cell;
}

// Assigns the members directly, because setImage would widen a narrowed source rectangle to the
// whole image and remake a tint that the caller supplied. The tracked press and the cached row
// tint are not carried over.
void PLTextImageCell::copyStateTo(PLTextImageCell& to) const
{
    to.placeholder_ = placeholder_;
    to.font_ = font_;
    to.editable_ = true;
    to.controlSize_ = controlSize_;
    to.textColor_ = textColor_;
    to.image_ = image_;
    to.tintedImage_ = tintedImage_;
    to.imageSrcRect_ = imageSrcRect_;
    to.imageTarget_ = imageTarget_;
    to.hasImageTarget_ = hasImageTarget_;
    to.imageAction_ = imageAction_;
    to.tintsImages_ = tintsImages_;
}

void PLTextImageCell::setTextColor(const QColor& color)
{
    textColor_ = color;
    retint();
}

void PLTextImageCell::setTextColor(const QColor& color, const QImage& image, const QImage& tintedImage)
{
    textColor_ = color;
    image_ = image;
    // A null image leaves the old source rectangle standing; that does no harm, since the
    // rectangle is used only together with a non-null image.
    if (!image.isNull())
        imageSrcRect_ = fullRect(image);
    if (tintedImage.isNull())
        retint();
    else
        tintedImage_ = tintedImage;
}

void PLTextImageCell::setImage(const QImage& image)
{
    image_ = image;
    if (!image.isNull())
        imageSrcRect_ = fullRect(image);
    retint();
}

void PLTextImageCell::retint()
{
    // The condition groups as (no image or no valid colour), so either one alone clears the tint.
    tintedImage_ = image_.isNull() || !textColor_.isValid() ? QImage() : tintedImageWithColor(image_, textColor_);
}

void PLTextImageCell::setImageTarget(QObject* target)
{
    imageTarget_ = target;
    // The QPointer turns null by itself when the target dies, so this flag is what still tells a
    // dead target from one that was never set.
    hasImageTarget_ = target != nullptr;
}

QRectF PLTextImageCell::imageDstRectForSourceRect(const QRectF& srcRect, const QRectF& cellFrame) const
{
    if (srcRect.isEmpty())
        return {};
    // A 16 x 16 source in a 100 x 20 frame at the origin is fitted to 20 x 20; its left edge then
    // becomes 0 + 100 - 20 = 80 and its top 0.
    QRectF r = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(srcRect, cellFrame, 0);
    r.moveLeft(cellFrame.x() + cellFrame.width() - r.width());
    r.moveTop(cellFrame.y());
    return r;
}

QRectF PLTextImageCell::imageDstRectForCellFrame(const QRectF& cellFrame) const
{
    return image_.isNull() ? QRectF() : imageDstRectForSourceRect(imageSrcRect_, cellFrame);
}

QRectF PLTextImageCell::imageDstRectForCellFrame(const QRectF& cellFrame, const QModelIndex& index) const
{
    const RowImage row = rowImage(index, cellFrame.size().toSize());
    return row.image.isNull() ? QRectF() : imageDstRectForSourceRect(row.src, cellFrame);
}

// Only a QColor or QBrush counts as the row's colour; another type, or an invalid index, falls
// back to the cell's. An invalid QColor in the model is returned as it is and leaves the row's
// image untinted.
QColor PLTextImageCell::rowTextColor(const QModelIndex& index) const
{
    const QVariant v = index.isValid() ? index.data(Qt::ForegroundRole) : QVariant();
    if (v.typeId() == QMetaType::QColor)
        return v.value<QColor>();
    if (v.typeId() == QMetaType::QBrush)
        return v.value<QBrush>().color();
    return textColor_;
}

PLTextImageCell::RowImage PLTextImageCell::rowImage(const QModelIndex& index, const QSize& frameSize) const
{
    const QVariant v = index.isValid() ? index.data(Qt::DecorationRole) : QVariant();
    const QColor color = rowTextColor(index);
    // A row that overrides nothing uses the tint made by retint or handed to setTextColor, and
    // leaves the cache alone.
    if (!v.isValid() && color == textColor_)
        return {image_, tintedImage_, imageSrcRect_};
    RowImage out;
    out.image = v.isValid() ? decorationImage(v, frameSize) : image_;
    out.src = v.isValid() ? fullRect(out.image) : imageSrcRect_;
    // With no tint set, drawWithFrame falls back to the plain image.
    if (out.image.isNull() || !color.isValid())
        return out;
    // The cache holds one tint, keyed by the image's cacheKey and the colour. Neighbouring rows
    // with the same image and colour share it, while rows that differ replace it in turn. The null
    // check covers the first use, when the key fields still hold their initial zeros.
    if (out.image.cacheKey() != rowTintKey_ || color.rgba() != rowTintColor_ || rowTint_.isNull()) {
        rowTint_ = tintedImageWithColor(out.image, color);
        rowTintKey_ = out.image.cacheKey();
        rowTintColor_ = color.rgba();
    }
    out.tinted = rowTint_;
    return out;
}

void PLTextImageCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills the option from the model first; the changes below must follow it or
    // they would be overwritten.
    QStyledItemDelegate::initStyleOption(option, index);
    // The row's image is drawn at the right edge, never as the view's decoration.
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
    option->decorationSize = QSize();
    // The cell's font and colour are only defaults: a row with its own font or foreground role
    // keeps what the base class has just applied.
    if (font_ && !index.data(Qt::FontRole).isValid())
        option->font = *font_;
    if (textColor_.isValid() && !index.data(Qt::ForegroundRole).isValid()) {
        option->palette.setColor(QPalette::Text, textColor_);
        // Set for selected rows too, so selection does not change the text colour.
        option->palette.setColor(QPalette::HighlightedText, textColor_);
    }
    if (option->text.isEmpty() && !placeholder_.isEmpty()) {
        option->text = placeholder_;
        // The base class sets this flag only when the model has display data, which a row showing
        // the placeholder may lack.
        option->features |= QStyleOptionViewItem::HasDisplay;
        // Read after the cell's colour was applied, so the placeholder is a dimmed form of the
        // row's real text colour: alpha 1.0 becomes 0.5. Selected rows get the same dimmed colour.
        QColor dim = option->palette.color(QPalette::Text);
        dim.setAlphaF(dim.alphaF() * 0.5f);
        option->palette.setColor(QPalette::Text, dim);
        option->palette.setColor(QPalette::HighlightedText, dim);
    }
}

void PLTextImageCell::drawWithFrame(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* view = option.widget;
    // Without a widget in the option, as when drawing straight into an image, the application's
    // style is used.
    QStyle* style = view ? view->style() : QApplication::style();
    // Background, selection and text come first. The text area is not narrowed for the image, so a
    // long text runs on beneath it.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);

    const QRectF frame = option.rect;
    const RowImage row = rowImage(index, frame.size().toSize());
    if (row.image.isNull())
        return;
    // The tint is drawn with the same source rectangle as the image, so it has to have the image's
    // size.
    const QImage& shown = tintsImages_ && !row.tinted.isNull() ? row.tinted : row.image;
    // Qt's views are top-down already, so the image is drawn upright without flipping.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Source-atop keeps the alpha already there: the image shows only where something has been
    // painted, and on a fully clear surface it leaves no mark.
    painter->setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter->drawImage(imageDstRectForSourceRect(row.src, frame), shown, row.src);
    painter->restore();
}

void PLTextImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    drawWithFrame(painter, option, index);
}

// A press on the image is stored and a later left release in the same cell completes it. The
// release position is not compared with the image, only its index with that of the press.
// Everything not consumed here goes on to the base class.
bool PLTextImageCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Forgets an earlier press before anything else, so a press on the text or with another
        // button cannot be completed as an image click.
        pressOnImage_.reset();
        if (me->button() != Qt::LeftButton)
            break;
        const QPointF pos = me->position();
        if (!imageDstRectForCellFrame(option.rect, index).contains(pos))
            break;
        pressOnImage_ = ImageClick{pos, me->globalPosition(), me->button(), me->modifiers(), QPersistentModelIndex(index),
                                   QPointer<QWidget>(const_cast<QWidget*>(option.widget))};
        // A single press still selects the row; a double click on the image starts no edit.
        return event->type() == QEvent::MouseButtonDblClick;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!pressOnImage_ || me->button() != Qt::LeftButton)
            break;
        // Copied before the reset, which destroys the stored click.
        const ImageClick click = *pressOnImage_;
        pressOnImage_.reset();
        // Persistent indexes follow their row when the model moves it, so the comparison holds
        // even if rows shifted between press and release.
        if (click.index != QPersistentModelIndex(index))
            break;
        sendImageAction(click);
        return true;   // the image took the click: no edit starts from it
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The queued call holds its own copies of action, target and click and never touches the cell, so
// the cell may be deleted before it runs, and an action set after the click does not affect it.
void PLTextImageCell::sendImageAction(const ImageClick& click)
{
    if (!imageAction_)
        return;
    // After the view's own handling of the release, on a later turn of the main loop.
    runOnMain([action = imageAction_, target = imageTarget_, hasTarget = hasImageTarget_, click] {
        if (hasTarget && !target)
            return;
        action(click);
    });
}

QWidget* PLTextImageCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!editable_)
        return nullptr;
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The base class picks the editor by the value's type; only a line edit has a placeholder to
    // set.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setPlaceholderText(placeholder_);
    if (editor)
        setUpFieldEditorAttributes(editor, const_cast<QWidget*>(option.widget));
    return editor;
}

void PLTextImageCell::setUpFieldEditorAttributes(QWidget* editor, QWidget* controlView) const
{
    FormatSupplier* supplier = nearestFormatSupplier(controlView);
    if (!supplier) {
        // The text from describeView is a temporary that lives until the end of this statement,
        // long enough for the log call. The editor then keeps the colours it had.
        PLLogRepeats::shared().log("ERR: %s, format supplier nil, controlView is %s",
                                   "-[PLTextImageCell setUpFieldEditorAttributes:]", describeView(controlView).constData());
        return;
    }
    ApplyFormatSupplierColorsToFieldEditor(supplier, editor, false);
}
