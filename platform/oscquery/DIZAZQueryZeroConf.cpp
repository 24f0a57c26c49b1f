#include "platform/oscquery/DIZAZQueryZeroConf.h"

class DIZAZQueryZeroConf::Impl {};

DIZAZQueryZeroConf& DIZAZQueryZeroConf::defaultZeroConf()
{
    static DIZAZQueryZeroConf z;
    return z;
}
DIZAZQueryZeroConf::DIZAZQueryZeroConf() : impl_(std::make_unique<Impl>()) {}
DIZAZQueryZeroConf::~DIZAZQueryZeroConf() = default;
bool DIZAZQueryZeroConf::isAvailable() { return false; }
int DIZAZQueryZeroConf::advertise(const QString&, std::uint16_t) { return 0; }
void DIZAZQueryZeroConf::withdraw(int) {}
void DIZAZQueryZeroConf::startBrowsing(Resolved, Removed) {}
void DIZAZQueryZeroConf::stopBrowsing() {}
