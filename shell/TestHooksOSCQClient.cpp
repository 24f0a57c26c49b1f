#include "shell/TestHooksOSCQClient.h"

#include "control/input/M5OSCQueryManager.h"
#include "platform/oscquery/DIZAZQueryRemoteServer.h"
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/oscquery/OSCQueryClientView.h"
#include "plugins/oscquery/models/OSCQRemoteItem.h"
#include "plugins/oscquery/models/OSCQSlider.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>

// "testHookOSCQClientStatePath" gets (XML property list, when it changed) "servers" (the listed
// remote servers' full names) and "clients": per OSCQuery Client plugin its "name", "server" (the
// chosen full name) and "items" in order, each {"key", "type" (the item kind's name), "value" (a
// slider's value in its range)}.
// "testHookOSCQClientCommandsPath" runs, for set-up:
//   {"op": "addServer", "host", "port"}: a remote OSCQuery server given by address.

namespace {

const QString kStatePathKey = QStringLiteral("testHookOSCQClientStatePath");
const QString kCommandsPathKey = QStringLiteral("testHookOSCQClientCommandsPath");

QVariantMap clientState()
{
    QVariantList servers;
    for (const auto& s : M5OSCQueryManager::mainManager()->servers())
        servers.append(s->fullName());
    QVariantList clients;
    for (const auto& c : livePluginsOfKind<OSCQueryClient>()) {
        QVariantList items;
        if (const auto view = c->clientView())
            for (const auto& item : view->itemArray()) {
                QVariantMap entry{{QStringLiteral("key"), item->key()}};
                if (const auto remote = std::dynamic_pointer_cast<OSCQRemoteItem>(item))
                    entry.insert(QStringLiteral("type"), remote->itemTypeString());
                if (const auto slider = std::dynamic_pointer_cast<OSCQSlider>(item))
                    entry.insert(QStringLiteral("value"), slider->sliderObject()->rangedValue());
                items.append(entry);
            }
        clients.append(QVariantMap{{QStringLiteral("name"), c->pluginName()},
                                   {QStringLiteral("server"), c->desiredServerFullName()},
                                   {QStringLiteral("items"), items}});
    }
    return {{QStringLiteral("servers"), servers}, {QStringLiteral("clients"), clients}};
}

void runClientCommand(const QJsonObject& command)
{
    if (command.value(QStringLiteral("op")).toString() == QLatin1String("addServer")) {
        const int port = command.value(QStringLiteral("port")).toInt();
        if (port > 0 && port < 65536)
            DIZAZQueryRemoteServer::addServerAtAddress(command.value(QStringLiteral("host")).toString(), std::uint16_t(port));
    }
}

} // namespace

void TestHooksOSCQClient::applyAtLaunch()
{
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, clientState, runClientCommand);
}
