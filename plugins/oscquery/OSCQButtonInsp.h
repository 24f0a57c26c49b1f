#pragma once
// "OSCQuery Button": the remote button's label.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

class OSCQButtonInspector : public OSCQItemInsp {
public:
    OSCQButtonInspector();

protected:
    std::optional<LabelItem> _labelItem() const override;
};
