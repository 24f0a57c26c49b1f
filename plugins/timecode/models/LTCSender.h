#pragma once
// LTC as audio, added into one channel of an audio output. Its owner (an LTC output) seeks it to
// the plugin's time on every new value; between seeks it counts frames by itself and follows a
// seek only when it lands more than two frames away. One frame at a time is encoded with libltc
// on the device's output thread, which only ever tries encoderLock_.
// Threads: settings, snapshots and teardown on main (any thread but an audio one); seeks from the
// control tick; the output callback on the device's audio thread (only encoderLock_ is tried; no
// wait, allocation or log: the encoder's buffers are sized on attachment for any rate from 24 fps up).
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

class LTCSenderOutput;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioTime;

class LTCSender : public MirxObject, public std::enable_shared_from_this<LTCSender> {
public:
    // Formats: 0 "24", 1 "25", 2 "29.97", 3 "30".
    static double fpsForFormat(qint64 format);
    static LTC_TV_STANDARD standardForFormat(qint64 format);

    // Null when the encoder cannot be made (logged).
    static std::shared_ptr<LTCSender> create();
    ~LTCSender() override;
    LTCSender(const LTCSender&) = delete;
    LTCSender& operator=(const LTCSender&) = delete;

    void setOutputDeviceByName(const QString& name);
    // The held device's unique name (else its system name), else the stored name.
    QString outputDeviceName() const;
    void setEnabled(bool enabled);
    bool enabled() const;
    // Formats 0-3 also set fps and standard; others are stored alone.
    void setFormat(qint64 format);
    qint64 format() const;
    double fps() const;
    LTC_TV_STANDARD standard() const;
    void setTargetAudioChannel(int32_t channel);
    int32_t targetAudioChannel() const;
    void seekToTimeInSeconds(double seconds);
    int32_t numberOfAvailableOutputChannels() const;
    double sampleRate() const;
    bool deviceWasDisconnected() const;

    // Output thread: adds LTC into the target channel of the buffer; nothing when the lock is busy.
    void audioDeviceWillOutputAudioBuffer(PLAudioDevice* device, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime);
    void audioDeviceWasRemoved(PLAudioDevice* device);
    void audioDevicesChangedNotification();

    // The next frame to be encoded, and that in seconds.
    SMPTETimecode lastEncodedSMPTE() const;
    double lastEncodedTime() const;
    // The current frame's samples: the valid count and the capacity (ceil(rate / fps) + 1).
    int32_t dataBufferLength() const;
    int32_t dataBufferCapacity() const;

    // "enabled", "targetAudioChannel", "format", "preferredAudioDeviceName" (only with a name).
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    LTCSender() = default;
    void _updateAudioOutput();
    void _prepareBuffersForRate(double sampleRate);
    void _writeEncoderFrameToAudioBuffer(PLAudioPCMBuffer& buffer);
    bool _resetEncoder();
    void _encodeNextFrame();

    std::atomic<bool> deleted_{false};
    mutable std::recursive_mutex encoderLock_;   // device, encoder, sample buffer, read position
    std::shared_ptr<PLAudioDevice> outputAudioDevice_;
    std::atomic<const PLAudioDevice*> heldDevice_{nullptr};   // identity, for the output thread
    std::shared_ptr<LTCSenderOutput> output_;    // what the device holds
    LTCEncoder* encoder_ = nullptr;
    std::vector<float> dataBuffer_;              // storage sized for 23 fps at the rate
    int32_t dataBufferLength_ = 0;
    int32_t dataBufferCapacity_ = 0;
    int32_t readOffset_ = 0;
    std::atomic<bool> _encoderNeedsReset{true};
    double preparedRate_ = 0;                    // the rate the buffers were sized for

    mutable std::mutex propLock_;   // the settings below; the atomics are what the output thread reads
    QString preferredAudioDeviceName_;
    int32_t numberOfAvailableOutputChannels_ = 0;
    std::atomic<double> sampleRate_{48000.0};
    bool enabled_ = true;
    bool deviceWasDisconnected_ = false;
    qint64 format_ = 3;
    std::atomic<int32_t> targetAudioChannel_{0};
    std::atomic<double> fps_{30.0};
    std::atomic<LTC_TV_STANDARD> standard_{LTC_TV_1125_60};
    // A seek: the time, then the flag (release); the output thread takes the flag, then the time.
    std::atomic<double> seekTime_{-1.0};
    std::atomic<bool> seekPending_{false};
    SMPTETimecode lastEncodedSMPTE_{};
    double lastEncodedTime_ = 0;
    PLNotificationToken devicesToken_ = 0;
};
