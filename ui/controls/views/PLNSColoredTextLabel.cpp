/*
 * Lets a label's own text colour win over the theme's by setting it again whenever a theme is
 * applied.
 */
#include "ui/controls/views/PLNSColoredTextLabel.h"

#include "ui/controls/theme/FormatSupplier.h"

PLNSColoredTextLabel::PLNSColoredTextLabel(QWidget* parent) : PLNSTextLabel(parent)
{
}

PLNSColoredTextLabel::PLNSColoredTextLabel(const QString& text, QWidget* parent) : PLNSTextLabel(text, parent)
{
}

void PLNSColoredTextLabel::setAltColor(const QColor& color)
{
    const QColor c = color.isValid() ? color : QColor();
    // Two invalid colours count as equal, so clearing a colour that is already clear does not mark
    // the theme stale.
    if (c.isValid() == altColor_.isValid() && (!c.isValid() || c == altColor_))
        return;
    altColor_ = c;
    theming()->setNeedsColors();
}

void PLNSColoredTextLabel::applyTheme(FormatSupplier& supplier)
{
    // The ring keeps its colour: an alternate colour is about the text only.
    applyLabelAttributes(supplier, false);
    if (altColor_.isValid())
        setTextColor(altColor_);
    update();
}
