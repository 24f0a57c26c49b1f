#pragma once
// The shape every remote item inspector shares (the slider, button, pop-up, colour, text,
// position, multi-button and multi-slider inspectors): the control-surface item pane's
// (CSItemInsp: the key title, the label controls, the kinds' controls below), with the remote
// items told when they are inspected.
//
// Threads: inspect / uninspect / setNeedsRefresh from any thread; refresh and the actions on main.
#include "plugins/control-surface/CSItemInsp.h"

class OSCQItemInsp : public CSItemInsp {
public:
    using CSItemInsp::CSItemInsp;

protected:
    // The item learns that it is inspected, or no longer.
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
};

// Makes and registers the eight inspectors with the inspector chain manager, once (main thread).
void registerOSCQItemInspectors();
