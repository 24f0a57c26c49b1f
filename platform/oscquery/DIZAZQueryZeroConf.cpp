#include "platform/oscquery/DIZAZQueryZeroConf.h"

PLZeroConf& DIZAZQueryZeroConf::defaultZeroConf()
{
    // Never destroyed: the poll thread may be in a callback at exit.
    static PLZeroConf* z = new PLZeroConf(kDIZAZQueryZeroConfServiceType, QStringLiteral("OSCQuery"),
                                          QStringLiteral("servers are given by address"));
    return *z;
}
