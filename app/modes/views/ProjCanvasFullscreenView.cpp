/*
 * Turns the controller's displays, canvas and selected window model into a scaled picture of the
 * screens. paintEvent asks layout() for a fresh Layout on each draw and keeps nothing between
 * draws, so a change in the controller shows at the next repaint. Layout works with y up
 * throughout, and paintEvent passes rectangles through toQt just before drawing.
 */
#include "app/modes/views/ProjCanvasFullscreenView.h"

#include "app/modes/ProjCanvasFullscreenController.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <QPainter>

#include <cmath>

namespace {

// Origin and size are rounded separately, so the right edge can differ from the rounded exact
// edge: x 10.4 with width 20.4 gives 10 and 20, ending at 30 rather than 31.
QRectF rounded(const QRectF& r)
{
    return QRectF(std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height()));
}

} // namespace

ProjCanvasFullscreenView::ProjCanvasFullscreenView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fullscreenView"));
    setMinimumSize(160, 120);
}

ProjCanvasFullscreenView::Layout ProjCanvasFullscreenView::layout() const
{
    Layout out;
    // The controller is held weakly; once it is gone the result is an empty Layout.
    const auto controller = controller_.lock();
    if (!controller)
        return out;
    const QRectF canvasRect(QPointF(0, 0), controller->canvasSize());
    // One copy serves the whole pass, so the indexes checked below stay valid and the displays
    // stay alive until the end.
    const QList<std::shared_ptr<CanvasDisplayPtr>> displays = controller->displayArray().lockCreateArrayCopy();
    QRectF allRect;
    for (qsizetype i = 0; i < displays.size(); ++i)
        allRect = i == 0 ? displays.at(i)->displayFrame() : allRect.united(displays.at(i)->displayFrame());

    // The selected model's screens; one another model claims still counts here.
    QList<QRectF> modelFrames;
    const auto model = controller->currentlySelectedFullscreenWindowModel();
    QRectF modelRect;
    if (model)
        for (const auto& dm : model->displayModels()) {
            const qint64 i = dm->displayIndex();
            // A display model can name a position outside the present list; it is skipped like a
            // disabled one.
            if (!dm->enabled() || i < 0 || i >= displays.size())
                continue;
            const QRectF frame = displays.at(i)->displayFrame();
            // The first accepted frame starts the union. With none accepted, modelRect stays a
            // null rectangle.
            modelRect = modelFrames.isEmpty() ? frame : modelRect.united(frame);
            modelFrames.append(frame);
        }
    const int mode = model ? int(model->sizingMode()) : 0;
    const QRectF fitRect = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(canvasRect, modelRect, mode);
    // The canvas can reach past the screens, so both go into the area that is scaled to the view.
    const QRectF area = fitRect.united(allRect);
    // Leaves an 8-unit margin on each side: at the minimum size of 160 x 120 the map gets 144 x
    // 104.
    const QRectF inset = QRectF(0, 0, width(), height()).adjusted(8, 8, -8, -8);
    const QTransform t = COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(area, inset, 0);

    out.canvasOutline = rounded(t.mapRect(fitRect));
    for (const auto& d : displays)
        out.displays.append({rounded(t.mapRect(d->displayFrame())), d->screenNumber()});
    for (const QRectF& f : modelFrames)
        out.tints.append(t.mapRect(f));
    return out;
}

void ProjCanvasFullscreenView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor background = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    p.fillRect(rect(), background);
    const Layout l = layout();
    QFont font = p.font();
    font.setPointSizeF(12);
    p.setFont(font);
    // Outlines run on the pixel inside each edge, as a 1-point frame does.
    auto outline = [&](const QRectF& r, const QColor& colour) {
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(toQt(r).adjusted(0.5, 0.5, -0.5, -0.5));
    };
    for (const auto& d : l.displays) {
        // Filling first lets a later display cover an earlier one where their frames overlap.
        p.fillRect(toQt(d.rect), background);
        outline(d.rect, text);
        p.setPen(text);
        const QPointF centre = toQt(d.rect).center();
        // The number's baseline origin at the centre, as text drawn y up starts there.
        p.drawText(centre, QString::number(d.screenNumber));
        // With y up the strip's origin is 8 below the top edge. For y 100 and height 90 in a view
        // 200 high it starts at 182, which toQt turns into 10, the same top as the display's.
        if (d.screenNumber == 0)
            outline(QRectF(d.rect.x(), d.rect.y() + d.rect.height() - 8, d.rect.width(), 8), text);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    for (const QRectF& r : l.tints)
        p.fillRect(toQt(r), QColor::fromRgbF(1, 0, 0, 0.5));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    outline(l.canvasOutline, QColor(40, 205, 65));
}
