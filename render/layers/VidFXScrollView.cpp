#include "render/layers/VidFXScrollView.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

VidFXScrollView::VidFXScrollView(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
}

VidFXScrollView::~VidFXScrollView()
{
    setDocumentView(nullptr);
}

void VidFXScrollView::setDocumentView(QWidget* view)
{
    if (view == documentView_.data())
        return;
    // The chain owns its view: take the old one back before the scroll area would delete it.
    if (documentView_) {
        QWidget* old = takeWidget();
        if (old)
            old->setParent(nullptr);
    }
    documentView_ = view;
    if (view) {
        setWidget(view);
        view->show();
    }
}

QRectF VidFXScrollView::documentVisibleRect() const
{
    const QWidget* vp = viewport();
    const QSizeF visible = vp ? QSizeF(vp->size()) : QSizeF();
    if (!documentView_)
        return QRectF(QPointF(0, 0), visible);
    // The chain views measure y from the bottom: the visible part starts that far above the
    // document's bottom edge.
    const double docHeight = documentView_->height();
    const double topOffset = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    const double x = horizontalScrollBar() ? horizontalScrollBar()->value() : 0;
    const double y = std::max(0.0, docHeight - topOffset - visible.height());
    return QRectF(QPointF(x, y), visible);
}

void VidFXScrollView::scrollToPoint(const QPointF& point)
{
    if (!documentView_ || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    const QWidget* vp = viewport();
    const double visibleHeight = vp ? vp->height() : 0;
    const double docHeight = documentView_->height();
    // A y-up origin at `point` means the top of the visible area lies at y + visible height.
    const double top = docHeight - (point.y() + visibleHeight);
    if (horizontalScrollBar())
        horizontalScrollBar()->setValue(int(std::lround(std::max(0.0, point.x()))));
    if (verticalScrollBar())
        verticalScrollBar()->setValue(int(std::lround(std::max(0.0, top))));
}
