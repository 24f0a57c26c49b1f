#pragma once
// "OSCQuery String": the remote text item's label.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

class OSCQStringElementInspector : public OSCQItemInsp {
public:
    OSCQStringElementInspector();

protected:
    std::optional<LabelItem> _labelItem() const override;
};
