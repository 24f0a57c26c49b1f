#include "shell/TestHooksHID.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/hid/PLHIDManager.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>

// "testHookHIDCommandsPath" runs, for set-up:
//   {"op": "plug", "id", "product", "location"}  a game pad with an X axis (0..255, cookie
//                                                 3 << 16) and Button 1 (cookie 1 << 16 | 0x130)
//   {"op": "move", "id", "cookie", "value"}       a value change of one element
//   {"op": "unplug", "id"}

namespace {

const QString kCommandsPathKey = QStringLiteral("testHookHIDCommandsPath");

void runHIDCommand(const PLHIDScriptedBackend::Ptr& backend, const QJsonObject& c)
{
    const QString op = c.value(QStringLiteral("op")).toString();
    const QString id = c.value(QStringLiteral("id")).toString();
    if (op == QLatin1String("plug")) {
        PLHIDDeviceInfo info;
        info.id = id;
        info.product = c.value(QStringLiteral("product")).toString();
        info.usagePage = 1;
        info.usage = 5;
        if (c.contains(QStringLiteral("location")))
            info.location = c.value(QStringLiteral("location")).toInteger();
        backend->plug(info, {{PLHIDElementAxis, 3u << 16, 1, 0x30, 0, 255}, {PLHIDElementButton, (1u << 16) | 0x130, 9, 1, 0, 1}});
    } else if (op == QLatin1String("move")) {
        backend->move(id, uint32_t(c.value(QStringLiteral("cookie")).toInteger()), c.value(QStringLiteral("value")).toInteger());
    } else if (op == QLatin1String("unplug")) {
        backend->unplug(id);
    }
}

} // namespace

void TestHooksHID::applyAtLaunch()
{
    if (UserDefaults::standardUserDefaults().objectForKey(kCommandsPathKey).toString().isEmpty())
        return;
    const auto backend = PLHIDScriptedBackend::create();
    PLHIDManager::useBackendForMainManager(backend);
    driveStateAndCommands(QString(), kCommandsPathKey, [] { return QVariantMap(); },
                          [backend](const QJsonObject& c) { runHIDCommand(backend, c); });
}
