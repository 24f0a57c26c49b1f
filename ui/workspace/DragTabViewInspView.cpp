/*
 * Adds two header buttons to an inspector panel and turns presses on them into calls on the
 * panel's inspector. Layout, painting and hit tests share the rectangles that updateSprites
 * computes; the paint and mouse code only reads them, so a change of size or container has to pass
 * through updateSprites first. A press does nothing if the inspector isn't a
 * DragTabViewControllerInspector. The eye image is common to all panels and is drawn on first use.
 */
#include "ui/workspace/DragTabViewInspView.h"

#include "ui/workspace/DragTabViewControllerInsp.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/windows/WindowsSeams.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace {

std::mutex eyeLock;   // a leaf
QImage eyeImage;
// Changes together with eyeImage under eyeLock. Clearing it makes the next request draw the eye
// again, which is the only way a new tint takes effect.
bool eyeMade = false;

// A missing key or a value that can't become a colour gives an invalid QColor, which callers test
// with isValid().
QColor colourIn(const QVariantMap& dict, const char* key)
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}

QColor titleFontColour()
{
    const QVariantMap attribs = InspObjectView::relevantColorDict().value(QStringLiteral("titleBarFontAttribs")).toMap();
    return colourIn(attribs, "NSColor");
}

bool windowLocked()
{
    // A flag that has no value counts as unlocked.
    return WindowsSeams::windowLockFlag().value_or(false);
}

// The largest rectangle of the size's proportions that fits in r, centred.
QRectF fitRect(const QSizeF& size, const QRectF& r)
{
    // Also keeps the divisions below away from zero; the empty result tells the caller to draw
    // nothing.
    if (size.isEmpty() || r.isEmpty())
        return {};
    // The tighter side decides. The 28 by 16 eye in a 20.75 by 11 area gets min(0.741, 0.6875), so
    // it is drawn 19.25 by 11 and centred across the width.
    const double scale = std::min(r.width() / size.width(), r.height() / size.height());
    const QSizeF s = size * scale;
    return {r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()};
}

} // namespace

QImage DragTabViewInspView::previewPopoverImage(const QColor& tint)
{
    std::lock_guard g(eyeLock);
    // The tint counts only for the first call; later calls get the cached image whatever colour
    // they pass.
    if (eyeMade)
        return eyeImage;
    // No system symbol set here: the eye is drawn, an almond with its pupil.
    QImage img(28, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = tint.isValid() ? tint : QColor(Qt::black);
    QPainterPath almond;
    almond.moveTo(1, 8);
    // A quadratic curve reaches halfway to its control point: -4 puts the top of the lid at y 2
    // and 20 puts the bottom at y 14, both inside the 16 rows.
    almond.quadTo(14, -4, 27, 8);
    almond.quadTo(14, 20, 1, 8);
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(almond);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(14, 8), 3.5, 3.5);
    p.end();
    eyeImage = img;
    eyeMade = true;
    return eyeImage;
}

void DragTabViewInspView::deletePreviewPopoverImage()
{
    std::lock_guard g(eyeLock);
    eyeImage = QImage();
    eyeMade = false;
}

DragTabViewInspView::DragTabViewInspView(QWidget* parent) : InspObjectView(parent) {}

DragTabViewInspView::~DragTabViewInspView() = default;

void DragTabViewInspView::setDrawNewWindowSprite(bool draw)
{
    if (drawNewWindowSprite_ == draw)
        return;
    drawNewWindowSprite_ = draw;
    update();
}

void DragTabViewInspView::setPreviewPopoverSpriteHidden(bool hidden)
{
    if (previewHidden_ == hidden)
        return;
    previewHidden_ = hidden;
    update();
}

QRectF DragTabViewInspView::headerRect() const
{
    return QRectF(0, 0, width(), kHeaderHeight);
}

void DragTabViewInspView::setContainerView(QWidget* container, const QMargins& margins)
{
    container_ = container;
    containerMargins_ = margins;
    // Makes the panel the owner. Qt hides a widget whose parent changes, so the container has to
    // be shown afterwards.
    if (container)
        container->setParent(this);
    updateSprites();
}

void DragTabViewInspView::updateSprites()
{
    if (container_)
        container_->setGeometry(rect().marginsRemoved(containerMargins_));
    const QRectF t = headerRect().adjusted(1, 1, -1, -1);
    const double c = t.height();
    // For a panel 200 wide, t is 198 by 13 at (1, 1). The new-window button is then 13 square at x
    // 186, and the eye 22.75 wide at x 162.25, leaving a gap of 1 between them.
    newWindowRect_ = QRectF(t.x() + t.width() - c, t.y(), c, c);
    previewRect_ = QRectF(newWindowRect_.x() - 1 - 1.75 * c, newWindowRect_.y(), 1.75 * c, c);
    // Two squares, the second 3 further right and 3 higher (y grows downward here).
    const double s = std::trunc(c - 6);
    const double x = std::trunc(newWindowRect_.x());
    const double y = std::trunc(newWindowRect_.y() + 1) + 3;
    newWindowPath_ = QPainterPath();
    // With the 15-point header the side is 7. An empty path is what the drawing code takes as
    // nothing to draw.
    if (s > 0) {
        newWindowPath_.addRect(x, y, s, s);
        newWindowPath_.addRect(x + 3, y - 3, s, s);
    }
    update();
}

void DragTabViewInspView::resizeEvent(QResizeEvent* event)
{
    InspObjectView::resizeEvent(event);
    updateSprites();
}

void DragTabViewInspView::_paintOverlay(QPainter& painter, const QRect& dirty)
{
    // The buttons are painted first, so whatever the base overlay draws lies above them.
    _drawNewWindowSprite(painter);
    _drawPreviewPopoverSprite(painter);
    InspObjectView::_paintOverlay(painter, dirty);
}

void DragTabViewInspView::_drawNewWindowSprite(QPainter& painter)
{
    // These are the conditions under which newWindowSpriteAction refuses as well, plus the empty
    // path.
    if (deleted() || !drawNewWindowSprite_ || windowLocked() || newWindowPath_.isEmpty())
        return;
    const QVariantMap& dict = relevantColorDict();
    const QColor fill = colourIn(dict, "titleBar");
    const QColor stroke = titleFontColour();
    if (!fill.isValid() || !stroke.isValid())
        return;
    painter.save();
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(fill);
    // Each square filled then stroked, so the front one covers the back one.
    for (const QPolygonF& square : newWindowPath_.toSubpathPolygons()) {
        QPainterPath one;
        one.addPolygon(square);
        painter.fillPath(one, fill);
        painter.drawPath(one);
    }
    painter.restore();
}

void DragTabViewInspView::_drawPreviewPopoverSprite(QPainter& painter)
{
    if (deleted() || previewHidden_)
        return;
    const QImage eye = previewPopoverImage(titleFontColour());
    const QRectF r = fitRect(eye.size(), previewRect_.adjusted(1, 1, -1, -1));
    if (r.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(r, eye);
    painter.restore();
}

void DragTabViewInspView::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (newWindowRect_.contains(p)) {
        newWindowSpriteAction();
        event->accept();
        return;
    }
    // While the eye is hidden its area belongs to the base panel, which then gets the press.
    if (!previewHidden_ && previewRect_.contains(p)) {
        previewPopoverSpriteAction();
        event->accept();
        return;
    }
    InspObjectView::mousePressEvent(event);
}

void DragTabViewInspView::newWindowSpriteAction()
{
    if (deleted() || !drawNewWindowSprite_ || windowLocked())
        return;
    auto* inspector = dynamic_cast<DragTabViewControllerInspector*>(this->inspector());
    if (!inspector)
        return;
    const QPointF centre = newWindowRect_.center();
    inspector->openFirstInspectedInNewWindow(mapToGlobal(centre));
}

void DragTabViewInspView::previewPopoverSpriteAction()
{
    if (deleted() || previewHidden_)
        return;
    auto* inspector = dynamic_cast<DragTabViewControllerInspector*>(this->inspector());
    if (!inspector)
        return;
    // The controller is asked again at the moment of the press, because previewHidden_ is only a
    // state set from outside.
    if (const auto c = inspector->firstInspectedController(); c && c->previewPopoverVisibility())
        inspector->openPreviewPopover(c);
}
