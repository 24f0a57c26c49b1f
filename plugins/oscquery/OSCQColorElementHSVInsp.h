#pragma once
// "OSCQuery Color Wheel": the remote colour item's label and its publish type bits (RGB, HSV).
// Threads: as OSCQItemInsp.
#include "plugins/control-surface/ColorPublishInsp.h"
#include "plugins/oscquery/OSCQItemInsp.h"
#include "plugins/oscquery/models/OSCQColorElementHSV.h"

class OSCQColorElementHSVInspector : public ColorPublishInsp<OSCQItemInsp, OSCQColorElementHSV> {
public:
    OSCQColorElementHSVInspector();

protected:
    int _publishType(const OSCQColorElementHSV& element) const override;
    void _setPublishType(OSCQColorElementHSV& element, int type) const override;
};
