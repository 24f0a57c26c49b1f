/*
 * Paints splitter handles as a round knob and turns divider positions into a snapshot and back.
 * QSplitter asks createHandle for each handle, and the handle paints itself through the static
 * drawing code, which shares one cached image. Saving reads the end edge of each subview, falling
 * back over collapsed ones; loading sends every stored value through setPosition, which is where
 * unusable numbers and indexes are dropped.
 */
#include "ui/workspace/windows/PLNSSplitView.h"

#include "libs/expression/ExprBridge.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QPainter>
#include <QPainterPath>
#include <QSplitterHandle>

#include <cmath>
#include <cstdlib>

namespace {

class PLNSSplitViewHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PLNSSplitView::drawDividerInRect(p, QRectF(rect()));
    }
};

QImage makeKnob()
{
    // Drawn at four times the final size and scaled down to smooth the edges: the 100-point circle
    // ends up 25 pixels wide.
    QImage big(128, 128, QImage::Format_ARGB32_Premultiplied);
    if (big.isNull()) {
        PLLog("\t\terr: bigRep nil in %s", "+[PLNSSplitView initialize]");
        return {};
    }
    big.fill(Qt::transparent);
    {
        const QColor dark = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f);
        const QColor light = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f);
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        // y down: circle B is circle A moved 20 points down, leaving a dark crescent at the top.
        QPainterPath a;
        a.addEllipse(QRectF(14, 14, 100, 100));
        // The clip also cuts the outer half of the 8-point outline drawn last, so 4 points of it
        // remain, about 1 pixel in the finished knob.
        p.setClipPath(a);
        p.fillRect(QRectF(0, 0, 128, 128), dark);
        p.setPen(Qt::NoPen);
        p.setBrush(light);
        p.drawEllipse(QRectF(14, 34, 100, 100));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(dark, 8));
        p.drawPath(a);
    }
    QImage small(32, 32, QImage::Format_ARGB32_Premultiplied);
    if (small.isNull()) {
        PLLog("\t\terr: smallRep nil in %s", "+[PLNSSplitView initialize]");
        return {};
    }
    small.fill(Qt::transparent);
    QPainter p(&small);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 32, 32), big);
    return small;
}

} // namespace

PLNSSplitView::PLNSSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    // Replaces the style's handle width. No handle exists yet at this point; QSplitter creates
    // them as widgets are added, when the createHandle override is already in effect.
    setHandleWidth(dividerThickness());
}

const QImage& PLNSSplitView::dividerKnob()
{
    // Built on the first call and kept. A null result is kept as well, so a failure is not tried
    // again.
    static const QImage knob = makeKnob();
    return knob;
}

void PLNSSplitView::drawDividerInRect(QPainter& painter, const QRectF& r)
{
    const QImage& knob = dividerKnob();
    if (knob.isNull())
        return;
    const double s = std::min(r.width(), r.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A handle of 8 x 100 at the origin gives s = 8 and the target square (0, 46, 8, 8).
    painter.drawImage(QRectF((r.width() - s) / 2 + r.x(), (r.height() - s) / 2 + r.y(), s, s), knob);
    painter.restore();
}

QSplitterHandle* PLNSSplitView::createHandle()
{
    return new PLNSSplitViewHandle(orientation(), this);
}

bool PLNSSplitView::subviewIsCollapsed(int index) const
{
    const QWidget* w = widget(index);
    return !w || w->isHidden() || sizes().value(index) == 0;
}

double PLNSSplitView::positionOfDividerAtIndex(int index) const
{
    // An index past the end counts as the last subview, a negative one skips the loop and gives 0.
    // With sizes 100, 0, 184, index 1 steps back to subview 0 and gives 100.
    int n = std::min(index, count() - 1);
    while (n >= 0 && subviewIsCollapsed(n))
        --n;
    if (n < 0)
        return 0;
    // Position plus size is used because QRect's right() and bottom() are one less than the edge.
    const QRect g = widget(n)->geometry();
    // Side by side: the right edge; stacked: the bottom edge (both measured from the top left).
    return orientation() == Qt::Horizontal ? g.x() + g.width() : g.y() + g.height();
}

void PLNSSplitView::setPosition(double position, int ofDividerAtIndex)
{
    // Divider i is Qt's handle i + 1; the extra end-edge entry has none.
    if (!std::isfinite(position) || ofDividerAtIndex < 0 || ofDividerAtIndex + 1 >= count())
        return;
    // The clamp comes before the cast, since converting a double outside the range of int is
    // undefined. The cast cuts fractions, and moveSplitter then keeps the divider within the range
    // its neighbours allow.
    moveSplitter(int(std::clamp(position, -1e6, 1e6)), ofDividerAtIndex + 1);
}

QVariantMap PLNSSplitView::createSnapshot() const
{
    QVariantMap snap;
    if (count() == 0)
        return snap;
    QVariantList positions;
    for (int i = 0; i < count(); ++i)
        positions.append(float(std::floor(positionOfDividerAtIndex(i))));
    snap.insert(QStringLiteral("positions"), positions);
    return snap;
}

double PLNSSplitView::valueOfStoredPosition(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Without this test an empty text would read as 0: strtod would stop at the start, which is
    // also the end.
    if (!bytes.isEmpty()) {
        char* end = nullptr;
        const double v = std::strtod(bytes.constData(), &end);
        // The number must use up the whole text. For "10 / 4" strtod stops after 10, so the text
        // goes on to the expression and gives 2.5. "inf" and "nan" do pass here, and setPosition
        // ignores them.
        if (end == bytes.constData() + bytes.size())
            return v;
    }
    ExprtkExpression e(text);
    if (!e.errors().isEmpty() || (e.dependentVariables() && !e.dependentVariables()->isEmpty()))
        return std::nan("");
    double v = 0;
    return e.evaluateTo(&v) ? v : std::nan("");
}

void PLNSSplitView::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant positions = snapshot.value(QStringLiteral("positions"));
    if (positions.isValid()) {
        // Once "positions" is present it decides alone: with a wrong type nothing is loaded, and
        // "statesArray" is not consulted.
        if (positions.typeId() != QMetaType::QVariantList)
            return;
        const QVariantList list = positions.toList();
        for (int i = 0; i < list.size(); ++i) {
            // An unusable entry is skipped but keeps its place, so the entries after it still
            // reach their own dividers.
            if (const auto v = PLSnapshotValue::number(list.at(i)))
                setPosition(*v, i);
        }
        return;
    }
    const QVariant states = snapshot.value(QStringLiteral("statesArray"));
    if (states.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList list = states.toList();
    const auto first = list.isEmpty() ? std::nullopt : PLSnapshotValue::string(list.first());
    if (!first)
        return;
    const QStringList parts = first->split(QLatin1Char(' '));
    // Word 0 is not a position, so word k belongs to divider k - 1. A word that yields NaN leaves
    // its divider where it is.
    for (int k = 1; k < parts.size(); ++k)
        setPosition(valueOfStoredPosition(parts.at(k)), k - 1);
}
