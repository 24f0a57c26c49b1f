#pragma once
// "OSCQuery Slider": the remote slider's label and whether it publishes normalised values.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

class OSCQSliderInspector : public OSCQItemInsp {
public:
    OSCQSliderInspector();
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    void normalizeToggleUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QCheckBox> normalizeToggle_;
};
