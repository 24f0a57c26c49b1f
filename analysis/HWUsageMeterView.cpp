/*
 * Keeps a ring of 22 bar heights per usage metric and turns it into a picture. The sampler calls
 * usageSamplerDidSample(), which writes one column for each metric and calls the virtual render();
 * colour setters and palette changes go through the virtual resolveAppearance(), which recomputes
 * the pixel values and ends in render() too. Registration with the sampler follows visibility or
 * the offscreen flag. The graph view on top draws one metric into a 22×22 image inside a frame,
 * with caption and percentage beside it.
 */
#include "analysis/HWUsageMeterView.h"

#include "analysis/HWUsagePixels.h"

#include <QAccessible>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cmath>

HWUsageMeterView::HWUsageMeterView(QWidget* parent) : QWidget(parent), sampler_(&HWUsageSampler::sharedSampler()) {}

HWUsageMeterView::~HWUsageMeterView()
{
    // Virtual calls from QWidget's destructor no longer reach this class's hideEvent(), so the
    // view has to leave the sampler here or be left behind as a dangling delegate.
    if (sampling_)
        sampler_->removeDelegate(this);
}

void HWUsageMeterView::usageSamplerDidSample(HWUsageSampler*, const HWUsageSnapshotPtr& snapshot)
{
    // Advances once per sample, even for a null snapshot, so the three rings share one index; a
    // metric without a reading gets a zero column. 21 wraps to 0, overwriting the oldest column.
    newest_ = (newest_ + 1) % 22;
    for (HWUsageMetric m = 0; m < 3; ++m) {
        uint64_t b = 0, t = 0;
        if (!snapshot || !snapshot->getBusy(&b, &t, m))
            b = t = 0;
        // ⌈22·b / t⌉ without overflow: b ≤ t, so 22·b overflows only for t near 2^64.
        uint64_t h = 0;
        // Rounds up so that slight activity still shows: b = 1, t = 1000 gives (22 + 999) / 1000 =
        // 1 row, and b = 51, t = 100 gives 1221 / 100 = 12.
        if (t)
            h = t > UINT64_MAX / 22 ? uint64_t(std::ceil(22.0 * double(b) / double(t))) : (22 * b + t - 1) / t;
        heights_[m][newest_] = uint8_t(std::min<uint64_t>(h, 22));
        busy_[m] = b;
        total_[m] = t;
    }
    render();
}

QString HWUsageMeterView::valueText(HWUsageMetric m) const
{
    // Also keeps a zero total out of the division below. With a figure, 1 busy of 3 is 33.3 and
    // reads "33%".
    if (!hasFigure(m))
        return QStringLiteral("--");
    return QStringLiteral("%1%").arg(std::lround(double(busy_[m]) * 100.0 / double(total_[m])));
}

bool HWUsageMeterView::hasFigure(HWUsageMetric m) const
{
    return m >= 0 && m < 3 && total_[m] != 0;
}

QColor HWUsageMeterView::textColor() const
{
    return text_.isValid() ? text_ : palette().color(QPalette::WindowText);
}

void HWUsageMeterView::setTextColor(const QColor& c)
{
    text_ = c;
    resolveAppearance();
}

void HWUsageMeterView::setForegroundColor(const QColor& c)
{
    foreground_ = c.isValid() ? c : defaultForegroundColor();
    resolveAppearance();
}

void HWUsageMeterView::setBackgroundColor(const QColor& c)
{
    background_ = c.isValid() ? c : defaultBackgroundColor();
    resolveAppearance();
}

void HWUsageMeterView::setStrokeColor(const QColor& c)
{
    stroke_ = c.isValid() ? c : defaultStrokeColor();
    resolveAppearance();
}

void HWUsageMeterView::resolveAppearance()
{
    // Stroke and text are kept as QColor as well, for subclasses that draw with a painter or a
    // palette. Rendering comes last because it reads the pixel values set here.
    resolvedStroke_ = HWUsagePixels::resolvedColor(stroke_);
    resolvedText_ = HWUsagePixels::resolvedColor(textColor());
    litPixel_ = HWUsagePixels::pixelForResolvedColor(HWUsagePixels::resolvedColor(foreground_));
    unlitPixel_ = HWUsagePixels::pixelForResolvedColor(HWUsagePixels::resolvedColor(background_));
    strokePixel_ = HWUsagePixels::pixelForResolvedColor(resolvedStroke_);
    textPixel_ = HWUsagePixels::pixelForResolvedColor(resolvedText_);
    render();
}

void HWUsageMeterView::fillGraphOfMetric(HWUsageMetric m, uint32_t* pixels, int stride, int rows, int scale, int x,
                                         int y) const
{
    HWUsagePixels::fillGraphPixels(pixels, stride, rows, scale, x, y, heights(m), newest_, litPixel_, unlitPixel_);
}

void HWUsageMeterView::setIntrinsicSize(const QSize& size)
{
    if (size == size_)
        return;
    size_ = size;
    resize(size);
    setMinimumSize(size);
    updateGeometry();
}

void HWUsageMeterView::setSampler(HWUsageSampler* sampler)
{
    // Leaves the old sampler while sampler_ still points to it; clearing sampling_ then lets
    // updateObserving() register with the new one if the view is to be observing.
    if (sampling_)
        sampler_->removeDelegate(this);
    sampling_ = false;
    sampler_ = sampler ? sampler : &HWUsageSampler::sharedSampler();
    updateObserving();
}

void HWUsageMeterView::setObservedOffscreen(bool on)
{
    offscreen_ = on;
    updateObserving();
}

void HWUsageMeterView::updateObserving()
{
    // sampling_ records whether this view is registered, so add and remove stay paired however
    // often show, hide and the offscreen flag lead here.
    const bool want = offscreen_ || isVisible();
    if (want == sampling_)
        return;
    sampling_ = want;
    if (want)
        sampler_->addDelegate(this);
    else
        sampler_->removeDelegate(this);
}

void HWUsageMeterView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    updateObserving();
}

void HWUsageMeterView::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    updateObserving();
}

void HWUsageMeterView::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // An unset text colour comes from the palette, so its cached pixel goes stale when the palette
    // changes.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        resolveAppearance();
}

// ---------------------------------------------------------------- graph view

namespace {

// A 24×24 square with a one-point border in the stroke colour.
class FrameView final : public QWidget {
public:
    using QWidget::QWidget;
    QColor border;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(border);
        p.drawRect(rect());
    }
};

}   // namespace

HWUsageGraphView::HWUsageGraphView(QWidget* parent)
    : HWUsageMeterView(parent), frame_(new FrameView(this)), imageLabel_(new QLabel(frame_)), label_(new QLabel(this)),
      bitmap_(22, 22, QImage::Format_ARGB32_Premultiplied)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);   // clicks pass through
    frame_->resize(24, 24);
    imageLabel_->setGeometry(1, 1, 22, 22);
    imageLabel_->setScaledContents(true);
    label_->setObjectName(QStringLiteral("usageLabel"));
    setAccessibleName(caption());
    layOut();
    resolveAppearance();
}

QFont HWUsageGraphView::labelFont() const
{
    if (fontSet_)
        return font_;
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF());
    f.setWeight(QFont::Normal);
    return f;
}

void HWUsageGraphView::setLabelFont(const QFont& font)
{
    fontSet_ = font != QFont() ;
    font_ = font;
    layOut();
    render();
}

void HWUsageGraphView::setMetric(HWUsageMetric metric)
{
    if (metric < 0 || metric > 2 || metric == metric_)
        return;
    // The base holds the history of all three metrics, so the new graph is complete at once; the
    // layout is redone because the caption's width may differ.
    metric_ = metric;
    setAccessibleName(caption());
    layOut();
    render();
}

QString HWUsageGraphView::labelText() const
{
    return label_->text();
}

void HWUsageGraphView::layOut()
{
    const QFont f = labelFont();
    label_->setFont(f);
    const QFontMetricsF fm(f);
    // Reserves room for "100%", so the view keeps its width as figures change. A label 15 high
    // gives h = 24 and sits at y = 4; one 30 high gives h = 30 and moves the frame down to 3.
    const int w = int(std::ceil(fm.horizontalAdvance(QStringLiteral("%1 100%").arg(caption())))) + 4;
    const int lh = int(std::ceil(label_->sizeHint().height()));
    const int h = std::max(lh, 24);
    frame_->move(0, (h - 24) / 2);
    label_->setGeometry(28, (h - lh) / 2, w, lh);
    setIntrinsicSize(QSize(w + 28, h));
}

void HWUsageGraphView::resolveAppearance()
{
    HWUsageMeterView::resolveAppearance();
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, textColor());
    label_->setPalette(p);
    static_cast<FrameView*>(frame_)->border = resolvedStrokeColor();
    frame_->update();
}

void HWUsageGraphView::render()
{
    bitmap_.fill(0);
    fillGraphOfMetric(metric_, reinterpret_cast<uint32_t*>(bitmap_.bits()), int(bitmap_.bytesPerLine() / 4), 22, 1, 0,
                      0);
    image_ = bitmap_.copy();
    imageLabel_->setPixmap(QPixmap::fromImage(image_));
    const QString text = QStringLiteral("%1 %2").arg(caption(), valueText(metric_));
    // An unchanged text skips the relabelling and the accessibility event, while the graph above
    // is redrawn with each sample.
    if (text != label_->text()) {
        label_->setText(text);
        accessibleValue_ = hasFigure(metric_) ? text : QStringLiteral("%1 unavailable").arg(caption());
        setAccessibleDescription(accessibleValue_);
        if (QAccessible::isActive()) {
            QAccessibleEvent ev(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&ev);
        }
    }
}
