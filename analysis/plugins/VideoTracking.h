#pragma once
// The video tracking plugin (kind "VideoTracking", base name "Video Tracking"): reads one tap's
// frames, finds persons and faces in them, keeps one of each as the tracked one and publishes its
// box on "/<name>/Human Detect/..." and "/<name>/Face Detect/..." ("Detected", "Width", "Height",
// "Center", "BL", "BR", "TL", "TR"), in normalised image coordinates with y up; a person mask
// and two saliency maps go out on taps of their own ("<name>- Human Mask" ...), and so may the
// frame with the boxes drawn over it ("<name>- Face Detect" ...).
//
// Threads: made, named, snapshotted and torn down on main. Frames arrive on the tap's producer
// (render) thread, which only takes one of two analysis slots and wakes the plugin's pass thread,
// with no lock and no allocation; a frame with both slots busy is dropped, never queued. A pass
// takes the tap's newest frame, reads it back, detects and publishes on the pass thread, on a
// copy of the settings.
#include "analysis/models/VideoTrackingState.h"
#include "control/routing/TapReceiveDelegateProtocol.h"
#include "platform/basics/PLHandOffRing.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

class PLButton;
class PLImageTrackingReqController;
class PLMTLTextureImage;
class PLNSTextLabel;
class PLPopUpButton;
class PLTapReceive;
class PLTapSend;
class QImage;

class VideoTracking : public PLPlugin, public TapReceiveEveryFrameDelegateProtocol {
public:
    using Ptr = std::shared_ptr<VideoTracking>;
    static constexpr int maxPassesInFlight = 2;
    enum class Which { Human, Face };
    enum class Pick { Prev, Next, Random };

    static Ptr create();
    ~VideoTracking() override;
    static void classSetUp();

    QString pluginClassName() const override { return QStringLiteral("VideoTracking"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    // Shows or takes the plugin from the "Video Tracking Opts" inspector too.
    void setInspected(bool inspected) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);

    void tapReceiveChanged(PLTapReceive* receiver) override;
    void tapReceivedNewFrame(PLTapReceive* receiver) override;

    std::shared_ptr<PLTapReceive> rTap() const { return rTap_; }
    VideoTrackingState state() const;
    // Main thread: a settings change, then the nodes, status and buttons follow.
    void setState(const VideoTrackingState& state);
    void refreshBackend();
    QString statusText() const;
    int inFlightCount() const { return inFlight_->load(); }
    bool restoringPreset() const { return restoringPreset_.load(); }
    std::shared_ptr<PLImageTrackingReqController> tracker(Which which) const;
    void buttonUsed(Which which, Pick pick);
    bool buttonsEnabled(Which which) const;
    // The output taps, in this order: the person, face and hand previews (the frame with the
    // detections drawn over it), then the three masks.
    enum class Out { HumanPreview, FacePreview, HandPreview, HumanMask, AttentionMask, ObjectMask };
    // The tap while its setting wants it, else none.
    std::shared_ptr<PLTapSend> outputTap(Out which) const;

    // One analysis pass over a frame; public so tests can run one where they wait for it.
    void processTapFrame(const std::shared_ptr<PLMTLTextureImage>& frame);

protected:
    VideoTracking();

private:
    void _finishCreation();
    void _refreshInspector();
    void _toggleUsed();
    void _refreshNodes();
    void _refreshBoxTree(const QString& tree, bool wanted);
    void _refreshHandTree(const VideoTrackingState& state);
    void _updateStatusField();
    void _updateButtonStates();
    void _publishTracked(Which which);
    void _publishHands(const VideoTrackingState& state);
    void _refreshTaps();
    void _publishImage(Out which, const QImage& image, QSize size, const std::shared_ptr<PLMTLTextureImage>& frame);
    void _publishPreview(Out which, const QImage& image, const std::shared_ptr<PLMTLTextureImage>& frame);

    std::shared_ptr<PLTapReceive> rTap_;
    QPointer<PLPopUpButton> tapPUB_;
    QPointer<PLNSTextLabel> statusField_;
    QPointer<PLNSTextLabel> handNote_;
    static constexpr int toggleCount = 10;
    QPointer<PLButton> toggles_[toggleCount];   // persons, whole bodies, faces, hands, three masks, three previews
    QPointer<PLButton> humanButtons_[3];
    QPointer<PLButton> faceButtons_[3];

    mutable std::mutex localLock_;   // a leaf: the settings and the mask taps
    VideoTrackingState state_;
    std::shared_ptr<PLTapSend> outTaps_[6];

    std::shared_ptr<PLImageTrackingReqController> humanTracker_;
    std::shared_ptr<PLImageTrackingReqController> faceTracker_;
    // Between a preset's start and done nothing is analysed or published; frames still take
    // and give back their slots.
    std::atomic<bool> restoringPreset_{false};
    PLObserverToken presetStartToken_;
    PLObserverToken presetDoneToken_;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<PLHandOffWorker<char, maxPassesInFlight>> passes_;
};
