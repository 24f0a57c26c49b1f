#pragma once
// The usage meters: HWUsageMeterView keeps 22 samples of each metric as bar heights, resolves its
// colours into pixels and observes the usage sampler while it is shown; HWUsageGraphView draws
// one metric as a framed 22×22 graph beside "CPU 42%"; CPUUsageView, GPUUsageView and
// RAMUsageView are graph views fixed to one metric. Main thread.
#include "analysis/models/HWUsageSampler.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>

class QLabel;

class HWUsageMeterView : public QWidget, public HWUsageSamplerDelegate {
    Q_OBJECT
public:
    using Heights = std::array<uint8_t, 22>;
    static QColor defaultForegroundColor() { return QColor(48, 209, 88); }
    static QColor defaultBackgroundColor() { return QColor(12, 51, 20); }
    static QColor defaultStrokeColor() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f); }

    explicit HWUsageMeterView(QWidget* parent = nullptr);
    ~HWUsageMeterView() override;

    void usageSamplerDidSample(HWUsageSampler* sampler, const HWUsageSnapshotPtr& snapshot) override;

    // An invalid colour restores the default; each change redraws.
    QColor textColor() const;
    void setTextColor(const QColor& color);
    QColor foregroundColor() const { return foreground_; }
    void setForegroundColor(const QColor& color);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    QColor strokeColor() const { return stroke_; }
    void setStrokeColor(const QColor& color);

    const Heights& heights(HWUsageMetric metric) const { return heights_[std::clamp(metric, 0, 2)]; }
    unsigned newest() const { return newest_; }
    // "--" without a figure, else the rounded percentage, "51%".
    QString valueText(HWUsageMetric metric) const;
    bool hasFigure(HWUsageMetric metric) const;
    uint32_t litPixel() const { return litPixel_; }
    uint32_t unlitPixel() const { return unlitPixel_; }
    uint32_t strokePixel() const { return strokePixel_; }
    uint32_t textPixel() const { return textPixel_; }

    // The sampler it observes while shown (the shared one unless a test gives its own).
    void setSampler(HWUsageSampler* sampler);
    // Observing without being shown: a view drawn into a tray icon.
    void setObservedOffscreen(bool on);
    bool isSampling() const { return sampling_; }
    QSize sizeHint() const override { return size_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Drawing; the base draws nothing.
    virtual void render() {}
    // Pixels from the colours, then redraws.
    virtual void resolveAppearance();
    void fillGraphOfMetric(HWUsageMetric metric, uint32_t* pixels, int stride, int rows, int scale, int x,
                           int y) const;
    void setIntrinsicSize(const QSize& size);
    QColor resolvedStrokeColor() const { return resolvedStroke_; }
    QColor resolvedTextColor() const { return resolvedText_; }

private:
    void updateObserving();

    bool sampling_ = false;
    bool offscreen_ = false;
    HWUsageSampler* sampler_ = nullptr;
    QSize size_;
    std::array<Heights, 3> heights_{};
    unsigned newest_ = 21;   // the first sample lands in column 0
    std::array<uint64_t, 3> busy_{};
    std::array<uint64_t, 3> total_{};
    uint32_t litPixel_ = 0, unlitPixel_ = 0, strokePixel_ = 0, textPixel_ = 0;
    QColor resolvedStroke_, resolvedText_;
    QColor text_;   // invalid: the palette's window text
    QColor foreground_ = defaultForegroundColor();
    QColor background_ = defaultBackgroundColor();
    QColor stroke_ = defaultStrokeColor();
};

class HWUsageGraphView : public HWUsageMeterView {
    Q_OBJECT
public:
    explicit HWUsageGraphView(QWidget* parent = nullptr);

    HWUsageMetric metric() const { return metric_; }
    // Values above 2 (or below 0) are ignored.
    void setMetric(HWUsageMetric metric);
    QFont labelFont() const;
    // An unset font restores the small monospaced default.
    void setLabelFont(const QFont& font);
    QString caption() const { return HWUsageMetricName(metric_); }
    // The last graph drawn, 22×22; null before the first.
    QImage historyImage() const { return image_; }
    QString labelText() const;
    // The label text, or "RAM unavailable" without a figure.
    QString accessibilityValue() const { return accessibleValue_; }

protected:
    void render() override;
    void resolveAppearance() override;

private:
    void layOut();

    HWUsageMetric metric_ = 0;
    QFont font_;
    bool fontSet_ = false;
    QWidget* frame_;
    QLabel* imageLabel_;
    QLabel* label_;
    QImage bitmap_;
    QImage image_;
    QString accessibleValue_;
};

class CPUUsageView final : public HWUsageGraphView {
public:
    explicit CPUUsageView(QWidget* parent = nullptr) : HWUsageGraphView(parent) { setMetric(0); }
};
class GPUUsageView final : public HWUsageGraphView {
public:
    explicit GPUUsageView(QWidget* parent = nullptr) : HWUsageGraphView(parent) { setMetric(1); }
};
class RAMUsageView final : public HWUsageGraphView {
public:
    explicit RAMUsageView(QWidget* parent = nullptr) : HWUsageGraphView(parent) { setMetric(2); }
};
