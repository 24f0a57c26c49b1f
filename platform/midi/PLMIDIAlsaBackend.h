#pragma once
// The ALSA sequencer through RtMidi: one sequencer client per open port (that is how RtMidi
// connects), all named after the program, so the program's own ports are told apart by that name
// and left out of the lists. ALSA is there when /dev/snd/seq can be opened; when it cannot, that
// is logged once and looked at again at most every 10 s. Input arrives on RtMidi's thread of each
// open port, which only hands the bytes to the sink. Stamped output waits in the backend's
// PLMIDIOutputScheduler until its time.
// Threads: any; the listing and availability are under one lock of the backend.
#include "platform/midi/PLMIDIBackend.h"

#include <memory>

class PLMIDIAlsaBackend : public PLMIDIBackend {
public:
    explicit PLMIDIAlsaBackend(const QString& clientName);
    ~PLMIDIAlsaBackend() override;
    PLMIDIAlsaBackend(const PLMIDIAlsaBackend&) = delete;
    PLMIDIAlsaBackend& operator=(const PLMIDIAlsaBackend&) = delete;

    QString apiName() const override { return QStringLiteral("ALSA"); }
    bool refreshAvailability() override;
    bool isAvailable() const override;
    std::uint64_t generation() const override;
    QList<PLMIDIPortInfo> sources() override;
    QList<PLMIDIPortInfo> destinations() override;
    std::unique_ptr<PLMIDIInputConnection> openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openDestination(const PLMIDIPortInfo& port) override;
    std::unique_ptr<PLMIDIInputConnection> openVirtualSource(const QString& name, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openVirtualDestination(const QString& name) override;

    // "client:port 14:0" (a port as RtMidi names it) → device "client", name "port"; false for
    // an empty text.
    static bool splitPortName(const QString& rtMidiName, PLMIDIPortInfo* out);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
