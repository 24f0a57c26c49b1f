#pragma once
// The steps tab of "Step Sequencer Controls": the number of steps and one row a jump-to-step
// receiver; the selected row's receiver is shown in the bool-receiver inspector. Main thread only.
#include "plugins/sequencing/StepSequencerReceiverTable.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

class QWidget;
class StepSequencerController;
class StepSequencerControllerInsp;

class StepSequencerCIStepsController {
public:
    StepSequencerCIStepsController(StepSequencerControllerInsp* inspector, QWidget* parent);
    QWidget* view() const { return view_.data(); }
    StepSequencerReceiverTable& receivers() { return *table_; }
    QLineEdit* numberOfStepsField() const { return field_.data(); }
    int latentTableSelectionIndex() const { return latentTableSelectionIndex_; }

    void refresh();
    // The field's whole number, when above 0, becomes the controller's step count.
    void numberOfStepsFieldUsed();
    void setUIItemDescription(const QString& description);

private:
    std::shared_ptr<StepSequencerController> controller() const;

    StepSequencerControllerInsp* inspector_;   // non-owning: the inspector owns this tab
    QPointer<QWidget> view_;
    QPointer<QLineEdit> field_;
    std::unique_ptr<StepSequencerReceiverTable> table_;
    int latentTableSelectionIndex_ = -1;
};
