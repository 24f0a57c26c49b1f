/*
 * Restores the OSC, MIDI and DMX settings from the user defaults at launch and closes the managers
 * down at exit. A null manager is skipped. A stored DMX snapshot loads on a background thread,
 * which is joined before another load starts, before the ports are deleted, and at exit or
 * destruction.
 */
#include "shell/ControlInputLaunch.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

const QString ControlInputLaunch::kDMXManagerDefaultsKey = QStringLiteral("dmxManager");
const QString ControlInputLaunch::kArtNetInterfaceDefaultsKey = QStringLiteral("preferredArtNetInterface");

ControlInputManagers ControlInputManagers::application()
{
    ControlInputManagers m;
    m.osc = M5OSCManager::mainManager();
    m.midi = M5MIDIManager::mainManager();
    m.dmx = M5DMXManager::mainManager();
    return m;
}

ControlInputLaunch::ControlInputLaunch(ControlInputManagers managers) : managers_(std::move(managers)) {}

ControlInputLaunch::~ControlInputLaunch()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    joinDMXLoad();
}

UserDefaults& ControlInputLaunch::defaults() const
{
    return managers_.defaults ? *managers_.defaults : UserDefaults::standardUserDefaults();
}

void ControlInputLaunch::loadPreferences()
{
    loadOSC();
    loadMIDI();
    loadDMX();
}

void ControlInputLaunch::loadOSC()
{
    const auto& osc = managers_.osc;
    if (!osc)
        return;
    osc->loadPortsFromDefaults();
    osc->loadDedicatedFromDefaults();
    // The server is on unless a stored value reads as false; no usable value counts as true.
    const bool oscq = PLSnapshotValue::boolean(defaults().objectForKey(M5OSCManager::kOSCQueryEnabledDefaultsKey)).value_or(true);
    M5OSCManager::setOSCQueryServerEnabled(oscq);
}

void ControlInputLaunch::loadMIDI()
{
    const auto& midi = managers_.midi;
    if (!midi)
        return;
    midi->loadDedicatedFromDefaults();
    midi->loadSourceEnableStatesFromDefaults();
}

void ControlInputLaunch::loadDMX()
{
    const auto& dmx = managers_.dmx;
    if (!dmx)
        return;
    const QVariant stored = defaults().objectForKey(kDMXManagerDefaultsKey);
    if (stored.typeId() == QMetaType::QVariantMap) {
        // As the pane does: the launch goes on while the ports are rebuilt.
        joinDMXLoad();
        // Assigning over a joinable thread would terminate the process, hence the join before it.
        // The lambda holds its own copies of the manager pointer and the map, so the thread reads
        // no member of this object.
        dmxLoad_ = std::thread([dmx, snapshot = stored.toMap()] { dmx->loadSnapshot(snapshot); });
    } else {
        // Counting starts at the ports already there, so only the shortfall is created: with one
        // input present, the loop makes one fewer than kFirstLaunchDMXInputs. A failure is logged
        // and the loop goes on.
        for (int i = int(dmx->dedicatedInputs().lockCount()); i < kFirstLaunchDMXInputs; ++i)
            if (!dmx->createNewDedicatedInput())
                PLLog("err: could not create new dedicated port");
        for (int i = int(dmx->dedicatedOutputs().lockCount()); i < kFirstLaunchDMXOutputs; ++i)
            if (!dmx->createNewDedicatedOutput())
                PLLog("err: could not create new dedicated port");
        dmx->saveDedicatedToDefaults();
    }
    // "Automatic" (also when unset) and a named interface both let the framework choose the
    // address; only "Disabled" keeps Art-Net off.
    if (defaults().stringForKey(kArtNetInterfaceDefaultsKey) == QLatin1String("Disabled")) {
        dmx->stop();
    } else if (dmx->status() != PLLightingManager::StatusRunning && !dmx->start()) {
        PLLog("err: ArtNet manager errored out on artnet enable");
    }
}

void ControlInputLaunch::joinDMXLoad()
{
    if (dmxLoad_.joinable())
        dmxLoad_.join();
}

void ControlInputLaunch::stopDMX()
{
    // A load still running could otherwise add ports after they were deleted.
    joinDMXLoad();
    if (const auto& dmx = managers_.dmx) {
        dmx->deleteAllPorts();
        dmx->stop();
    }
}

void ControlInputLaunch::closeForExit()
{
    if (closed_)
        return;
    closed_ = true;
    joinDMXLoad();
    if (const auto& osc = managers_.osc) {
        // The OSCQuery input is the process's; it stops with the manager it delivers to.
        const OSCInPort::Ptr q = M5OSCManager::oscQueryInPort();
        // The cast gives the manager's address as the delegate interface, which is what the port
        // holds. A port that delivers to a different manager keeps running.
        if (q && q->delegate().get() == static_cast<OSCInPortDelegateProtocol*>(osc.get()))
            q->stop();
        osc->prepareToBeDeleted();
    }
    // DMX only has its load joined here; its ports are deleted in stopDMX().
    if (managers_.midi)
        managers_.midi->prepareToBeDeleted();
}
