#pragma once
// The audio side of the spectrum element (ui/builder/models PLAudioSpectrumReceiver): an input
// delegate of one device that folds its buffers to mono into a ring buffer (8 × max(512, the
// device's largest buffer) frames), and answers, on request, the 16 band levels of the newest
// 512-frame block waiting there (PLAudioBiquadFilterArray, display peaks reset after each answer).
// installSeams answers the element's seams (ElementServiceSeams) with it and the audio manager.
//
// Threads: device buffers on the device's input thread, a real-time one: they only read the
// published fold converter and ring; a buffer of a format they do not take asks for new ones
// and is dropped. The audio processing loop (PLAudioProcessingManager) builds what was asked and
// tells `audioArrived` when audio came in since its last tick. audioSpectrum from one reader
// thread at a time (under readLock_, which the audio thread never takes). stop() from any thread.
#include "audio/PLAudioBiquadFilterArray.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioProcessingManager.h"
#include "audio/PLAudioPublished.h"
#include "ui/builder/models/PLAudioBandLevelsSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioChannelFoldConverter;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioRingBuffer;

class PLAudioBandLevelsInput : public PLAudioBandLevelsSource,
                             public PLAudioInputDeviceDelegate,
                             public PLAudioProcessorProtocol,
                             public std::enable_shared_from_this<PLAudioBandLevelsInput> {
public:
    static constexpr uint32_t kBlockFrames = 512;
    static constexpr int kBands = 16;

    // Registered with the device and the processing loop; null without a device.
    static std::shared_ptr<PLAudioBandLevelsInput> startWithDevice(const std::shared_ptr<PLAudioDevice>& device,
                                                                 std::function<void()> audioArrived,
                                                                 PLAudioProcessingManager& processing = PLAudioProcessingManager::defaultManager());
    static void installSeams();
    ~PLAudioBandLevelsInput() override;

    // The device's name now (it follows renames), else the one it had at the start.
    QString deviceName() const override;
    std::optional<QList<float>> audioSpectrum() override;
    float peakValue() const override { return peakValue_.load(std::memory_order_relaxed); }
    void stop() override;

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    void audioDeviceWasRemoved(PLAudioDevice* device) override;
    void doAudioThreadProcAtTime(const PLAudioTime& time) override;

private:
    PLAudioBandLevelsInput(const std::shared_ptr<PLAudioDevice>& device, std::function<void()> audioArrived,
                         PLAudioProcessingManager& processing);
    bool prepareForFormat(const PLAudioFormat& format, uint32_t frames);
    void buildAskedCapture();

    // What a device buffer goes through, made together for one input format.
    struct Capture {
        std::shared_ptr<PLAudioChannelFoldConverter> fold;
        std::shared_ptr<PLAudioRingBuffer> ring;
        double sampleRate = 0;
    };

    const std::weak_ptr<PLAudioDevice> device_;
    const QString deviceName_;
    const std::function<void()> audioArrived_;
    PLAudioProcessingManager& processing_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> audioCame_{false};
    std::atomic<float> peakValue_{0};
    PLAudioPublished<const Capture> capture_;
    PLAudioFormatRequest asked_;

    std::mutex readLock_;   // the bank and the block (the reader's)
    PLAudioBiquadFilterArray bank_;
    std::shared_ptr<PLAudioPCMBuffer> block_;
};
