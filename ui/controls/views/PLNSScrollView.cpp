/*
 * Dresses a QScrollArea in theme colours and paints its surround by hand. The constructor gives
 * LazyTheming a callback into apply(), which stores the border and background colours and tints
 * the viewport; event() sends paint events straight to paintEvent(), which draws from those stored
 * colours. An event filter on both scroll bars asks for a repaint as they come and go, since
 * visible bars decide where the border lies.
 */
#include "ui/controls/views/PLNSScrollView.h"

#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLScroller.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// A rectangle of `from` in `host`'s coordinates, whether or not the host is an ancestor.
QRect rectInHost(const QWidget* from, const QWidget* host)
{
    const QPoint origin = host->mapFromGlobal(from->mapToGlobal(QPoint(0, 0)));
    return QRect(origin, from->size());
}

} // namespace

PLNSScrollView::PLNSScrollView(QWidget* parent, Scrollers scrollers) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    QStringList notifications;
    if (scrollers == Scrollers::Themed) {
        setVerticalScrollBar(new PLScroller(Qt::Vertical));
        setHorizontalScrollBar(new PLScroller(Qt::Horizontal));
        notifications << QString::fromLatin1(RedrawNotifications::kTables);
    }
    // Installed after the swap above: setVerticalScrollBar() deletes the bar it replaces, and a
    // filter put on that one would be lost.
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
    theming_ = new LazyTheming(this, notifications, [this](FormatSupplier& s) { apply(s); });
}

void PLNSScrollView::setDocumentView(QWidget* view)
{
    if (view == widget())
        return;
    // Taken out before setWidget(), which would delete the widget it replaces.
    if (QWidget* old = takeWidget())
        old->setParent(nullptr);   // its owner deletes it
    if (view)
        setWidget(view);
}

QWidget* PLNSScrollView::documentView() const
{
    return widget();
}

QSize PLNSScrollView::documentVisibleSize() const
{
    return viewport()->size();
}

void PLNSScrollView::apply(FormatSupplier& supplier)
{
    // A theme without a frame colour leaves borderColor_ invalid, and paintEvent() then draws no
    // border. An invalid background instead leaves the previous one in place.
    borderColor_ = supplier.tableAttribs().value(QLatin1String(ThemeKeys::kFrame)).value<QColor>();
    if (const QColor bg = supplier.bgColor(); bg.isValid()) {
        backgroundColor_ = bg;
        QPalette pal = viewport()->palette();
        pal.setColor(QPalette::Window, bg);
        viewport()->setPalette(pal);
    }
    viewport()->setAutoFillBackground(drawsBackground_ && backgroundColor_.isValid());
    update();
}

void PLNSScrollView::setDrawsBackground(bool draws)
{
    drawsBackground_ = draws;
    viewport()->setAutoFillBackground(draws && backgroundColor_.isValid());
    viewport()->update();
}

void PLNSScrollView::tableRedrawNotification()
{
    theming_->applyTheme();
}

bool PLNSScrollView::needsColors() const
{
    return theming_->needsColors();
}

void PLNSScrollView::setNeedsColors()
{
    theming_->setNeedsColors();
}

QRect PLNSScrollView::focusRingBoundsInHostView(const QWidget* host) const
{
    if (!host)
        return {};
    QRect r = rectInHost(this, host);
    const QWidget* bar = focusRingBottomBar_;
    // isHidden() asks about the bar itself, so a bar whose ancestor is not shown yet still counts.
    // A deleted bar reads as null through the QPointer.
    if (bar && bar->window() == window() && !bar->isHidden())
        r = r.united(rectInHost(bar, host));
    return r;
}

bool PLNSScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // Showing or hiding a scroller changes where the border and the corner go.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide)
        && (watched == verticalScrollBar() || watched == horizontalScrollBar()))
        update();
    return QScrollArea::eventFilter(watched, event);
}

bool PLNSScrollView::event(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        paintEvent(static_cast<QPaintEvent*>(event));
        return true;
    }
    return QScrollArea::event(event);
}

void PLNSScrollView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect b = rect();
    QRectF r = b;
    const QScrollBar* vs = verticalScrollBar();
    const QScrollBar* hs = horizontalScrollBar();
    const QRect v = vs && vs->isVisible() ? vs->geometry() : QRect();
    const QRect h = hs && hs->isVisible() ? hs->geometry() : QRect();
    const bool vShown = v.width() > 0 && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    const bool hShown = h.width() > 0 && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    // Half the bar comes off, so the border's right edge runs down the middle of it: 200 wide with
    // a 12-wide bar gives 194.
    if (vShown)
        r.setWidth(r.width() - v.width() / 2.0);
    if (hShown)
        r.setHeight(r.height() - h.height() / 2.0);
    if (backgroundColor_.isValid()) {
        p.fillRect(QRectF(event->rect()).intersected(r), backgroundColor_);
        // This outline follows the full bounds, while the border below follows the smaller r. The
        // half-pixel inset puts a 1-wide pen on whole pixels: a width of 200 is stroked at 0.5 and
        // 199.5, pixels 0 and 199.
        p.setPen(QPen(backgroundColor_, 1));
        p.drawRect(QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5));
        // QRect::right() is the last pixel inside, hence the + 1: a bar 188 wide starting at 0
        // ends at 187, and the square starts at 188.
        if (vShown && hShown)   // the square between the two scrollers
            p.fillRect(QRect(h.right() + 1, v.bottom() + 1, b.width() - h.width(), b.height() - v.height()), backgroundColor_);
    }
    if (frameShape() != QFrame::NoFrame && borderColor_.isValid()) {
        p.setPen(QPen(borderColor_, 1));
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
