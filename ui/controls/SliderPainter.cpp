/*
 * Paints a slider in layers from back to front, with positions taken from SliderViewGeometry. The
 * track, fill, head and envelopes come first, then the marks, the dial's masks, the outline, the
 * texts with their badges, the lock icon and the learn-mode tint. The order matters, as the masks
 * cut away what the earlier layers drew outside the ring. Geometry is y-up: shapes are drawn under
 * a flipped transform, while texts and images have their rectangles flipped instead so that they
 * stay upright.
 */
#include "ui/controls/SliderPainter.h"

#include "control/routing/PLHardwareLearn.h"
#include "ui/controls/additions/ColorAdditions.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace G = SliderViewGeometry;

namespace {
// A missing entry gives an invalid colour. The drawing code takes that as nothing to draw, except
// for the two texts, which fall back to black.
QColor colorFor(const QVariantMap& dict, const char* key)
{
    return dict.value(QLatin1String(key)).value<QColor>();
}

QRectF flip(const QRectF& r, double h)
{
    return SliderViewGeometry::flipped(r, h);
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
    // The clip is set before the flip because `area` is in the caller's coordinates. The flip
    // sends y to top + bottom - y and so maps the bounds onto themselves: with bounds from 4 to
    // 24, 6 goes to 22.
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
    // The points are filled as one closed outline in the order given; separate antialiased
    // triangles would show seams along their shared edges.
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
    // Six points give four triangles, each sharing an edge with the next. They are united before
    // filling so that those edges do not show.
    for (qsizetype i = 0; i + 2 < strip.size(); ++i) {
        QPainterPath tri;
        tri.addPolygon(QPolygonF({strip[i], strip[i + 1], strip[i + 2]}));
        tri.closeSubpath();
        path = path.united(tri);
    }
    p.fillPath(path, c);
}
} // namespace

SliderColors SliderColors::fromDictionary(const QVariantMap& dict)
{
    SliderColors c;
    // Records whether there was a dictionary at all; paintSlider rounds the bar's track only when
    // there was.
    c.fromEntries = !dict.isEmpty();
    c.radius = dict.value(QStringLiteral("radius")).toDouble();
    c.bg = colorFor(dict, "SliderColorBG");
    c.fill = colorFor(dict, "SliderColorFill");
    c.head = colorFor(dict, "SliderColorSlider");
    c.env = colorFor(dict, "SliderColorEnv");
    c.envHandle = colorFor(dict, "SliderColorEnvHandle");
    c.marks = colorFor(dict, "SliderColorIPs");
    c.unlockedMarks = colorFor(dict, "SliderColorUnlockedIPs");
    c.stroke = colorFor(dict, "SliderColorStroke");
    // The text colours sit one map deeper, among the text attributes. When that map is missing,
    // the lookup runs on an empty one and the colour stays invalid.
    c.valueText = dict.value(QStringLiteral("SliderColorEnvTextAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>();
    c.nameText = dict.value(QStringLiteral("SliderColorTextAttribs")).toMap().value(QStringLiteral("NSColor")).value<QColor>();
    return c;
}

void paintSliderMark(QPainter& p, const QRectF& m, const QRectF& b, bool dial, bool marksLocked, const QColor& color,
                     double height)
{
    if (!color.isValid())
        return;
    p.save();
    p.setPen(QPen(color, 1));
    const QPointF c = m.center();
    if (dial) {
        // A mark centred at (100, 50) on a dial centred at (60, 50) gets a line to (90, 50).
        p.drawLine(c, c + (b.center() - c) / 4);
        if (!marksLocked)
            fillFan(p, G::inscribedFan(m, 6), color);
    } else {
        // Truncating puts the line on a whole column, 40 to 41 for a centre of 40.7, so
        // antialiasing does not spread it over two. Running from 0 to the full height, it is the
        // same in either y direction.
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
    // Source mode replaces the pixels, alpha included, so a translucent clear colour does not
    // blend with what the image held.
    if (s.clearColor.isValid()) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(bounds, s.clearColor);
        p.restore();
    }

    const QTransform up(1, 0, 0, -1, 0, H);   // y-up drawing
    const QRectF b = s.bg;
    const auto lay = G::layout(b, s.dial, s.value, s.minEnv, s.maxEnv, s.markPositions, s.invertValVertPos);
    // The dictionary is read here only when the view supplies no colours of its own. The local
    // must outlive the reference below, which may refer to it.
    const SliderColors ownColors = s.readColors ? SliderColors() : SliderColors::fromDictionary(s.colors);
    const SliderColors& c = s.readColors ? *s.readColors : ownColors;
    const bool haveDict = c.fromEntries;
    // The bar clips to its rounded outline (the corner masks); the dial masks itself below.
    const QPainterPath track = haveDict && !s.dial ? G::trackPath(b, false, c.radius) : QPainterPath();
    const G::DialVertices dialVerts = !s.dial                         ? G::DialVertices()
                                      : !s.dialVertices.stroke.isEmpty() ? s.dialVertices
                                                                         : G::dialVertices(b, G::kDialPointsPerQuarter);

    // What the sprites draw: background, fill and head, envelopes.
    p.save();
    // Combined with the painter's present transform, so a scale set by the caller still applies.
    p.setTransform(up, true);
    const QColor& bgc = c.bg;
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
    const QColor &fillc = c.fill, &headc = c.head;
    const QColor &envc = c.env, &handlec = c.envHandle;
    if (s.dial) {
        // The arc runs between the two values whichever is larger: a value of 0.3 with a fill
        // value of 0.5 fills 0.3 to 0.5.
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
        // Uniting the 1-point column with the head works on either side of it. On a track from 0
        // to 100 with a fill value of 0.5 and a head from 20 to 24, the band runs from 20 to 51.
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
            // The handles are centred on the envelope's edges, so at the ends of the track a part
            // would stick out without this.
            p.fillRect(lay.leftEnv.intersected(b), handlec);
            p.fillRect(lay.rightEnv.intersected(b), handlec);
        }
    }
    p.restore();

    // Marks above them.
    if (s.markPainter) {
        // The callback gets the painter without the y-up flip, and whatever it changes on it is
        // undone afterwards.
        p.save();
        s.markPainter(p);
        p.restore();
    }
    p.save();
    p.setTransform(up, true);
    if (!s.markPainter) {
        const QColor& markc = s.marksLocked ? c.marks : c.unlockedMarks;
        for (const QRectF& m : lay.marks)
            paintSliderMark(p, m, b, s.dial, s.marksLocked, markc, H);
    }
    // The dial's masks in the clear colour: the square's corners outside the circle, the inner
    // disc and the gap at the bottom.
    if (s.dial && !dialVerts.corners.isEmpty()) {
        p.save();
        // With ordinary blending a transparent clear colour would leave the fill underneath
        // visible; Source mode erases it.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor clear = s.clearColor.isValid() ? s.clearColor : QColor(Qt::transparent);
        // The corners are four equal fans stored one after another: 40 points make 10 for each.
        const qsizetype per = dialVerts.corners.size() / 4;
        for (int i = 0; i < 4; ++i)
            fillFan(p, dialVerts.corners.mid(i * per, per), clear);
        fillFan(p, dialVerts.centre, clear);
        fillStrip(p, dialVerts.bottom, clear);
        p.restore();
    }
    // Stroked after the masks, which would otherwise paint over parts of the outline.
    if (const QColor& stroke = c.stroke; stroke.isValid()) {
        p.setPen(QPen(stroke, 1));
        p.setBrush(Qt::NoBrush);
        if (s.dial && !dialVerts.stroke.isEmpty())
            p.drawPolyline(QPolygonF(dialVerts.stroke));
        else if (!track.isEmpty() && s.outline)
            s.outline->draw(p, track, stroke);
        else if (!track.isEmpty())
            p.drawPath(track);
    }
    p.restore();

    // Texts and badges (drawn y down so the glyphs stand upright).
    if (!s.valueText.isEmpty() && !s.nameText.isEmpty()) {
        // Neither the texts nor the badges are drawn unless both texts are set. The painter's font
        // must stay the same between setText and draw, or the lines fall back to drawText and are
        // shaped again.
        ShapedTextLine ownValue, ownName;
        ShapedTextLine& valueLine = s.valueLine ? *s.valueLine : ownValue;
        ShapedTextLine& nameLine = s.nameLine ? *s.nameLine : ownName;
        valueLine.setText(s.valueText, p.font());
        nameLine.setText(s.nameText, p.font());
        const QFontMetricsF fm(p.font());
        const QSizeF vs(valueLine.width(), fm.height());
        const QSizeF ns(nameLine.width(), fm.height());
        const auto places = G::textPlaces(b, vs, ns);
        const QRectF vr = places.value, nr = places.name;
        const QColor &vc = c.valueText, &nc = c.nameText;
        p.setPen(vc.isValid() ? vc : QColor(Qt::black));
        valueLine.draw(p, flip(vr, H));
        p.setPen(nc.isValid() ? nc : QColor(Qt::black));
        nameLine.draw(p, flip(nr, H));
        // Badges go leftwards from the value text, each 13 wide after a gap of 2. With the text
        // starting at 100, the first lands at 85 and the second at 70; a null badge takes up no
        // place.
        double x = vr.left();
        for (const QImage* badge : {&s.badgeN, &s.badgeT, &s.badgeS}) {
            if (badge->isNull())
                continue;
            x -= 13 + 2;
            p.save();
            // SourceAtop keeps the alpha already in the image, so a badge shows only where
            // something has been painted.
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
        // Scales the colour's own alpha to 65 percent, so that the slider shows through the tint.
        hl.setAlphaF(hl.alphaF() * 0.65f);
        p.fillRect(bounds, hl);
    }
}

