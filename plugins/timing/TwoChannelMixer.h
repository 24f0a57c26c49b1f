#pragma once
// The two-channel mixer (kind "TwoChannelMixer", base name "TCM"): one crossfader x in 0..1 is
// turned by two fade curves into an opacity for the layer picked on the left and one for the layer
// picked on the right. It writes them to those layers' opacity sliders (and, with audio fading on,
// to the volume sliders of movie and receiver sources), and publishes x and both opacities under
// "/<name>/" (TwoChannelMixerNodes). Cut jumps the crossfader to one side, Fade moves it there
// over the options' fade time, and Auto Fade fades towards whichever of the two layers has just
// loaded a new clip. The layers are picked through tap receivers (their pop-ups list layer and
// group outputs); the picked layer is the one owning the connected tap. Its options
// (TCMOptionsController) are inspected with the mixer.
//
// Threads: made, named, snapshotted and torn down on main. The crossfade runs on whichever thread
// moved the crossfader (main for the mouse, Cut and fades; a control thread for a receiver); it
// takes the fade's lock only to check for a running fade. Cut, Fade and the fade timer run on
// main; startFadeTo moves itself there.
#include "plugins/core/PLPlugin.h"
#include "plugins/timing/models/TwoChannelMixerFade.h"
#include "plugins/timing/models/TwoChannelMixerNodes.h"
#include "plugins/timing/models/PLWaveform.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Layer;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;
class PLTapReceive;
class QTimer;
class TCMOptionsController;

class TwoChannelMixer : public PLPlugin, public PLSliderDelegateProtocol {
public:
    using Ptr = std::shared_ptr<TwoChannelMixer>;
    static constexpr const char* kClassName = "TwoChannelMixer";

    // A new mixer, named through the plugin list. Main thread.
    static Ptr create();
    ~TwoChannelMixer() override;
    // Registers the kind's factory and the options' inspector; harmless to repeat.
    static void classSetUp();

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    // ---- fades
    double fadeDuration() const { return fadeDuration_.load(); }
    void setFadeDuration(double seconds);
    // Fades the crossfader to `target` (the previous target when none) over the fade time. Any
    // thread: off main it is sent there.
    void startFadeTo(std::optional<double> target);
    // One step of a running fade: main thread, at 60 Hz while a fade runs.
    void fadeTimerCallback();
    bool fading() const { return fade_.running(); }
    // Seconds on a steady clock; tests script it.
    void setClockForTests(std::function<double()> clock) { clock_ = std::move(clock); }

    // ---- actions
    void crossfadeSliderUsed();
    // 0 Cut, 1 Fade.
    void cutFadeButtonUsed(int which);
    void autoFadeToggleUsed();
    void layerTriggeredNotification(const void* layer);
    void presetStartNotification() { preventFade_.store(true); }
    void presetDoneNotification() { preventFade_.store(false); }
    bool preventFade() const { return preventFade_.load(); }

    // ---- what it shows and holds
    PLSliderControl* crossfadeSlider() const { return crossfadeSlider_.data(); }
    double crossfadeValue() const;
    PLPopUpButton* leftLayerButton() const { return leftLayerButton_.data(); }
    PLPopUpButton* rightLayerButton() const { return rightLayerButton_.data(); }
    PLButton* cutButton() const { return cutButton_.data(); }
    PLButton* fadeButton() const { return fadeButton_.data(); }
    PLButton* autoFadeButton() const { return autoFadeButton_.data(); }
    std::shared_ptr<PLTapReceive> leftTap() const { return leftTap_; }
    std::shared_ptr<PLTapReceive> rightTap() const { return rightTap_; }
    std::shared_ptr<PLWaveform> leftFadeCurve() const { return leftFadeCurve_; }
    std::shared_ptr<PLWaveform> rightFadeCurve() const { return rightFadeCurve_; }
    std::shared_ptr<TCMOptionsController> optionsController() const { return optionsController_; }
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return localPresetItem_; }
    const TwoChannelMixerNodes& nodes() const { return nodes_; }
    // The layer owning the tap a side's receiver is connected to; null when none is.
    std::shared_ptr<Layer> leftLayer() const;
    std::shared_ptr<Layer> rightLayer() const;
    // The curve views let go of both curves (the options stop being shown).
    void detachCurvesFromViews();

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    void setPluginName(const QString& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;

    // ---- PLSliderDelegateProtocol: no receiver of the mixer follows its own crossfader output.
    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override;
    bool isReceiverPathSafeForButton(const QString& path) const;

protected:
    TwoChannelMixer();

private:
    void _finishCreation();
    void createDataSources();
    double _now() const;
    std::shared_ptr<Layer> _layerOf(const std::shared_ptr<PLTapReceive>& tap) const;
    void _applySide(const std::shared_ptr<Layer>& layer, double opacity, bool audio) const;

    QPointer<PLSliderControl> crossfadeSlider_;
    QPointer<PLPopUpButton> leftLayerButton_;
    QPointer<PLPopUpButton> rightLayerButton_;
    QPointer<PLButton> cutButton_;
    QPointer<PLButton> fadeButton_;
    QPointer<PLButton> autoFadeButton_;
    std::shared_ptr<TCMOptionsController> optionsController_;
    std::shared_ptr<PLTapReceive> leftTap_;
    std::shared_ptr<PLTapReceive> rightTap_;
    TwoChannelMixerNodes nodes_;
    TwoChannelMixerFade fade_;
    QTimer* fadeTimer_ = nullptr;   // main thread; owned
    std::atomic<double> fadeDuration_{1.0};
    std::atomic<bool> preventFade_{false};
    std::shared_ptr<PLWaveform> leftFadeCurve_;
    std::shared_ptr<PLWaveform> rightFadeCurve_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    QPointer<LocalPresetUIObjectControl> localPresetView_;
    std::function<double()> clock_;
    PLObserverToken layerTriggerObserver_;
    PLObserverToken presetStartObserver_;
    PLObserverToken presetDoneObserver_;
};
