/*
 * Paints a clock's position as a disc with a shrinking wedge, beside the bar count and the time,
 * and lets the position be dragged out as a data source. The setters store values under valLock_;
 * the draw callback of a single background sprite copies them under that lock and paints from the
 * copies. The geometry functions build triangle meshes with y up, which drawDialInRect flips for
 * the painter. Font and colour are gathered by formatSupplierMayHaveChanged, and no text is drawn
 * until it has run once.
 */
#include "plugins/timing/ClockPluginMeasureDial.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/sprites/PLSprite.h"
#include "plugins/timing/ClockPlugin.h"
#include "ui/controls/render-views/DAZezaRozedLabel.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/items/colour/PLStandAloneItem.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace ClockDialGeometry {

namespace {
// Angles run counter-clockwise with y up, so 90 degrees is the top of the dial after the flip in
// drawDialInRect.
QPointF at(const QPointF& c, double r, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    return c + r * QPointF(std::cos(a), std::sin(a));
}
} // namespace

QPointF centre(const QRectF& rect) { return rect.center(); }

// Leaves a one-unit margin on each side: a 100 by 40 rect gives 19. A rect too small for the
// margin gives 0, not a negative radius.
double radius(const QRectF& rect)
{
    const QRectF inset = rect.adjusted(1, 1, -1, -1);
    return std::max(0.0, std::min(inset.width(), inset.height()) / 2.0);
}

Mesh disc(const QRectF& rect)
{
    Mesh m;
    const QPointF c = centre(rect);
    const double r = radius(rect);
    m.vertices.append(c);
    for (int i = 0; i < 12; ++i)
        m.vertices.append(at(c, r, 30.0 * i));
    for (int i = 1; i <= 11; ++i)
        m.indices << 0 << i << i + 1;
    // Joins the last rim point (330 degrees) to the first; without it the fan would lack one of
    // its twelve slices.
    m.indices << 0 << 12 << 1;
    return m;
}

// Rim angles of the part of the measure still to come, from its moving edge down to the top at 90
// degrees. The edge moves in steps of 12 degrees and the rim is cut every 18. Position 0.5 gives
// 180 degrees, q 15, and the angles 270, 252 and so on to 108, then 90. Position 0 gives a full
// turn from 450; position 1 gives 90 twice, a wedge without area. NaN and infinity count as 0.
QList<double> wedgeAngles(double position)
{
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    const int whole = int((1.0 - p) * 360.0);
    const int q = whole / 12;
    QList<double> angles;
    for (double a = 90.0 + 12.0 * q;; a -= 18.0) {
        angles.append(a);
        if (a <= 108.0)
            break;
    }
    angles.append(90.0);
    return angles;
}

Mesh wedge(const QRectF& rect, double position)
{
    Mesh m;
    const QPointF c = centre(rect);
    const double r = radius(rect);
    m.vertices.append(c);
    const QList<double> angles = wedgeAngles(position);
    for (double a : angles)
        m.vertices.append(at(c, r, a));
    // Vertex 0 is the centre, so n rim angles make n - 1 triangles: the 11 angles of position 0.5
    // make 10, the last being 0, 10, 11.
    const int series = int(angles.size()) - 1;   // the last vertex is the top
    for (int k = 1; k <= series; ++k)
        m.indices << 0 << k << k + 1;
    return m;
}

} // namespace ClockDialGeometry

// Each call advances the count, so call it once per drawn frame. A position that fell back, such
// as 0.98 to 0.01, restarts the count: that frame and the next are red, and later ones blue until
// the next fall. While the same fallen pair is redrawn, it stays red.
QColor ClockDialWedgeColour::colourFor(double position, double lastPosition)
{
    if (lastPosition > position)
        redrawCount_ = 0;
    if (redrawCount_ > 1)
        return QColor::fromRgbF(0.195f, 0.195f, 0.5f, 1.0f);
    ++redrawCount_;
    return QColor::fromRgbF(1, 0, 0, 1);
}

QString ClockDialBarText(qint64 measure, qint64 beat, qint64 subdivision)
{
    return QString::asprintf("%lld : %lld : %lld", (long long)measure, (long long)beat, (long long)subdivision);
}

// Pads each value to at least two digits without cutting longer ones: 1, 2, 3, 4 gives
// "01:02:03.04", and 100 hours stay "100".
QString ClockDialTimeText(qint64 hours, qint64 minutes, qint64 seconds, qint64 frames)
{
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.2lld", (long long)hours, (long long)minutes, (long long)seconds,
                             (long long)frames);
}

ClockPluginMeasureDial::ClockPluginMeasureDial(QWidget* parent, PLSecondsClock clock)
    : ThreadedCallbackSpriteMTLView(parent, std::move(clock))
{
}

ClockPluginMeasureDial::~ClockPluginMeasureDial()
{
    // The sprites call back into this view: no frame may run while it is torn down.
    prepareToBeDeleted();
}

void ClockPluginMeasureDial::prepareToBeDeleted()
{
    ThreadedCallbackSpriteMTLView::prepareToBeDeleted();
}

void ClockPluginMeasureDial::showEvent(QShowEvent* event)
{
    ThreadedCallbackSpriteMTLView::showEvent(event);
    formatSupplierMayHaveChanged();
}

void ClockPluginMeasureDial::formatSupplierMayHaveChanged()
{
    // The widget's own font and text colour stand in for whatever the supplier lacks. All is
    // gathered in locals first, so valLock_ is held only for the final assignment and a frame
    // being drawn hardly waits.
    QFont font = this->font();
    QColor colour = palette().color(QPalette::WindowText);
    if (FormatSupplier* supplier = nearestFormatSupplier(this)) {
        const QVariantMap attribs = supplier->textLabelAttribs();
        if (attribs.isEmpty())
            PLLog("\t\terr: textAttribs nil in %s", "-[ClockPluginMeasureDial formatSupplierMayHaveChanged]");
        if (attribs.value(ThemeKeys::kFont).canConvert<QFont>())
            font = attribs.value(ThemeKeys::kFont).value<QFont>();
        if (attribs.value(ThemeKeys::kColor).canConvert<QColor>())
            colour = attribs.value(ThemeKeys::kColor).value<QColor>();
        const QColor bg = supplier->bgColor();
        if (bg.isValid())
            setClearColor(bg);
    }
    std::lock_guard lock(valLock_);
    labelFont_ = font;
    labelColour_ = colour;
    haveLabelAttribs_ = true;
}

void ClockPluginMeasureDial::setCurrentPosition(double position, qint64 measure, qint32 beat, qint32 subdivision)
{
    std::lock_guard lock(valLock_);
    // Every call shifts the position, even a repeated one, after which both are equal. The wedge
    // colour detects a new measure by the last position being greater than the current one.
    lastPosition_ = currentPosition_;
    currentPosition_ = position;
    measureCount_ = measure;
    beatCount_ = beat;
    subdivisionCount_ = subdivision;
}

void ClockPluginMeasureDial::setSMPTE(qint32 hours, qint32 minutes, qint32 seconds, qint32 frames)
{
    std::lock_guard lock(valLock_);
    hours_ = hours;
    minutes_ = minutes;
    seconds_ = seconds;
    frames_ = frames;
}

double ClockPluginMeasureDial::lastPosition() const
{
    std::lock_guard lock(valLock_);
    return lastPosition_;
}

double ClockPluginMeasureDial::currentPosition() const
{
    std::lock_guard lock(valLock_);
    return currentPosition_;
}

QString ClockPluginMeasureDial::barText() const
{
    // Formatting under the lock keeps the three counts from one and the same update.
    std::lock_guard lock(valLock_);
    return ClockDialBarText(measureCount_, beatCount_, subdivisionCount_);
}

QString ClockPluginMeasureDial::timeText() const
{
    std::lock_guard lock(valLock_);
    return ClockDialTimeText(hours_, minutes_, seconds_, frames_);
}

void ClockPluginMeasureDial::updateSprites()
{
    ThreadedCallbackSpriteMTLView::updateSprites();
    const QRectF bounds = localCopies()->localBounds();
    // The sprite is made once and only resized afterwards. Without a manager or a sprite nothing
    // is stored, so the next update tries again.
    if (auto sprite = bgSprite_.lock()) {
        sprite->setRect(bounds);
        return;
    }
    const auto manager = spriteManager();
    if (!manager)
        return;
    auto sprite = manager->makeNewSpriteAtBottomForRect(bounds);
    if (!sprite)
        return;
    // Both callbacks hold a bare pointer to this view, so the sprite must not call them once the
    // view is gone.
    sprite->setDrawCallback([this](PLSprite& s, QPainter& p) { drawBgSprite(s, p); });
    sprite->setActionCallback([this](PLSprite& s) { bgSpriteAction(s); });
    bgSprite_ = sprite;
}

void ClockPluginMeasureDial::drawBgSprite(PLSprite&, QPainter& painter)
{
    const QRectF bounds = localCopies()->localBounds();
    const double w = bounds.width();
    const double h = bounds.height();
    // The dial is a square at the right end: a 200 by 60 view puts it at x 140. A view narrower
    // than it is high gets a negative x, and the dial's left side is cut off.
    drawDialInRect(painter, QRectF(w - h, 0, h, h), h);
    drawText(painter, h);
}

void ClockPluginMeasureDial::drawDialInRect(QPainter& painter, const QRectF& rect, double height)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    double p = 0;
    double l = 0;
    {
        std::lock_guard lock(valLock_);
        p = currentPosition_;
        l = lastPosition_;
    }
    // The geometry is in the dial's own frame, y up; the painter's runs down.
    const auto flip = [height](const QPointF& v) { return QPointF(v.x(), height - v.y()); };
    const auto fill = [&](const ClockDialGeometry::Mesh& mesh, const QColor& colour) {
        QPainterPath path;
        for (qsizetype i = 0; i + 2 < mesh.indices.size(); i += 3) {
            QPolygonF tri;
            for (int k = 0; k < 3; ++k)
                tri << flip(mesh.vertices.at(mesh.indices.at(i + k)));
            path.addPolygon(tri);
            path.closeSubpath();
        }
        painter.fillPath(path, colour);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    fill(ClockDialGeometry::disc(rect), QColor::fromRgbF(0.39f, 0.39f, 1.0f, 1.0f));
    const ClockDialGeometry::Mesh wedge = ClockDialGeometry::wedge(rect, p);
    fill(wedge, wedgeColour_.colourFor(p, l));
    // Runs from the centre along the moving edge and the rim to the top. A polyline is not closed,
    // so no line is drawn from the top back to the centre.
    QPolygonF outline;
    for (const QPointF& v : wedge.vertices)
        outline << flip(v);
    painter.setPen(QPen(Qt::black, 1.0));
    painter.drawPolyline(outline);
    painter.restore();
}

void ClockPluginMeasureDial::drawText(QPainter& painter, double height)
{
    DAZezaRozedLabelState bar;
    DAZezaRozedLabelState time;
    QFont font;
    QColor colour;
    {
        std::lock_guard lock(valLock_);
        // The theme is read from widgets, which belongs on main, so this frame goes without text
        // and asks for a refresh there. The QPointer covers a view destroyed before the hop runs.
        if (!haveLabelAttribs_) {
            QPointer<ClockPluginMeasureDial> self(this);
            runOnMain([self] {
                if (self && !self->deleted())
                    self->formatSupplierMayHaveChanged();
            });
            return;
        }
        bar.text = ClockDialBarText(measureCount_, beatCount_, subdivisionCount_);
        time.text = ClockDialTimeText(hours_, minutes_, seconds_, frames_);
        font = labelFont_;
        colour = labelColour_;
    }
    for (DAZezaRozedLabelState* s : {&bar, &time}) {
        s->font = font;
        s->fgColors = {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
        s->padding = QSizeF(2, 2);
    }
    const DAZezaRozedLabelDrawResources barLabel(bar);
    // The label is built once just to measure its height, then again below with the origin set. In
    // a height of 60, a label 18 high starts at y 42.
    time.origin = QPointF(0, height - DAZezaRozedLabelDrawResources(time).labelBoundingRect().height());
    barLabel.drawLabel(painter);
    DAZezaRozedLabelDrawResources(time).drawLabel(painter);
}

void ClockPluginMeasureDial::bgSpriteAction(PLSprite& sprite)
{
    // Only a drag with the right button starts a data source drag; other sprite actions do nothing
    // here.
    if (sprite.lastActionType() == PLSprite::ActionDrag && mouseDownEventType() == MouseRightDown)
        beginDataSourceDrag();
}

QVariantMap ClockPluginMeasureDial::dataSourceDragDict() const
{
    const auto clock = clock_.lock();
    if (!clock)
        return {};
    const QString address = clock->stringOfMeasurePositionDataSource();
    if (address.isEmpty())
        return {};
    // The same address goes into both snapshots, so the payload serves a bool receiver as well as
    // a float one.
    QVariantMap boolSnap = BoolNodeReceiver::createGenericValFromInputSnapshot();
    boolSnap.insert(QStringLiteral("src"), address);
    QVariantMap floatSnap = FloatNodeReceiver::createGenericSnapshot();
    floatSnap.insert(QStringLiteral("src"), address);
    return {{QStringLiteral("BoolNodeReceiver"), boolSnap}, {QStringLiteral("FloatNodeReceiver"), floatSnap}};
}

bool ClockPluginMeasureDial::actingAsDSDragSource() const
{
    std::lock_guard lock(dragSourceLock_);
    return actingAsDSDragSource_;
}

void ClockPluginMeasureDial::beginDataSourceDrag()
{
    if (deleted())
        return;
    {
        // exec() below runs a nested event loop, in which the sprite action can arrive again; the
        // flag turns such a second call away. The lock is released before exec(), since
        // endDataSourceDrag takes it too.
        std::lock_guard lock(dragSourceLock_);
        if (actingAsDSDragSource_)
            return;
        actingAsDSDragSource_ = true;
    }
    const QByteArray data = PLStandAloneItem::encodeDragPayload(dataSourceDragDict());
    auto* mime = new QMimeData;
    if (data.isEmpty())
        PLLog("\t\terr: dragging pb nil in %s", "-[ClockPluginMeasureDial beginDataSourceDrag]");
    else
        mime->setData(PLStandAloneItem::kDataSourceDragType, data);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // A single transparent pixel, so no picture follows the pointer.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    drag->setPixmap(blank);
    // Returns only after the drop or a cancel, so the flag stays set for the whole drag.
    drag->exec(Qt::CopyAction);
    endDataSourceDrag();
    // The button release ends the drag and may not reach this view, so the sprite in use is let go
    // here.
    if (auto manager = spriteManager())
        manager->setSpriteInUse(nullptr);
}

void ClockPluginMeasureDial::endDataSourceDrag()
{
    std::lock_guard lock(dragSourceLock_);
    actingAsDSDragSource_ = false;
}
