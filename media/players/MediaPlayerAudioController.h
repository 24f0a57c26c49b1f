#pragma once
// The audio stage of one file player. It plays the sound of the current provider (a movie, a live
// input) on an output device, or, internal-only, on a host-clocked output that no one hears, and
// on every output buffer: pulls the provider (silence without one), writes the pre-fader copy to
// its pre-fader tap, meters it, ramps the volume (mute is volume 0) across the buffer, limits
// peaks when clipping protection is on, and writes the post-fader copy to its post-fader tap. The
// taps are published as the layer's input devices "MirxLayerAudio:<layer>" and
// "MirxLayerAudio:<layer>:pre" (MediaPlayerAudioPublishedDevices). Its controls (volume slider,
// mute button, output and channel pop-ups) are UI items a panel shows; what they request is
// MediaPlayerAudioRequest's, the pop-ups' menus MediaPlayerAudioMenus' and the snapshot and
// per-file attributes MediaPlayerAudioAttributes': jobs the stage owns and forwards to.
// An output with no provider and no listener stops 5 s later unless an update comes first.
//
// Threads: the output block runs on the output's IO thread; it reads the published provider and
// records (borrowed, so no reference count moves) and atomics, and neither locks, allocates nor
// frees: a provider swapped out is released by the thread that swaps, or, when a buffer was still
// rendering it, on the main thread shortly after. The outputs hold the stage by a plain pointer:
// both are stopped (waiting for a buffer in progress) before the stage's members go. applyAudioOutput and the requests may come from any thread. Menus, pop-ups, the published devices, the deferred stop and
// the listener re-evaluation run on the main thread (called elsewhere they queue themselves
// there). The layer's render pass reads appliedVolume, the levels and meteredChannelCount without
// blocking. Lock order: the attributes' lock, then audioLock_, then providerLock_; the request's
// and the published devices' locks are taken alone.
// Teardown: prepareToBeDeleted (stops both outputs, retires the devices, drops the provider).
#include "audio/LayerAudioStage.h"
#include "audio/PLAudioPublished.h"
#include "media/players/MediaPlayer.h"
#include "media/players/MediaPlayerAudioAttributes.h"
#include "media/players/MediaPlayerAudioMenus.h"
#include "media/players/MediaPlayerAudioPublishedDevices.h"
#include "media/players/MediaPlayerAudioRequest.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ButtonUIObject;
class LayerAudioMeter;
class LayerAudioTap;
class MediaPlayerAudioOutput;
class PLAudioProvider;
using MediaPlayerAudioProviderProtocol = PLAudioProvider;
class PLAudioChannelSelection;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioPeakLimiter;
class PLAudioTime;
class PLMenuRep;
class PopUpButtonUIObject;
class SliderUIObject;

// Posted on the main queue (object: the stage) each time the stage's internal-only state flips.
inline const QString MediaPlayerAudioControllerInternalOnlyChangedNotification =
    QStringLiteral("MediaPlayerAudioControllerInternalOnlyChangedNotification");
// Posted by the audio preferences when the "QTAudio..." defaults change.
inline const QString QTAudioDefaultsChangedNotification = QStringLiteral("QTAudioDefaultsChangedNotification");

class MediaPlayerAudioController : public MirxObject,
                                   public MediaAttributeTarget,
                                   public LayerAudioStage,
                                   public std::enable_shared_from_this<MediaPlayerAudioController> {
public:
    // The special output names.
    static const QString kDefaultOutputTitle;    // "<Default Output>"
    static const QString kInternalOnlyTitle;     // "<Internal Only>"
    // Core Audio's stereo layout tag.
    static constexpr uint32_t kStereoLayoutTag = 6619138;
    // How long an output nobody needs keeps running.
    static constexpr double kDeferredStopSeconds = 5.0;

    // Makes the stage with its controls wired (the awakeFromNib of the interface). Stages are made
    // here only: the last reference let go inside one of its own buffers deletes it after that buffer.
    static std::shared_ptr<MediaPlayerAudioController> create();
    MediaPlayerAudioController();
    ~MediaPlayerAudioController() override;
    MediaPlayerAudioController(const MediaPlayerAudioController&) = delete;
    MediaPlayerAudioController& operator=(const MediaPlayerAudioController&) = delete;

    QString description() const override { return QStringLiteral("<MediaPlayerAudioController>"); }

    // ---- class level
    static bool audioClippingProtection();
    static void setAudioClippingProtection(bool on);
    // nil, "", "DefaultOutput", "<System Default Output>", "<Default Output>" and non-strings.
    static bool IsDefaultOutputRequest(const QVariant& name);
    // Neither a default request nor "<Internal Only>".
    static bool IsNamedOutputRequest(const QVariant& name);
    static QStringList orderedAttributeKeysList();
    static QStringList snapshotKeys();
    // Tests: the delay of the deferred stop (default kDeferredStopSeconds).
    static void setDeferredStopDelayForTesting(double seconds);

    // ---- provider
    std::shared_ptr<MediaPlayerAudioProviderProtocol> audioProvider() const;
    // Does not re-evaluate the output: follow it with applyAudioOutput.
    void setAudioProvider(const std::shared_ptr<MediaPlayerAudioProviderProtocol>& provider);
    // True only when `provider` is the current one; it is then cleared and the output scheduled
    // to stop.
    bool clearAudioProvider(const MediaPlayerAudioProviderProtocol* provider);

    // ---- output
    void applyAudioOutput();
    void scheduleDeferredOutputStop();
    // Called by the published devices when a listener starts or stops reading them.
    void layerAudioSourceListeningChanged() override;
    bool isInternalOnly() const { return internalOnly_.load(); }
    bool _sourcesListening() const;
    // The UID the running output was started for; null when stopped.
    QString lastAudioDeviceUID() const;
    quint64 audioStopGeneration() const { return audioStopGeneration_.load(); }
    // The device output or the host-clocked output runs.
    bool outputRunning() const;

    // ---- volume and levels (any thread; the render pass reads these)
    void volumeControlsUsed();
    double appliedVolume() const { return audioVolume_.load(); }
    // The volume slider's value with output, clamped to 0...1; NaN is refused.
    void setVolume(double volume);
    // Two arrays of three floats (left, right, mono); a null array is skipped.
    void readAudioLevelsPostFader(float* postFader, float* preFader) const;
    quint64 meteredChannelCount() const { return meteredChannelCount_.load(); }
    void _setMeteredChannelCountHasAudio(bool hasAudio, uint32_t layoutTag);
    double audioVolume() const { return audioVolume_.load(); }
    void setAudioVolume(double volume) { audioVolume_.store(volume); }
    double audioLastVolume() const { return audioLastVolume_.load(); }
    void setAudioLastVolume(double volume) { audioLastVolume_.store(volume); }

    // ---- published layer devices (main thread; queued there from elsewhere)
    void setPublishedLayerName(const QString& name);
    void retirePublishedSourceDevices();
    std::shared_ptr<PLAudioDevice> preFaderSourceDevice() const;
    std::shared_ptr<PLAudioDevice> postFaderSourceDevice() const;
    std::shared_ptr<LayerAudioTap> preFaderTap() const { return preFaderTap_; }
    std::shared_ptr<LayerAudioTap> postFaderTap() const { return postFaderTap_; }

    // ---- requests
    QString audioOutputName() const;   // "<Default Output>" for none
    void setAudioOutputName(const QVariant& name);
    QVariant audioChannelsValue() const;   // the persisted selection
    void setAudioChannelsValue(const QVariant& value);
    // The stored request (null: default output) and selection (never null).
    QString desiredAudioOutputName() const;
    std::shared_ptr<const PLAudioChannelSelection> desiredChannelSelection() const;

    // ---- menus (main thread)
    void updateAudioOutputsMenu();
    void updateAudioChannelsMenu();
    void _refreshAudioChannelsAndApply();
    void _syncMenusToRequestOnMain();
    void audioOutputMenuUsed();
    void audioChannelsMenuUsed();

    // ---- controls, state and attributes
    std::shared_ptr<SliderUIObject> volumeSlider() const { return volumeSlider_; }
    std::shared_ptr<ButtonUIObject> muteButton() const { return muteButton_; }
    std::shared_ptr<PopUpButtonUIObject> audioOutputsPopUpButton() const { return outputsPopUp_; }
    std::shared_ptr<PopUpButtonUIObject> audioChannelsPopUpButton() const { return channelsPopUp_; }
    bool layerMode() const { return layerMode_.load(); }
    void setLayerMode(bool on);
    void resetToDefault();
    void setUIItemDescription(const QString& description);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    FileAttributeDescriptorList fileAttributes() const;
    QVariant valueForAttributeKey(const QString& key) const override;
    void setValue(const QVariant& value, const QString& forAttributeKey) override;
    void loadAttributesFromDictionary(const QVariantMap& dict);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- the road of one buffer (IO thread of the running output, only while it runs)
    void _renderOutputBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime* time);
    // The same, then the buffer added into `into` (intoCount channels from the piece's first
    // frame): a device output's road, whose limiter adds while it delays.
    void _renderOutputBuffer(PLAudioPCMBuffer& buffer, float* const* into, uint32_t intoCount, const PLAudioTime* time);

private:
    struct IOState;
    void _renderBuffer(PLAudioPCMBuffer& buffer, float* const* into, uint32_t intoCount, const PLAudioTime* time);

    void _wireControls();
    // The movie player's mute image on the mute button (main thread; nothing when it cannot load).
    void _applyMuteButtonImageTiles();
    void updateAudioOutput();
    void _observe();
    void _stopObserving();
    using Dropped = std::vector<std::shared_ptr<const IOState>>;
    Dropped _publishProvider(std::shared_ptr<MediaPlayerAudioProviderProtocol> provider);   // under providerLock_
    std::shared_ptr<MediaPlayerAudioOutput> _outputForInternalOnly(bool internalOnly) const;
    void _publishRecords(std::shared_ptr<const IOState> next, Dropped* dropped);   // under providerLock_
    // After the outputs were stopped: the output thread's copy of the records goes.
    void _dropIORecords();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> layerMode_{false};
    const std::shared_ptr<SliderUIObject> volumeSlider_;
    const std::shared_ptr<ButtonUIObject> muteButton_;
    const std::shared_ptr<PopUpButtonUIObject> outputsPopUp_;
    const std::shared_ptr<PopUpButtonUIObject> channelsPopUp_;
    std::shared_ptr<MediaPlayerAudioOutput> audioPassThru_;    // the device output
    std::shared_ptr<MediaPlayerAudioOutput> internalOutput_;   // the host-clocked output
    std::atomic<bool> internalOnly_{false};
    QString lastAudioDeviceUID_;   // under audioLock_
    std::atomic<quint64> audioStopGeneration_{0};
    mutable std::recursive_mutex audioLock_;
    mutable std::mutex providerLock_;   // changes of records_
    PLAudioPublished<const IOState> records_;   // the provider and what updateAudioOutput sets
    // The output thread's copy of the records, taken only when recordsVersion_ moved; with no
    // output running (under audioLock_) it is let go by _dropIORecords.
    std::shared_ptr<const IOState> ioRecords_;
    // What the output block reads on every buffer, in two lines from recordsVersion_ to
    // audioLastVolume_ (the output asks for them ahead): no locked instruction and none of the
    // published value's lines. The version counts the publishes of records_.
    alignas(64) std::atomic<uint32_t> recordsVersion_{1};
    uint32_t ioRecordsVersion_ = 0;
    MediaPlayerAudioProviderProtocol* ioProvider_ = nullptr;   // what ioRecords_ says, beside it
    PLAudioRoutingMap ioRoutingMap_;
    uint32_t ioLayoutTag_ = kStereoLayoutTag;
    bool deleteAfterRender_ = false;   // the output thread that released it
    const std::shared_ptr<LayerAudioTap> preFaderTap_;
    const std::shared_ptr<LayerAudioTap> postFaderTap_;
    const std::unique_ptr<PLAudioPeakLimiter> outputLimiter_;
    const std::unique_ptr<LayerAudioMeter> audioMeter_;
    std::atomic<double> audioVolume_{1.0};
    std::atomic<double> audioLastVolume_{1.0};
    std::atomic<quint64> meteredChannelCount_{0};
    std::vector<PLObserverToken> observers_;   // main thread
    // The jobs: the menus and the attributes reach the request, so it comes first.
    MediaPlayerAudioRequest request_;
    MediaPlayerAudioPublishedDevices devices_;
    MediaPlayerAudioMenus menus_;
    MediaPlayerAudioAttributes attributes_;
};
