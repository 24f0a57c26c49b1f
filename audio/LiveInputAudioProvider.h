#pragma once
// Turns the audio of an input device (an interface, a capture card, another layer's published
// device) into a source a layer audio stage pulls like a movie's audio. A source receiver keeps it
// bound to the device; each device buffer is folded to the stage's mix layout, converted to the
// stage's rate and queued; each render hands out exactly the frames asked for, placed on the output
// channels of the stage's routing. Pipelines are built on a serial queue all providers share
// ("com.palund.Mirx.LiveInputAudioProvider.build") and never changed once installed.
// The feedback-loop guard: a provider whose device carries its own stage's audio, directly or
// through other providers and stages, is blocked: it drops the audio and reports none.
// Threads: device buffers on the device's input thread, renders on the stage's output thread;
// neither locks, allocates nor waits: they read the published pipeline and routing and atomics,
// and what needs more (a new format seen, a pipeline to build, the delegate to tell) they ask for
// once; the audio processing loop takes the asks. Builds on the build queue; the delegate is told
// on the main thread; the rest on any thread. Retirement: prepareToBeDeleted, then release.
#include "audio/LayerAudioStage.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioProcessingManager.h"
#include "audio/PLAudioProvider.h"
#include "audio/PLAudioPublished.h"
#include "audio/PLAudioSourceReceiver.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class LIAPipeline;
class LiveInputAudioProvider;
class PLAudioDevice;

inline const QString LiveInputAudioLoopStateChangedNotification = QStringLiteral("LiveInputAudioLoopStateChangedNotification");

class LiveInputAudioProviderDelegate {
public:
    virtual ~LiveInputAudioProviderDelegate() = default;
    // Main thread: the provider gained or lost audio.
    virtual void liveInputAudioProviderAvailabilityChanged(LiveInputAudioProvider* provider) = 0;
};

class LiveInputAudioProvider : public MirxObject,
                               public PLAudioProvider,
                               public PLAudioSourceReceiverDelegate,
                               public PLAudioProcessorProtocol,
                               public std::enable_shared_from_this<LiveInputAudioProvider> {
public:
    using StageSet = QList<std::weak_ptr<LayerAudioStage>>;

    // Joins the loop guard and observes its notification.
    static std::shared_ptr<LiveInputAudioProvider> create();
    ~LiveInputAudioProvider() override;
    LiveInputAudioProvider(const LiveInputAudioProvider&) = delete;
    LiveInputAudioProvider& operator=(const LiveInputAudioProvider&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Binds by UID and/or name, waiting for a device that is missing; neither: useNoDevice.
    void useDeviceWithUID(const QString& uid, const QString& name);
    void useNoDevice();

    QString deviceUID() const;
    QString deviceName() const;
    bool deviceIsMissing() const;
    bool deviceAttached() const;
    // Channels of the last device buffer, else of the bound device's input format, else 0.
    uint32_t sourceChannelCount() const;
    bool loopBlocked() const { return loopBlocked_.load(); }

    // Null is automatic. A different value rebuilds the pipeline.
    PLAudioChannelSelection::Ptr inputChannelSelection() const;
    void setInputChannelSelection(const PLAudioChannelSelection::Ptr& selection);

    std::shared_ptr<LiveInputAudioProviderDelegate> delegate() const { return delegate_.load().lock(); }
    void setDelegate(const std::shared_ptr<LiveInputAudioProviderDelegate>& delegate) { delegate_.store(delegate); }
    // The stage this provider feeds, for the loop guard (held weakly).
    std::shared_ptr<LayerAudioStage> consumerStage() const;
    void setConsumerStage(const std::shared_ptr<LayerAudioStage>& stage);

    const std::shared_ptr<PLAudioSourceReceiver>& receiver() const { return receiver_; }

    // ---- PLAudioProvider
    std::optional<PLAudioFormat> audioOutputFormat() const override;
    // Float32 only; another sample format is refused (logged once per format).
    void setAudioOutputFormat(const PLAudioFormat& format) override;
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override;
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>& routing) override;
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    bool hasAudio() const override;
    uint32_t nativeAudioLayoutTag() const override;

    // ---- PLAudioSourceReceiverDelegate
    void audioReceiver(PLAudioSourceReceiver* receiver, const PLAudioPCMBuffer& buffer, const PLAudioTime* time) override;
    void audioReceiverDeviceChanged(PLAudioSourceReceiver* receiver) override;

    // ---- Feedback-loop guard
    // Feeding `device` into `stage` would bring the stage's own audio back into it, counting every
    // other live provider but `ignoringProvider`.
    static bool stageWouldLoopWithDevice(const std::shared_ptr<LayerAudioStage>& stage,
                                         const std::shared_ptr<PLAudioDevice>& device,
                                         const LiveInputAudioProvider* ignoringProvider);
    // The stages whose audio a device carries: none for a device of no layer.
    static std::optional<StageSet> _sourceStagesOfDevice(PLAudioDevice* device);
    // Whether audio of `start` reaches `target` through the providers (the caller holds the guard's lock).
    static bool _walkFromStages(const StageSet& start, const LayerAudioStage* target, const LiveInputAudioProvider* ignoringProvider);
    void _evaluateLoop();

    // The processing loop's tick: what the audio threads asked for.
    void doAudioThreadProcAtTime(const PLAudioTime& time) override;
    // Takes what the audio threads asked for, then waits until the builds queued so far (of every
    // provider) have run (tests).
    void waitForBuilds();

    QString description() const override;

private:
    LiveInputAudioProvider();
    void startUp();
    void tellDelegateAvailability();
    void takeAudioThreadAsks();
    void requestRebuild(const PLAudioFormat& inputFormat, uint32_t maxInputFrames, bool outputSideChanged);
    void build(uint64_t generation, PLAudioFormat inputFormat, uint32_t maxInputFrames);
    std::shared_ptr<LIAPipeline> makePipeline(const PLAudioFormat& inputFormat, uint32_t maxInputFrames,
                                              const std::optional<PLAudioFormat>& outputFormat,
                                              const std::shared_ptr<const PLAudioOutputRouting>& routing,
                                              const PLAudioChannelSelection::Ptr& selection, uint32_t maxOutputFrames);
    void loopStateChangedNotification();

    std::atomic<bool> deleted_{false};
    std::shared_ptr<PLAudioSourceReceiver> receiver_;

    // Read by the audio threads; published under stateLock_.
    PLAudioPublished<LIAPipeline> pipeline_;
    PLAudioPublished<const PLAudioRoutingMap> routingMap_{std::make_shared<const PLAudioRoutingMap>()};
    PLAudioPublished<const PLAudioFormat> publishedSeenFormat_;
    // Asked by the input thread, taken by the processing loop (under askLock_).
    PLAudioFormatRequest seenFormatAsked_;
    PLAudioFormatRequest rebuildAsked_;
    std::atomic<bool> availabilityAsked_{false};
    std::mutex askLock_;

    mutable std::mutex stateLock_;   // the fields up to the atomics; the atomics among them are written under it
    PLAudioChannelSelection::Ptr channelSelection_;
    std::optional<PLAudioFormat> outputFormat_;
    std::atomic<bool> hasOutputFormat_{false};
    std::atomic<double> outputRate_{0};
    std::shared_ptr<const PLAudioOutputRouting> routing_;
    QString outputFormatComplaint_;
    std::weak_ptr<PLAudioDevice> lastDevice_;
    bool hadLastDevice_ = false;
    std::optional<PLAudioFormat> seenFormat_;
    std::atomic<bool> buildQueued_{false};
    PLAudioFormat queuedInputFormat_;
    uint32_t queuedMaxInputFrames_ = 0;
    std::atomic<bool> buildInFlight_{false};
    PLAudioFormat inFlightInputFormat_;
    uint32_t inFlightMaxInputFrames_ = 0;
    std::atomic<double> inFlightOutputRate_{0};
    std::atomic<uint32_t> inFlightMaxOutputFrames_{0};

    // Loop guard: under the guard's registry lock.
    std::optional<StageSet> loopSourceStages_;
    std::weak_ptr<LayerAudioStage> consumerStage_;
    std::atomic<bool> loopBlocked_{false};
    std::atomic<const void*> loopEvaluatedDevice_{nullptr};

    // Output thread only.
    const void* ioCarryPipeline_ = nullptr;
    uint64_t ioCarryClearGeneration_ = 0;
    uint32_t ioCarryOffset_ = 0;
    uint32_t ioCarryFill_ = 0;

    std::atomic<uint64_t> clearGeneration_{0};
    std::atomic<bool> needsRebuild_{false};
    std::atomic<bool> resyncPending_{false};
    std::atomic<bool> receivedAudioSinceAttach_{false};
    std::atomic<bool> awaitingRoute_{false};
    std::atomic<bool> renderedSinceResync_{false};
    std::atomic<uint32_t> seenChannelCount_{0};
    std::atomic<uint32_t> ioFrameCapacity_{512};
    std::atomic<uint64_t> buildGeneration_{0};

    std::atomic<std::weak_ptr<LiveInputAudioProviderDelegate>> delegate_;
    PLObserverToken loopObserver_;
};
