/*
 * Shows one window model as a text label and a sizing-mode pop-up, and applies the mode the user
 * picks. reloadData reads the model into both controls, while sizingModePUBUsed goes the other way
 * and then has the controller apply the models. Model and controller are locked afresh for each
 * use, so a row can outlive both.
 */
#include "app/modes/views/PCFWinTableCellView.h"

#include "app/modes/PCFWinModel.h"
#include "app/modes/ProjCanvasFullscreenController.h"
#include "app/modes/ProjScreens.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/UIItemKeyRouter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

PCFWinTableCellView::PCFWinTableCellView(QWidget* parent)
    : QWidget(parent), textField_(new QLabel(this)), sizingModePUB_(new QComboBox(this))
{
    textField_->setObjectName(QStringLiteral("textField"));
    sizingModePUB_->setObjectName(QStringLiteral("sizingModePUB"));
    // Each item carries its mode number as data, 0 for Fit up to 3 for Copy; reloading and editing
    // go by that number, not by the title.
    int mode = 0;
    for (const char* title : {"Fit", "Fill", "Stretch", "Copy"})
        sizingModePUB_->addItem(QString::fromLatin1(title), qint64(mode++));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(textField_, 1);
    row->addWidget(sizingModePUB_);
    // activated fires only for a user's choice, so the setCurrentIndex in reloadData is not taken
    // for an edit.
    connect(sizingModePUB_, &QComboBox::activated, this, [this](int index) { sizingModePUBUsed(index); });
}

// Lists the enabled displays whose index lies within the attached screens, in model order. With
// two screens and enabled displays 0, 1 and 3, the result is "Displays: 0, 1". A null model gives
// "(No Displays)".
QString PCFWinTableCellView::labelForModel(const PCFWinModel* model, qint64 screenCount)
{
    QString label;
    if (model)
        for (const auto& d : model->displayModels()) {
            if (!d->enabled() || d->displayIndex() < 0 || d->displayIndex() >= screenCount)
                continue;
            label += label.isEmpty() ? QStringLiteral("Displays: %1").arg(d->displayIndex())
                                     : QStringLiteral(", %1").arg(d->displayIndex());
        }
    return label.isEmpty() ? QStringLiteral("(No Displays)") : label;
}

void PCFWinTableCellView::reloadData()
{
    if (!isMainThread()) {
        runOnMain([self = QPointer<PCFWinTableCellView>(this)] {
            if (self)
                self->reloadData();
        });
        return;
    }
    const auto model = repObj();
    textField_->setText(labelForModel(model.get(), ProjScreens::screenFrames().size()));
    // Without a model, or with a mode that no item carries, the index is -1 and the pop-up shows
    // no selection.
    const int item = model ? sizingModePUB_->findData(model->sizingMode()) : -1;
    sizingModePUB_->setCurrentIndex(item);
}

void PCFWinTableCellView::sizingModePUBUsed(int itemIndex)
{
    // An index outside the list yields an invalid variant and ends here.
    const QVariant mode = sizingModePUB_->itemData(itemIndex);
    if (!mode.isValid())
        return;
    // The row's own model: the pop-up shows its mode, so a change made there is its change.
    const auto model = repObj();
    const auto controller = fullscreenController();
    if (!model || !controller)
        return;
    // The mode must be set before the push, which is what carries it to the windows. Both objects
    // were checked first, so a mode is not stored without being applied.
    model->setSizingMode(mode.toLongLong());
    controller->pushModelWindowsToWindows();
    controller->updateDisplayView();
}

void PCFWinTableCellView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    UIItemKeyRouter::keyPressed(event);
}

void PCFWinTableCellView::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    UIItemKeyRouter::keyPressed(event);
}
