/*
 * Restyles the label of a table cell from the supplier's table attributes, taking text colour,
 * font and ring colour together, and then has both the label and the widget behind it repaint.
 */
#include "ui/controls/views/PLNSTableViewTextLabel.h"

#include "ui/controls/theme/FormatSupplier.h"

#include <QFont>

PLNSTableViewTextLabel::PLNSTableViewTextLabel(QWidget* parent) : PLNSTextLabel(parent)
{
}

PLNSTableViewTextLabel::PLNSTableViewTextLabel(const QString& text, QWidget* parent) : PLNSTextLabel(text, parent)
{
}

void PLNSTableViewTextLabel::applyTheme(FormatSupplier& supplier)
{
    const QVariantMap table = supplier.tableAttribs();
    const auto attribs = table.find(QLatin1String(ThemeKeys::kTextAttribs));
    if (attribs != table.end()) {
        const QVariantMap text = attribs->toMap();
        const QColor color = text.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
        // A missing or mistyped colour reads as invalid and leaves the label's previous colour in
        // place; the font is guarded likewise.
        if (color.isValid())
            setTextColor(color);
        const QVariant font = text.value(QLatin1String(ThemeKeys::kFont));
        if (font.isValid() && font.canConvert<QFont>())
            setFont(font.value<QFont>());
        applyRingColor(supplier);
    }
    // The cell around the label draws its background: it repaints too.
    if (QWidget* p = parentWidget())
        p->update();
    update();
}
