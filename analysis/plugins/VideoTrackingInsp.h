#pragma once
// "Video Tracking Opts": the workspace inspector of a video tracking plugin's settings: every
// analysis and preview on or off, minimum latency, person and face stickiness, the hand count
// and hand mode, the person-mask quality, and the load-template view of "VideoTracking"
// templates. One for the process, made by VideoTracking::classSetUp; a plugin is inspected here
// while the plugin is inspected, and every edit ends with the plugin's refreshBackend.
//
// Threads: main thread (widgets); passes see an edit with their next copy of the settings.
#include "ui/workspace/SharedInsp.h"

#include <QPointer>

#include <memory>

class PLPluginInspectorLoadTemplateView;
class PLPopUpButton;
class PopUpButtonUIObject;
class QCheckBox;
class QLabel;
class QSlider;
class VideoTracking;

class VideoTrackingStateInspector : public SharedInspector<VideoTrackingStateInspector> {
public:
    static constexpr const char* kInspectorName = "Video Tracking Opts";
    enum Toggle : int {
        MinimumLatency, HumanDetect, HumanFullBody, HumanPreview, FaceDetect, FacePreview, HandDetect, HandPreview,
        HumanMask, AttentionSaliency, ObjectSaliency, ToggleCount
    };
    enum Slider : int { HumanStickiness, FaceStickiness, HandCount, SliderCount };
    enum PopUp : int { HandChirality, MaskQuality, PopUpCount };

    VideoTrackingStateInspector();
    ~VideoTrackingStateInspector() override;
    QString className() const override { return QStringLiteral("VideoTrackingStateInspector"); }

    void awakeFromNib();
    bool refresh() override;

    QCheckBox* toggle(Toggle which) const;
    QSlider* slider(Slider which) const;
    PLPopUpButton* popUp(PopUp which) const;
    QLabel* handCountField() const { return handCountField_.data(); }

    // The controls' actions: each edits the inspected plugin's settings, then its backend follows.
    void toggleUsed(Toggle which);
    // The value rounded to the nearest whole number, halves away from zero.
    void sliderUsed(Slider which, double value);
    void pubUsed(PopUp which);

private:
    std::shared_ptr<VideoTracking> inspectedPlugin() const;

    QPointer<QCheckBox> toggles_[ToggleCount];
    QPointer<QSlider> sliders_[SliderCount];
    QPointer<PLPopUpButton> popUps_[PopUpCount];
    QPointer<QLabel> handCountField_;
    // Items of their own when the pop-ups were made before the UI items were set up.
    std::shared_ptr<PopUpButtonUIObject> popUpItems_[PopUpCount];
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
