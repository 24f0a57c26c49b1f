#pragma once
// Zero-conf for "_oscjson._tcp": the OSCQuery servers this application advertises and the peers'
// servers it browses for, through the OSC framework's Avahi client (PLZeroConf). With no Avahi
// daemon, or a loopback-only network, it says so once in the log and does nothing; servers can
// still be given by address.
#include "platform/osc/PLZeroConf.h"

#include <QString>

inline const QString kDIZAZQueryZeroConfServiceType = QStringLiteral("_oscjson._tcp");

using DIZAZQueryZeroConfService = PLZeroConfService;

class DIZAZQueryZeroConf {
public:
    static PLZeroConf& defaultZeroConf();
};
