#pragma once
// Zero-conf for one service type through the Avahi client: advertise a port under a name, and
// browse for the peers' services. With no Avahi daemon, or a loopback-only network, it says so
// once in the log and does nothing; the peers can still be given by address. The browse callbacks
// run on Avahi's poll thread; everything else from any thread.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

struct PLZeroConfService {
    QString name;
    QString host;           // dotted IPv4
    std::uint16_t port = 0; // host byte order
};

class PLZeroConf {
public:
    using Resolved = std::function<void(const PLZeroConfService&)>;
    using Removed = std::function<void(const QString& name)>;

    // `what` names the services in log lines ("OSCQuery"), `byHand` says what the user does
    // instead when discovery is off ("servers are given by address").
    PLZeroConf(const QString& serviceType, const QString& what, const QString& byHand);
    ~PLZeroConf();
    PLZeroConf(const PLZeroConf&) = delete;
    PLZeroConf& operator=(const PLZeroConf&) = delete;

    const QString& serviceType() const;

    // Whether the Avahi daemon answered and the network allows zero-conf. The first call connects.
    bool isAvailable();

    // Advertises `port` as `name`; returns a token for withdraw, 0 when not advertised. Avahi may
    // rename on a collision.
    int advertise(const QString& name, std::uint16_t port);
    void withdraw(int token);

    // Starts browsing (once): every resolved service goes to `resolved`, every vanished one to
    // `removed`. Later calls replace the callbacks. Returns the callbacks' number, for stopBrowsing.
    int startBrowsing(Resolved resolved, Removed removed);
    // Stops browsing and drops the callbacks (given a number, only while those callbacks are the
    // ones set); returns once no callback runs any more, so what they reach may go away
    // afterwards. Not from inside a callback.
    void stopBrowsing(int callbacks = 0);
    bool isBrowsing() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};
