#pragma once
// An audio system the test scripts: its device list, defaults and playing programs are set by the
// test, which calls changed() where a backend's thread would call the handler, and drives each open
// stream's callback by hand (play / streamOf). Streams may open and close on any thread: the list
// of open streams is under a lock.
#include "audio/PLAudioDeviceDelegate.h"
#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

class PLAudioScriptedBackend : public PLAudioBackend {
public:
    struct Stream : PLAudioStream {
        Stream(PLAudioScriptedBackend* b, QString id, PLAudioStreamRequest r, bool out) : backend(b), id(std::move(id)), request(std::move(r)), output(out) {}
        ~Stream() override
        {
            std::lock_guard g(backend->lock);
            std::erase(backend->open, this);
        }
        PLAudioStreamFormat format() const override
        {
            return {request.sampleRate ? request.sampleRate : 48000, request.channels ? request.channels : 2, 512};
        }
        QString currentDeviceUID() const override { return id; }
        bool isRunning() const override { return true; }
        PLAudioScriptedBackend* backend;
        QString id;   // the device's uid, "default", or the program's capture id
        PLAudioStreamRequest request;
        bool output;
        PLAudioRenderCallback render;
        PLAudioPlanarRenderCallback planarRender;   // with `planar` set
        PLAudioCaptureCallback capture;
        std::uint64_t time = 0;
    };

    QString apiName() const override { return QStringLiteral("Scripted"); }
    bool isAvailable() const override { return available; }
    QList<PLAudioDeviceInfo> devices() override { return deviceList; }
    QString defaultInputUID() override { return defaultIn; }
    QString defaultOutputUID() override { return defaultOut; }
    void setDevicesChangedHandler(std::function<void()> h) override { handler = std::move(h); }
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& r, PLAudioRenderCallback render) override
    {
        return make(r.deviceUID, r, true, std::move(render), nullptr);
    }
    bool rendersPlanar() const override { return planar; }
    std::unique_ptr<PLAudioStream> openPlanarOutput(const PLAudioStreamRequest& r, PLAudioPlanarRenderCallback render) override
    {
        auto s = make(r.deviceUID, r, true, nullptr, nullptr);
        if (s)
            static_cast<Stream*>(s.get())->planarRender = std::move(render);
        return s;
    }
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& r, PLAudioCaptureCallback capture) override
    {
        return make(r.deviceUID.isEmpty() ? QStringLiteral("default") : r.deviceUID, r, false, nullptr, std::move(capture));
    }
    QList<PLAudioApplicationInfo> applications() override { return apps; }
    std::unique_ptr<PLAudioStream> openApplicationCapture(const QString& id, const PLAudioStreamRequest& r, PLAudioCaptureCallback capture) override
    {
        return make(id, r, false, nullptr, std::move(capture));
    }

    void changed()
    {
        if (handler)
            handler();
    }
    // Every open input with that id gets `frames` frames of the value on both channels.
    void play(const QString& id, float value, std::uint32_t frames, std::uint64_t sampleTime = 0)
    {
        std::vector<float> samples(frames * 2, value);
        std::vector<Stream*> targets;
        {
            std::lock_guard g(lock);
            for (Stream* s : open)
                if (s->id == id && s->capture)
                    targets.push_back(s);
        }
        for (Stream* s : targets)
            s->capture(samples.data(), frames, sampleTime);
    }
    int openCount(const QString& id)
    {
        std::lock_guard g(lock);
        return int(std::count_if(open.begin(), open.end(), [&](Stream* s) { return s->id == id; }));
    }
    Stream* streamOf(const QString& uid, bool output)
    {
        std::lock_guard g(lock);
        for (Stream* s : open)
            if (s->request.deviceUID == uid && s->output == output)
                return s;
        return nullptr;
    }

    bool available = true;
    bool refuseOpens = false;
    bool planar = false;   // outputs render into planes of their own
    QList<PLAudioApplicationInfo> apps;
    QList<PLAudioDeviceInfo> deviceList{{QStringLiteral("fake:sink.monitor"), QStringLiteral("Monitor of Sink"), 2, 0, {48000}, true},
                                        {QStringLiteral("fake:mic"), QStringLiteral("Mic"), 2, 0, {48000}, false}};
    QString defaultIn = QStringLiteral("fake:mic"), defaultOut = QStringLiteral("fake:sink");
    std::function<void()> handler;
    std::mutex lock;
    std::vector<Stream*> open;

private:
    std::unique_ptr<PLAudioStream> make(const QString& id, const PLAudioStreamRequest& r, bool output, PLAudioRenderCallback render, PLAudioCaptureCallback capture)
    {
        if (refuseOpens)
            return nullptr;
        auto s = std::make_unique<Stream>(this, id, r, output);
        s->render = std::move(render);
        s->capture = std::move(capture);
        std::lock_guard g(lock);
        open.push_back(s.get());
        return s;
    }
};

// A device info of the list: a microphone has input channels only.
inline PLAudioDeviceInfo PLScriptedDevice(const QString& uid, const QString& name, int in, int out, bool isVirtual = false)
{
    return {uid, name, in, out, {48000}, isVirtual};
}

// Records what a device hands its input delegates and fills its output with a level.
class PLAudioRecordingDelegate : public PLAudioInputDeviceDelegate, public PLAudioOutputDeviceDelegate {
public:
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        frames += buffer.frameLength();
        if (buffer.frameLength() && buffer.channelCount())
            last = {buffer.floatChannelData()[0][0], buffer.floatChannelData()[buffer.channelCount() - 1][0]};
        ++buffers;
    }
    void audioDeviceWillOutputAudioBuffer(PLAudioDevice*, PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        for (std::uint32_t c = 0; c < buffer.channelCount(); ++c)
            std::fill(buffer.floatChannelData()[c], buffer.floatChannelData()[c] + buffer.frameLength(), level + channelStep * float(c));
        ++pulls;
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override { ++removed; }

    std::atomic<std::uint64_t> frames{0};
    std::atomic<int> buffers{0}, pulls{0}, removed{0};
    std::pair<float, float> last{0, 0};   // first and last channel's first sample
    float level = 0.25f;
    float channelStep = 1.0f;   // each channel's level is this much above the one before
};
