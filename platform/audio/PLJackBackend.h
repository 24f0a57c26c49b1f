#pragma once
// Audio through libjack, on the program's one JACK client (PLJackClient, shared with MIDI) with
// ports of its own per open stream. Every other client with audio ports is a device
// ("jack:<client>"): its output ports are what can be captured, its input ports what can be played
// into; the client that owns the physical ports is the default input and output. The server is
// never started by us (the default one, or the named one); when it stops, streams wait and come
// back by themselves when it runs again (the shared client looks for it every half second and
// the streams' ports are made again on its new connection). A stream whose device goes away plays
// into (or captures from) the default device meanwhile and returns to its own when it is back,
// each move logged once. JACK runs at one rate: a stream asking for another gets the server's
// (logged) and converts itself if it must.
// Threads: any for listing and opening (one lock of the backend, then the shared client's). The
// JACK process thread calls the streams' callbacks, timed by the server's frames
// (PLJackStreamStamps), and copies samples, nothing else (no allocation, lock or log). The backend's thread ("PLJackAudio") follows the connection and the
// devices and calls the change handler.
#include "platform/audio/PLAudioBackend.h"

class PLJackBackend : public PLAudioBackend {
public:
    static constexpr int kMaxStreams = 64;
    static constexpr int kMaxChannels = 32;
    static constexpr std::uint32_t kMaxFrames = 8192;   // larger JACK buffers give silence

    // serverName empty: the default server (JACK_DEFAULT_SERVER). The client's name is the
    // first user's of the shared client.
    explicit PLJackBackend(const QString& clientName, const QString& serverName = QString());
    ~PLJackBackend() override;
    PLJackBackend(const PLJackBackend&) = delete;
    PLJackBackend& operator=(const PLJackBackend&) = delete;

    // Our client's name on the server; empty while there is no server.
    QString jackClientName() const;

    QString apiName() const override { return QStringLiteral("JACK"); }
    bool isAvailable() const override;
    QList<PLAudioDeviceInfo> devices() override;
    QString defaultInputUID() override;
    QString defaultOutputUID() override;
    void setDevicesChangedHandler(std::function<void()> handler) override;
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render) override;
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture) override;
    bool rendersPlanar() const override { return true; }
    // A stream closed from now on keeps its ports, connected, to the client's close; an output's
    // are played silent until then.
    void close() override;
    std::unique_ptr<PLAudioStream> openPlanarOutput(const PLAudioStreamRequest& request, PLAudioPlanarRenderCallback render) override;

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};
