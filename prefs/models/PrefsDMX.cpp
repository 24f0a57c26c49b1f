#include "prefs/models/PrefsDMX.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

#include <algorithm>

namespace {

const QString kInterface = QStringLiteral("preferredArtNetInterface");
const QString kSnapshot = QStringLiteral("dmxManager");
const QString kRGBW = QStringLiteral("rgbwMode");

DMXPort::Ptr portAt(const M5DMXManager::Ptr& dmx, PrefsDMX::Kind kind, int row)
{
    if (!dmx || row < 0)
        return nullptr;
    if (kind == PrefsDMX::Inputs)
        return row < int(dmx->dedicatedInputs().lockCount()) ? dmx->dedicatedInputs().lockObjectAtIndex(row) : nullptr;
    return row < int(dmx->dedicatedOutputs().lockCount()) ? dmx->dedicatedOutputs().lockObjectAtIndex(row) : nullptr;
}

} // namespace

PrefsDMX::PrefsDMX(M5DMXManager::Ptr manager) : dmx_(std::move(manager)) {}

QStringList PrefsDMX::keys()
{
    return {kInterface, kSnapshot, kRGBW};
}

PrefsDMX::Shown PrefsDMX::load(bool force)
{
    Shown s;
    UserDefaults& d = PrefsDefaults::store();
    if (force) {
        if (dmx_)
            dmx_->deleteAllPorts();
        d.setObject(QStringLiteral("Automatic"), kInterface);
        d.synchronize();
        setInterface(QStringLiteral("Automatic"));
    }
    s.interface = d.stringForKey(kInterface) == QLatin1String("Disabled") ? QStringLiteral("Disabled")
                                                                         : QStringLiteral("Automatic");
    const qint64 rgbw = d.integerForKey(kRGBW);
    s.rgbwMode = !force && rgbw >= 1 && rgbw <= 4 ? int(rgbw) : 1;
    return s;
}

std::optional<int> PrefsDMX::parseAddress(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    bool ok1 = false, ok2 = true;
    const int a = parts.value(0).trimmed().toInt(&ok1);
    if (parts.size() == 2) {
        const int b = parts[1].trimmed().toInt(&ok2);
        if (!ok1 || !ok2 || a < 0 || a > 15 || b < 0 || b > 15)
            return std::nullopt;
        return a * 16 + b;
    }
    if (parts.size() != 1 || !ok1 || a < 0 || a > 255)
        return std::nullopt;
    return a;
}

QString PrefsDMX::addressText(int address)
{
    return QStringLiteral("%1/%2").arg(address / 16).arg(address % 16);
}

int PrefsDMX::portCount(Kind kind) const
{
    if (!dmx_)
        return 0;
    return int(kind == Inputs ? dmx_->dedicatedInputs().lockCount() : dmx_->dedicatedOutputs().lockCount());
}

int PrefsDMX::addressAt(Kind kind, int row) const
{
    const DMXPort::Ptr p = portAt(dmx_, kind, row);
    return p ? p->subNet() * 16 + p->universe() : 0;
}

bool PrefsDMX::setAddress(Kind kind, int row, const QString& text)
{
    const DMXPort::Ptr p = portAt(dmx_, kind, row);
    const std::optional<int> a = parseAddress(text);
    if (!p || !a)
        return false;
    p->setSubNet(*a / 16);
    p->setUniverse(*a % 16);
    dmx_->saveDedicatedToDefaults();
    return true;
}

bool PrefsDMX::addPort(Kind kind)
{
    if (!dmx_)
        return false;
    const bool made = kind == Inputs ? bool(dmx_->createNewDedicatedInput()) : bool(dmx_->createNewDedicatedOutput());
    if (!made) {
        PLLog("err: could not create new dedicated port");
        return false;
    }
    dmx_->saveDedicatedToDefaults();
    return true;
}

void PrefsDMX::removePort(Kind kind, int row)
{
    const DMXPort::Ptr p = portAt(dmx_, kind, row);
    if (!p)
        return;
    dmx_->deletePort(p);
    dmx_->saveDedicatedToDefaults();
}

int PrefsDMX::setPortCount(Kind kind, int count)
{
    if (!dmx_)
        return 0;
    count = std::clamp(count, 0, 256);
    while (portCount(kind) < count) {
        const bool made = kind == Inputs ? bool(dmx_->createNewDedicatedInput()) : bool(dmx_->createNewDedicatedOutput());
        if (!made) {
            PLLog("err: could not create new dedicated port");
            break;
        }
    }
    while (portCount(kind) > count)
        dmx_->deletePort(portAt(dmx_, kind, portCount(kind) - 1));
    dmx_->saveDedicatedToDefaults();
    return portCount(kind);
}

void PrefsDMX::setInterface(const QString& choice)
{
    const bool disabled = choice == QLatin1String("Disabled");
    PrefsDefaults::storeSetting(kInterface, QVariant(disabled ? QStringLiteral("Disabled") : QStringLiteral("Automatic")));
    if (!dmx_)
        return;
    if (disabled)
        dmx_->stop();
    else if (dmx_->status() != PLLightingManager::StatusRunning && !dmx_->start())
        PLLog("err: ArtNet manager errored out on artnet enable");
}

void PrefsDMX::setRGBWMode(int mode)
{
    PrefsDefaults::storeSetting(kRGBW, qint64(std::clamp(mode, 1, 4)));
}
