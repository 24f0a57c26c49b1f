#pragma once
// The network rows: zero-conf browsing (Avahi on the system bus), multicast sends (one 46-byte
// multicast DNS query, only where the network switch allows multicast) and incoming connections
// (firewalld over D-Bus; "Unknown" when there is none to ask). Each probe runs on the module's
// own queue; every answer comes back through updateStatus on the main thread.
#include "prefs/models/PermissionModule.h"

#include "platform/foundation/SerialQueue.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <cstdint>

class BonjourPermissionModule : public PermissionModule {
public:
    static std::shared_ptr<BonjourPermissionModule> create() { return std::shared_ptr<BonjourPermissionModule>(new BonjourPermissionModule); }
    QString className() const override { return QStringLiteral("BonjourPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("bonjour"); }
    QString permissionName() const override { return QStringLiteral("Bonjour"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to discover services on the local network using Bonjour.");
    }
    bool statusCheckIsAsync() const override { return true; }
    static QStringList defaultServiceTypes() { return {QStringLiteral("_http._tcp")}; }
    QStringList serviceTypes() const { return serviceTypes_; }
    void setServiceTypes(const QStringList& types) { serviceTypes_ = types; }

    // Check states: 0 not checked, 1 browsing works, 2 refused, 3 inconclusive, 4 checking.
    qint64 cachedStatus() const { return cachedStatus_.load(); }
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    QString remedyText() const override;
    void requestPermissionOrOpenSettings() override { recheckWithBrowse(); }
    // A newer check makes the answers of older ones count for nothing.
    void recheckWithBrowse();

protected:
    void updateButtonForCurrentStatus() override;

private:
    QStringList serviceTypes_ = defaultServiceTypes();
    std::atomic<qint64> cachedStatus_{0};
    std::atomic<std::uint64_t> checkGeneration_{0};
    std::atomic<bool> zeroConfOff_{false};
    SerialQueue browserQueue_{QStringLiteral("com.palund.bonjour.browser")};
};

class MulticastSendPermissionModule : public PermissionModule {
public:
    static std::shared_ptr<MulticastSendPermissionModule> create() { return std::shared_ptr<MulticastSendPermissionModule>(new MulticastSendPermissionModule); }
    QString className() const override { return QStringLiteral("MulticastSendPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("multicast-send"); }
    QString permissionName() const override { return QStringLiteral("Multicast Send"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to send UDP multicast packets on the local network.");
    }
    bool statusCheckIsAsync() const override { return true; }

    // The probe: a multicast DNS query for the DNS-SD service enumeration name in "local".
    static QByteArray probeDatagram();
    // Sends it once to 224.0.0.251:5353; false when the network switch forbids it (nothing is
    // sent then), the socket can't be made or the send fails.
    static bool canSendMulticast();
    // The same send to a given IPv4 address and port (host order), still under the switch.
    static bool sendProbe(std::uint32_t ipv4HostOrder, std::uint16_t port);

    // Check states: 0 not checked, 1 a send went out, 2 sends keep failing, 3 testing.
    qint64 cachedStatus() const { return cachedStatus_.load(); }
    bool isPolling() const { return isPolling_.load(); }
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    QString remedyText() const override;
    void requestPermissionOrOpenSettings() override;
    // Up to five sends, the first after half a second and then one a second.
    void checkWithPolling();

protected:
    void updateButtonForCurrentStatus() override;

private:
    void attempt(int number);
    std::atomic<qint64> cachedStatus_{0};
    std::atomic<bool> isPolling_{false};
    std::atomic<bool> forbidden_{false};
    SerialQueue checkQueue_{QStringLiteral("com.palund.multicast.check")};
};

class IncomingNetworkDataPermissionModule : public PermissionModule {
public:
    static std::shared_ptr<IncomingNetworkDataPermissionModule> create();
    QString className() const override { return QStringLiteral("IncomingNetworkDataPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("incoming-network-data"); }
    QString permissionName() const override { return QStringLiteral("Incoming Network Data"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Checks whether the firewall allows this app to accept incoming network connections.");
    }
    bool statusCheckIsAsync() const override { return true; }

    // Check states: 0 unknown, 1 firewall off, 2 allowed, 3 blocked, 4 not in the firewall's
    // list, 5 checking.
    qint64 cachedStatus() const { return cachedStatus_.load(); }
    // firewalld's answer: 1 when it isn't running, 4 when it runs (which ports it lets in is its
    // zones' business), 0 when there is no bus or no firewalld to ask.
    static qint64 appFirewallStatus();
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    QString remedyText() const override;
    void requestPermissionOrOpenSettings() override { performCheck(); }
    void performCheck();

protected:
    void updateButtonForCurrentStatus() override;

private:
    std::atomic<qint64> cachedStatus_{0};
    SerialQueue checkQueue_{QStringLiteral("com.palund.incomingnetworkdata.check")};
};
