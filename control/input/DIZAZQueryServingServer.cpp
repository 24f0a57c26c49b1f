/*
 * Joins an HTTP server object to the delegate held by the base class. Four callbacks turn incoming
 * traffic into delegate calls, and the overrides pass outgoing packets and path notices to the
 * same HTTP object. start binds a port first and then advertises the one obtained; stop withdraws
 * the advertisement before it closes the server. Running state and port come from the HTTP object,
 * not from the base class's flag.
 */
#include "control/input/DIZAZQueryServingServer.h"

#include "platform/foundation/PLLog.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryHTTPServer.h"
#include "platform/oscquery/DIZAZQueryZeroConf.h"

DIZAZQueryServingServer::DIZAZQueryServingServer(const QString& name, std::uint16_t firstPort)
    : DIZAZQueryServer(name), firstPort_(firstPort), http_(std::make_unique<DIZAZQueryHTTPServer>())
{
    // The delegate is looked up per call: it may be set or replaced after the server exists.
    DIZAZQueryHTTPServer::Callbacks c;
    c.query = [this](const DIZAZQuery& q) {
        // The local strong pointer spans the call, so a delegate replaced or released meanwhile
        // lives until its reply is built.
        const auto d = delegate();
        std::optional<DIZAZQueryReply> r = d ? d->serverWantsReplyForQuery(*this, &q) : std::nullopt;
        // A missing delegate and one that returns no reply look the same to the client.
        return r ? *r : DIZAZQueryReply(404);
    };
    c.hostInfo = [this] {
        const auto d = delegate();
        return d ? d->hostInfoQueryFromServer(*this) : QJsonObject();
    };
    c.oscPacket = [this](const char* bytes, qsizetype sized) {
        if (const auto d = delegate())
            d->serverReceivedOSCPacket(*this, bytes, sized);
    };
    c.wantsToListenTo = [this](const QString& address) {
        const auto d = delegate();
        return d && d->serverWantsToListenTo(*this, address);
    };
    http_->setCallbacks(std::move(c));
}

// The callbacks capture this, so serving is stopped before the members and the base part they use
// are destroyed.
DIZAZQueryServingServer::~DIZAZQueryServingServer() { http_->stop(); }

void DIZAZQueryServingServer::start()
{
    // A second pass would overwrite the token of the running advertisement, which could then no
    // longer be withdrawn.
    if (http_->isRunning())
        return;
    http_->setHTMLFolder(htmlDirectory());
    if (!http_->start(firstPort_, true)) {
        PLLog("\t\terr: the OSCQuery server \"%s\" found no TCP port from %u, in %s", qPrintable(name()), unsigned(firstPort_), __func__);
        return;
    }
    PLLog("OSCQuery server \"%s\" serves on TCP port %u", qPrintable(name()), unsigned(http_->port()));
    // Clients find it by zero-conf where an Avahi daemon runs; elsewhere they are given the port.
    const QString advertised = bonjourName().isEmpty() ? name() : bonjourName();
    advertisement_.store(DIZAZQueryZeroConf::defaultZeroConf().advertise(advertised, http_->port()));
}

void DIZAZQueryServingServer::stop()
{
    // Taking and clearing the token in one step means a repeated stop withdraws nothing; 0 stands
    // for not advertised.
    if (const int token = advertisement_.exchange(0))
        DIZAZQueryZeroConf::defaultZeroConf().withdraw(token);
    http_->stop();
}

bool DIZAZQueryServingServer::isRunning() const { return http_->isRunning(); }

bool DIZAZQueryServingServer::isAnyClientListeningToOSCAddress(const QString& address) const
{
    return http_->isAnyClientListeningTo(address);
}

void DIZAZQueryServingServer::sendOSCPacketDataToClientsListeningToOSCAddress(const QByteArray& packet, const QString& address)
{
    http_->sendOSCPacketToListeners(address, packet);
}

void DIZAZQueryServingServer::sendPathAddedToClients(const QString& path) { http_->sendPathEvent(kPLOSCQ_WS_PathAdded, path); }

void DIZAZQueryServingServer::sendPathChangedToClients(const QString& path) { http_->sendPathEvent(kPLOSCQ_WS_PathChanged, path); }

void DIZAZQueryServingServer::sendPathRenamedToClients(const QString& from, const QString& to) { http_->sendPathRenamed(from, to); }

void DIZAZQueryServingServer::sendPathRemovedToClients(const QString& path) { http_->sendPathEvent(kPLOSCQ_WS_PathRemoved, path); }

std::uint16_t DIZAZQueryServingServer::webServerPort() const { return http_->port(); }
