#pragma once
// "Two Channel Mixer Opts": the workspace inspector of a two-channel mixer's options. It shows the
// first inspected options object: the mixer's two fade curves in a curve display view (edited
// there, with the crossfader as its time line), the maximum fade time (typed, in seconds), the
// audio-fading check box, the options' fade-time slider (placed into the panel by the options
// object), the mixer's name in the title bar and the load-template view of "TwoChannelMixer"
// templates.
//
// Threads: inspect, uninspect and the refresh requests from any thread (they only mark); the
// panel and refresh on main.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/timing/models/WaveformDelegateProtocol.h"
#include "plugins/timing/views/PLWaveformView.h"
#include "plugins/timing/views/WaveformViewDataSourceProtocol.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QPointer>

#include <atomic>

class TCMOptionsController;

class TCMOptionsInspector : public InspectorObject,
                            public WaveformViewDataSourceProtocol,
                            public WaveformDelegateProtocol {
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

    // ---- WaveformViewDataSourceProtocol: the left and right curves of the first inspected
    // options' mixer (none when either is missing), a 4 x 2 by 4 grid, and the crossfader as the
    // time (-1 with nothing inspected). Nothing is added from a drop; no label.
    QList<std::shared_ptr<PLWaveform>> waveformsForView(QWidget* view) override;
    int numberOfDivisionsForView(QWidget*) override { return 4; }
    int numberOfSubdivisionsForView(QWidget*) override { return 2; }
    int numberOfRowsForView(QWidget*) override { return 4; }
    double timeForWaveform(QWidget* view) override;
    // ---- WaveformDelegateProtocol: an edited curve is shown again.
    void waveformDidChange(PLWaveform* waveform) override;
    PLWaveformView* waveformView() const { return waveformView_.data(); }

    PLNSTextField* fadeDurationField() const { return fadeDurationField_.data(); }
    QCheckBox* fadeAudioToggle() const { return fadeAudioToggle_.data(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }
    void setLoadTemplateView(PLPluginInspectorLoadTemplateView* view) { loadTemplateView_ = view; }
    // Where the options place their fade-time slider; null without a panel.
    QWidget* sliderHost() const { return sliderHost_.data(); }

private:
    std::shared_ptr<TCMOptionsController> firstOptions() const;

    std::atomic<bool> waveformViewNeedsRefresh_{false};
    QPointer<PLWaveformView> waveformView_;
    QPointer<PLNSTextField> fadeDurationField_;
    QPointer<QCheckBox> fadeAudioToggle_;
    QPointer<QWidget> sliderHost_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
