#pragma once
// The null device of headless runs: one device that takes any rate and buffer size, whose streams
// are driven by a timer thread of their own ("PLNullAudio", absolute deadlines, one buffer every
// framesPerBuffer / sampleRate seconds). Output callbacks fill a buffer nobody hears; input
// callbacks get silence. Any thread.
#include "platform/audio/PLAudioBackend.h"

class PLNullAudioDevice : public PLAudioBackend {
public:
    static constexpr double kDefaultRate = 48000;
    static constexpr std::uint32_t kDefaultFrames = 512;
    static constexpr std::uint32_t kMaxFrames = 16384;
    static constexpr int kMaxChannels = 64;

    static QString uid() { return QStringLiteral("null:device"); }

    QString apiName() const override { return QStringLiteral("Null"); }
    bool isAvailable() const override { return true; }
    QList<PLAudioDeviceInfo> devices() override;
    QString defaultInputUID() override { return uid(); }
    QString defaultOutputUID() override { return uid(); }
    void setDevicesChangedHandler(std::function<void()>) override {}   // the list never changes
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render) override;
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture) override;
};
