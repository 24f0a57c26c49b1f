#pragma once
// "Scopes Options": the workspace inspector of a Scopes plugin's settings. Check boxes for the
// enabled scopes, the video cell, the combined view and tap, tap publishing, colour and where
// graticules go; fields for the scope and combined render sizes; pop-ups for the waveform layout
// and the point and vector plot modes; sliders for the gains and the point size; the load-template
// view of "Scopes" templates. One for the process, made by Scopes::classSetUp; a Scopes plugin is
// inspected here while the plugin is inspected, and every edit goes to its live state.
//
// Threads: main thread (widgets); the render thread sees an edit with its next copy.
#include "ui/workspace/SharedInsp.h"

#include <QPointer>

#include <memory>

class PLPluginInspectorLoadTemplateView;
class PLPopUpButton;
class PopUpButtonUIObject;
class QCheckBox;
class QLineEdit;
class QSlider;
class Scopes;

class ScopesStateInspector : public SharedInspector<ScopesStateInspector> {
public:
    static constexpr const char* kInspectorName = "Scopes Options";
    enum Toggle : int {
        EnableParade, EnablePoint, EnableVector, EnableVideo, EnableAll, PublishToTaps, Colorize, GratInPrev,
        GratInTaps, ToggleCount
    };
    enum Field : int { ScopeWidth, ScopeHeight, AllWidth, AllHeight, FieldCount };
    enum Mode : int { ParadeMode, PointMode, VectorMode, ModeCount };
    enum Slider : int { ParadeGain, PointSize, PointGain, VectorGain, SliderCount };
    // A slider's steps per unit of the value it sets.
    static constexpr double kSliderSteps = 100.0;

    ScopesStateInspector();
    ~ScopesStateInspector() override;
    QString className() const override { return QStringLiteral("ScopesStateInspector"); }

    void awakeFromNib();
    bool refresh() override;

    QCheckBox* toggle(Toggle which) const;
    QLineEdit* field(Field which) const;
    PLPopUpButton* modePopUp(Mode which) const;
    QSlider* slider(Slider which) const;

    // The controls' actions: each edits the inspected plugin's live state.
    void toggleUsed(Toggle which);
    void textFieldUsed(Field which);
    void pubUsed(Mode which);
    void sliderUsed(Slider which);

private:
    std::shared_ptr<Scopes> inspectedScopes() const;

    QPointer<QCheckBox> toggles_[ToggleCount];
    QPointer<QLineEdit> fields_[FieldCount];
    QPointer<PLPopUpButton> modes_[ModeCount];
    QPointer<QSlider> sliders_[SliderCount];
    // Items of their own when the pop-ups were made before the UI items were set up.
    std::shared_ptr<PopUpButtonUIObject> popUpItems_[ModeCount];
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
