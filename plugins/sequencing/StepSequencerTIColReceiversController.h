#pragma once
// The first tab of "Step Sequencer Track": one row a step of the inspected track, showing and
// editing that step's value receiver; the selected row's receiver is shown in the float-receiver
// inspector. Main thread only.
#include "plugins/sequencing/StepSequencerReceiverTable.h"

#include <memory>

class QWidget;
class StepSequencerTrackInsp;

class StepSequencerTIColReceiversController {
public:
    StepSequencerTIColReceiversController(StepSequencerTrackInsp* inspector, QWidget* parent);
    QWidget* view() const { return table_->view(); }
    StepSequencerReceiverTable& receivers() { return *table_; }

    void refresh();
    void setUIItemDescription(const QString& description);

private:
    StepSequencerTrackInsp* inspector_;   // non-owning: the inspector owns this tab
    std::unique_ptr<StepSequencerReceiverTable> table_;
    int latentTableSelectionIndex_ = -1;
};
