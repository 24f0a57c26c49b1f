#pragma once
// "Step Sequencer Track": the workspace inspector of one step-sequencer track, the one the tracks
// tab of "Step Sequencer Controls" selects. Its first tab lists the track's step value receivers
// (StepSequencerTIColReceiversController); its check box switches normalised publishing.
//
// Threads: main thread; setTablesNeedRefresh from any thread only marks the tables.
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/sequencing/StepSequencerInspBase.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QCheckBox>
#include <QPointer>
#include <QTableWidget>
#include <QTabWidget>

#include <atomic>
#include <memory>

class StepSequencerTIColReceiversController;
class StepSequencerTrack;

// What the inspector shows: one track, held weakly.
class StepSequencerTrackInspTarget : public MirxObject, public InspectableObjectProtocol {
public:
    explicit StepSequencerTrackInspTarget(const std::weak_ptr<StepSequencerTrack>& track) : track_(track) {}
    std::shared_ptr<StepSequencerTrack> track() const { return track_.lock(); }

    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QStringLiteral("StepSequencerTrack"); }

private:
    std::weak_ptr<StepSequencerTrack> track_;
    std::atomic<bool> inspected_{false};
};

class StepSequencerTrackInsp : public StepSequencerInspBase {
public:
    static void classSetUp();
    static std::shared_ptr<StepSequencerTrackInsp> sharedInstance();
    // Shows the track alone (nothing for none); lets every track go.
    static void inspectTrack(const std::shared_ptr<StepSequencerTrack>& track);
    static void uninspectAllTracks();

    StepSequencerTrackInsp();
    ~StepSequencerTrackInsp() override;
    QString className() const override { return QStringLiteral("StepSequencerTrackInspector"); }

    void awakeFromNib();
    bool refresh() override;
    void tabViewElementChanged();
    void publishNormalizedButtonUsed();

    std::shared_ptr<StepSequencerTrack> track() const;
    QTabWidget* tabView() const { return tabView_.data(); }
    StepSequencerTIColReceiversController* stepController() const { return steps_.get(); }
    QTableWidget* valuesTable() const { return valuesTable_.data(); }
    QCheckBox* publishNormalizedButton() const { return publishNormalized_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
    void _didUninspect() override;

private:
    QPointer<QTabWidget> tabView_;
    std::unique_ptr<StepSequencerTIColReceiversController> steps_;
    QPointer<QTableWidget> valuesTable_;
    QPointer<QCheckBox> publishNormalized_;
    PLObserverToken refreshToken_;
    // The inspector holds what it shows weakly: this keeps the shown track's target (main).
    std::shared_ptr<StepSequencerTrackInspTarget> current_;
};
