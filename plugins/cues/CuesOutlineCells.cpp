/*
 * Picks, for each index, the cell that draws it and takes its edits, as named by the model's
 * CellRole. Check boxes, colour wells, jump buttons and timecode go to cells owned here, and plain
 * text goes to the view's general delegate; images, pop-ups and placeholders are painted directly.
 * Painting, editor creation, editor filling and commit each ask the model for the cell again, so
 * the answer has to stay the same while an editor is open.
 */
#include "plugins/cues/CuesOutlineCells.h"

#include "ui/controls/additions/PLTimecodeFormatter.h"
#include "ui/controls/views/PLColorWellCell.h"
#include "ui/controls/views/PLNSButtonCell.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLTimecodeFieldCell.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

CuesOutlineCells::CuesOutlineCells(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view)
{
    buttonCell_ = new PLNSButtonCell(this);
    buttonCell_->setImagePosition(PLNSButtonCell::ImageOnly);
    colorWell_ = new PLColorWellCell(this);
    // The stored click is looked up when the well is clicked, not when the action is set, so
    // setColorClick() may be called later or not at all.
    colorWell_->setAction([this](const QModelIndex& index) {
        if (colorClick_)
            colorClick_(index);
    });
    jumpCell_ = new PLColorWellCell(this);
    jumpCell_->setSquared(true);
    jumpCell_->setActionMode(1);
    jumpCell_->setAction([this](const QModelIndex& index) {
        if (jumpClick_)
            jumpClick_(index);
    });
    timeCell_ = new PLTimecodeFieldCell(this);
}

CuesOutlineCells::~CuesOutlineCells() = default;

void CuesOutlineCells::setTextColor(const QColor& color)
{
    timeCell_->setTextColor(color);
}

void CuesOutlineCells::setFont(const QFont& font)
{
    timeCell_->setFont(font);
}

// Follows the same path as the timecode editor, through the cell's formatter. Without a formatter,
// and for the other cells, it is the plain string of the edit value.
QString CuesOutlineCells::editingText(const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (cellOf(index) == TimecodeCell)
        if (const PLTimecodeFormatter* formatter = timeCell_->timecodeFormatter())
            return formatter->stringForObjectValue(value);
    return value.toString();
}

// hasFont_ tells a font that was set from the default-constructed font_; without it, painting
// would replace the view's own font before a theme arrives.
void CuesOutlineCells::setValueFont(const QFont& font)
{
    font_ = font;
    hasFont_ = true;
    buttonCell_->setFont(font);
}

// A model that names no cell gets the text cell.
int CuesOutlineCells::cellOf(const QModelIndex& index)
{
    const QVariant v = index.data(CellRole);
    return v.isValid() ? v.toInt() : TextCell;
}

QColor CuesOutlineCells::defaultTextColor() const
{
    const auto* outline = dynamic_cast<const PLNSOutlineView*>(view_.data());
    return outline ? outline->defaultTextColor() : QColor();
}

// This is the view's general delegate, not the one set per column. These cells must therefore be
// installed with setItemDelegateForColumn(): as the general delegate they would be handed back to
// themselves here and paint() would recurse without end.
QAbstractItemDelegate* CuesOutlineCells::textCell() const
{
    return view_ ? view_->itemDelegate() : nullptr;
}

void CuesOutlineCells::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (cellOf(index)) {
    case CheckCell: buttonCell_->paint(painter, option, index); break;
    case ColorWellCell: colorWell_->paint(painter, option, index); break;
    case JumpButtonCell: jumpCell_->paint(painter, option, index); break;
    case ImageCell: {
        const QImage image = index.data(ImageRole).value<QImage>();
        if (!image.isNull()) {
            // Fits the image into the cell less two pixels each way and keeps its proportions:
            // 400x200 in a 102x82 cell has 100x80 to fill and becomes 100x50, centred.
            const QSize fitted = image.size().scaled(option.rect.size() - QSize(2, 2), Qt::KeepAspectRatio);
            QRect target(QPoint(), fitted);
            target.moveCenter(option.rect.center());
            painter->drawImage(target, image);
        }
        break;
    }
    case MenuCell: {
        const QStringList titles = index.data(MenuTitlesRole).toStringList();
        const QVariant chosen = index.data(Qt::EditRole);
        const int i = chosen.isValid() ? chosen.toInt() : -1;
        QStyleOptionViewItem o = option;
        // No value, -1 or an index past the titles leaves the text empty, so a target missing from
        // the menu shows only the arrows.
        o.text = i >= 0 && i < titles.size() ? titles.at(i) : QString();
        painter->save();
        if (hasFont_)
            painter->setFont(font_);
        const QColor text = defaultTextColor();
        painter->setPen(text.isValid() ? text : option.palette.color(QPalette::Text));
        // The 14 pixels kept free on the right hold the arrows, which reach from 10 to 4 pixels
        // left of the edge; long titles are elided before them.
        const QRect r = option.rect.adjusted(3, 0, -14, 0);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, painter->fontMetrics().elidedText(o.text, Qt::ElideRight, r.width()));
        // The pop-up's arrows.
        const QPointF c(option.rect.right() - 7, option.rect.center().y());
        painter->drawLine(QPointF(c.x() - 3, c.y() - 2), QPointF(c.x(), c.y() - 5));
        painter->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x() + 3, c.y() - 2));
        painter->drawLine(QPointF(c.x() - 3, c.y() + 2), QPointF(c.x(), c.y() + 5));
        painter->drawLine(QPointF(c.x(), c.y() + 5), QPointF(c.x() + 3, c.y() + 2));
        painter->restore();
        break;
    }
    case NoCell: break;
    default: {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString placeholder = index.data(PlaceholderRole).toString();
        if (text.isEmpty() && !placeholder.isEmpty()) {
            painter->save();
            QFont f = hasFont_ ? font_ : option.font;
            f.setItalic(true);   // the platform's obliqueness 0.33
            painter->setFont(f);
            const QColor c = defaultTextColor();
            painter->setPen(c.isValid() ? c : option.palette.color(QPalette::Text));
            const QRect r = option.rect.adjusted(3, 0, -3, 0);
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, painter->fontMetrics().elidedText(placeholder, Qt::ElideRight, r.width()));
            // A placeholder was drawn above and the cell is skipped then, background included.
            // Otherwise timecode goes to timeCell_ and text to the outline's cell, which is null
            // once the view is gone, so nothing is drawn.
            painter->restore();
        } else if (QAbstractItemDelegate* cell = cellOf(index) == TimecodeCell ? timeCell_ : textCell())
            cell->paint(painter, option, index);
        break;
    }
    }
    // Drawn last, so the frame lies over the content. The rectangle is one pixel smaller because
    // drawRect() puts its right and bottom lines one pixel outside the given size.
    if (index.data(BorderedRole).toBool()) {
        painter->save();
        const QColor c = defaultTextColor();
        painter->setPen(c.isValid() ? c : option.palette.color(QPalette::Text));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

QSize CuesOutlineCells::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* cell = textCell())
        return cell->sizeHint(option, index);
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* CuesOutlineCells::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (cellOf(index)) {
    case TextCell:
        if (QAbstractItemDelegate* cell = textCell())
            return cell->createEditor(parent, option, index);
        return QStyledItemDelegate::createEditor(parent, option, index);
    case TimecodeCell: return timeCell_->createEditor(parent, option, index);
    case MenuCell: {
        const QStringList titles = index.data(MenuTitlesRole).toStringList();
        // A pop-up without titles has nothing to choose, and a null editor keeps the edit from
        // opening.
        if (titles.isEmpty())
            return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(titles);
        const QVariantList enabled = index.data(MenuEnabledRole).toList();
        // Disabled titles stay in the list so that the box's index remains the model's index.
        // Titles beyond the end of the enabled list stay selectable.
        if (auto* items = qobject_cast<QStandardItemModel*>(box->model()))
            for (int i = 0; i < enabled.size() && i < items->rowCount(); ++i)
                if (!enabled.at(i).toBool())
                    items->item(i)->setEnabled(false);
        // A choice is taken at once, as a menu's is.
        auto* self = const_cast<CuesOutlineCells*>(this);
        // activated() comes from a user's choice and not from setCurrentIndex(), so filling the
        // box in setEditorData() commits nothing. The commit must precede the close, which gives
        // up the editor. The box is closed only if still visible, since the commit may already
        // have ended the edit.
        QObject::connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            if (box->isVisible())
                emit self->closeEditor(box);
        });
        return box;
    }
    default:
        return nullptr;   // check boxes, wells and buttons act on the click
    }
}

void CuesOutlineCells::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (cellOf(index) == TimecodeCell) {
        timeCell_->setEditorData(editor, index);
        return;
    }
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const QVariant v = index.data(Qt::EditRole);
        box->setCurrentIndex(v.isValid() ? v.toInt() : -1);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CuesOutlineCells::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (cellOf(index) == TimecodeCell) {
        timeCell_->setModelData(editor, model, index);
        return;
    }
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // With nothing chosen the index is -1 and the model is left alone, so a box that opened on
        // an unmatched value does not overwrite it.
        if (const int chosen = box->currentIndex(); chosen >= 0)
            model->setData(index, chosen, Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The timecode cell made its editor in createEditor(), so it also gets it back.
void CuesOutlineCells::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (cellOf(index) == TimecodeCell)
        timeCell_->destroyEditor(editor, index);
    else
        QStyledItemDelegate::destroyEditor(editor, index);
}

bool CuesOutlineCells::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // These cells react to the click itself and have no editor. For all others the base class
    // decides.
    QAbstractItemDelegate* cell = nullptr;
    switch (cellOf(index)) {
    case CheckCell: cell = buttonCell_; break;
    case ColorWellCell: cell = colorWell_; break;
    case JumpButtonCell: cell = jumpCell_; break;
    default: break;
    }
    if (cell)
        return cell->editorEvent(event, model, option, index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
