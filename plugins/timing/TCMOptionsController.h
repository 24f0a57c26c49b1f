#pragma once
// The options of one two-channel mixer: the fade time (its own slider, 0 up to the maximum fade
// time, 1 s at first), that maximum and whether fades move the layers' volume too. The slider is
// shown inside the one TCMOptionsInspector ("Two Channel Mixer Opts") while the options are
// inspected, which happens while their mixer is.
//
// Threads: main (the slider and the inspector); audioFlag may be read from any thread.
#include "platform/foundation/MirxObject.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <memory>

class TCMOptionsInspector;
class TwoChannelMixer;

class TCMOptionsController : public MirxObject,
                             public InspectableObjectProtocol,
                             public std::enable_shared_from_this<TCMOptionsController> {
public:
    // A new options object: fade time 1 s of at most 10 s, audio fading on. Main thread.
    static std::shared_ptr<TCMOptionsController> create();
    TCMOptionsController();
    ~TCMOptionsController() override;

    QString description() const override { return QStringLiteral("<TCMOptionsController>"); }
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // {"fadeTimeSlider", "mxFdDrtn" (32-bit float), "audio" (only when off, as false)}; empty
    // once deleted.
    QVariantMap createSnapshot() const;
    // Maximum from "mxFdDrtn" (10 when absent), then the slider with output (the mixer's fade time
    // follows), then "audio" (on when absent).
    void loadSnapshot(const QVariantMap& snapshot);

    void fadeTimeSliderUsed();
    // Ignored when not above 0 (or not finite); the slider's value is handed on rescaled.
    void setMaxFadeDuration(double seconds);
    double maxFadeDuration() const;

    std::shared_ptr<TwoChannelMixer> tcm() const { return tcm_.lock(); }
    void setTcm(const std::shared_ptr<TwoChannelMixer>& mixer) { tcm_ = mixer; }
    bool audioFlag() const { return audioFlag_.load(); }
    void setAudioFlag(bool on) { audioFlag_.store(on); }
    PLSliderControl* fadeTimeSlider() const { return fadeTimeSlider_.data(); }

    // ---- InspectableObjectProtocol
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    // Shows the slider in the inspector's panel, or takes it out.
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("TCMOptionsController"); }

    // ---- the one inspector
    // Makes and registers it when there is none; harmless to repeat.
    static void classSetUp();
    static std::shared_ptr<TCMOptionsInspector> sharedInspector();
    static void inspectThisObject(const std::shared_ptr<TCMOptionsController>& object);
    static void inspectThisObjectToo(const std::shared_ptr<TCMOptionsController>& object);
    static void uninspectThisObject(const std::shared_ptr<TCMOptionsController>& object);
    static void uninspectAll();
    static std::shared_ptr<TCMOptionsController> firstInspectedObject();

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::weak_ptr<TwoChannelMixer> tcm_;
    QPointer<PLSliderControl> fadeTimeSlider_;   // owned; parented to the inspector's panel while shown
    std::atomic<bool> audioFlag_{true};
};
