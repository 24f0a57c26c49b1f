/*
 * Supplies the receiver table with the steps of the inspector's current track, asked for afresh on
 * each call, so a change of track needs no new table. Selecting a row remembers it and points the
 * float-receiver inspector at its receiver; refresh() selects the remembered row again.
 */
#include "plugins/sequencing/StepSequencerTIColReceiversController.h"

#include "control/routing/FloatNodeReceiver.h"
#include "plugins/sequencing/StepSequencerTrackInsp.h"
#include "plugins/sequencing/models/StepSequencerTrack.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

StepSequencerTIColReceiversController::StepSequencerTIColReceiversController(StepSequencerTrackInsp* inspector, QWidget* parent)
    : inspector_(inspector)
{
    StepSequencerReceiverTable::Calls calls;
    calls.receivers = [this] {
        QList<std::shared_ptr<PLNodeReceiver>> out;
        // A null step adds a null receiver instead of being skipped, so row k stays step k.
        if (const auto t = inspector_ ? inspector_->track() : nullptr)
            for (const auto& step : t->stepsCopy())
                out.append(step ? step->valueReceiver() : nullptr);
        return out;
    };
    calls.rows = [this] {
        const auto t = inspector_ ? inspector_->track() : nullptr;
        return t ? t->numberOfSteps() : 0;
    };
    calls.selected = [this](const std::shared_ptr<PLNodeReceiver>& r) {
        latentTableSelectionIndex_ = table_->selectedRow();
        // A null receiver, or one of another kind, fails the cast and empties the float-receiver
        // inspector.
        if (const auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r))
            FloatNodeReceiver::inspectThisObject(f);
        else
            FloatNodeReceiver::uninspectAll();
    };
    table_ = std::make_unique<StepSequencerReceiverTable>(parent, QStringLiteral("stepTable"), std::move(calls));
}

void StepSequencerTIColReceiversController::refresh()
{
    table_->reload();
    // Before any selection the index is -1 and the first row is taken. An index beyond a shorter
    // track's last row clears the selection.
    table_->selectRow(latentTableSelectionIndex_ < 0 ? 0 : latentTableSelectionIndex_);
}

void StepSequencerTIColReceiversController::setUIItemDescription(const QString& description)
{
    if (table_->detectButton())
        table_->detectButton()->setUIItemDescription(description);
    if (table_->detectKindPUB())
        table_->detectKindPUB()->setUIItemDescription(description);
}
