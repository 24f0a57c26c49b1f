/*
 * Turns a copied track into coloured shapes. stripForStep() works out one step's block and its
 * ramp towards the following step, and vertexDataForRect() packs these strips into a single
 * indexed draw object. The meter and row-cell functions instead show what the track last published
 * or its current step's value, as filled rectangles. Step values, fade times and published levels
 * that are not finite count as 0.
 */
#include "plugins/sequencing/StepSequencerTrackGeometry.h"

#include "platform/gpu/CMVMTLDrawObject.h"

#include <algorithm>
#include <cmath>

namespace StepSequencerTrackGeometry {

namespace {

// Floors after rounding to single precision, as the layout does.
double floorF(double v) { return std::floor(double(float(v))); }

// The row an index or colour value stands for, within 0 .. rows - 1.
int rowOf(double v, int rows)
{
    // With 4 rows, 2.7 gives row 2 and 9 gives row 3, while NaN, either infinity and negative
    // values give row 0.
    if (!std::isfinite(v) || v < 0)
        return 0;
    const double k = std::floor(v);
    // The limit is applied as a double, before the conversion, because a huge value would not fit
    // an int.
    return rows <= 0 ? 0 : int(std::min<double>(k, rows - 1));
}

QColor rowColor(const StepSequencerViewTrack& t, int row)
{
    // Rows without a valid colour of their own are drawn white.
    return row >= 0 && row < t.rowColors.size() && t.rowColors[row].isValid() ? t.rowColors[row] : QColor(Qt::white);
}

} // namespace

QColor themeColor(const QVariantMap& colours, const QString& key)
{
    const QVariant v = colours.value(key);
    // Only a variant that really holds a QColor counts; a colour name stored as a string gets the
    // grey.
    if (v.typeId() == QMetaType::QColor && v.value<QColor>().isValid())
        return v.value<QColor>();
    return QColor(128, 128, 128);
}

StepStrip stripForStep(const StepSequencerViewTrack& t, int i, const QRectF& Q, const QVariantMap& colours)
{
    StepStrip s;
    const int N = int(t.steps.size());
    // An index outside the track returns the default strip, which has no size and invalid colours.
    if (N == 0 || i < 0 || i >= N)
        return s;
    const StepSequencerViewStep& step = t.steps[i];
    // The last step ramps towards the first, as the pattern wraps; a track of one step is its own
    // follower.
    const StepSequencerViewStep& next = t.steps[(i + 1) % N];
    const int M = std::max(t.rows, 0);
    const double fade = std::clamp(std::isfinite(t.fadeTime) ? t.fadeTime : 0.0, 0.0, 1.0);
    const double sw = Q.width() / N;
    // A step's right edge uses the same formula as its neighbour's left edge, so rounding opens no
    // uneven gaps. For 3 steps across 100 pixels from x = 0, step 1 has x0 = 33 and x1 = 66, so it
    // runs from 33.5 to 65.5 and step 2 starts at 66.5.
    const double x0 = floorF(i * sw + Q.x());
    const double x1 = floorF((i + 1) * sw + Q.x());
    s.left = x0 + 0.5;
    const double w = x1 - x0 - 1;
    s.right = s.left + w;
    // A fade of 0 puts this at the right edge, so there is no ramp. With left 33.5, w 32 and a
    // fade of 0.25 it is 57.5.
    s.fadePoint = s.left + (1 - fade) * w;
    const double v = std::isfinite(step.value) ? step.value : 0;
    const double nv = std::isfinite(next.value) ? next.value : 0;
    double height = 0;
    bool sameEnd = true;
    // An inactive step fills its whole column flat, whatever the track's type.
    if (!step.active) {
        s.a = s.b = themeColor(colours, QStringLiteral("division"));
        s.bottom = Q.y();
        height = Q.height();
    } else if (t.type == kNumber) {
        s.a = s.b = themeColor(colours, QStringLiteral("floatFill"));
        s.bottom = Q.y();
        // The value is measured in rows and held within 0 to M: 3 of 4 rows in a height of 80
        // gives 60.
        height = M > 0 ? std::max(0.0, std::min(v, double(M))) * Q.height() / M : 0;
        sameEnd = false;
        s.endBottom = Q.y();
        // Without an active follower the top stays level up to the right edge.
        s.endTop = next.active && M > 0 ? (std::max(0.0, std::min(nv, double(M))) / M) * Q.height() + Q.y() : s.bottom + height;
    } else if (t.type == kIndex || t.type == kColor) {
        const int k = rowOf(v, M);
        const double rh = M > 0 ? Q.height() / M : Q.height();
        // With 4 rows in a height of 80 from y = 0, row 2 gives yb = 40.5 and yt = 60.5. An index
        // block then starts at 41 and is 19 high, which leaves a pixel between rows.
        const double yb = floorF(k * rh + Q.y()) + 0.5;
        const double yt = floorF((k + 1) * rh + Q.y()) + 0.5;
        s.bottom = yb + 0.5;
        sameEnd = false;
        if (t.type == kIndex) {
            s.a = s.b = themeColor(colours, QStringLiteral("indexFill"));
            height = yt - yb - 1;
            s.endBottom = next.active && M > 0 ? (double(rowOf(nv, M)) / M) * Q.height() + Q.y() : s.bottom;
            s.endTop = s.endBottom + height;
        } else {
            s.a = rowColor(t, k);
            // A colour step stays in its own row; only its colour runs towards the follower's, and
            // an inactive follower leaves it unchanged.
            s.b = next.active ? rowColor(t, rowOf(nv, M)) : s.a;
            height = std::floor(yt - yb - 1);
            s.endBottom = s.bottom;
            s.endTop = s.bottom + (yt - yb - 1);
        }
    } else if (t.type == kBoolean) {
        s.a = s.b = themeColor(colours, QStringLiteral("boolFill"));
        // Values under 0.0001 count as off and give a strip of no height.
        if (v < 0.0001) {
            s.bottom = Q.y();
            height = 0;
        } else {
            // The column inset by 3 pixels on every side.
            s.left += 3;
            s.right -= 3;
            // Moved along with the right edge, so a boolean block has no ramp.
            s.fadePoint = s.right;
            s.bottom = Q.y() + 3;
            height = std::max(0.0, Q.height() - 6);
        }
    } else if (t.type == kString) {
        s.a = s.b = themeColor(colours, QStringLiteral("handleFill"));
        const double rh = M > 0 ? Q.height() / M : Q.height();
        s.bottom = std::floor(std::floor(std::max(0.0, v)) * rh) + Q.y();
        height = rh;
    } else {
        s.a = s.b = themeColor(colours, QStringLiteral("handleFill"));
        s.bottom = Q.y();
        height = 0;
    }
    s.top = s.bottom + height;
    // Types that set no end of their own finish at the level they started with.
    if (sameEnd) {
        s.endBottom = s.bottom;
        s.endTop = s.top;
    }
    return s;
}

std::shared_ptr<CMVMTLDrawObject> vertexDataForRect(const StepSequencerViewTrack& t, const QRectF& rect, const QVariantMap& colours)
{
    // Each step needs six vertices, so steps beyond the draw object's vertex limit are left out.
    const int N = int(std::min<qsizetype>(t.steps.size(), CMVMTLDrawObject::maxVertices / 6));
    if (N == 0)
        return nullptr;
    // Seven indices a step: six for the vertices and one for the restart.
    auto object = CMVMTLDrawObject::createWithGeometryBufferCount(6 * N, 7 * N);
    if (!object)
        return nullptr;
    for (int i = 0; i < N; ++i) {
        const StepStrip s = stripForStep(t, i, rect, colours);
        CMVMTLVertex v[6] = {};
        // Top and bottom alternate from left to right, as a triangle strip needs. The first four
        // points take colour a and the last two b, so the blend lies only between the fade point
        // and the right edge.
        const QPointF points[6] = {{s.left, s.top},     {s.left, s.bottom},  {s.fadePoint, s.top},
                                   {s.fadePoint, s.bottom}, {s.right, s.endTop}, {s.right, s.endBottom}};
        // Read before this step's vertices are added, because the indices count from the start of
        // the shared buffer.
        const int base = object->geometryBufferVertexCount();
        uint16_t idx[6];
        for (int k = 0; k < 6; ++k) {
            const QColor& c = k < 4 ? s.a : s.b;
            v[k].color[0] = float(c.redF());
            v[k].color[1] = float(c.greenF());
            v[k].color[2] = float(c.blueF());
            v[k].color[3] = float(c.alphaF());
            v[k].position[0] = float(points[k].x());
            v[k].position[1] = float(points[k].y());
            v[k].position[3] = 1;
            v[k].texIndex = CMVMTLDrawObject::noTexture;
            idx[k] = uint16_t(base + k);
        }
        object->encodeVertices(v, 6, idx, 6);
        // Ends this strip, so no triangles join it to the next step's.
        object->encodePrimitiveRestartIndex();
    }
    return object;
}

Meter meterForTrack(const StepSequencerViewTrack& t, const QRectF& r, const QVariantMap& colours)
{
    const int M = t.rows;
    const double L = std::isfinite(t.lastPublishedValue) ? t.lastPublishedValue : 0;
    switch (t.type) {
    case kNumber: {
        // Normalized values are used as they are; others are divided by the rows, so 3 of 4 fills
        // 0.75 of the cell.
        const double frac = t.publishNormalizedValues || M < 2 ? L : L / M;
        return {QRectF(r.x(), r.y(), r.width(), r.height() * std::clamp(frac, 0.0, 1.0)),
                themeColor(colours, QStringLiteral("floatLevelFill"))};
    }
    case kIndex: {
        const QColor c = themeColor(colours, QStringLiteral("indexLevelFill"));
        if (M < 2)
            return {r, c};
        // A normalized 0.5 with 4 rows becomes 1.5 and marks row 1; a normalized 1 marks the top
        // row, 3.
        const double row = std::clamp(std::floor(t.publishNormalizedValues ? L * (M - 1) : L), 0.0, double(M - 1));
        return {QRectF(r.x(), r.y() + row * r.height() / M, r.width(), std::floor(r.height() / M)), c};
    }
    case kBoolean:
        return {r, themeColor(colours, L > 0 ? QStringLiteral("boolLevelFill") : QStringLiteral("division"))};
    case kColor:
        return {r, t.lastPublishedColor.isValid() ? t.lastPublishedColor : themeColor(colours, QStringLiteral("division"))};
    default:
        return {r, themeColor(colours, QStringLiteral("division"))};
    }
}

QList<Meter> rowCellForTrack(const StepSequencerViewTrack& t, int row, double cur, const QRectF& r, const QVariantMap& colours)
{
    const int M = t.rows;
    if (row < 0 || row >= M)
        return {};
    const QColor division = themeColor(colours, QStringLiteral("division"));
    const double L = std::isfinite(t.lastPublishedValue) ? t.lastPublishedValue : 0;
    // Brings the level into rows: a normalized 0.625 with 4 rows is 2.5. On a number track rows 0
    // and 1 are then filled, row 2 is half filled over the division colour and row 3 stays empty.
    const double level = M < 2 ? L : (t.publishNormalizedValues ? M * L : L);
    switch (t.type) {
    case kNumber: {
        const QColor fill = themeColor(colours, QStringLiteral("floatLevelFill"));
        if (std::floor(level) != row)
            return {{r, level > row ? fill : division}};
        return {{r, division}, {QRectF(r.x(), r.y(), r.width(), (level - row) * r.height()), fill}};
    }
    case kIndex:
        // Index and boolean cells follow the current step's value, not the published level.
        return {{r, std::floor(cur) == row ? themeColor(colours, QStringLiteral("indexLevelFill")) : division}};
    case kBoolean:
        return {{r, cur > 0 ? themeColor(colours, QStringLiteral("boolLevelFill")) : division}};
    case kColor:
        return {{r, rowColor(t, row)}};
    default:
        return {{r, division}};
    }
}

QString valueLabelText(std::int64_t type, double value, bool locked, int rows, double stepWidthPoints)
{
    const QString prefix = locked ? QStringLiteral("L:") : QString();
    const double v = std::isfinite(value) ? value : 0;
    if (type == kNumber) {
        // Values above the row count show as the count: 5.25 with 4 rows reads 4.00, or 4.0 in a
        // narrow step.
        const double shown = std::min(v, double(rows));
        const bool wide = stepWidthPoints > (locked ? 18 : 24);
        return prefix + QString::asprintf(wide ? "%.2f" : "%.1f", shown);
    }
    if (type == kIndex) {
        // The lower bound keeps the conversion to int in range; with 8 rows, 9.7 shows as 7.
        const double shown = std::clamp(v, -1e9, double(rows - 1));
        return prefix + QString::number(int(shown));
    }
    return locked ? QStringLiteral("L") : QString();
}

} // namespace StepSequencerTrackGeometry
