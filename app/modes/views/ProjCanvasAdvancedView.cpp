/*
 * Paints a scaled map of the controller's displays and windows. A paint takes copies of both
 * arrays, unites their frames into one bounding rectangle, builds a single transform from that
 * rectangle to the widget, and draws the outlines through it. With no controller left, or no frame
 * with an area, the background alone is painted.
 */
#include "app/modes/views/ProjCanvasAdvancedView.h"

#include "app/modes/PCARectText.h"
#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <QPainter>

ProjCanvasAdvancedView::ProjCanvasAdvancedView(std::shared_ptr<ProjCanvasAdvancedController> controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("ProjCanvasAdvancedView"));
    setMinimumHeight(120);
}

void ProjCanvasAdvancedView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const auto c = controller_.lock();
    if (!c)
        return;
    const auto displays = c->displayArray().lockCreateArrayCopy();
    const auto windows = c->windArray().lockCreateArrayCopy();
    QRectF u;
    // Frames without an area are skipped, so an empty one far away does not stretch the bounds and
    // shrink the rest.
    auto unite = [&u](const QRectF& r) {
        if (r.width() > 0 && r.height() > 0)
            u = u.isNull() ? r : u.united(r);
    };
    for (const auto& d : displays)
        unite(d->displayFrame());
    for (const auto& w : windows)
        unite(w->displayFrame());
    if (u.isNull())
        return;
    const QRectF b = QRectF(rect()).adjusted(8, 8, -8, -8);
    // Fit in y-up bounds, then turn y over for the widget.
    const QTransform fit = COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(u, QRectF(0, 0, b.width(), b.height()), 0);
    // Maps y to b.y() + b.height() - y: with b.y() 8 and a height of 100, y 0 lands at 108, the
    // bottom, and y 100 at 8. Qt applies the left factor of a product first, so fit has to stand
    // before flip.
    const QTransform flip(1, 0, 0, -1, b.x(), b.y() + b.height());
    const QTransform t = fit * flip;
    const QColor text = palette().color(QPalette::Text);
    QFont font = p.font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
    p.setFont(font);
    for (const auto& d : displays) {
        const QRectF f = d->displayFrame();
        const QRectF r = t.mapRect(f);
        p.setPen(QPen(text, 1));
        p.drawRect(r);
        // mapRect returns a normalised rectangle, so its bottom left is the corner with the
        // frame's lowest y, the origin that the label gives.
        p.drawText(QPointF(r.left() + 3, r.bottom() - 3),
                   QStringLiteral("(%1,%2)").arg(PCARectText::cutToInt(f.x())).arg(PCARectText::cutToInt(f.y())));
        p.drawText(r, Qt::AlignCenter,
                   QStringLiteral("%1 x %2").arg(PCARectText::cutToInt(f.width())).arg(PCARectText::cutToInt(f.height())));
    }
    p.setPen(QPen(Qt::red, 1));
    for (const auto& w : windows)
        p.drawRect(t.mapRect(w->displayFrame()));
}
