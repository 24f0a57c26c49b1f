#pragma once
// The Step Sequencer plugin (kind "StepSequencer", base name "Step Sequencer"): the panel of one
// StepSequencerEngine (its transport, a loop of 8 s by default; its controller of tracks and
// steps, published on "/<plugin>/<track>"; its snapshots and the per-tick playback). A new
// sequencer has 8 steps and one Index track, "Track 1". The panel shows the local presets (stored
// under "seq"), the transport, the tracks menu, the mutate button, the Tracks menu (add, retype,
// delete, mutate) and the step view (StepSequencerGLView).
//
// Class-wide: the kind's factory, its share of the control tick ("StepSequencer" on the control
// tick's timed plugins, which runs every live engine), the engine's set-up (the conversion of
// older projects' sequences), the views' theme colours and their editor, and the inspectors.
//
// Threads: made, named, snapshotted and torn down on main. The engine ticks on "DSProc"; what the
// view shows it reads through copies on the sprite draw thread.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/sequencing/StepSequencerGLView.h"
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class StepSequencerColorManager;
class StepSequencerController;
class StepSequencerControllerInspTarget;
class StepSequencerEngine;
class StepSequencerViewAdapter;

class StepSequencer : public PLPlugin {
public:
    using Ptr = std::shared_ptr<StepSequencer>;

    static Ptr create();
    ~StepSequencer() override;
    // Registers the kind's factory, its tick and the engine's set-up; harmless to repeat.
    static void classSetUp();
    static QVariantMap& _stepSequencerColorDict();
    static StepSequencerColorManager* _stepSequencerColorManager();

    QString pluginClassName() const override { return QStringLiteral("StepSequencer"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    // Inspected, the plugin shows its controller in "Step Sequencer Controls".
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    std::shared_ptr<StepSequencerEngine> engine() const { return engine_; }
    std::shared_ptr<StepSequencerController> sequencerController() const;
    StepSequencerGLView* sequencerView() const { return view_.data(); }
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const { return localPresetItem_; }
    QMenu* trackContextualMenu() const { return trackMenu_.data(); }

    // ---- snapshots: the base's keys, the engine's, and "lclPrsts" for the local presets
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

protected:
    StepSequencer();

private:
    void _finishCreation();
    QWidget* _makePanel();
    void _buildTrackMenu();
    void _tablesNeedRefresh();

    std::shared_ptr<StepSequencerEngine> engine_;
    std::shared_ptr<StepSequencerViewAdapter> adapter_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> localPresetTarget_;
    QPointer<LocalPresetUIObjectControl> localPresetView_;
    QPointer<StepSequencerGLView> view_;
    QPointer<QMenu> trackMenu_;
    std::shared_ptr<StepSequencerControllerInspTarget> inspTarget_;   // what "Step Sequencer Controls" shows
};
