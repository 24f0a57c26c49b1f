/*
 * Draws the drag arrow and moves the shared window that carries it. A seam call reaches setFrame,
 * which hands the corner to the view and fits window and view to the frame; the view's paintEvent
 * then turns corner and size into two end points and strokes the arrow between them. The corner
 * codes are read in both arrowEnds and tailCoords, which have to stay in agreement.
 */
#include "control/routing/panels/DataSourceDragWin.h"

#include "control/routing/DataSourceDrag.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {
constexpr double kInset = 12;
// Radians, as std::cos and std::sin expect.
constexpr double kHeadAngle = 0.523598775;
constexpr double kHeadLength = 12;
} // namespace

DataSourceDragView::DataSourceDragView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void DataSourceDragView::setOrigin(int origin)
{
    if (origin_ == origin)
        return;
    origin_ = origin;
    update();
}

void DataSourceDragView::setArrowColor(const QColor& color)
{
    arrowColor_ = color;
    update();
}

bool DataSourceDragView::arrowEnds(const QRectF& bounds, int origin, QPointF* tail, QPointF* tip)
{
    // Bounds of 100 by 60 at the origin leave x from 12 to 88 and y from 12 to 48.
    const QRectF r = bounds.adjusted(kInset, kInset, -kInset, -kInset);
    // Corners by name: "bottom" is the larger y on screen.
    const QPointF bl(r.left(), r.bottom()), br(r.right(), r.bottom()), tl(r.left(), r.top()), tr(r.right(), r.top());
    switch (origin) {
    case 0: *tail = bl, *tip = tr; return true;
    case 1: *tail = br, *tip = tl; return true;
    case 2: *tail = tl, *tip = br; return true;
    case 3: *tail = tr, *tip = bl; return true;
    // Leaves both outputs unwritten, so callers must test the result before using them.
    default: return false;
    }
}

void DataSourceDragView::drawArrowFromTail(QPainter& painter, const QPointF& t, const QPointF& q, const QColor& color)
{
    const double a = std::atan2(q.y() - t.y(), q.x() - t.x());
    QPainterPath path;
    path.moveTo(t);
    path.lineTo(q);
    // Each head stroke starts behind the tip along the shaft's direction, turned by the head
    // angle. For a shaft pointing right, a is 0 and the strokes start about 10.4 left of the tip,
    // 6 above and 6 below.
    path.moveTo(q - kHeadLength * QPointF(std::cos(a + kHeadAngle), std::sin(a + kHeadAngle)));
    path.lineTo(q);
    path.lineTo(q - kHeadLength * QPointF(std::cos(a - kHeadAngle), std::sin(a - kHeadAngle)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The wide white pass must come first; the narrower colour then leaves a white rim of 0.75 on
    // either side.
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

void DataSourceDragView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPointF tail, tip;
    if (!arrowEnds(QRectF(rect()), origin_, &tail, &tip))
        return;
    QPainter p(this);
    drawArrowFromTail(p, tail, tip, arrowColor_);
}

DataSourceDragWin::DataSourceDragWin()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The arrow's tip sits at the pointer, so a window that took mouse events would get in the way
    // of the drop below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 64, 64);
    view_ = new DataSourceDragView(this);
    view_->setGeometry(rect());
    // Leaves the screen with the application.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            // Covers each state but active: inactive, hidden and suspended.
            if (s != Qt::ApplicationActive)
                hide();
        });
}

DataSourceDragWin* DataSourceDragWin::mainDataSourceDragWin()
{
    // A QPointer, so a destroyed window reads as null and the next call makes a new one.
    static QPointer<DataSourceDragWin> win;
    if (!win)
        win = new DataSourceDragWin;
    return win.data();
}

void DataSourceDragWin::setUp()
{
    // The window is looked up inside the callbacks, so setUp itself creates none; the first show
    // or hide does.
    DataSourceDragSeams::showArrow.set(
        [](const QRect& frame, int origin) { mainDataSourceDragWin()->setFrame(frame, origin); });
    DataSourceDragSeams::hideArrow.set([] { mainDataSourceDragWin()->hide(); });
}

void DataSourceDragWin::setFrame(const QRect& frame, int origin)
{
    view_->setOrigin(origin);
    if (geometry() != frame) {
        setGeometry(frame);
        view_->setGeometry(rect());
        view_->update();
    }
    // Raised only when coming up, so moves during a drag do not restack it.
    if (!isVisible()) {
        show();
        raise();
    }
}

void DataSourceDragWin::hide()
{
    QWidget::hide();
}

QPoint DataSourceDragWin::tailCoords() const
{
    // QRect::right() is left plus width minus 1. A frame at (200, 300) of 100 by 60 has right 299
    // and bottom 359, so the inset corner is (287, 347).
    const QRect r = geometry().adjusted(int(kInset), int(kInset), -int(kInset), -int(kInset));
    switch (view_->origin()) {
    case 0: return {r.left(), r.bottom()};
    case 1: return {r.right(), r.bottom()};
    case 2: return {r.left(), r.top()};
    case 3: return {r.right(), r.top()};
    default: return {};
    }
}
