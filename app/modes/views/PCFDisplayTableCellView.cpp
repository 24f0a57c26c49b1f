/*
 * Shows one display model as three checkboxes and writes the user's clicks back to it. setModel
 * stores the model and its delegate, then pushModelToUI copies the model's values into the boxes.
 * In the other direction a click runs toggleUsed, which sets the matching property and then tells
 * the delegate. Key events the checkboxes do not consume are accepted here and passed to
 * UIItemKeyRouter.
 */
#include "app/modes/views/PCFDisplayTableCellView.h"

#include "app/modes/PCFDisplayModel.h"
#include "app/modes/ProjCanvasFullscreenController.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/UIItemKeyRouter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>

PCFDisplayTableCellView::PCFDisplayTableCellView(QWidget* parent)
    : QWidget(parent), enableToggle_(new QCheckBox(this)), flipHToggle_(new QCheckBox(QStringLiteral("Flip H"), this)),
      flipVToggle_(new QCheckBox(QStringLiteral("Flip V"), this))
{
    enableToggle_->setObjectName(QStringLiteral("enableToggle"));
    flipHToggle_->setObjectName(QStringLiteral("flipHToggle"));
    flipVToggle_->setObjectName(QStringLiteral("flipVToggle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(enableToggle_, 1);
    row->addWidget(flipHToggle_);
    row->addWidget(flipVToggle_);
    // clicked, not toggled: only the user's changes are edits.
    for (QCheckBox* box : {enableToggle_, flipHToggle_, flipVToggle_})
        connect(box, &QCheckBox::clicked, this, [this, box] { toggleUsed(box); });
}

void PCFDisplayTableCellView::setModel(const std::shared_ptr<PCFDisplayModel>& model,
                                       const std::weak_ptr<ProjCanvasFullscreenDisplayTableCellViewDelegate>& fullscreenController)
{
    model_ = model;
    fullscreenController_ = fullscreenController;
    pushModelToUI();
}

void PCFDisplayTableCellView::pushModelToUI()
{
    // The queued call holds a QPointer, so it does nothing if the cell is destroyed before the
    // main thread gets to it.
    if (!isMainThread()) {
        runOnMain([self = QPointer<PCFDisplayTableCellView>(this)] {
            if (self)
                self->pushModelToUI();
        });
        return;
    }
    // Without a model the boxes keep whatever they last showed.
    if (!model_)
        return;
    enableToggle_->setText(QStringLiteral("Display %1").arg(model_->displayIndex()));
    enableToggle_->setChecked(model_->enabled());
    flipHToggle_->setChecked(model_->flipH());
    flipVToggle_->setChecked(model_->flipV());
}

void PCFDisplayTableCellView::toggleUsed(QCheckBox* sender)
{
    if (!model_)
        return;
    // A null sender counts as off and matches none of the boxes, so no property changes.
    const bool on = sender && sender->checkState() == Qt::Checked;
    if (sender == enableToggle_)
        model_->setEnabled(on);
    else if (sender == flipHToggle_)
        model_->setFlipH(on);
    else if (sender == flipVToggle_)
        model_->setFlipV(on);
    // The model is already changed when the delegate hears of it; if the controller is gone, the
    // edit stays in the model alone.
    if (const auto delegate = fullscreenController_.lock())
        delegate->currentlySelectedDisplayModelUpdated(model_);
}

void PCFDisplayTableCellView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    UIItemKeyRouter::keyPressed(event);
}

void PCFDisplayTableCellView::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    UIItemKeyRouter::keyPressed(event);
}
