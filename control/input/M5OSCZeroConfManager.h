#pragma once
// The OSC manager's zero-conf browser: every resolved "_osc._udp" service becomes an output port
// of the manager labelled with the service's name, unless it is one of this application's own
// inputs or its OSCQuery input. A later resolution of the same name re-points that output.
// serviceResolved runs on the browser's thread; the manager owns this object and outlives it.
#include "platform/osc/OSCZeroConfManager.h"

class M5OSCZeroConfManager : public OSCZeroConfManager {
public:
    using OSCZeroConfManager::OSCZeroConfManager;

    void serviceResolved(const OSCZeroConfService& service) override;
};
