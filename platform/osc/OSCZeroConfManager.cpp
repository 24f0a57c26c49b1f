#include "platform/osc/OSCZeroConfManager.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"

#include <atomic>

OSCZeroConfManager::OSCZeroConfManager(OSCManager* oscManager, const QString& serviceType)
    : oscManager_(oscManager), serviceType_(serviceType)
{
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    if (!PLNetworkAllowsZeroConf())
        PLLog("OSC zero-conf: not browsing for %s: the network is loopback-only", qPrintable(serviceType));
    else
        PLLog("OSC zero-conf: not browsing for %s: no zero-conf service is available in this build", qPrintable(serviceType));
}

void OSCZeroConfManager::serviceResolved(const OSCZeroConfService& service) { (void)service; }
