#pragma once
// The options tab of "Step Sequencer Controls": the view's draw mode (a drag keeps editing the
// step it began on) and value labels, and the component nodes colour tracks publish (RGBA, HSVA).
// Main thread only.
#include <QCheckBox>
#include <QPointer>

#include <memory>

class QWidget;
class StepSequencerController;
class StepSequencerControllerInsp;

class StepSequencerCIOptionsController {
public:
    StepSequencerCIOptionsController(StepSequencerControllerInsp* inspector, QWidget* parent);
    QWidget* view() const { return view_.data(); }
    QCheckBox* drawModeButton() const { return drawMode_.data(); }
    QCheckBox* drawValueLabelsButton() const { return drawValueLabels_.data(); }
    QCheckBox* publishRGBAButton() const { return rgba_.data(); }
    QCheckBox* publishHSVAButton() const { return hsva_.data(); }

    void refresh();
    void drawModeButtonUsed();
    void drawValueModeButtonUsed();
    void publishButtonUsed();

private:
    std::shared_ptr<StepSequencerController> controller() const;

    StepSequencerControllerInsp* inspector_;   // non-owning: the inspector owns this tab
    QPointer<QWidget> view_;
    QPointer<QCheckBox> drawMode_, drawValueLabels_, rgba_, hsva_;
};
