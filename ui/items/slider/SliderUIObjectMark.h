#pragma once
// A remembered value on a slider, in the slider's range units. The slider owns its marks and keeps
// them sorted; setting a mark's value re-sorts them.
// Threads: any; the value is atomic.
#include "platform/foundation/MirxObject.h"

#include <QVariantMap>

#include <atomic>
#include <memory>

class SliderUIObject;

class SliderUIObjectMark : public MirxObject {
public:
    explicit SliderUIObjectMark(const std::shared_ptr<SliderUIObject>& slider, double markValue);

    double markValue() const { return markValue_.load(); }
    // Non-finite values are dropped.
    void setMarkValue(double value);
    std::shared_ptr<SliderUIObject> slider() const { return slider_.lock(); }

    // {"mval": markValue}
    QVariantMap createSnapshot() const;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    std::atomic<bool> deleted_{false};
    std::atomic<double> markValue_{0.0};
    std::weak_ptr<SliderUIObject> slider_;
};
