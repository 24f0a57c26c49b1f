#include "shell/TestHooksOSCQuery.h"

#include "control/input/M5OSCManager.h"
#include "platform/oscquery/DIZAZQueryRemoteServer.h"
#include "shell/TestHooksSupport.h"

#include <QJsonArray>
#include <QJsonObject>

// "testHookOSCQueryStatePath" gets (XML property list, when it changed) "running", "webPort"
// (the server's TCP port, 0 while stopped) and "oscPort" (its OSC input port).
// "testHookOSCQueryCommandsPath" runs, for set-up, what a control surface would do:
//   {"op": "addNode", "address", "type" (type tags), "description", "range" (array)}: a node of
//   the own OSCQuery space, its containers made on the way;
//   {"op": "publish", "address", "value" (number)}: a float published to that node and to the
//   clients that LISTEN to it;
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
    const QString op = command.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("addRemote")) {
        const int port = command.value(QStringLiteral("port")).toInt();
        if (port > 0 && port <= 65535)
            DIZAZQueryRemoteServer::addServerAtAddress(command.value(QStringLiteral("host")).toString(), std::uint16_t(port));
        return;
    }
    const QString address = command.value(QStringLiteral("address")).toString();
    if (address.isEmpty())
        return;
    if (op == QLatin1String("addNode")) {
        const OSCNode::Ptr node = M5OSCManager::oscQueryAddressSpace()->findNodeForAddress(address, true);
        if (!node)
            return;
        node->setNodeType(OSCNodeTypeFloat);
        node->setTypeTagString(command.value(QStringLiteral("type")).toString());
        node->setOSCDescription(command.value(QStringLiteral("description")).toString());
        node->setRange(command.value(QStringLiteral("range")).toArray().toVariantList());
    } else if (op == QLatin1String("publish")) {
        auto msg = OSCMessage::createWithAddress(address);
        msg->addFloat(float(command.value(QStringLiteral("value")).toDouble()));
        M5OSCManager::publishToOSCQuery(msg);
    }
}

} // namespace

void TestHooksOSCQuery::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, oscQueryState, runOSCQueryCommand);
}
