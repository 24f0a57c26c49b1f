#include "shell/TestHooksOSCQuery.h"

#include "control/input/M5OSCManager.h"
#include "platform/oscquery/DIZAZQueryRemoteServer.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>

// "testHookOSCQueryStatePath" gets (XML property list, when it changed) "running", "webPort"
// (the server's TCP port, 0 while stopped) and "oscPort" (its OSC input port).
// "testHookOSCQueryCommandsPath" runs, for set-up:
//   {"op": "addRemote", "host", "port"}: a peer's OSCQuery server given by address, as zero-conf
//   would announce it (the registry lists it once its tree is fetched).

namespace {

const QString kStatePathKey = QStringLiteral("testHookOSCQueryStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookOSCQueryCommandsPath");

QVariantMap oscQueryState()
{
    const OSCInPort::Ptr in = M5OSCManager::oscQueryInPort();
    return {{QStringLiteral("running"), M5OSCManager::oscQueryServerEnabled()},
            {QStringLiteral("webPort"), int(M5OSCManager::oscQueryServer().webServerPort())},
            {QStringLiteral("oscPort"), in ? int(in->port()) : 0}};
}

void runOSCQueryCommand(const QJsonObject& command)
{
    if (command.value(QStringLiteral("op")).toString() != QLatin1String("addRemote"))
        return;
    const int port = command.value(QStringLiteral("port")).toInt();
    if (port > 0 && port <= 65535)
        DIZAZQueryRemoteServer::addServerAtAddress(command.value(QStringLiteral("host")).toString(), std::uint16_t(port));
}

} // namespace

void TestHooksOSCQuery::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, oscQueryState, runOSCQueryCommand);
}
