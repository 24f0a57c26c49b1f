#pragma once
// Zero-conf browsing for OSC services of one type. This build has no zero-conf service to talk
// to, and a loopback-only network allows none: the manager browses nothing and says so once in
// the log. The interface stays so that subclasses (and a later back end) call serviceResolved
// for every resolved service. Main thread; serviceResolved on the browser's thread.
#include <QList>
#include <QString>
#include <cstdint>

class OSCManager;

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
    virtual ~OSCZeroConfManager() = default;
    OSCZeroConfManager(const OSCZeroConfManager&) = delete;
    OSCZeroConfManager& operator=(const OSCZeroConfManager&) = delete;

    OSCManager* oscManager() const { return oscManager_; }
    const QString& serviceType() const { return serviceType_; }
    bool isBrowsing() const { return false; }

    // One resolved service of the browsed type. Nothing in the base class.
    virtual void serviceResolved(const OSCZeroConfService& service);

private:
    OSCManager* oscManager_;
    QString serviceType_;
};
