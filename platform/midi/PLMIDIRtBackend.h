#pragma once
// The system's MIDI through RtMidi: the ALSA sequencer or JACK MIDI. One RtMidi client per open
// port (that is how RtMidi connects), all named after the program, so the program's own ports are
// told apart by that name and left out of the lists (JACK numbers repeated names: "Mirx6-01").
// ALSA is there when /dev/snd/seq can be opened; JACK when a server runs (never started by us:
// the default server, as JACK_DEFAULT_SERVER names it). A missing system is logged once when it
// goes, never again while it stays away; JACK is looked for again at most every 5 s and
// followed when its server stops. Input arrives on RtMidi's threads (one per open ALSA port, the
// JACK process thread), which only hand the bytes to the sink.
// Threads: any; the listing and availability are under one lock of the backend.
#include "platform/midi/PLMIDIBackend.h"

#include <memory>

class PLMIDIRtBackend : public PLMIDIBackend {
public:
    enum class Api { ALSA, JACK };

    PLMIDIRtBackend(Api api, const QString& clientName);
    ~PLMIDIRtBackend() override;
    PLMIDIRtBackend(const PLMIDIRtBackend&) = delete;
    PLMIDIRtBackend& operator=(const PLMIDIRtBackend&) = delete;

    // The ALSA and the JACK backend, in that order.
    static QList<std::shared_ptr<PLMIDIBackend>> systemBackends(const QString& clientName);

    QString apiName() const override;
    bool refreshAvailability() override;
    bool isAvailable() const override;
    std::uint64_t generation() const override;
    QList<PLMIDIPortInfo> sources() override;
    QList<PLMIDIPortInfo> destinations() override;
    std::unique_ptr<PLMIDIInputConnection> openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openDestination(const PLMIDIPortInfo& port) override;
    std::unique_ptr<PLMIDIInputConnection> openVirtualSource(const QString& name, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openVirtualDestination(const QString& name) override;

    // "client:port 14:0" (an ALSA port as RtMidi names it) → device "client", name "port";
    // "client:port" (JACK) the same. Answers false for an empty text.
    static bool splitPortName(const QString& rtMidiName, bool alsa, PLMIDIPortInfo* out);
    // Whether a port of that client is one of this program's (clientName, or "clientName-NN" on JACK).
    static bool isOwnClient(const QString& device, const QString& clientName, bool jack);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
