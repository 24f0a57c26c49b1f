#include "platform/osc/OSCZeroConfManager.h"

#include "platform/osc/PLZeroConf.h"

#include <QHash>
#include <mutex>

PLZeroConf& OSCZeroConfManager::zeroConfForType(const QString& serviceType)
{
    // Never destroyed: Avahi's thread may be in a callback at exit, and ports torn down by other
    // statics' destructors still withdraw.
    static auto* lock = new std::mutex;
    static auto* browsers = new QHash<QString, PLZeroConf*>;
    std::lock_guard g(*lock);
    PLZeroConf*& z = (*browsers)[serviceType];
    if (!z)
        z = new PLZeroConf(serviceType, QStringLiteral("OSC"), QStringLiteral("outputs are made by hand"));
    return *z;
}

OSCZeroConfManager::OSCZeroConfManager(OSCManager* oscManager, const QString& serviceType)
    : oscManager_(oscManager), serviceType_(serviceType)
{
}

OSCZeroConfManager::~OSCZeroConfManager()
{
    // Only while the browser still calls this manager: a successor's browse goes on.
    if (callbacks_)
        zeroConfForType(serviceType_).stopBrowsing(callbacks_);
}

bool OSCZeroConfManager::isBrowsing() const { return callbacks_ && zeroConfForType(serviceType_).isBrowsing(); }

void OSCZeroConfManager::startBrowsing()
{
    PLZeroConf& z = zeroConfForType(serviceType_);
    // A new browser reports every service again, also those the last manager heard of.
    z.stopBrowsing();
    callbacks_ = z.startBrowsing(
        [this](const PLZeroConfService& s) {
            OSCZeroConfService service;
            service.name = s.name;
            service.addresses.append({2, s.host, s.port});
            serviceResolved(service);
        },
        nullptr);
}

void OSCZeroConfManager::serviceResolved(const OSCZeroConfService& service) { (void)service; }
