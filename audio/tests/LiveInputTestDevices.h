#pragma once
// Small fixtures for the live-input tests: an input device whose buffers the test pushes, a layer
// stage that is only an identity, and a device that carries layer stages' audio.
#include "audio/LayerAudioStage.h"
#include "audio/LiveInputAudioLayerSource.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <functional>
#include <memory>

// Channel c, frame f of a pushed buffer; the default gives every channel its own constant.
using TestSample = std::function<float(uint32_t channel, uint64_t frame)>;
inline float TestChannelLevel(uint32_t channel, uint64_t) { return 0.1f * float(channel + 1); }

class FakeInputDevice : public PLAudioDevice {
public:
    FakeInputDevice(const QString& name, const QString& uid, uint32_t channels = 2, double rate = 48000)
        : PLAudioDevice(name, uid)
    {
        setMirxName(name);
        setFormat(channels, rate);
    }
    void setFormat(uint32_t channels, double rate, std::optional<PLAudioChannelLayout> layout = std::nullopt)
    {
        auto f = PLAudioPCMBuffer::standardFormat(rate, channels);
        f.channelLayout = layout;
        setInputFormat(f);
    }
    // One buffer of `frames` in the input format to the input delegates.
    void push(uint32_t frames, const TestSample& sample = TestChannelLevel)
    {
        auto buffer = PLAudioPCMBuffer::create(*inputFormat(), frames);
        for (uint32_t c = 0; c < buffer->channelCount(); ++c)
            for (uint32_t f = 0; f < frames; ++f)
                buffer->floatChannelData()[c][f] = sample(c, position + f);
        buffer->setFrameLength(frames);
        position += frames;
        pushAudioBufferToInputDelegates(buffer.get(), nullptr);
    }
    void startInput() override { setInputRunning(true); }
    void stopInput() override { setInputRunning(false); }
    uint64_t position = 0;
};

class FakeStage : public LayerAudioStage {
public:
    void layerAudioSourceListeningChanged() override {}
};

// A layer device (one stage) or a layer mix (several).
class FakeLayerDevice : public FakeInputDevice, public LiveInputAudioLayerSource {
public:
    FakeLayerDevice(const QString& name, const QString& uid, QList<std::shared_ptr<LayerAudioStage>> stages)
        : FakeInputDevice(name, uid), stages_(std::move(stages))
    {
    }
    std::shared_ptr<LayerAudioStage> layerAudioStage() const override { return stages_.isEmpty() ? nullptr : stages_.first(); }
    QList<std::shared_ptr<LayerAudioStage>> layerAudioStages() const override { return stages_; }

private:
    QList<std::shared_ptr<LayerAudioStage>> stages_;
};

// Registers a device for the scope of a test.
class RegisteredDevice {
public:
    explicit RegisteredDevice(std::shared_ptr<PLAudioDevice> d) : device(std::move(d)) { PLAudioManager::defaultManager().addInputDevice(device); }
    ~RegisteredDevice() { unregister(); }
    void unregister()
    {
        if (device && registered) {
            PLAudioManager::defaultManager().removeDevice(device);
            registered = false;
        }
    }
    void reregister()
    {
        PLAudioManager::defaultManager().addInputDevice(device);
        registered = true;
    }
    std::shared_ptr<PLAudioDevice> device;
    bool registered = true;
};
