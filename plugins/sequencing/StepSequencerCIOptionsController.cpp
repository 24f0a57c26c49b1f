/*
 * Four check boxes edit the colour and drawing options of the inspected step sequencer controller.
 * No state is cached here: a click asks the inspector for its current controller and writes the
 * box's state to it, and refresh() copies the controller's state back into the boxes. With no
 * controller neither direction does anything, so the boxes keep their last state.
 */
#include "plugins/sequencing/StepSequencerCIOptionsController.h"

#include "plugins/sequencing/StepSequencerControllerInsp.h"
#include "plugins/sequencing/models/StepSequencerController.h"

#include <QCheckBox>
#include <QVBoxLayout>

StepSequencerCIOptionsController::StepSequencerCIOptionsController(StepSequencerControllerInsp* inspector, QWidget* parent)
    : inspector_(inspector)
{
    view_ = new QWidget(parent);
    auto* column = new QVBoxLayout(view_);
    const auto box = [this, column](const char* title, const char* name, void (StepSequencerCIOptionsController::*fn)()) {
        auto* b = new QCheckBox(QString::fromLatin1(title), view_);
        b->setObjectName(QString::fromLatin1(name));
        // Qt emits clicked for the user's clicks but not for setChecked(), so refresh() can set
        // the boxes without writing back to the controller.
        QObject::connect(b, &QCheckBox::clicked, view_, [this, fn] { (this->*fn)(); });
        column->addWidget(b);
        return b;
    };
    drawMode_ = box("Drags edit the clicked step", "drawModeButton", &StepSequencerCIOptionsController::drawModeButtonUsed);
    drawValueLabels_ = box("Value labels", "drawValueLabelsButton", &StepSequencerCIOptionsController::drawValueModeButtonUsed);
    rgba_ = box("Colour tracks publish R, G, B, A", "publishRGBAButton", &StepSequencerCIOptionsController::publishButtonUsed);
    hsva_ = box("Colour tracks publish H, S, V, A", "publishHSVAButton", &StepSequencerCIOptionsController::publishButtonUsed);
    column->addStretch(1);
}

std::shared_ptr<StepSequencerController> StepSequencerCIOptionsController::controller() const
{
    return inspector_ ? inspector_->controller() : nullptr;
}

void StepSequencerCIOptionsController::refresh()
{
    const auto c = controller();
    if (!c)
        return;
    drawMode_->setChecked(c->drawMode());
    drawValueLabels_->setChecked(c->drawValueLabels());
    rgba_->setChecked(c->defaultColorMode() & StepSequencerTypes::ColorModeRGBA);
    hsva_->setChecked(c->defaultColorMode() & StepSequencerTypes::ColorModeHSVA);
}

void StepSequencerCIOptionsController::drawModeButtonUsed()
{
    if (const auto c = controller()) {
        c->setDrawMode(drawMode_->isChecked());
        // The delegate is told after the mode is stored, so it can only read the new one; without
        // a delegate the mode is just stored.
        if (const auto d = c->viewDelegate())
            d->stepSequencerSpritesNeedUpdate();
    }
}

void StepSequencerCIOptionsController::drawValueModeButtonUsed()
{
    if (const auto c = controller())
        c->setDrawValueLabels(drawValueLabels_->isChecked());
}

// Both colour boxes share this slot because the mode is one set of flags, rebuilt from both boxes
// each time: RGBA alone gives its own flag, both give the two OR-ed, neither gives 0.
void StepSequencerCIOptionsController::publishButtonUsed()
{
    if (const auto c = controller())
        c->setDefaultColorMode((rgba_->isChecked() ? StepSequencerTypes::ColorModeRGBA : 0)
                               | (hsva_->isChecked() ? StepSequencerTypes::ColorModeHSVA : 0));
}
