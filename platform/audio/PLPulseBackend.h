#pragma once
// Audio through a Pulse server (PulseAudio, or PipeWire's Pulse service) with libpulse's threaded
// main loop: sinks are output devices ("pulse:<sink name>"), sources input devices (a sink's
// monitor among them, marked virtual), the server's defaults are the defaults. Streams are float
// streams of the server. A device that goes away is the server's to move (to its default); the
// stream goes back onto its own device when that returns, each move logged once. A lost server is
// looked for every half second and the streams are opened again on it.
// Threads: any for listing and opening (each call waits for the server's answer under the main
// loop's lock, five seconds at most). Stream callbacks run on the main loop's thread
// ("PLPulseAudio") and copy samples only; reconnecting and the change handler run on
// "PLPulseNotify" (the handler with no lock held).
#include "platform/audio/PLAudioBackend.h"

class PLPulseBackend : public PLAudioBackend {
public:
    static constexpr int kMaxChannels = 32;

    // server empty: the default one (PULSE_SERVER, the session's).
    explicit PLPulseBackend(const QString& clientName, const QString& server = QString());
    ~PLPulseBackend() override;
    PLPulseBackend(const PLPulseBackend&) = delete;
    PLPulseBackend& operator=(const PLPulseBackend&) = delete;

    QString apiName() const override { return QStringLiteral("PulseAudio"); }
    bool isAvailable() const override;
    QList<PLAudioDeviceInfo> devices() override;
    QString defaultInputUID() override;
    QString defaultOutputUID() override;
    void setDevicesChangedHandler(std::function<void()> handler) override;
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render) override;
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture) override;
    // The server's sink inputs ("pulse-input:<index>"), captured through their sink's monitor.
    QList<PLAudioApplicationInfo> applications() override;
    std::unique_ptr<PLAudioStream> openApplicationCapture(const QString& applicationID, const PLAudioStreamRequest& request,
                                                          PLAudioCaptureCallback capture) override;

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};
