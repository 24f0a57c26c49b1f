#pragma once
// Follows the chosen clock's position in the measure ("/<clock>/MeasurePosition"), from the next
// value the clock publishes on. See ClockFollowerElement.
//
// Threads: as ClockFollowerElement.
#include "ui/builder/models/ClockFollowerElement.h"

class MeasurePosElement;

class MeasurePosElementDelegate : public ElementBoxDelegate {
public:
    virtual void measurePosElementUsed(MeasurePosElement* element) = 0;
};

class MeasurePosElement : public ClockFollowerElement {
public:
    static std::shared_ptr<MeasurePosElement> create(const QRectF& frame = QRectF());

    QString description() const override;
    // Kept only when it answers measurePosElementUsed.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

protected:
    using ClockFollowerElement::ClockFollowerElement;
    void _tellDelegate() override;
};
