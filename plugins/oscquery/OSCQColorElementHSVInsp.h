#pragma once
// "OSCQuery Color Wheel": the remote colour item's label and its publish type bits (RGB, HSV).
// Turning the label off greys the field but leaves its text until the next refresh.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

class OSCQColorElementHSVInspector : public OSCQItemInsp {
public:
    OSCQColorElementHSVInspector();
    QCheckBox* publishRGBButton() const { return publishRGBButton_.data(); }
    QCheckBox* publishHSVButton() const { return publishHSVButton_.data(); }
    void publishButtonUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;
    bool _emptiesFieldOnLabelOff() const override { return false; }

private:
    QPointer<QCheckBox> publishRGBButton_;
    QPointer<QCheckBox> publishHSVButton_;
};
