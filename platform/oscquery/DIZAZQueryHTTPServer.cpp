#include "platform/oscquery/DIZAZQueryHTTPServer.h"

class DIZAZQueryHTTPServer::Impl {
public:
    Callbacks callbacks;
};

DIZAZQueryHTTPServer::DIZAZQueryHTTPServer() : impl_(std::make_unique<Impl>()) {}
DIZAZQueryHTTPServer::~DIZAZQueryHTTPServer() { stop(); }
void DIZAZQueryHTTPServer::setCallbacks(Callbacks callbacks) { impl_->callbacks = std::move(callbacks); }
void DIZAZQueryHTTPServer::setHTMLFolder(const QString&) {}
void DIZAZQueryHTTPServer::setStallTimeoutMs(int) {}
bool DIZAZQueryHTTPServer::start(std::uint16_t, bool) { return false; }
void DIZAZQueryHTTPServer::stop() {}
bool DIZAZQueryHTTPServer::isRunning() const { return false; }
std::uint16_t DIZAZQueryHTTPServer::port() const { return 0; }
bool DIZAZQueryHTTPServer::isAnyClientListeningTo(const QString&) const { return false; }
void DIZAZQueryHTTPServer::sendOSCPacketToListeners(const QString&, const QByteArray&) {}
void DIZAZQueryHTTPServer::sendPathEvent(const QString&, const QString&) {}
void DIZAZQueryHTTPServer::sendPathRenamed(const QString&, const QString&) {}
int DIZAZQueryHTTPServer::webSocketClientCount() const { return 0; }
