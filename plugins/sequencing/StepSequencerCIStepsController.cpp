/*
 * Shows the controller's step count and step receivers, and lets the count be edited. The receiver
 * table is fed through callbacks that look up the controller when called, so after another
 * sequencer is inspected a refresh() is enough. The selected row is remembered in
 * latentTableSelectionIndex_, from which refresh() restores it after the table reloads.
 */
#include "plugins/sequencing/StepSequencerCIStepsController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "plugins/sequencing/StepSequencerControllerInsp.h"
#include "plugins/sequencing/models/StepSequencerController.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

StepSequencerCIStepsController::StepSequencerCIStepsController(StepSequencerControllerInsp* inspector, QWidget* parent)
    : inspector_(inspector)
{
    view_ = new QWidget(parent);
    auto* grid = new QGridLayout(view_);
    grid->setContentsMargins(2, 2, 2, 2);
    field_ = new QLineEdit(view_);
    field_->setObjectName(QStringLiteral("numberOfStepsField"));
    QObject::connect(field_.data(), &QLineEdit::editingFinished, view_, [this] { numberOfStepsFieldUsed(); });
    StepSequencerReceiverTable::Calls calls;
    calls.receivers = [this] {
        QList<std::shared_ptr<PLNodeReceiver>> out;
        if (const auto c = controller())
            for (const auto& r : c->stepReceiversCopy())
                out.append(r);
        return out;
    };
    calls.rows = [this] {
        const auto c = controller();
        return c ? c->numberOfSteps() : 0;
    };
    // This reads table_, which is set only after the table's constructor returns, so it must not
    // be called during that construction. A null receiver or one of another kind fails the cast
    // and empties the bool-receiver inspector.
    calls.selected = [this](const std::shared_ptr<PLNodeReceiver>& r) {
        latentTableSelectionIndex_ = table_->selectedRow();
        if (const auto b = std::dynamic_pointer_cast<BoolNodeReceiver>(r))
            BoolNodeReceiver::inspectThisObject(b);
        else
            BoolNodeReceiver::uninspectAll();
    };
    table_ = std::make_unique<StepSequencerReceiverTable>(view_, QStringLiteral("stepTable"), std::move(calls));
    grid->addWidget(new QLabel(QStringLiteral("Steps"), view_), 0, 0);
    grid->addWidget(field_, 0, 1);
    grid->addWidget(table_->view(), 1, 0, 1, 2);
}

std::shared_ptr<StepSequencerController> StepSequencerCIStepsController::controller() const
{
    return inspector_ ? inspector_->controller() : nullptr;
}

void StepSequencerCIStepsController::refresh()
{
    const auto c = controller();
    // A field with the focus is left alone, so a refresh does not overwrite a number the user is
    // still typing.
    if (c && field_ && !field_->hasFocus())
        field_->setText(QString::number(c->numberOfSteps()));
    table_->reload();
    if (c)
        table_->selectRow(latentTableSelectionIndex_);
}

void StepSequencerCIStepsController::numberOfStepsFieldUsed()
{
    const auto c = controller();
    if (!c || !field_)
        return;
    bool ok = false;
    const int n = field_->text().trimmed().toInt(&ok);
    // 0 or less, or no number, changes nothing.
    if (ok && n > 0)
        c->setNumberOfSteps(n);
    // The field takes the controller's count, not the typed text: with 8 steps, typing "0" or
    // "abc" brings back 8. The table reloads after that because its row count follows the same
    // number.
    field_->setText(QString::number(c->numberOfSteps()));
    table_->reload();
}

void StepSequencerCIStepsController::setUIItemDescription(const QString& description)
{
    // The receiver table may have no detect button or kind pop-up, so each is tested. With the
    // description "Steps" the pop-up is called "Steps -> Detect Kind".
    if (table_->detectButton())
        table_->detectButton()->setUIItemDescription(description);
    if (table_->detectKindPUB())
        table_->detectKindPUB()->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(description));
}
