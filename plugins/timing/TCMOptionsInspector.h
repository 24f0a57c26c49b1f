#pragma once
// "Two Channel Mixer Opts": the workspace inspector of a two-channel mixer's options. It shows the
// first inspected options object: the maximum fade time (typed, in seconds), the audio-fading
// check box, the options' fade-time slider (placed into the panel by the options object), the
// mixer's name in the title bar and the load-template view of "TwoChannelMixer" templates.
//
// Threads: inspect, uninspect and the refresh requests from any thread (they only mark); the
// panel and refresh on main.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QPointer>

#include <atomic>

class TCMOptionsController;

class TCMOptionsInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorName = "Two Channel Mixer Opts";

    TCMOptionsInspector();
    ~TCMOptionsInspector() override;
    QString className() const override { return QStringLiteral("TCMOptionsInspector"); }

    // Builds the panel (nothing without a widget application).
    void awakeFromNib();
    bool refresh() override;

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    // The curve display follows the crossfader: a refresh is asked for.
    void setWaveformViewNeedsRefresh(bool needs);
    bool waveformViewNeedsRefresh() const { return waveformViewNeedsRefresh_.load(); }

    // ---- actions
    // The field's text as a number of seconds (the locale's form, or the plain one); anything
    // else is logged and changes nothing.
    void textFieldUsed();
    void fadeAudioToggleUsed();

    // The curve display's questions: divisions, subdivisions and rows of its grid, and the play
    // head (the crossfader, -1 with nothing inspected).
    static int numberOfDivisionsForView() { return 4; }
    static int numberOfSubdivisionsForView() { return 2; }
    static int numberOfRowsForView() { return 4; }
    double timeForWaveform() const;

    PLNSTextField* fadeDurationField() const { return fadeDurationField_.data(); }
    QCheckBox* fadeAudioToggle() const { return fadeAudioToggle_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }
    void setLoadTemplateView(PLPluginInspectorLoadTemplateView* view) { loadTemplateView_ = view; }
    // Where the options place their fade-time slider; null without a panel.
    QWidget* sliderHost() const { return sliderHost_.data(); }

private:
    std::shared_ptr<TCMOptionsController> firstOptions() const;

    std::atomic<bool> waveformViewNeedsRefresh_{false};
    QPointer<PLNSTextField> fadeDurationField_;
    QPointer<QCheckBox> fadeAudioToggle_;
    QPointer<QWidget> sliderHost_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
