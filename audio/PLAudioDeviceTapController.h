#pragma once
// An audio device's two video taps: "<base name>-Wave" (type 8192) carries blocks of 1024 samples
// of the device's audio, folded to mono and converted to 48 kHz, as a one-row 8-bit luminance
// texture (silence 128, +1 255, -1 0); "<base name>-FFT" (type 16384) carries the spectrum of the
// same block, one byte per point. The controller listens to the device (as an input delegate) and
// renders on the audio processing loop only while one of the taps has receivers.
// Threads: tap updates and receiver changes from any thread (one recursive lock serialises
// starting, stopping, tap updates and teardown); rendering on the processing loop's thread reads
// the taps under the object lock. Device buffers on the device's input thread (a real-time one)
// read the published converters only: a buffer of a format or size they do not take asks for new
// ones, which the processing loop builds and publishes (starting builds them for the device's
// input format), and is skipped.
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioDeviceTaps.h"
#include "audio/PLAudioProcessingManager.h"
#include "audio/PLAudioPublished.h"
#include "control/routing/PLTapSendDelegate.h"
#include "platform/audio/PLAudioFormatDescription.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class DSPSignalFilterChain;
class PLAudioChannelFoldConverter;
class PLAudioFFT;
class PLBufferedAVAudioConverter;
class PLFFTResults;
class PLTapSend;

class PLAudioDeviceTapController : public PLAudioDeviceTaps,
                                   public PLAudioProcessorProtocol,
                                   public PLTapSendDelegate,
                                   public PLAudioInputDeviceDelegate,
                                   public std::enable_shared_from_this<PLAudioDeviceTapController> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr uint32_t kBlockFrames = 1024;

    // Sets the device base's seam to make controllers (start-up, once).
    static void installDeviceTapsSeam();
    // Makes the taps; renders on `processing` (the default loop when null).
    static std::shared_ptr<PLAudioDeviceTapController> create(const std::shared_ptr<PLAudioDevice>& device,
                                                              const QString& baseName, const QString& subgroupTitle,
                                                              qint64 priority, const QImage& thumbnail,
                                                              const QString& toolTip,
                                                              PLAudioProcessingManager* processing = nullptr);
    PLAudioDeviceTapController(Key, const std::shared_ptr<PLAudioDevice>& device, PLAudioProcessingManager* processing);
    ~PLAudioDeviceTapController() override;

    static QString waveTapNameForBaseName(const QString& baseName);   // "%@-Wave"
    static QString fftTapNameForBaseName(const QString& baseName);    // "%@-FFT"

    void updateTapsToBaseName(const QString& baseName, const QString& subgroupTitle, qint64 priority,
                              const QImage& thumbnail, const QString& toolTip) override;
    void updateTapsToolTip(const QString& toolTip) override;
    void tapSendReceiversChanged(PLTapSend* tap) override;
    void updateInputRunning();

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                          const PLAudioTime* atTime) override;
    void audioDeviceWasRemoved(PLAudioDevice* device) override { (void)device; }
    void doAudioThreadProcAtTime(const PLAudioTime& time) override;

    bool prepareAudioConverterForSrcFormat(const PLAudioFormat& format, uint32_t inputFrameCapacity);
    void prepareAudioBackend();
    void teardownAudioBackend();

    bool running() const { return running_.load(); }
    QString baseName() const;
    std::shared_ptr<PLTapSend> rawTap() const;
    std::shared_ptr<PLTapSend> fftTap() const;

    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    // The rows the taps carry, for `count` samples / points.
    static void waveformRow(const float* shiftedSamples, uint32_t count, uint8_t* into);
    static void spectrumRow(const PLFFTResults& results, uint8_t* into);
    // Puts a row into a one-line luminance texture of the global pool and hands it to the tap.
    static void publishRow(const std::shared_ptr<PLTapSend>& tap, const uint8_t* bytes, uint32_t width);

private:
    // The converters a device buffer goes through, made together for one input format.
    struct Converters {
        std::shared_ptr<PLAudioChannelFoldConverter> fold;
        std::shared_ptr<PLBufferedAVAudioConverter> bac;
    };
    void buildAskedConverters();

    std::atomic<bool> deleted_{false};
    std::weak_ptr<PLAudioDevice> ownerDevice_;
    PLAudioProcessingManager* processing_;
    std::recursive_mutex inputRunningLock_;
    std::atomic<bool> running_{false};

    mutable std::mutex objectLock_;   // everything below
    QString baseName_;
    bool backendReady_ = false;
    std::shared_ptr<PLAudioFFT> fft_;
    std::shared_ptr<DSPSignalFilterChain> rawFilterChain_;
    std::shared_ptr<PLTapSend> rawTap_;
    std::shared_ptr<PLTapSend> fftTap_;

    PLAudioPublished<const Converters> converters_;   // null while stopped or not built yet
    PLAudioFormatRequest askedFormat_;
};
