#pragma once
// "OSCQuery Position": the remote position item's label and whether it publishes normalised values.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQNormalizeInsp.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"

class OSCQPositionElementInspector : public OSCQNormalizeInsp<OSCQPositionElement> {
public:
    OSCQPositionElementInspector();

protected:
    std::optional<LabelItem> _labelItem() const override;
};
