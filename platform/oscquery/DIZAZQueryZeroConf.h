#pragma once
// Zero-conf for "_oscjson._tcp" through the Avahi client: advertise a server's port under a name,
// and browse for the peers' servers. With no Avahi daemon, or a loopback-only network, it says so
// once in the log and does nothing; servers can still be given by address. The browse callbacks
// run on Avahi's poll thread; everything else from any thread.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

inline const QString kDIZAZQueryZeroConfServiceType = QStringLiteral("_oscjson._tcp");

struct DIZAZQueryZeroConfService {
    QString name;
    QString host;           // dotted IPv4
    std::uint16_t port = 0; // host byte order
};

class DIZAZQueryZeroConf {
public:
    using Resolved = std::function<void(const DIZAZQueryZeroConfService&)>;
    using Removed = std::function<void(const QString& name)>;

    static DIZAZQueryZeroConf& defaultZeroConf();
    ~DIZAZQueryZeroConf();

    // Whether the Avahi daemon answered and the network allows zero-conf.
    bool isAvailable();

    // Advertises `port` as `name`; returns a token for withdraw, 0 when not advertised. Avahi may
    // rename on a collision.
    int advertise(const QString& name, std::uint16_t port);
    void withdraw(int token);

    // Starts browsing (once): every resolved service goes to `resolved`, every vanished one to
    // `removed`. Later calls replace the callbacks.
    void startBrowsing(Resolved resolved, Removed removed);
    void stopBrowsing();

    class Impl;

private:
    DIZAZQueryZeroConf();
    std::unique_ptr<Impl> impl_;
};
