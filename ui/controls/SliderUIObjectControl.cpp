#include "ui/controls/SliderUIObjectControl.h"

#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/SliderViewSeams.h"

#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/PLLog.h"
#include "platform/sprites/PLSprite.h"
#include "ui/controls/additions/ColorAdditions.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SliderViewGeometry {

double radiansForNormVal(double v)
{
    return 4.1887902 - 5.23598775 * v;
}

double degreesForNormVal(double v)
{
    return radiansForNormVal(v) * 180.0 / kPi;
}

namespace {
constexpr double kFullPi = std::numbers::pi;

// The dial's angle at v, at full precision (drawing; the two functions above round pi).
double dialAngle(double v)
{
    return 4 * kFullPi / 3 - v * 5 * kFullPi / 3;
}

QPointF ringPoint(const QRectF& bg, double angle, bool inner)
{
    const double div = inner ? 8.0 : 2.0;
    return {bg.x() + bg.width() / 2 + std::cos(angle) * bg.width() / div, bg.y() + bg.height() / 2 + std::sin(angle) * bg.height() / div};
}
} // namespace

QPointF rotaryPointForNormVal(const QRectF& bg, double v, bool innerDiameter)
{
    return ringPoint(bg, dialAngle(v), innerDiameter);
}

double rotaryValForPoint(const QRectF& bg, const QPointF& p)
{
    const double dx = p.x() - (bg.x() + bg.width() / 2);
    const double dy = p.y() - (bg.y() + bg.height() / 2);
    double t = std::atan2(dy, dx);
    if (dx < 0 && dy < 0)
        t += 2 * kPi;
    return 0.8 - 3 * t / 15.70796325;
}

bool frameWantsDial(const QSizeF& frame)
{
    if (!(frame.height() > 0))
        return false;
    return std::abs(1.0 - frame.width() / frame.height()) < 0.25;
}

QRectF dialBackground(const QRectF& bg)
{
    const double side = std::min(bg.width(), bg.height());
    const QRectF fitted(bg.x() + (bg.width() - side) / 2, bg.y() + (bg.height() - side) / 2, side, side);
    // Integral: the smallest whole-number rectangle holding it.
    const double x0 = std::floor(fitted.left()), y0 = std::floor(fitted.top());
    return QRectF(x0, y0, std::ceil(fitted.right()) - x0, std::ceil(fitted.bottom()) - y0);
}

namespace {
QRectF centred(const QPointF& c, double side)
{
    return {c.x() - side / 2, c.y() - side / 2, side, side};
}
} // namespace

Layout layout(const QRectF& b, bool dial, double v, double lo, double hi, const QList<double>& marks, bool invert, double m)
{
    Layout out;
    const double bx = b.x(), by = b.y(), bw = b.width(), bh = b.height();
    if (dial) {
        out.head = centred(rotaryPointForNormVal(b, v, false), 16 * m);
        out.leftEnv = centred(rotaryPointForNormVal(b, lo, true), 16 * m);
        out.rightEnv = centred(rotaryPointForNormVal(b, hi, true), 16 * m);
        for (const double pos : marks)
            out.marks.append(centred(rotaryPointForNormVal(b, pos, false), 8 * m));
        // The dial's icon sits 2 backing pixels up whatever the scale.
        const double s = bh - 4;
        out.lockIcon = QRectF(bx + bw / 2 - s / 2, 2, s, s);
    } else {
        out.head = QRectF(v * bw + bx - 2.5 * m, by, 5 * m, bh);
        out.leftEnv = QRectF(lo * bw + bx - 8 * m, by, 16 * m, 8 * m);
        out.rightEnv = QRectF(hi * bw + bx - 8 * m, invert ? bh - 8 * m : by, 16 * m, 8 * m);
        for (const double pos : marks)
            out.marks.append(QRectF(pos * bw + bx - 3 * m, by + bh - 6 * m, 6 * m, 6 * m));
        const double s = bh - 4 * m;
        out.lockIcon = QRectF(bx + bw / 2 - s / 2, 2 * m, s, s);
    }
    return out;
}

DialVertices dialVertices(const QRectF& b, int n)
{
    DialVertices out;
    if (n <= 1 || !(b.width() > 0) || !(b.height() > 0))
        return out;
    const double minX = b.left(), maxX = b.right(), minY = b.top(), maxY = b.bottom();   // y up: top() is the lowest y
    const double R = b.height() / 2;
    struct Corner {
        QPointF corner, centre;
        double start;
    };
    const Corner corners[4] = {
        {{minX, maxY}, {minX + R, maxY - R}, kFullPi},
        {{maxX, maxY}, {maxX - R, maxY - R}, kFullPi / 2},
        {{maxX, minY}, {maxX - R, minY + R}, 2 * kFullPi},
        {{minX, minY}, {minX + R, minY + R}, 3 * kFullPi / 2},
    };
    for (const Corner& c : corners) {
        out.corners.append(c.corner);
        for (int i = 0; i < n; ++i) {
            const double a = c.start - (double(i) / (n - 1)) * kFullPi / 2;
            out.corners.append(c.centre + QPointF(std::cos(a), std::sin(a)) * (R - 0.5));
        }
    }
    const int q = 4 * n;
    QList<double> angles;
    for (int i = 0; i < q; ++i)
        angles.append(4 * kFullPi / 3 - (double(i) / (q - 1)) * 5 * kFullPi / 3);
    for (const double a : angles)
        out.stroke.append(ringPoint(b, a, false));
    for (int i = q - 1; i >= 0; --i) {
        const QPointF p = ringPoint(b, angles[i], true);
        out.stroke.append(p);
        out.centre.append(p);
    }
    out.stroke.append(out.stroke.front());
    // cos/sin of 240 and -60 degrees.
    constexpr double c240 = -0.5, s240 = -0.8660254037844386, c300 = 0.5, s300 = -0.8660254037844386;
    const QPointF c = b.center();
    const auto at = [&](double cs, double sn, double div) { return QPointF(c.x() + cs * b.width() / div, c.y() + sn * b.height() / div); };
    const QPointF o240 = at(c240, s240, 2), o300 = at(c300, s300, 2);
    out.bottom = {at(c240, s240, 8), at(c300, s300, 8), o240, o300, {o240.x(), minY}, {o300.x(), minY}};
    return out;
}

int arcFanPointCount(double span)
{
    if (!std::isfinite(span))
        return 3;
    return std::max(int(std::trunc(28 * span)), 3);
}

QList<QPointF> arcFan(const QRectF& b, double a, double to)
{
    const double d = to - a;
    const int n = arcFanPointCount(d);
    QList<QPointF> fan;
    fan.reserve(n + 1);
    fan.append(b.center());
    for (int i = 0; i < n; ++i)
        fan.append(rotaryPointForNormVal(b, a + d * i / (n - 1), false));
    return fan;
}

QList<QPointF> inscribedFan(const QRectF& r, int sides)
{
    QList<QPointF> fan;
    if (sides < 3)
        return fan;
    fan.reserve(sides + 2);
    const QPointF c = r.center();
    fan.append(c);
    for (int i = 0; i <= sides; ++i) {
        const double a = 2 * kFullPi * i / sides;
        fan.append(c + QPointF(std::cos(a) * r.width() / 2, std::sin(a) * r.height() / 2));
    }
    return fan;
}

BarOutline barOutline(double themeRadius, double m)
{
    BarOutline o;
    if (themeRadius > 0 && std::isfinite(themeRadius)) {
        o.strokeCount = 25;
        o.cornerCount = 28;
        o.verticesPerCorner = 6;
        o.radius = themeRadius * m;
    }
    return o;
}

int presetRoundFlag(qint64 index, qint64 count)
{
    if (count == 1 && index == 0)
        return 15;
    return ButtonLook::presetCornerFlags(index, count);
}

QPainterPath trackPath(const QRectF& b, bool dial, double radius)
{
    QPainterPath path;
    if (b.width() <= 0 || b.height() <= 0)
        return path;
    if (dial) {
        path.addPolygon(QPolygonF(dialVertices(b, kDialPointsPerQuarter).stroke));
        path.closeSubpath();
        return path;
    }
    const QRectF inset(b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
    if (radius > 0)
        path.addRoundedRect(inset, radius, radius);
    else
        path.addRect(inset);
    return path;
}

TextPlaces textPlaces(const QRectF& b, const QSizeF& vs, const QSizeF& ns)
{
    TextPlaces t;
    t.value = QRectF(QPointF(b.x() + b.width() - vs.width() - 4, std::ceil(b.y() + b.height() / 2 - vs.height() / 2)), vs);
    t.name = QRectF(QPointF(b.x() + 4, b.y() + b.height() / 2 - ns.height() / 2), ns);
    if (t.value.intersects(t.name)) {
        t.value.moveTop(b.y());
        t.name.moveTop(b.y() + b.height() - ns.height());
    }
    return t;
}

} // namespace SliderViewGeometry

namespace G = SliderViewGeometry;

// ---- pointer actions

SliderActionOutcome performSliderAction(SliderUIObjectProtocol& model, const SliderPointerAction& a, bool preventClickInspect)
{
    if (a.kind == SliderSpriteKind::None || model.deleted() || !model.enabled())
        return SliderActionOutcome::Ignored;
    if (a.secondaryGesture && a.type == PLSprite::ActionDrag) {
        return model.canActAsDSDragSource() ? SliderActionOutcome::BeginDataSourceDrag : SliderActionOutcome::Ignored;
    }
    if (a.type == PLSprite::ActionRightMouseUp) {
        return a.inBounds && !preventClickInspect ? SliderActionOutcome::OpenContextualMenu : SliderActionOutcome::Ignored;
    }
    if (a.type == PLSprite::ActionRightMouseDown) {
        if (!model.inspected() && !preventClickInspect) {
            model.inspectThisSlider();
            return SliderActionOutcome::Inspected;
        }
        return SliderActionOutcome::Ignored;
    }
    if (model.lockUIFlag() || a.secondaryGesture)
        return SliderActionOutcome::Ignored;

    // NaN from a degenerate background must not reach the model.
    double p = std::isfinite(a.position) ? std::clamp(a.position, 0.0, 1.0) : 0.0;

    if (a.kind == SliderSpriteKind::Mark) {
        if (model.marksLocked() || a.markIndex < 0)
            return SliderActionOutcome::Ignored;
        if (a.markIndex >= model.markRangedValues().size())
            return SliderActionOutcome::Ignored;
        model.setMarkRangedValueAt(a.markIndex, model.convertValToRanged(p));
        return SliderActionOutcome::Acted;
    }

    if (const auto snapped = model.markSnapPosition(p, a.viewWidth))
        p = *snapped;

    switch (a.kind) {
    case SliderSpriteKind::RightEnv:
        model.setMaxEnv(p, true);
        return SliderActionOutcome::Acted;
    case SliderSpriteKind::LeftEnv:
        model.setMinEnv(p, true);
        return SliderActionOutcome::Acted;
    default:
        break;
    }
    const bool fromHead = a.kind == SliderSpriteKind::Head;
    if (a.gestureModifiers & Qt::AltModifier) {
        model.setMinEnv(p, fromHead);
    } else if (a.gestureModifiers & Qt::ControlModifier) {
        model.setMaxEnv(p, fromHead);
    } else if (a.type == PLSprite::ActionMouseUp) {
        // Nothing changes; from the head the learn step still follows.
        if (!model.softTakeoverModeOn())
            return fromHead ? SliderActionOutcome::Acted : SliderActionOutcome::Ignored;
        model.setLastReceivedMouseValue(p);
        if (model.hasEnabledReceiver())
            model.setSoftTakeoverFlag(true);
    } else {
        model.setLastReceivedMouseValue(p);
    }
    return SliderActionOutcome::Acted;
}

// ---- drawing

namespace {
QColor colorFor(const QVariantMap& dict, const char* key)
{
    return dict.value(QLatin1String(key)).value<QColor>();
}

// y-up rectangle to Qt's y-down one within an image of height h.
QRectF flip(const QRectF& r, double h)
{
    return QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height());
}

// Lighter at the top and bottom, the colour itself in the middle band.
void fillThreeBands(QPainter& p, const QPainterPath& area, const QRectF& bounds, const QColor& c, bool opaque)
{
    if (!c.isValid())
        return;
    double rgba[4] = {0, 0, 0, 1};
    getDevRGBComponents(c, rgba);
    if (opaque)
        rgba[3] = 1;
    p.save();
    p.setClipPath(area, Qt::IntersectClip);
    // The bar draws y-up; the bands are laid out top band first on screen, so flip them.
    p.setTransform(QTransform(1, 0, 0, -1, 0, bounds.top() + bounds.bottom()), true);
    drawThreePieceGradientInRect(p, bounds, rgba);
    p.restore();
}

void fillFan(QPainter& p, const QList<QPointF>& fan, const QColor& c)
{
    if (fan.size() < 3 || !c.isValid())
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(fan));
    path.closeSubpath();
    p.fillPath(path, c);
}

// The bottom gap's strip: triangles (0 1 2), (1 2 3), (2 3 4), (3 4 5).
void fillStrip(QPainter& p, const QList<QPointF>& strip, const QColor& c)
{
    if (!c.isValid())
        return;
    QPainterPath path;
    for (qsizetype i = 0; i + 2 < strip.size(); ++i) {
        QPainterPath tri;
        tri.addPolygon(QPolygonF({strip[i], strip[i + 1], strip[i + 2]}));
        tri.closeSubpath();
        path = path.united(tri);
    }
    p.fillPath(path, c);
}
} // namespace

void paintSliderMark(QPainter& p, const QRectF& m, const QRectF& b, bool dial, bool marksLocked, const QColor& color,
                     double height)
{
    if (!color.isValid())
        return;
    p.save();
    p.setPen(QPen(color, 1));
    const QPointF c = m.center();
    if (dial) {
        p.drawLine(c, c + (b.center() - c) / 4);
        if (!marksLocked)
            fillFan(p, G::inscribedFan(m, 6), color);
    } else {
        p.fillRect(QRectF(std::trunc(c.x()), 0, 1, height), color);
        if (!marksLocked)
            p.fillRect(m, color);
    }
    p.restore();
}

void paintSlider(QPainter& p, const SliderPaintState& s)
{
    const double H = s.size.height();
    const QRectF bounds(0, 0, s.size.width(), s.size.height());
    p.setRenderHint(QPainter::Antialiasing, true);
    if (s.clearColor.isValid()) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(bounds, s.clearColor);
        p.restore();
    }

    const QTransform up(1, 0, 0, -1, 0, H);   // y-up drawing
    const QRectF b = s.bg;
    const auto lay = G::layout(b, s.dial, s.value, s.minEnv, s.maxEnv, s.markPositions, s.invertValVertPos);
    const bool haveDict = !s.colors.isEmpty();
    // The bar clips to its rounded outline (the corner masks); the dial masks itself below.
    const QPainterPath track = haveDict && !s.dial ? G::trackPath(b, false, s.colors.value(QStringLiteral("radius")).toDouble()) : QPainterPath();
    const G::DialVertices dialVerts = !s.dial                         ? G::DialVertices()
                                      : !s.dialVertices.stroke.isEmpty() ? s.dialVertices
                                                                         : G::dialVertices(b, G::kDialPointsPerQuarter);

    // What the sprites draw: background, fill and head, envelopes.
    p.save();
    p.setTransform(up, true);
    const QColor bgc = colorFor(s.colors, "SliderColorBG");
    if (!track.isEmpty())
        p.setClipPath(track);
    if (s.dial) {
        if (bgc.isValid())
            p.fillRect(b, bgc);
    } else if (bgc.isValid()) {
        QPainterPath r;
        r.addRect(b);
        fillThreeBands(p, r, b, bgc, true);
    }
    const QColor fillc = colorFor(s.colors, "SliderColorFill"), headc = colorFor(s.colors, "SliderColorSlider");
    const QColor envc = colorFor(s.colors, "SliderColorEnv"), handlec = colorFor(s.colors, "SliderColorEnvHandle");
    if (s.dial) {
        if (fillc.isValid() && s.value != s.fillValue)
            fillFan(p, G::arcFan(b, std::min(s.value, s.fillValue), std::max(s.value, s.fillValue)), fillc);
        if (fillc.isValid() && headc.isValid())
            fillFan(p, G::inscribedFan(lay.head, 10), headc);
        if (s.minEnv != 0)
            fillFan(p, G::arcFan(b, 0, s.minEnv), envc);
        if (s.maxEnv != 1)
            fillFan(p, G::arcFan(b, s.maxEnv, 1), envc);
        if (s.inspected) {
            fillFan(p, G::inscribedFan(lay.leftEnv, 10), handlec);
            fillFan(p, G::inscribedFan(lay.rightEnv, 10), handlec);
        }
    } else {
        // The bounding band of the fill position and the head.
        QPainterPath band;
        band.addRect(QRectF(b.x() + b.width() * s.fillValue, b.y(), 1, b.height()).united(lay.head));
        fillThreeBands(p, band, b, fillc, false);
        if (headc.isValid())
            p.fillRect(lay.head, headc);
        // Drawn at the ends too, with no width.
        if (envc.isValid()) {
            p.fillRect(QRectF(b.x(), b.y(), lay.leftEnv.center().x() - b.x(), b.height()), envc);
            p.fillRect(QRectF(lay.rightEnv.center().x(), b.y(), (1 - s.maxEnv) * b.width(), b.height()), envc);
        }
        if (s.inspected && handlec.isValid()) {
            p.fillRect(lay.leftEnv.intersected(b), handlec);
            p.fillRect(lay.rightEnv.intersected(b), handlec);
        }
    }
    p.restore();

    // Marks above them.
    if (s.markPainter) {
        p.save();
        s.markPainter(p);
        p.restore();
    }
    p.save();
    p.setTransform(up, true);
    if (!s.markPainter) {
        const QColor markc = colorFor(s.colors, s.marksLocked ? "SliderColorIPs" : "SliderColorUnlockedIPs");
        for (const QRectF& m : lay.marks)
            paintSliderMark(p, m, b, s.dial, s.marksLocked, markc, H);
    }
    // The dial's masks in the clear colour: the square's corners outside the circle, the inner
    // disc and the gap at the bottom.
    if (s.dial && !dialVerts.corners.isEmpty()) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor clear = s.clearColor.isValid() ? s.clearColor : QColor(Qt::transparent);
        const qsizetype per = dialVerts.corners.size() / 4;
        for (int i = 0; i < 4; ++i)
            fillFan(p, dialVerts.corners.mid(i * per, per), clear);
        fillFan(p, dialVerts.centre, clear);
        fillStrip(p, dialVerts.bottom, clear);
        p.restore();
    }
    if (const QColor stroke = colorFor(s.colors, "SliderColorStroke"); stroke.isValid()) {
        p.setPen(QPen(stroke, 1));
        p.setBrush(Qt::NoBrush);
        if (s.dial && !dialVerts.stroke.isEmpty())
            p.drawPolyline(QPolygonF(dialVerts.stroke));
        else if (!track.isEmpty())
            p.drawPath(track);
    }
    p.restore();

    // Texts and badges (drawn y down so the glyphs stand upright).
    if (!s.valueText.isEmpty() && !s.nameText.isEmpty()) {
        const QFontMetricsF fm(p.font());
        const QSizeF vs(fm.horizontalAdvance(s.valueText), fm.height());
        const QSizeF ns(fm.horizontalAdvance(s.nameText), fm.height());
        const auto places = G::textPlaces(b, vs, ns);
        const QRectF vr = places.value, nr = places.name;
        const QVariantMap envText = s.colors.value(QStringLiteral("SliderColorEnvTextAttribs")).toMap();
        const QVariantMap nameText = s.colors.value(QStringLiteral("SliderColorTextAttribs")).toMap();
        const QColor vc = envText.value(QStringLiteral("NSColor")).value<QColor>();
        const QColor nc = nameText.value(QStringLiteral("NSColor")).value<QColor>();
        p.setPen(vc.isValid() ? vc : QColor(Qt::black));
        p.drawText(flip(vr, H), Qt::AlignLeft | Qt::AlignVCenter, s.valueText);
        p.setPen(nc.isValid() ? nc : QColor(Qt::black));
        p.drawText(flip(nr, H), Qt::AlignLeft | Qt::AlignVCenter, s.nameText);
        double x = vr.left();
        for (const QImage* badge : {&s.badgeN, &s.badgeT, &s.badgeS}) {
            if (badge->isNull())
                continue;
            x -= 13 + 2;
            p.save();
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.drawImage(flip(QRectF(x, b.height() / 2 - 6.5, 13, 13), H), *badge, QRectF(0, 0, 13, 13));
            p.restore();
        }
    }
    if (s.lockUI && !s.lockIcon.isNull())
        p.drawImage(flip(lay.lockIcon, H), s.lockIcon);

    // The base lays the drop highlight and the disabled veil over this.
    if (s.enabled && !s.preventClickInspect && s.learnMode) {
        QColor hl = PLHardwareLearn::hlmColor();
        hl.setAlphaF(hl.alphaF() * 0.65f);
        p.fillRect(bounds, hl);
    }
}

// ---- the view

SliderUIObjectControl::SliderUIObjectControl(QWidget* parent) : PLUIObjectControl(parent)
{
    setRenderKind(UIItemRenderPass::Slider);
    // Head, then the left handle, then the right handle, each at the top (hit first).
    const auto m = spriteManager();
    if (!m)
        return;
    const auto make = [&](void (SliderUIObjectControl::*action)(PLSprite&)) {
        auto sprite = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        sprite->setActionCallback([this, action](PLSprite& acting) { (this->*action)(acting); });
        return sprite;
    };
    head_ = make(&SliderUIObjectControl::actionSliderHeadSprite);
    leftEnv_ = make(&SliderUIObjectControl::actionLeftEnvSprite);
    rightEnv_ = make(&SliderUIObjectControl::actionRightEnvSprite);
}

void SliderUIObjectControl::actionSliderHeadSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::Head);
}

void SliderUIObjectControl::actionLeftEnvSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::LeftEnv);
}

void SliderUIObjectControl::actionRightEnvSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::RightEnv);
}

SliderUIObjectControl::~SliderUIObjectControl()
{
    prepareToBeDeleted();
}

std::shared_ptr<SliderUIObjectProtocol> SliderUIObjectControl::sliderModel() const
{
    return std::dynamic_pointer_cast<SliderUIObjectProtocol>(myUIObject());
}

QList<std::shared_ptr<PLSprite>> SliderUIObjectControl::markSprites() const
{
    QList<std::shared_ptr<PLSprite>> out;
    if (auto model = sliderModel())
        for (const auto& ms : model->markSpritesForView(this))
            if (ms.sprite)
                out.append(ms.sprite);
    return out;
}

void SliderUIObjectControl::drawMarkSprite(PLSprite& sprite, QPainter& painter)
{
    MarkPaint mp;
    {
        std::lock_guard<std::mutex> lock(layoutLock_);
        mp = markPaint_;
    }
    paintSliderMark(painter, sprite.rect(), mp.bg, mp.dial, mp.locked, mp.color, mp.height);
}

void SliderUIObjectControl::actionMarkSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::Mark);
}

void SliderUIObjectControl::setRotaryPossibleFlag(bool possible)
{
    if (rotaryPossibleFlag_.exchange(possible) == possible)
        return;
    if (!possible)
        rotaryFlag_.store(false);
    setSpritesNeedUpdate();
    setNeedsRender(true);
}

void SliderUIObjectControl::setRotaryFlag(bool rotary)
{
    if (deleted() || !rotaryPossibleFlag_.load())
        return;
    if (rotaryFlag_.exchange(rotary) == rotary)
        return;
    setSpritesNeedUpdate();
    setNeedsRender(true);
}

QRectF SliderUIObjectControl::_flip(const QRectF& r) const
{
    std::lock_guard<std::mutex> lock(layoutLock_);
    return flip(r, drawHeight_);
}

QRectF SliderUIObjectControl::trackBackground() const
{
    std::lock_guard<std::mutex> lock(layoutLock_);
    return upBg_;
}

QPointF SliderUIObjectControl::rotaryPointForNormVal(double v, bool innerDiameter) const
{
    if (deleted() || !bgSprite())
        return {};
    return G::rotaryPointForNormVal(trackBackground(), v, innerDiameter);
}

double SliderUIObjectControl::rotaryValForPoint(const QPointF& upPoint) const
{
    if (deleted() || !bgSprite())
        return 0.0;
    return G::rotaryValForPoint(trackBackground(), upPoint);
}

void SliderUIObjectControl::updateSprites()
{
    if (deleted())
        return;
    PLUIObjectControl::updateSprites();
    auto model = sliderModel();
    const auto bgSpr = bgSprite();
    const auto m = spriteManager();
    if (!model || !bgSpr || !m)
        return;
    const QRectF frame = localFrame();
    setRotaryFlag(G::frameWantsDial(frame.size()));
    const bool dial = rotaryFlag_.load();
    const double H = drawBounds().height();
    QRectF bgDraw = bgSpr->rect();
    if (dial && bgDraw.width() != bgDraw.height()) {
        bgDraw = G::dialBackground(bgDraw);
        bgSpr->setRect(bgDraw);
    }
    const QRectF up = flip(bgDraw, H);

    // The marks make their sprites here themselves; the view only places them.
    const auto marks = model->markSpritesForView(this);
    QList<double> positions;
    for (const auto& ms : marks)
        positions.append(model->convertRangedToVal(ms.rangedValue));
    const auto lay = G::layout(up, dial, model->doubleValue(), model->minEnv(), model->maxEnv(), positions, invertValVertPos_.load());
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].sprite)
            marks[i].sprite->setRect(flip(lay.marks[i], H));
    if (auto s = head_.lock())
        s->setRect(flip(lay.head, H));
    if (auto s = leftEnv_.lock())
        s->setRect(flip(lay.leftEnv, H));
    if (auto s = rightEnv_.lock())
        s->setRect(flip(lay.rightEnv, H));
    G::DialVertices verts = dial ? G::dialVertices(up, G::kDialPointsPerQuarter) : G::DialVertices();
    std::lock_guard<std::mutex> lock(layoutLock_);
    upBg_ = up;
    drawHeight_ = H;
    dialVerts_ = std::move(verts);
}

void SliderUIObjectControl::renderContents(QPainter& painter, const QRectF& bounds)
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    SliderPaintState s;
    s.size = QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
    {
        std::lock_guard<std::mutex> lock(layoutLock_);
        s.bg = upBg_;
        s.dialVertices = dialVerts_;
    }
    s.dial = rotaryFlag_.load();
    s.enabled = model->enabled();
    s.inspected = model->inspected();
    s.lockUI = model->lockUIFlag();
    s.marksLocked = model->marksLocked();
    s.learnMode = PLHardwareLearn::hardwareLearnFlag();
    s.preventClickInspect = preventClickInspect();
    s.value = model->doubleValue();
    s.minEnv = model->minEnv();
    s.maxEnv = model->maxEnv();
    s.fillValue = model->fillValue();
    for (const double ranged : model->markRangedValues())
        s.markPositions.append(model->convertRangedToVal(ranged));
    s.invertValVertPos = invertValVertPos_.load();
    s.colors = colorDictionary(*model);
    // Marks that made sprites here are drawn through them; a model without mark sprites gets the
    // plain marks at their positions.
    QList<std::shared_ptr<PLSprite>> markSprites;
    for (const auto& ms : model->markSpritesForView(this))
        if (ms.sprite)
            markSprites.append(ms.sprite);
    if (!markSprites.isEmpty()) {
        {
            std::lock_guard<std::mutex> lock(layoutLock_);
            markPaint_.bg = flip(s.bg, bounds.height());
            markPaint_.dial = s.dial;
            markPaint_.locked = s.marksLocked;
            markPaint_.color = s.colors.value(QLatin1String(s.marksLocked ? "SliderColorIPs" : "SliderColorUnlockedIPs")).value<QColor>();
            markPaint_.height = bounds.height();
        }
        s.markPainter = [markSprites](QPainter& p) {
            for (const auto& sprite : markSprites)
                sprite->draw(p);
        };
    }
    // The base has filled the clear colour and lays its own veil over a disabled slider.
    s.valueText = model->displayValueString();
    s.nameText = model->sliderName();
    if (model->hasAtLeastOneEnabledNumFX())
        s.badgeN = model->badgeImage('N');
    if (model->softTakeoverFlag())
        s.badgeT = model->badgeImage('T');
    if (model->sliderMayBeSmoothing())
        s.badgeS = model->badgeImage('S');
    if (s.lockUI)
        s.lockIcon = model->lockIconImage(localToBackingBoundsMultiplier() >= 1.5);
    paintSlider(painter, s);
    drawTrackOverlay(painter, flip(s.bg, bounds.height()));
    for (const auto& preset : presetSprites())
        preset->draw(painter);
}

namespace {
// The room the name and the value take side by side: both insets and a gap between them.
constexpr double kSliderTextRoom = 4 + 4 + 8;
} // namespace

QSize SliderUIObjectControl::minimumSizeHint() const
{
    const auto model = sliderModel();
    const QFontMetricsF fm(font());
    const QString value = model ? model->displayValueString() : QString();
    // A value may grow by a digit or a sign as it moves.
    const double w = fm.horizontalAdvance(model ? model->sliderName() : QString()) + fm.horizontalAdvance(value + QStringLiteral("-0"));
    return QSize(int(std::ceil(std::max(40.0, w + kSliderTextRoom))), 20);
}

void SliderUIObjectControl::itemDidChange()
{
    if (const auto model = sliderModel()) {
        if (const QString name = model->sliderName(); name != sizedName_) {
            sizedName_ = name;
            updateGeometry();
        }
    }
    PLUIObjectControl::itemDidChange();
}

QList<ShownTextEntry> SliderUIObjectControl::shownTexts() const
{
    const auto model = sliderModel();
    if (deleted() || !model)
        return {};
    const QFontMetricsF fm(font());
    const QString name = model->sliderName();
    const QString value = model->displayValueString();
    const double length = vertFlag() ? height() : width();
    const bool fits = fm.horizontalAdvance(name) + fm.horizontalAdvance(value) + kSliderTextRoom <= length;
    QList<ShownTextEntry> out;
    for (const QString& t : {name, value}) {
        ShownTextEntry e;
        e.text = t;
        e.shown = t;
        e.rect = rect();
        e.fits = fits;
        e.turned = vertFlag();
        out.append(e);
    }
    return out;
}

void SliderUIObjectControl::drawPresetSprite(PLSprite& sprite, QPainter& painter)
{
    auto model = sliderModel();
    if (deleted() || !model || !model->showPresetButtons())
        return;
    const QStringList names = model->presetNames();
    bool ok = false;
    const qint64 index = sprite.userInfo().toLongLong(&ok);
    if (!ok || index < 0 || index >= names.size())
        return;
    const QVariantMap dict = colorDictionary(*model);
    const QRectF r = sprite.rect();
    if (const QColor fill = dict.value(QStringLiteral("SliderColorPresetFill")).value<QColor>(); fill.isValid()) {
        const int flags = G::presetRoundFlag(index, names.size());
        QPainterPath path;
        if (flags == 15)
            path.addRoundedRect(r, 5, 5);
        else
            path = ButtonLook::presetButtonPath(r, flags);
        painter.fillPath(path, fill);
    }
    QVariantMap attribs = model->presetLabelAttribs(index);
    if (attribs.isEmpty())
        attribs = dict.value(QStringLiteral("SliderColorPresetTextAttribs")).toMap();
    const QString& label = names.at(index);
    // Centred, but never left of or above the button.
    const QSizeF ts = ButtonLook::textSize(label, attribs);
    const QPointF at(r.x() + std::max(0.0, (r.width() - ts.width()) / 2), r.y() + std::max(0.0, (r.height() - ts.height()) / 2));
    ButtonLook::drawText(painter, label, attribs, at);
}

void SliderUIObjectControl::fakeSetValWithMouse(double value, bool skipSmoothing)
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    model->setLastReceivedMouseValue(value, skipSmoothing);
    if (model->hasEnabledReceiver())
        model->setSoftTakeoverFlag(true);
}

void SliderUIObjectControl::inspectUnderlyingItem()
{
    auto model = sliderModel();
    if (!deleted() && model && !model->inspected() && !preventClickInspect())
        model->inspectThisSlider();
}

void SliderUIObjectControl::uninspectUnderlyingItem()
{
    if (auto model = sliderModel(); model && model->inspected())
        model->uninspectThisSlider();
}

void SliderUIObjectControl::showEvent(QShowEvent* event)
{
    PLUIObjectControl::showEvent(event);
    // A controller learns the value of a slider that has just become visible.
    if (auto model = sliderModel(); model && model->ignoreReceiversIfNotVisible() && !model->skipReceivedValBecauseNotVisible())
        model->resendLastEchoMsg();
}

void SliderUIObjectControl::actionBgSprite(PLSprite& sprite)
{
    _act(sprite, SliderSpriteKind::Background);
}

void SliderUIObjectControl::actionPresetSprite(PLSprite& sprite)
{
    auto model = sliderModel();
    if (deleted() || !model || !model->enabled())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionRightMouseUp) {
        if (sprite.lastActionInBounds() && !preventClickInspect()) {
            setMouseIsDown(false);
            openContextualMenu();
        }
        return;
    }
    if (type == PLSprite::ActionRightMouseDown) {
        inspectUnderlyingItem();
        return;
    }
    if (model->lockUIFlag() || mouseDownEventType() == MouseRightDown)
        return;
    PLUIObjectControl::actionPresetSprite(sprite);
    // Learning: the inspector shows the presets with this one selected.
    if (PLHardwareLearn::hardwareLearnFlag() && model->inspected()) {
        SliderViewSeams::showInspectorTab(QStringLiteral("Presets"));
        bool ok = false;
        const qint64 row = sprite.userInfo().toLongLong(&ok);
        if (ok && row >= 0 && row < model->presetNames().size())
            SliderViewSeams::selectInspectorPresetRow(row);
    }
}

QMenu* SliderUIObjectControl::lastContextualMenu() const
{
    return lastContextualMenu_.data();
}

void SliderUIObjectControl::openContextualMenu()
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    std::unique_ptr<QMenu> dataSources(SliderViewSeams::makeDataSourceMenu().value_or(nullptr));
    if (!dataSources)
        return;
    std::unique_ptr<QMenu> assets(SliderViewSeams::makeNumFXAssetMenu().value_or(nullptr));
    if (!assets)
        return;
    QMenu* menu = SliderViewSeams::copyInspectorContextualMenu().value_or(nullptr);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // False when the menu has no action of that title.
    const auto attach = [menu](const QString& title, std::unique_ptr<QMenu>& sub) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                sub->setParent(menu, sub->windowFlags());
                action->setMenu(sub.release());
                return true;
            }
        }
        return false;
    };
    if (!attach(QStringLiteral("Use Data Source"), dataSources))
        PLLog("\t\terr: couldn't find submenu item %s", "openContextualMenu");
    if (!attach(QStringLiteral("Use Num FX Asset"), assets))
        PLLog("\t\terr: couldn't find submenu item 2 %s", "openContextualMenu");
    // The menu takes the mouse from here: received values pass again.
    setMouseIsDown(false);
    lastContextualMenu_ = menu;
    menu->popup(QCursor::pos());
}

void SliderUIObjectControl::_act(PLSprite& sprite, SliderSpriteKind kind)
{
    auto model = sliderModel();
    if (deleted() || !model)
        return;
    const QRectF bg = trackBackground();
    const QPointF upPoint = [&] {
        std::lock_guard<std::mutex> lock(layoutLock_);
        return QPointF(sprite.lastActionCoords().x(), drawHeight_ - sprite.lastActionCoords().y());
    }();
    const QRectF upRect = _flip(sprite.rect());
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown || type == PLSprite::ActionRightMouseDown)
        pressRect_ = upRect;

    SliderPointerAction a;
    a.kind = kind;
    a.type = type;
    a.secondaryGesture = mouseDownEventType() == MouseRightDown;
    a.gestureModifiers = mouseDownModifierFlags();
    a.inBounds = sprite.lastActionInBounds();
    a.viewWidth = drawBounds().width();
    if (kind == SliderSpriteKind::Mark) {
        // By its sprite: the list re-sorts while a mark is dragged past another.
        const auto marks = model->markSpritesForView(this);
        for (qsizetype i = 0; i < marks.size() && a.markIndex < 0; ++i)
            if (marks[i].sprite.get() == &sprite)
                a.markIndex = int(i);
        if (a.markIndex < 0)
            return;
    }
    // Received values pass while the envelope is being set.
    if (type == PLSprite::ActionMouseDown && (kind == SliderSpriteKind::LeftEnv || kind == SliderSpriteKind::RightEnv))
        gesturePassesValues_.store(true);
    if (rotaryFlag_.load()) {
        a.position = G::rotaryValForPoint(bg, upPoint);
    } else if (kind == SliderSpriteKind::Background) {
        a.position = bg.width() > 0 ? (upPoint.x() - bg.x()) / bg.width() : 0.0;
    } else {
        // From where the sprite was at the press, so it follows the pointer and a press does not jump.
        a.position = bg.width() > 0 ? (pressRect_.x() + sprite.mouseDownDelta().x() + pressRect_.width() / 2 - bg.x()) / bg.width() : 0.0;
    }
    const auto outcome = performSliderAction(*model, a, preventClickInspect());
    switch (outcome) {
    case SliderActionOutcome::OpenContextualMenu:
        // The slider holds received values back while a view has the mouse down.
        setMouseIsDown(false);
        openContextualMenu();
        break;
    case SliderActionOutcome::BeginDataSourceDrag:
        beginDataSourceDrag();
        break;
    case SliderActionOutcome::Acted:
        setSpritesNeedUpdate();
        setNeedsRender(true);
        // Learning: the inspector shows where the slider's receivers are.
        if (PLHardwareLearn::hardwareLearnFlag() && model->inspected())
            SliderViewSeams::showInspectorTab(QStringLiteral("Receiving"));
        break;
    default:
        break;
    }
}

void SliderUIObjectControl::mousePressEvent(QMouseEvent* event)
{
    if (deleted())
        return;
    auto model = sliderModel();
    if (!model) {
        QWidget::mousePressEvent(event);
        return;
    }
    dsDragStarted_ = false;
    // Option and Command gestures set the envelope; a press on a handle adds to this in _act.
    gesturePassesValues_.store((event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) != 0);
    if (event->button() == Qt::LeftButton) {
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!preventClickInspect()) {
                if (model->inspected())
                    model->uninspectThisSlider();
                else
                    model->inspectThisSliderToo();
            }
            event->accept();
            return;
        }
        inspectUnderlyingItem();
    }
    PLUIObjectControl::mousePressEvent(event);
}

void SliderUIObjectControl::mouseMoveEvent(QMouseEvent* event)
{
    // The toolkit passes no drags of a secondary-button gesture to the sprites: a drag of one
    // starts the data-source drag here.
    if (PLSpriteView::mouseIsDown() && mouseDownEventType() == MouseRightDown) {
        auto model = sliderModel();
        if (!dsDragStarted_ && !deleted() && model && model->enabled() && model->canActAsDSDragSource()) {
            dsDragStarted_ = true;
            beginDataSourceDrag();
        }
        return;
    }
    PLUIObjectControl::mouseMoveEvent(event);
}
