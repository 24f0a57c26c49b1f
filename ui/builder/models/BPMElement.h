#pragma once
// Follows the chosen clock's tempo ("/<clock>/BPM"). When its receiver is enabled on a clock that
// has already published a tempo, that tempo is delivered again at once. See ClockFollowerElement.
//
// Threads: as ClockFollowerElement.
#include "ui/builder/models/ClockFollowerElement.h"

class BPMElement;

class BPMElementDelegate : public ElementBoxDelegate {
public:
    virtual void bpmElementUsed(BPMElement* element) = 0;
};

class BPMElement : public ClockFollowerElement {
public:
    static std::shared_ptr<BPMElement> create(const QRectF& frame = QRectF());

    QString description() const override;
    // Kept only when it answers bpmElementUsed.
    void setDelegate(const std::shared_ptr<ElementBoxDelegate>& delegate) override;

protected:
    using ClockFollowerElement::ClockFollowerElement;
    void _tellDelegate() override;
};
