#pragma once
// "Step Sequencer Controls": the workspace inspector of one step sequencer's controller, the one
// its plugin inspects while the plugin is inspected. Three tabs: the tracks (name, type, rows,
// fade; add, duplicate, delete; the selected row's track goes to "Step Sequencer Track"), the
// steps (their count and the jump-to-step receivers), the options (draw mode, value labels, the
// colour tracks' RGBA and HSVA component nodes). A template pop-up applies step-sequencer plugin
// templates. One sequencer at a time: inspecting another replaces the first.
//
// Threads: main thread; setTablesNeedRefresh from any thread only marks the tables for the next
// refresh.
#include "platform/foundation/MirxObject.h"
#include "plugins/sequencing/StepSequencerInspBase.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include "plugins/core/PLPluginInspLoadTemplateView.h"

#include <QPointer>
#include <QTabWidget>

#include <atomic>
#include <memory>

class StepSequencer;
class StepSequencerCIOptionsController;
class StepSequencerCIStepsController;
class StepSequencerCITracksController;
class StepSequencerController;

// What the inspector shows: one sequencer's controller, with its plugin (both held weakly).
class StepSequencerControllerInspTarget : public MirxObject, public InspectableObjectProtocol {
public:
    StepSequencerControllerInspTarget(const std::weak_ptr<StepSequencer>& plugin,
                                      const std::weak_ptr<StepSequencerController>& controller);
    std::shared_ptr<StepSequencer> plugin() const { return plugin_.lock(); }
    std::shared_ptr<StepSequencerController> controller() const { return controller_.lock(); }

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    // Also the controller's flag, which its changes ask the tables' refresh by.
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("StepSequencerController"); }

private:
    std::weak_ptr<StepSequencer> plugin_;
    std::weak_ptr<StepSequencerController> controller_;
    std::atomic<bool> inspected_{false};
};

class StepSequencerControllerInsp : public StepSequencerInspBase {
public:
    enum Tab { TracksTab = 0, StepsTab = 1, OptionsTab = 2 };

    // Makes and registers the one inspector (needs a widget application for its panel); harmless
    // to repeat.
    static void classSetUp();
    static std::shared_ptr<StepSequencerControllerInsp> sharedInstance();
    // Each ignores a missing object.
    static void inspectThisObject(const std::shared_ptr<StepSequencerControllerInspTarget>& target);
    static void uninspectThisObject(const std::shared_ptr<StepSequencerControllerInspTarget>& target);

    StepSequencerControllerInsp();
    ~StepSequencerControllerInsp() override;
    QString className() const override { return QStringLiteral("StepSequencerControllerInspector"); }

    void awakeFromNib();
    bool refresh() override;
    // The current tab's controller refreshes; leaving the tracks tab lets the track go.
    void tabViewElementChanged();

    using StepSequencerInspBase::inspectThisObject;
    using StepSequencerInspBase::uninspectThisObject;

    // The first inspected sequencer's parts (null when none).
    std::shared_ptr<StepSequencerControllerInspTarget> target() const;
    std::shared_ptr<StepSequencerController> controller() const;

    QTabWidget* tabView() const { return tabView_.data(); }
    StepSequencerCITracksController* trackController() const { return tracks_.get(); }
    StepSequencerCIStepsController* stepController() const { return steps_.get(); }
    StepSequencerCIOptionsController* optionsController() const { return options_.get(); }
    PLPluginInspectorLoadTemplateView* loadTemplateView() const { return loadTemplateView_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
    // Every track goes from "Step Sequencer Track" with its sequencer.
    void _didUninspect() override;

private:
    QPointer<QTabWidget> tabView_;
    std::unique_ptr<StepSequencerCITracksController> tracks_;
    std::unique_ptr<StepSequencerCIStepsController> steps_;
    std::unique_ptr<StepSequencerCIOptionsController> options_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
};
