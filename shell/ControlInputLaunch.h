#pragma once
// The OSC, MIDI and DMX managers as launch and termination drive them. At launch it does what
// the OSC, MIDI and DMX preference panes do when they load their settings: the OSC ports and
// dedicated sources from the defaults (one default input when none is stored) and the OSCQuery
// server switched by "oscqEnabled" (on when unset); the MIDI dedicated sources and source
// enable states; the stored "dmxManager" ports (loaded on a thread of their own) or, on a first
// launch, kFirstLaunchDMXInputs dedicated inputs, and Art-Net started unless
// "preferredArtNetInterface" is "Disabled". Termination deletes the DMX ports and stops Art-Net;
// the OSC and MIDI managers run on until the process exits, where closeForExit stops their
// threads and sockets.
//
// Built, used and destroyed on main. The DMX load thread only calls the DMX manager's
// loadSnapshot, which locks its own lists.
#include "control/input/M5DMXManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"

#include <memory>
#include <thread>

class UserDefaults;

struct ControlInputManagers {
    M5OSCManager::Ptr osc;
    M5MIDIManager::Ptr midi;
    M5DMXManager::Ptr dmx;
    UserDefaults* defaults = nullptr;   // non-owning; the standard store when null

    // The application's: each manager's mainManager, taken in the order OSC, MIDI, DMX (making
    // one starts it: the OSCQuery input, the MIDI clients and threads, the Art-Net threads).
    static ControlInputManagers application();
};

class ControlInputLaunch {
public:
    static const QString kDMXManagerDefaultsKey;          // "dmxManager"
    static const QString kArtNetInterfaceDefaultsKey;     // "preferredArtNetInterface"
    // The DMX pane's input count field on a first launch: one universe in, so that Art-Net
    // input reaches /DMX/1/<channel> without any set-up.
    static constexpr int kFirstLaunchDMXInputs = 1;
    static constexpr int kFirstLaunchDMXOutputs = 0;

    explicit ControlInputLaunch(ControlInputManagers managers);
    ~ControlInputLaunch();   // waits for a DMX load still running
    ControlInputLaunch(const ControlInputLaunch&) = delete;
    ControlInputLaunch& operator=(const ControlInputLaunch&) = delete;

    const ControlInputManagers& managers() const { return managers_; }

    void loadPreferences();
    // Waits for the launch's DMX load, then the DMX manager's deleteAllPorts and stop.
    void stopDMX();
    // The process's last step: the OSC ports, the OSCQuery input and the MIDI manager stop and
    // close. Later calls do nothing.
    void closeForExit();

private:
    UserDefaults& defaults() const;
    void loadOSC();
    void loadMIDI();
    void loadDMX();
    void joinDMXLoad();

    ControlInputManagers managers_;
    std::thread dmxLoad_;
    bool closed_ = false;
};
