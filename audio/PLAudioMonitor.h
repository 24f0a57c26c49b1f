#pragma once
// Lets the performer listen to an audio source on an output device: a source device (by UID and
// name) is read through a live-input provider of the monitor's own and played on an output
// chosen by mode (off, the configured default output, a named device) with a channel selection
// and a volume. It follows device-list, default-output and rename changes; when the source has
// no audio it keeps the output open for a grace period, then stops it.
// Threads: applying, idle stops and delegate reports on the main thread (apply from elsewhere
// queues itself there); the render block on the output's render thread touches only the IO state
// (the provider published, the volume an atomic); source UID and name behind their own lock.
#include "audio/LayerAudioStage.h"
#include "audio/LiveInputAudioProvider.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioPublished.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct PLNotification;
class PLAudioDevice;
class PLAudioMonitor;
class PLAudioPCMBuffer;
class PLAudioProvider;
class PLAudioTime;

// The output unit the monitor plays through.
class PLAudioMonitorOutput {
public:
    // Render thread: fill the buffer (at outputFormat) for the time (may be null).
    using RenderBlock = std::function<void(PLAudioPCMBuffer& buffer, const PLAudioTime* time)>;
    virtual ~PLAudioMonitorOutput() = default;
    virtual bool running() const = 0;
    virtual void stopOutput() = 0;
    // The device it plays to from the next start (the stand-in of a Core Audio device ID).
    virtual void setDevice(const std::shared_ptr<PLAudioDevice>& device) = 0;
    // None before a device is set.
    virtual std::optional<PLAudioFormat> outputFormat() const = 0;
    // Whether it started.
    virtual bool startOutputWithBlock(RenderBlock block) = 0;
};

class PLAudioMonitorDelegate {
public:
    virtual ~PLAudioMonitorDelegate() = default;
    // Main thread.
    virtual void audioMonitorStateChanged(PLAudioMonitor* monitor) = 0;
};

class PLAudioMonitor : public MirxObject,
                       public LiveInputAudioProviderDelegate,
                       public LayerAudioStage,
                       public std::enable_shared_from_this<PLAudioMonitor> {
    struct Key {
        explicit Key() = default;
    };

public:
    enum OutputMode : int64_t { OutputOff = 0, OutputDefault = 1, OutputNamedDevice = 2 };
    static constexpr double defaultIdleStopDelay = 5.0;

    // Without an output, one is made on first use (AudioSeams::makeMonitorOutput).
    static std::shared_ptr<PLAudioMonitor> create(std::shared_ptr<PLAudioMonitorOutput> output = nullptr);
    PLAudioMonitor(Key, std::shared_ptr<PLAudioMonitorOutput> output);
    ~PLAudioMonitor() override;
    PLAudioMonitor(const PLAudioMonitor&) = delete;
    PLAudioMonitor& operator=(const PLAudioMonitor&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    void useSourceDeviceWithUID(const QString& uid, const QString& name);
    QString sourceDeviceUID() const;
    QString sourceDeviceName() const;

    // These take effect at the next apply.
    int64_t outputMode() const { return outputMode_; }
    void setOutputMode(int64_t mode) { outputMode_ = mode; }
    QString outputDeviceName() const { return outputDeviceName_; }
    void setOutputDeviceName(const QString& name) { outputDeviceName_ = name; }
    QString outputDeviceUID() const { return outputDeviceUID_; }
    void setOutputDeviceUID(const QString& uid) { outputDeviceUID_ = uid; }
    PLAudioChannelSelection::Ptr channelSelection() const { return channelSelection_; }
    // Null stores automatic.
    void setChannelSelection(const PLAudioChannelSelection::Ptr& selection);
    void setDefaultDeviceDefaultsKey(const QString& key) { defaultDeviceDefaultsKey_ = key; }
    void setDefaultChannelLegacyDefaultsKey(const QString& key) { defaultChannelLegacyDefaultsKey_ = key; }
    void setDefaultChannelSelectionDefaultsKey(const QString& key) { defaultChannelSelectionDefaultsKey_ = key; }
    double idleStopDelay() const { return idleStopDelay_; }
    // Negative becomes 0.
    void setIdleStopDelay(double seconds);
    // Also re-applies when posted (none: nothing more).
    void setDefaultsChangedNotificationName(const QString& name);

    std::shared_ptr<PLAudioMonitorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PLAudioMonitorDelegate>& delegate) { delegate_ = delegate; }

    // On the main thread at once, else queued there.
    void apply();

    bool running() const;
    bool sourceHasAudio() const;
    uint32_t sourceChannelCount() const;
    double volume() const { return io_->volume.load(); }
    void setVolume(double volume);
    bool outputDeviceIsMissing() const { return outputDeviceIsMissing_; }
    std::shared_ptr<PLAudioDevice> resolvedOutputDevice() const { return resolvedOutputDevice_.lock(); }
    PLAudioChannelSelection::Ptr resolvedChannelSelection() const { return resolvedChannelSelection_; }
    // "uid|missing|running|hasAudio|channels|selection".
    QString stateDescription() const;
    const std::shared_ptr<LiveInputAudioProvider>& provider() const { return provider_; }

    // Whether the output can play to the device (it is a registered output with a format): the
    // stand-in of asking the device manager for its Core Audio device ID.
    static bool outputDeviceIsAvailable(const std::shared_ptr<PLAudioDevice>& device);

    // ---- LiveInputAudioProviderDelegate
    void liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider* provider) override;
    // ---- LayerAudioStage (the monitor is its provider's consumer stage)
    void layerAudioSourceListeningChanged() override {}

    // The idle stop scheduled for a generation (main thread; public for tests).
    void _idleStopParkedAtGeneration(uint64_t generation);
    uint64_t idleStopGeneration() const { return idleStopGeneration_; }
    QString description() const override { return QStringLiteral("<PLAudioMonitor>"); }

private:
    // Shared with the render thread.
    struct IOState {
        // Borrowed by the render block, which neither locks nor is ever the one to let it go.
        PLAudioPublished<PLAudioProvider> provider;
        std::atomic<double> volume{1.0};
        double lastVolume = 0;   // render thread only
    };

    void _apply();
    void _idleOutputOnDeviceWithUID(const QString& uid);
    void _notifyIfStateChanged();
    void _stopOutputIfRunning();
    void observe();
    void deviceRenamed(const PLNotification& note);
    static void render(IOState& io, PLAudioPCMBuffer& buffer, const PLAudioTime* time);

    std::atomic<bool> deleted_{false};
    std::shared_ptr<PLAudioMonitorOutput> output_;
    const std::shared_ptr<IOState> io_;
    std::shared_ptr<LiveInputAudioProvider> provider_;
    QString lastOutputUID_;
    uint64_t idleStopGeneration_ = 0;
    double idleStopDelay_ = defaultIdleStopDelay;
    QString notifiedState_;
    PLAudioChannelSelection::Ptr channelSelection_;
    QString defaultsChangedNotificationName_;
    bool outputDeviceIsMissing_ = false;
    std::weak_ptr<PLAudioMonitorDelegate> delegate_;
    mutable std::mutex sourceLock_;   // the source's UID and name
    QString sourceDeviceUID_;
    QString sourceDeviceName_;
    int64_t outputMode_ = OutputOff;
    QString outputDeviceName_;
    QString outputDeviceUID_;
    QString defaultDeviceDefaultsKey_;
    QString defaultChannelLegacyDefaultsKey_;
    QString defaultChannelSelectionDefaultsKey_;
    std::weak_ptr<PLAudioDevice> resolvedOutputDevice_;
    PLAudioChannelSelection::Ptr resolvedChannelSelection_;
    std::vector<PLObserverToken> observers_;
    PLObserverToken defaultsObserver_;
};
