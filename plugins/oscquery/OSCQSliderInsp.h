#pragma once
// "OSCQuery Slider": the remote slider's label and whether it publishes normalised values.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQNormalizeInsp.h"
#include "plugins/oscquery/models/OSCQSlider.h"

class OSCQSliderInspector : public OSCQNormalizeInsp<OSCQSlider> {
public:
    OSCQSliderInspector();

protected:
    std::optional<LabelItem> _labelItem() const override;
};
