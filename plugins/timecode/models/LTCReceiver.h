#pragma once
// One channel of one audio input, decoded as LTC. The device's audio thread only copies the chosen
// channel into a lock-free ring; the control tick decodes what queued since the last tick with
// libltc (processBufferQueue, driven by LTCGlobalController) and publishes time, rate and level.
// Made only by LTCGlobalController, one per (device name, channel); shared by its delegates.
// Threads: settings and delegates on main (any thread but an audio one); processBufferQueue on
// the control tick; the buffer callback on the device's audio thread (no lock, allocation or log);
// the results from any thread. Delegates are called on the control tick with no lock held.
// Lock order: decoderLock_ before bufferLock_; propLock_ alone or inside decoderLock_.
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/NotificationCenterTypes.h"

#include <QString>
#include <QVariantMap>

#include <ltc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class LTCReceiver;
class LTCReceiverInput;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioRingBuffer;
class PLAudioTime;

// What the input gave lately: nothing decoded yet since it was attached; frames; or no frame for
// over a second, with the audio quiet or loud (noise, or a signal that is not LTC).
enum class LTCInputState { Waiting, Locked, Silent, Noisy };

class LTCReceiverDelegateProtocol {
public:
    virtual ~LTCReceiverDelegateProtocol() = default;
    // On the control tick, no lock held.
    virtual void ltcReceiverChanged(LTCReceiver* receiver) = 0;
    virtual bool enabled() const = 0;
};

class LTCReceiver : public MirxObject, public std::enable_shared_from_this<LTCReceiver> {
public:
    // Disabled, for "<System Input>" channel 0. LTCGlobalController only.
    static std::shared_ptr<LTCReceiver> create();
    ~LTCReceiver() override;
    LTCReceiver(const LTCReceiver&) = delete;
    LTCReceiver& operator=(const LTCReceiver&) = delete;

    void setInputDeviceByName(const QString& name);
    QString inputDeviceName() const;
    void setTargetAudioChannel(int32_t channel);
    int32_t targetAudioChannel() const;
    void setEnabled(bool enabled);
    bool enabled() const;

    // Held weakly.
    void addDelegate(const std::shared_ptr<LTCReceiverDelegateProtocol>& delegate);
    void removeDelegate(const LTCReceiverDelegateProtocol* delegate);
    qint64 delegateCount() const;
    void evaluateEnabledStateFromDelegates();

    // Control tick: decodes the queued audio. `now` is the monotonic time in seconds (the
    // overload without it reads the clock).
    void processBufferQueue();
    void processBufferQueue(double now);

    double currentTime() const;   // -1 when the last tick decoded no frame
    double fps() const;           // 30 when unknown
    double sampleRate() const;
    double signalLevel() const;   // 0..1
    bool signalDetected() const;
    bool signalDropped() const;
    LTCInputState inputState() const;
    int32_t numberOfAvailableInputChannels() const;
    // "h:m:s.f" or "d:h:m:s.f" with a day field; numbers unpadded.
    QString smpteString() const;
    // The last decoded timecode and its drop-frame bit.
    SMPTETimecode lastTimecode() const;
    bool lastDropFrame() const;
    QString description() const override;   // "<LTCReceiver name/channel, 0x...>"

    // Audio frames the ring had no room for (a tick that came too late), since the attachment.
    uint64_t droppedFrames() const;
    int32_t samplesPerVideoFrame() const;

    // Teardown by the controller's pruning.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // The device's callbacks, through its input delegate.
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime);
    void audioDeviceWasRemoved(PLAudioDevice* device);
    void audioDevicesChangedNotification();
    void audioDeviceRenamedNotification(const QVariantMap& userInfo);

private:
    LTCReceiver();
    void generalInit();
    void _updateAudioInput();
    void _detachDevice(const std::shared_ptr<PLAudioDevice>& device);

    // What the audio thread reads: the ring and the channel it copies; replaced on attachment.
    struct Feed {
        std::shared_ptr<PLAudioRingBuffer> ring;
        const PLAudioDevice* device = nullptr;   // identity only
    };

    std::atomic<bool> deleted_{false};
    mutable std::recursive_mutex decoderLock_;   // decoder, counters, decoding state
    mutable std::recursive_mutex bufferLock_;    // device, ring, disconnection flag
    std::weak_ptr<PLAudioDevice> inputAudioDevice_;
    std::shared_ptr<LTCReceiverInput> input_;    // what the device holds
    std::shared_ptr<PLAudioRingBuffer> ringBuffer_;
    PLPublished<Feed> feed_;
    std::atomic<int32_t> channel_{0};            // what the audio thread copies
    LTCDecoder* ltcDecoder_ = nullptr;
    std::vector<float> chunk_;                   // one read of the ring
    std::vector<ltcsnd_sample_t> samples_;       // the read made 8-bit, as libltc decodes it
    int32_t samplesPerVideoFrame_ = 0;
    ltc_off_t sampleOffset_ = 0;
    double lastFrameDecodedTime_ = 0;   // 0 until a frame decodes after the attachment
    double decoderMadeTime_ = 0;        // when the current decoder was made
    double lastLoudTime_ = 0;           // the last tick whose audio peaked over 0.02
    bool lossLogged_ = false;           // the reset of this loss was logged
    bool following_ = false;            // frames follow on from one another since the decoder or gap
    bool haveHeld_ = false;             // a frame waits for the next to follow on from it
    SMPTETimecode held_{};
    std::atomic<bool> _decoderNeedsReset{false};

    mutable std::mutex propLock_;   // the results and settings below
    bool enabled_ = false;
    QString preferredAudioDeviceName_;
    int32_t targetAudioChannel_ = 0;
    bool deviceWasDisconnected_ = false;
    double fps_ = 30.0;
    double sampleRate_ = 0;
    double signalLevel_ = 0;
    int32_t numberOfAvailableInputChannels_ = 0;
    bool signalDetected_ = false;
    bool signalDropped_ = false;
    LTCInputState inputState_ = LTCInputState::Waiting;
    SMPTETimecode lastTimecode_{};
    bool lastDropFrame_ = false;
    double currentTime_ = 0;

    MutNRLockArray<LTCReceiverDelegateProtocol> delegateArray_;
    PLNotificationToken devicesToken_ = 0;
    PLNotificationToken renameToken_ = 0;
};
