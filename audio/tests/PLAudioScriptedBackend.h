#pragma once
// An audio system the test scripts: its device list and defaults are set by the test, which calls
// changed() where a backend's thread would call the handler, and drives each open stream's
// callback by hand (play / capture). Test code: one thread.
#include "audio/PLAudioDeviceDelegate.h"
#include "platform/audio/PLAudioBackend.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <atomic>
#include <vector>

class PLAudioScriptedBackend : public PLAudioBackend {
public:
    struct Stream : PLAudioStream {
        Stream(PLAudioScriptedBackend* b, PLAudioStreamRequest r, bool out) : backend(b), request(std::move(r)), output(out) {}
        ~Stream() override { std::erase(backend->open, this); }
        PLAudioStreamFormat format() const override { return {request.sampleRate, request.channels, 512}; }
        QString currentDeviceUID() const override { return request.deviceUID; }
        bool isRunning() const override { return true; }
        PLAudioScriptedBackend* backend;
        PLAudioStreamRequest request;
        bool output;
        PLAudioRenderCallback render;
        PLAudioCaptureCallback capture;
        std::uint64_t time = 0;
    };

    QString apiName() const override { return QStringLiteral("Scripted"); }
    bool isAvailable() const override { return true; }
    QList<PLAudioDeviceInfo> devices() override { return list; }
    QString defaultInputUID() override { return defaultIn; }
    QString defaultOutputUID() override { return defaultOut; }
    void setDevicesChangedHandler(std::function<void()> h) override { handler = std::move(h); }
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& r, PLAudioRenderCallback render) override
    {
        auto s = std::make_unique<Stream>(this, r, true);
        s->render = std::move(render);
        open.push_back(s.get());
        return s;
    }
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& r, PLAudioCaptureCallback capture) override
    {
        auto s = std::make_unique<Stream>(this, r, false);
        s->capture = std::move(capture);
        open.push_back(s.get());
        return s;
    }

    void changed()
    {
        if (handler)
            handler();
    }
    Stream* streamOf(const QString& uid, bool output) const
    {
        for (Stream* s : open)
            if (s->request.deviceUID == uid && s->output == output)
                return s;
        return nullptr;
    }

    QList<PLAudioDeviceInfo> list;
    QString defaultIn, defaultOut;
    std::function<void()> handler;
    std::vector<Stream*> open;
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
