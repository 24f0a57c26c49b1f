#pragma once
// Zero-conf browsing for OSC services of one type, through the Avahi client (PLZeroConf): every
// resolved service goes to serviceResolved, which subclasses override. With no Avahi daemon, or a
// loopback-only network, it browses nothing and the log says so once. Main thread; serviceResolved
// on Avahi's thread.
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class OSCManager;
class PLZeroConf;

// The type OSC inputs are advertised as and OSC outputs are browsed for.
inline const QString kOSCZeroConfServiceType = QStringLiteral("_osc._udp");

// A resolved service: its name and its addresses in the order found.
struct OSCZeroConfService {
    struct Address {
        int family = 0;           // 2 IPv4, 10 IPv6 (the socket address families)
        QString host;             // text form: dotted for IPv4
        std::uint16_t port = 0;   // host byte order
    };
    QString name;
    QList<Address> addresses;
};

class OSCZeroConfManager {
public:
    // `oscManager` is non-owning: the manager owns this object and outlives it.
    OSCZeroConfManager(OSCManager* oscManager, const QString& serviceType);
    // Stops browsing and waits for a resolution in progress.
    virtual ~OSCZeroConfManager();
    OSCZeroConfManager(const OSCZeroConfManager&) = delete;
    OSCZeroConfManager& operator=(const OSCZeroConfManager&) = delete;

    OSCManager* oscManager() const { return oscManager_; }
    const QString& serviceType() const { return serviceType_; }
    bool isBrowsing() const;

    // Browses the type afresh, so that every service on the network is resolved again for this
    // manager. The OSC manager calls it once the manager is in place (never from a constructor:
    // a resolution may arrive at once, on another thread).
    void startBrowsing();

    // One resolved service of the browsed type. Nothing in the base class.
    virtual void serviceResolved(const OSCZeroConfService& service);

    // The process's browser of `serviceType` (one Avahi client a type, never destroyed).
    static PLZeroConf& zeroConfForType(const QString& serviceType);

private:
    OSCManager* oscManager_;
    QString serviceType_;
    int callbacks_ = 0;   // the browser's number for this manager's callbacks, 0 before startBrowsing
};
