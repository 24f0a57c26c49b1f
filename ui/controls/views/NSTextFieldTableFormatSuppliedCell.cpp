/*
 * Draws table values as elided text and prepares the line edit used for editing them. Painting
 * asks the table core for the value when the view has one and otherwise the model, then goes
 * through the virtual textForValue so that a subclass can change the wording. Editor creation
 * starts from the stock Qt editor and hands it to the colouring step, which depends on finding a
 * format supplier from the control view.
 */
#include "ui/controls/views/NSTextFieldTableFormatSuppliedCell.h"

#include "platform/foundation/PLLog.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/FieldEditorColors.h"
#include "ui/controls/views/PLNSTableViewCore.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>

NSTextFieldTableFormatSuppliedCell::NSTextFieldTableFormatSuppliedCell(QObject* parent) : QStyledItemDelegate(parent) {}

void NSTextFieldTableFormatSuppliedCell::setUpFieldEditorAttributes(QWidget* editor, QWidget* controlView) const
{
    FormatSupplier* supplier = nearestFormatSupplier(controlView);
    if (!supplier) {
        PLLog("ERR: %s, format supplier nil, controlView is %s",
              "-[NSTextFieldTableFormatSuppliedCell setUpFieldEditorAttributes:]",
              controlView ? controlView->metaObject()->className() : "(null)");
        return;
    }
    ApplyFormatSupplierColorsToFieldEditor(supplier, editor, true);
}

void NSTextFieldTableFormatSuppliedCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // A cell view set on the index draws the cell itself; text under it would show through.
    if (view && view->indexWidget(index))
        return;
    // Without a core, the value comes straight from the model. An invalid value from either source
    // ends the paint with nothing drawn.
    const PLNSTableViewCore* core = PLNSTableViewCore::of(view);
    const QVariant value = core ? core->dataSourceValue(index) : index.data(Qt::DisplayRole);
    if (!value.isValid())
        return;
    painter->save();
    // A default QFont is usable too, so hasFont_ rather than the font itself tells whether one was
    // set.
    const QFont font = hasFont_ ? font_ : option.font;
    painter->setFont(font);
    painter->setPen(textColor_.isValid() ? textColor_ : option.palette.color(QPalette::Text));
    // The elision width must match the two 3-point insets: a cell 100 wide gives 94 points of
    // text.
    painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(textForValue(value), Qt::ElideRight, option.rect.width() - 6));
    painter->restore();
}

QSize NSTextFieldTableFormatSuppliedCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Zero counts as a real height; a negative one keeps the style's.
    if (rowHeight_ >= 0)
        s.setHeight(rowHeight_);
    return s;
}

QWidget* NSTextFieldTableFormatSuppliedCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setFrame(false);
    // The base class can return no editor, which is passed on as it is.
    if (editor)
        setUpFieldEditorAttributes(editor, const_cast<QWidget*>(option.widget));
    return editor;
}
