#include "shell/TestHooksWii.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/wiimote/WKBackend.h"
#include "platform/wiimote/WiimoteKit.h"
#include "shell/TestHooksSupport.h"

#include <QJsonObject>

// "testHookWiiCommandsPath" runs, for set-up:
//   {"op": "plug", "id", "address", "extension"}   a remote comes up (extension 0, 1 or 2)
//   {"op": "button", "id", "source", "bit", "up"}  a press (up false) or release
//   {"op": "accel", "id", "source", "x", "y", "z"}
//   {"op": "extension", "id", "extension"}
//   {"op": "unplug", "id"}
// and "testHookWiiStatePath" (optional) gets {"leds": {id: the LED bits the remote was sent}}.

namespace {

const QString kCommandsPathKey = QStringLiteral("testHookWiiCommandsPath");
const QString kStatePathKey = QStringLiteral("testHookWiiStatePath");

void runWiiCommand(const WKScriptedBackend::Ptr& backend, const QJsonObject& c)
{
    const QString op = c.value(QStringLiteral("op")).toString();
    const QString id = c.value(QStringLiteral("id")).toString();
    if (op == QLatin1String("plug")) {
        backend->plug(id, c.value(QStringLiteral("address")).toString(), c.value(QStringLiteral("extension")).toInt());
    } else if (op == QLatin1String("button") || op == QLatin1String("accel")) {
        WKEvent e;
        e.source = c.value(QStringLiteral("source")).toInt();
        e.type = op == QLatin1String("button") ? 0 : 1;
        e.button = uint32_t(c.value(QStringLiteral("bit")).toInteger());
        e.buttonIsUp = c.value(QStringLiteral("up")).toBool();
        e.x = c.value(QStringLiteral("x")).toDouble();
        e.y = c.value(QStringLiteral("y")).toDouble();
        e.z = c.value(QStringLiteral("z")).toDouble();
        backend->send(id, e);
    } else if (op == QLatin1String("extension")) {
        backend->setExtension(id, c.value(QStringLiteral("extension")).toInt());
    } else if (op == QLatin1String("unplug")) {
        backend->unplug(id);
    }
}

} // namespace

void TestHooksWii::applyAtLaunch()
{
    if (UserDefaults::standardUserDefaults().objectForKey(kCommandsPathKey).toString().isEmpty())
        return;
    const auto backend = WKScriptedBackend::create();
    WKUseDefaultBackend(backend);
    driveStateAndCommands(kStatePathKey, kCommandsPathKey, [backend] {
        QVariantMap leds;
        for (const QString& id : backend->attachedDevices())
            leds.insert(id, backend->leds(id));
        return QVariantMap{{QStringLiteral("leds"), leds}};
    },
                          [backend](const QJsonObject& c) { runWiiCommand(backend, c); });
}
