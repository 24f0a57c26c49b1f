#pragma once
// What the two offset kinds share: the "offsetSlider" (-1..1, a mark at 0, filled from its
// middle) whose ranged value is added to the value; the kind then shapes the sum (_shapedSum).
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class OffsetBase : public NumFXObject {
public:
    void processPassedPtr(ObjectChainMessage* message) override;
    const std::shared_ptr<NumFXSlider>& offsetSlider() const { return offsetSlider_; }

protected:
    explicit OffsetBase(const QString& objectName) : NumFXObject(objectName) {}
    void awakeFromNib() override;
    virtual double _shapedSum(double sum) const = 0;

private:
    std::shared_ptr<NumFXSlider> offsetSlider_;
};
