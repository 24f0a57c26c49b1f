#pragma once
// The input managers that receivers talk to for dedicated MIDI sources, echo and learn: the
// application's own (each made on first use, as its mainManager does), or others set in their
// place (tests set managers of their own).
// Any thread; the managers are read without waiting on their set-up.
#include <memory>

class M5DMXManager;
class M5MIDIManager;
class M5OSCManager;

class NodeReceiverIO {
public:
    static std::shared_ptr<M5MIDIManager> midiManager();
    static std::shared_ptr<M5OSCManager> oscManager();
    static std::shared_ptr<M5DMXManager> dmxManager();
    // Null sets the application's manager again.
    static void setMIDIManager(std::shared_ptr<M5MIDIManager> manager);
    static void setOSCManager(std::shared_ptr<M5OSCManager> manager);
    static void setDMXManager(std::shared_ptr<M5DMXManager> manager);

    NodeReceiverIO() = delete;
};
