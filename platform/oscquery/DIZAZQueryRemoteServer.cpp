#include "platform/oscquery/DIZAZQueryRemoteServer.h"

class DIZAZQueryRemoteServer::Impl {
public:
    QString host;
    std::uint16_t port = 0;
    QString bonjourName;
};

QList<std::shared_ptr<DIZAZQueryRemoteServer>> DIZAZQueryRemoteServer::remoteServers() { return {}; }
QStringList DIZAZQueryRemoteServer::hostIPv4Addresses() { return {}; }
std::shared_ptr<DIZAZQueryRemoteServer> DIZAZQueryRemoteServer::addServerAtAddress(const QString&, std::uint16_t, const QString&)
{
    return {};
}
void DIZAZQueryRemoteServer::removeServerAtAddress(const QString&, std::uint16_t) {}
void DIZAZQueryRemoteServer::startDiscovery() {}

DIZAZQueryRemoteServer::DIZAZQueryRemoteServer(const QString& host, std::uint16_t port, const QString& bonjourName)
    : impl_(std::make_unique<Impl>())
{
    impl_->host = host;
    impl_->port = port;
    impl_->bonjourName = bonjourName;
}
DIZAZQueryRemoteServer::~DIZAZQueryRemoteServer() = default;
QString DIZAZQueryRemoteServer::bonjourName() const { return impl_->bonjourName; }
QString DIZAZQueryRemoteServer::oscName() const { return {}; }
QString DIZAZQueryRemoteServer::webServerAddressString() const { return impl_->host; }
std::uint16_t DIZAZQueryRemoteServer::webServerPort() const { return impl_->port; }
QString DIZAZQueryRemoteServer::oscServerAddressString() const { return {}; }
std::uint16_t DIZAZQueryRemoteServer::oscServerPort() const { return 0; }
bool DIZAZQueryRemoteServer::refreshHostInfoWithStallTimeout(double) { return false; }
std::optional<QJsonObject> DIZAZQueryRemoteServer::jsonObjectForOSCMethodAtAddress(const QString&, const QString&, double)
{
    return std::nullopt;
}
bool DIZAZQueryRemoteServer::websocketWentOffline() const { return true; }
void DIZAZQueryRemoteServer::startListeningTo(const QString&) {}
void DIZAZQueryRemoteServer::stopListeningTo(const QString&) {}
void DIZAZQueryRemoteServer::addDelegate(const std::weak_ptr<DIZAZQueryRemoteServerDelegate>&) {}
void DIZAZQueryRemoteServer::removeDelegate(const DIZAZQueryRemoteServerDelegate*) {}
void DIZAZQueryRemoteServer::setRetryClock(DIZAZQueryRetrySchedule::Clock) {}
double DIZAZQueryRemoteServer::nextWebSocketAttemptTime() const { return 0; }
