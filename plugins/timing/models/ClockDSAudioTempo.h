#pragma once
// Following the tempo of live audio (the clock's mode 3): the input device's buffers are folded
// to mono, converted to the tracker's 24 kHz and buffered on the audio thread, by converters the
// tick builds (the audio thread only asks for them) and publishes; the tick feeds 512-frame blocks
// to the tempo tracker and takes its tempo and measure phase, pausing on silence.
//
// Threads: buffers on the input device's audio thread, which never locks, allocates or logs;
// the tracking step on the control tick; settings and device changes on main. The settings and
// the tracking flags change with the clock's running state, so they are guarded by the clock's
// state lock. The input device and its name have a lock of their own, never held with the state
// lock; the converters are published (no lock).
#include "plugins/timing/models/ClockDSWatch.h"

#include "audio/PLAudioPublished.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ClockDSHost;
class DSPTempoTracker;
class PLAudioChannelFoldConverter;
class PLAudioChannelSelection;
class PLAudioDevice;
class PLAudioInputDeviceDelegate;
class PLAudioPCMBuffer;
class PLAudioTime;
class PLBufferedAVAudioConverter;

class ClockDSAudioTempo {
public:
    // `host` outlives this (it owns it); `input` is what the chosen device is given to feed.
    ClockDSAudioTempo(ClockDSHost& host, PLSecondsClock clock, std::shared_ptr<PLAudioInputDeviceDelegate> input);
    ~ClockDSAudioTempo();
    ClockDSAudioTempo(const ClockDSAudioTempo&) = delete;
    ClockDSAudioTempo& operator=(const ClockDSAudioTempo&) = delete;

    const std::shared_ptr<DSPTempoTracker>& tracker() const { return tracker_; }

    // ---- the input
    // The input last chosen (stored), else the system's.
    void chooseStoredInput();
    void setInput(const QString& name, bool andStart);
    // The clock enters the audio mode: running unless it pauses on silence, the input fed.
    void enterMode();
    void start();
    void stop();
    // The tracker starts over at the next step (the audio mode only).
    void reset();
    void useChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection);
    std::shared_ptr<const PLAudioChannelSelection> channelSelection() const;
    void setChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection);
    QString deviceID() const;
    std::shared_ptr<PLAudioDevice> inputDevice() const;
    QString deviceName() const;
    std::uint32_t inputChannelCount() const { return lastInputChannelCount_.load(); }
    void devicesChanged();
    void deviceRenamed(const QString& oldName, const QString& newName);
    void deviceRemoved(PLAudioDevice* device);

    // ---- the audio thread
    void receive(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime);

    // ---- the tick
    void step();

    // ---- settings
    double audioLevel() const;
    int snailMode() const;
    void setSnailMode(int mode);
    double pauseOnSilenceThreshold() const;
    void setPauseOnSilenceThreshold(double threshold);
    double pauseOnSilenceDelay() const;
    bool pauseOnSilence() const;
    void setPauseOnSilence(bool pause);
    double gain() const;
    void setGain(double gain);
    double lastAudioLevel() const;
    void setLastAudioLevel(double level);

    // No converter is left to feed.
    void tearDown();

private:
    void updateConverters();

    ClockDSHost& host_;
    ClockDSWatch silenceWatch_;
    const std::shared_ptr<PLAudioInputDeviceDelegate> input_;
    const std::shared_ptr<DSPTempoTracker> tracker_;

    // ---- under the clock's state lock
    double pauseOnSilenceDelay_ = 0.4;
    double pauseOnSilenceThreshold_ = 0.0;
    bool pauseOnSilence_ = true;
    int snailMode_ = 2;
    bool snailModeChanged_ = true;
    double gain_ = 1.0;
    bool needsInit_ = false;
    bool beatNeedsRestart_ = false;
    double lastAudioLevel_ = 0.0;
    std::shared_ptr<const PLAudioChannelSelection> channelSelection_;

    // ---- deviceLock_ (never held with the state lock): the input device and its name
    mutable std::recursive_mutex deviceLock_;
    std::shared_ptr<PLAudioDevice> device_;
    QString deviceID_;
    std::atomic<PLAudioDevice*> deviceRaw_{nullptr};   // compared on the audio thread

    // ---- the converters: built by the tick, published to the audio thread, which asks for new
    // ones when a buffer does not fit and counts buffers of another device for the tick to log
    struct Converters {
        std::shared_ptr<PLAudioChannelFoldConverter> fold;
        std::shared_ptr<const PLAudioChannelSelection> selection;
        std::shared_ptr<PLBufferedAVAudioConverter> buffered;
    };
    PLAudioPublished<const Converters> converters_;
    PLAudioFormatRequest formatAsked_;
    std::atomic<std::uint64_t> buffersOfAnotherDevice_{0};
    std::atomic<std::uint32_t> lastInputChannelCount_{0};
    std::uint32_t toldInputChannelCount_ = 0;   // the tick only
    std::shared_ptr<PLAudioPCMBuffer> block_;   // the tick only: the step's gain buffer
};
