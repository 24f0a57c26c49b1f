#pragma once
// What the two smoothing kinds share: the "smoothSlider" whose normalised value is cached as the
// smooth factor, and the memory of the last output. The first finite value is only remembered;
// each later one moves the output by the step the kind computes (_smoothStep). Runs on every pass.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

#include <atomic>
#include <optional>

class SmoothBase : public NumFXObject {
public:
    bool evalConsistently() const override { return true; }
    void processPassedPtr(ObjectChainMessage* message) override;
    void sliderUsed(NumFXSlider* sender) override;
    const std::shared_ptr<NumFXSlider>& smoothSlider() const { return smoothSlider_; }
    double smoothFactor() const { return smoothFactor_.load(); }

protected:
    explicit SmoothBase(const QString& objectName) : NumFXObject(objectName) {}
    void awakeFromNib() override;
    // The next output from the last one toward `x` with factor `f`; nullopt leaves the output
    // and the memory as they are.
    virtual std::optional<double> _smoothStep(double last, double x, double f) const = 0;

private:
    std::shared_ptr<NumFXSlider> smoothSlider_;
    std::atomic<double> smoothFactor_{0.5};
    double lastVal_ = -1.0;
};
