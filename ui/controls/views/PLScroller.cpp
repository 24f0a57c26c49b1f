/*
 * Draws a scroll bar in theme colours with its own geometry. One shared style computes the track
 * and knob rectangles, and both Qt's mouse handling and paintEvent ask it, so the two work from
 * the same numbers. Colours arrive through apply, run by the lazy theming or, after a reading that
 * found no table attributes, by the next paint; hadTableAttribs_ carries that result between them.
 */
#include "ui/controls/views/PLScroller.h"

#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

// Track and knob only, so that the mouse hits what is drawn.
class ScrollerStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return PLScroller::kSmallWidth;
        if (metric == PM_ScrollBarSliderMin)
            return 16;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc, const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (cc != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(cc, opt, sc, widget);
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        int knob = 0, start = 0;
        // With equal limits there is nothing to scroll: the knob stays 0 long and its rectangle is
        // empty.
        if (bar->maximum != bar->minimum) {
            // 64-bit, since the distance between two int limits, or page step times length, can
            // overflow an int.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            // The knob takes the page's share of the whole content: limits 0 and 300, page 100 and
            // length 200 give 100 * 200 / 400 = 50.
            knob = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
            // The lower bound is capped at the length because std::clamp needs low <= high; a bar
            // 10 long gets a knob of 10, not 16.
            knob = std::clamp(knob, std::min(length, pixelMetric(PM_ScrollBarSliderMin, opt, widget)), length);
            // The knob travels over what it leaves free: in the same example position 150 of 300
            // maps to 75 of 150.
            start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - knob, bar->upsideDown);
        }
        auto along = [&](int from, int len) {
            return horizontal ? QRect(r.x() + from, r.y(), len, r.height()) : QRect(r.x(), r.y() + from, r.width(), len);
        };
        switch (sc) {
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarSlider:
            return knob > 0 ? along(start, knob) : QRect();
        case SC_ScrollBarSubPage:
            // The page areas fill the bar on both sides of the knob, here 0 to 75 and 125 to 200,
            // without gap or overlap.
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + knob, length - start - knob);
        default:
            return {};   // no arrow buttons
        }
    }
};

QStyle* scrollerStyle()
{
    // setStyle takes no ownership, so the application owns the style; the QPointer turns null when
    // it is deleted, and a later call builds a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new ScrollerStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

PLScroller::PLScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    setStyle(scrollerStyle());
    // The rounded track leaves the corners unpainted, so Qt has to draw what lies behind first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    theming_ = new LazyTheming(this, {QString::fromLatin1(RedrawNotifications::kTables)},
                               [this](FormatSupplier& s) { apply(s); });
}

void PLScroller::apply(FormatSupplier& supplier)
{
    const QVariantMap table = supplier.tableAttribs();
    hadTableAttribs_ = !table.isEmpty();
    // Returning before update() keeps the old colours and also stops a failed retry in paintEvent
    // from scheduling paint after paint.
    if (!hadTableAttribs_)
        return;
    if (const QColor bg = supplier.bgColor(); bg.isValid())
        fillColor_ = bg;
    if (const QColor frame = table.value(QLatin1String(ThemeKeys::kFrame)).value<QColor>(); frame.isValid())
        frameColor_ = frame;
    update();
}

void PLScroller::tableRedrawNotification()
{
    theming_->applyTheme();
}

bool PLScroller::needsColors() const
{
    // True from the start, as hadTableAttribs_ begins false and only a reading with table
    // attributes sets it.
    return theming_->needsColors() || !hadTableAttribs_;
}

void PLScroller::setNeedsColors()
{
    theming_->setNeedsColors();
}

QSize PLScroller::sizeHint() const
{
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Horizontal ? QSize(base.width(), kSmallWidth) : QSize(kSmallWidth, base.height());
}

QRectF PLScroller::knobSlotRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, this);
}

QRectF PLScroller::knobRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
}

void PLScroller::paintEvent(QPaintEvent*)
{
    // A supplier without table attributes leaves the colours stale: try it again at every draw.
    if (!hadTableAttribs_ && !theming_->needsColors())
        if (FormatSupplier* s = nearestFormatSupplier(this))
            apply(*s);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from left and right keeps the sides of the 1-wide outline within the bar.
    const QPainterPath track = roundRectPathInRect(knobSlotRect().adjusted(0.5, 0, -0.5, 0), 5);
    if (fillColor_.isValid())
        p.fillPath(track, fillColor_);
    if (frameColor_.isValid())
        p.strokePath(track, QPen(frameColor_, 1));
    const QRectF knob = knobRect();
    if (knob.isEmpty() || !frameColor_.isValid())
        return;
    // Drawn 2 smaller on each side than the area the mouse hits: in an 11-wide vertical bar the
    // knob shows 7 wide.
    p.fillPath(roundRectPathInRect(knob.adjusted(2, 2, -2, -2), 3), frameColor_);
}
