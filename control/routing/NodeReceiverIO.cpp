/*
 * Keeps one optional replacement for each input manager and answers with it, or with the class's
 * mainManager() while the slot is null. Setters swap the pointer under one shared lock, and
 * getters copy it under the same lock.
 */
#include "control/routing/NodeReceiverIO.h"

#include "control/input/M5DMXManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"

#include <mutex>

namespace {

std::mutex gLock;   // a leaf: held only to copy or swap the pointers
std::shared_ptr<M5MIDIManager> gMIDI;
std::shared_ptr<M5OSCManager> gOSC;
std::shared_ptr<M5DMXManager> gDMX;

template <class T> void put(std::shared_ptr<T>& slot, std::shared_ptr<T> manager)
{
    std::lock_guard g(gLock);
    // The swap leaves the old manager in the parameter, which outlives the guard, so if this was
    // its last reference its destructor runs without gLock held.
    slot.swap(manager);
}

// The manager set in its slot, else the application's (made outside the lock).
template <class T> std::shared_ptr<T> managerIn(const std::shared_ptr<T>& slot)
{
    std::shared_ptr<T> set;
    {
        std::lock_guard g(gLock);
        set = slot;
    }
    return set ? set : T::mainManager();
}

} // namespace

std::shared_ptr<M5MIDIManager> NodeReceiverIO::midiManager() { return managerIn(gMIDI); }
std::shared_ptr<M5OSCManager> NodeReceiverIO::oscManager() { return managerIn(gOSC); }
std::shared_ptr<M5DMXManager> NodeReceiverIO::dmxManager() { return managerIn(gDMX); }

void NodeReceiverIO::setMIDIManager(std::shared_ptr<M5MIDIManager> manager) { put(gMIDI, std::move(manager)); }
void NodeReceiverIO::setOSCManager(std::shared_ptr<M5OSCManager> manager) { put(gOSC, std::move(manager)); }
void NodeReceiverIO::setDMXManager(std::shared_ptr<M5DMXManager> manager) { put(gDMX, std::move(manager)); }
