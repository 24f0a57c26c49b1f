/*
 * Draws a colour item as a swatch that shows its colour opaque, over white and over black, and
 * turns mouse presses into inspection or the context menu. The base's render pass compares the
 * item's render generation with the drawn one and calls drawPicture when a new picture is due.
 * Presses are handled on main and go to the item's class inspector, leaving the colour alone.
 */
#include "ui/items/views/ColorUIView.h"

#include "ui/items/colour/ColorUI.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

// The typed pointer is taken back from the base, so an item made here for a null argument is the
// same one in both. The cast holds because the base was given a ColorUI.
ColorUIView::ColorUIView(std::shared_ptr<ColorUI> item, QWidget* parent)
    : ColorItemView(item ? item : ColorUI::create(), Kind::ColorUI, parent),
      colorUI_(std::static_pointer_cast<ColorUI>(standAloneItem()))
{
}

// Teardown has to run here, while this class's overrides still exist. It waits for a render in
// flight and unlists the view; left to the base destructor, a render could reach virtual functions
// whose class part is already gone.
ColorUIView::~ColorUIView()
{
    if (!deleted())
        ColorItemView::prepareToBeDeleted();
}

quint64 ColorUIView::itemRenderGeneration() const
{
    return colorUI_->renderGeneration();
}

void ColorUIView::drawPicture(QPainter& painter, const QSizeF& size) const
{
    drawColorUI(painter, size, *colorUI_);
}

void ColorUIView::drawColorUI(QPainter& painter, const QSizeF& size, const ColorUI& item)
{
    const double w = size.width(), h = size.height();
    const QRectF bounds(0, 0, w, h);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.fillRect(bounds, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setBrush(Qt::white);
    // In y-up coordinates this is the lower-left half and the opaque triangle below is the
    // lower-right half. In a 40 by 40 view, (3, 20) lies only in the first and shows the colour
    // over white, (20, 36) lies in neither and shows it over black.
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(0, h), QPointF(w, 0)}));
    // One read of the colour for both steps: the halves always show the same colour.
    const auto c = item.rawRGBColor();
    const QColor colour = QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    painter.fillRect(bounds, colour);
    QColor opaque = colour;
    opaque.setAlphaF(1.0f);
    painter.setBrush(opaque);
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w, h)}));
    drawFrameAndHighlight(painter, size, item, item.inspectedFrameColor());
}

void ColorUIView::mousePressEvent(QMouseEvent* event)
{
    if (deleted())
        return;
    if (event->button() == Qt::RightButton) {
        popUpContextualMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        if (colorUI_->inspected())
            PLStandAloneKindInsp<ColorUI>::uninspectThisObject(colorUI_);
        else
            PLStandAloneKindInsp<ColorUI>::inspectThisObjectToo(colorUI_);
    } else if (!colorUI_->inspected()) {
        PLStandAloneKindInsp<ColorUI>::inspectThisObject(colorUI_);
    }
}
