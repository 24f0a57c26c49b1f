#pragma once
// Control-input managers for the shell's tests: the OSC manager on its own address space, a MIDI
// manager with no system MIDI, a DMX manager on a free loopback port (not started until the
// launch starts it). All on the standard defaults of the test program.
#include "shell/ControlInputLaunch.h"

#include "platform/osc/OSCAddressSpace.h"

namespace shelltest {

inline ControlInputManagers testManagers()
{
    ControlInputManagers m;
    m.osc = M5OSCManager::create(OSCAddressSpace::createWithName());
    m.midi = M5MIDIManager::create(M5MIDIManagerSettings{});
    m.dmx = M5DMXManager::create(PLLightingSettings{0, 0});
    return m;
}

} // namespace shelltest
