#pragma once
// The plain slider model behind the value modifiers' parameters (NumFXSlider): a value, a linear
// display range, sorted marks, a fill value, and a snapshot holding the normalised value under
// "val", as the slider items store it.
//
// Threads: as NumFXSlider. The value and the fill are atomics; the marks sit behind a
// reader/writer lock that readers take without allocating; lock_ guards the action and the
// description. No lock is held while the action runs.
#include "control/routing/NumFXSlider.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

class NumFXSliderModel : public NumFXSlider {
public:
    explicit NumFXSliderModel(const NumFXSliderSettings& settings = {});

    QString sliderName() const { return settings_.name; }

    std::optional<double> doubleValue() const override;
    double rangedValue() const override;
    void setDoubleValue(double value, bool andOutput) override;
    void setRangedValue(double value, bool andOutput) override;
    double minRange() const override { return settings_.minRange; }
    double maxRange() const override { return settings_.maxRange; }
    std::optional<double> convertRangedToVal(double ranged) const override;
    std::optional<double> convertValToRanged(double normalized) const override;
    double fillValue() const override { return fill_.load(); }
    void setFillValue(double value) override;

    void createMarkWithRangedValue(double ranged) override;
    int markCount() const override;
    std::optional<double> markValueAtIndex(int index) const override;
    std::optional<double> lastMarkValue() const override;
    std::optional<double> findMarkClosestToVal(double normalized, double proximity) const override;
    void deleteAllMarks();

    void setAction(Action action) override;
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description) override;
    QString uiItemDescription() const override;
    bool deleted() const { return deleted_.load(); }
    void prepareToBeDeleted() override;

private:
    double _toVal(double ranged) const;
    double _toRanged(double normalized) const;

    const NumFXSliderSettings settings_;
    std::atomic<double> value_;
    std::atomic<double> fill_{0.0};
    std::atomic<bool> deleted_{false};
    mutable std::shared_mutex marksLock_;
    QList<double> marks_;
    mutable std::mutex lock_;
    Action action_;
    QString uiItemDescription_;
};
