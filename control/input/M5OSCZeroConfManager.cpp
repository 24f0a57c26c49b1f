#include "control/input/M5OSCZeroConfManager.h"

#include "control/input/M5OSCManager.h"

void M5OSCZeroConfManager::serviceResolved(const OSCZeroConfService& service)
{
    OSCManager* manager = oscManager();
    if (!manager || service.name.isEmpty())
        return;
    const OSCZeroConfService::Address* v4 = nullptr;
    for (const auto& a : service.addresses) {
        if (a.family == 2) {
            v4 = &a;
            break;
        }
    }
    if (!v4 || v4->host.isEmpty())
        return;
    const QString host = v4->host;
    const std::uint16_t port = v4->port;
    const QStringList local = OSCManager::hostIPv4Addresses();
    if (local.isEmpty())
        return;
    const bool onThisHost = local.contains(host);

    // One of our own inputs is advertised under its label: never an output to ourselves. An
    // input elsewhere that shares the name gives up the label, so labels of inputs and of
    // discovered outputs never collide.
    if (const OSCInPort::Ptr in = manager->findInputWithLabel(service.name)) {
        if (in->port() == port && (onThisHost || host == QLatin1String("127.0.0.1")))
            return;
        in->setPortLabel(manager->getUniqueInputLabel());
    }
    if (onThisHost) {
        const OSCInPort::Ptr query = M5OSCManager::oscQueryInPort();
        if (query && query->port() == port)
            return;
    }
    if (const OSCOutPort::Ptr out = manager->findOutputWithLabel(service.name))
        out->setAddressString(host, port);
    else
        manager->createNewOutputToAddress(host, port, service.name);
}
