/*
 * Builds the widgets of a source tab and carries values both ways between them and the model.
 * Typed text goes from a field's action through textFieldUsed to the model, which works out the
 * value; tabContentChanged then writes the model's values back into the fields. The panel owns its
 * model, while the widget callbacks hold the panel or the model weakly. Construction has to go
 * through create, because building the interface needs a shared pointer to the panel.
 */
#include "render/layers/panels/LayerSrcControllerPanel.h"

#include "analysis/PreviewPopoverButton.h"
#include "render/layers/panels/LayerTabPreviewEye.h"
#include "media/players/FilePlayer.h"
#include "render/layers/Layer.h"
#include "media/players/panels/FilePlayerPanel.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The own part of the tab below the player's view: the three fields in one row.
constexpr double kOwnMinWidth = 240.0;
constexpr double kOwnMinHeight = 28.0;
} // namespace

// Works in two phases: buildInterface calls shared_from_this, which is not usable inside the
// constructor. attachToModel comes last because it fills the fields that buildInterface made.
// Returns null without a model or off the main thread.
std::shared_ptr<LayerSrcControllerPanel> LayerSrcControllerPanel::create(const std::shared_ptr<LayerSrcController>& model)
{
    if (!model || !isMainThread())
        return nullptr;
    auto p = std::make_shared<LayerSrcControllerPanel>(Key{}, model);
    p->buildInterface();
    p->attachToModel();
    return p;
}

LayerSrcControllerPanel::LayerSrcControllerPanel(Key, const std::shared_ptr<LayerSrcController>& model)
    : LayerTabPanel(model), model_(model)
{
}

LayerSrcControllerPanel::~LayerSrcControllerPanel() = default;

void LayerSrcControllerPanel::buildInterface()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const auto player = model_->filePlayer();
    if (QWidget* playerView = FilePlayerPanel::create(player, content))
        column->addWidget(playerView, 1);

    auto* row = new QHBoxLayout;
    // The fields' actions keep only this weak pointer, so a widget callback neither keeps the
    // panel alive nor reaches one that is gone.
    const std::weak_ptr<LayerSrcControllerPanel> weak =
        std::static_pointer_cast<LayerSrcControllerPanel>(shared_from_this());
    auto makeField = [weak, content, row](const QString& placeholder) {
        auto* f = new PLNSTextField(content);
        f->setPlaceholderText(placeholder);
        f->setAction([weak](PLNSTextField* sender) {
            if (const auto c = weak.lock())
                c->textFieldUsed(sender);
        });
        row->addWidget(f);
        return f;
    };
    widthField_ = makeField(QStringLiteral("width"));
    heightField_ = makeField(QStringLiteral("height"));
    fpsLabel_ = new PLNSTextField(content);
    fpsLabel_->setReadOnly(true);
    fpsLabel_->setFrame(false);
    fpsLabel_->setStringValue(QStringLiteral("FPS"));
    fpsLabel_->setMaximumWidth(32);
    row->addWidget(fpsLabel_);
    fpsField_ = makeField(QStringLiteral("fps"));
    fpsField_->setObjectName(QStringLiteral("layerRateField"));
    // The eye opens a live popover of the layer's output above the tab's content.
    const std::weak_ptr<LayerSrcController> weakModel = model_;
    // Both callbacks look the layer up when they are called, so they follow the model's current
    // layer; with the model or the layer gone they give an empty list and null.
    previewEye_ = new LayerTabPreviewEye(
        content,
        [weakModel] {
            const auto m = weakModel.lock();
            const auto layer = m ? m->layer() : nullptr;
            return layer ? QStringList{layer->layerName()} : QStringList();
        },
        [weakModel]() -> std::shared_ptr<MirxObject> {
            const auto m = weakModel.lock();
            return m ? m->layer() : nullptr;
        });
    row->addWidget(previewEye_->button());
    column->addLayout(row);

    // The minimum is the wider of the two parts and the sum of their heights plus the column's
    // spacing of 4. A player minimum of 320 x 180 gives 320 x 212; one of 200 x 180 gives 240 x
    // 212. If kOwnMinHeight or the spacing changes, this sum must follow.
    const QSizeF playerMin = player ? player->minViewSize() : QSizeF();
    const double w = std::max(kOwnMinWidth, playerMin.width());
    const QSizeF minSize(w, kOwnMinHeight + 4.0 + playerMin.height());
    content->setMinimumSize(minSize.toSize());
    content->resize(minSize.toSize());
    // followContentMinimum runs its check at once and can raise the minimum above minSize when the
    // content's layout already asks for more.
    setContentView(content);
    setDefaultViewSize(minSize);
    followContentMinimum(content, minSize);
}

PreviewPopoverButton* LayerSrcControllerPanel::previewPopoverButton() const
{
    return previewEye_ ? previewEye_->button() : nullptr;
}

// The eye is torn down before the base class gives up the panel. The deleted() check makes a
// repeated call do nothing.
void LayerSrcControllerPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (previewEye_)
        previewEye_->tearDown();
    LayerTabPanel::prepareToBeDeleted();
}

void LayerSrcControllerPanel::textFieldUsed(QWidget* sender)
{
    // data() is null for a field whose widget is gone. The helper ignores a null sender before it
    // compares, so a null sender can't match a missing field.
    if (!deleted())
        LayerTabSendFieldText(*model_, sender, widthField_.data(), heightField_.data(), fpsField_.data());
}

// Also runs from attachToModel, which gives a new panel its first values. Each field is checked
// because its QPointer turns null when the widget is destroyed.
void LayerSrcControllerPanel::tabContentChanged()
{
    if (deleted())
        return;
    if (widthField_) {
        widthField_->setStringValue(model_->widthText());
        widthField_->setEnabled(model_->sizeFieldsEnabled());
        widthField_->update();
    }
    if (heightField_) {
        heightField_->setStringValue(model_->heightText());
        heightField_->setEnabled(model_->sizeFieldsEnabled());
        heightField_->update();
    }
    if (fpsField_) {
        // A rate that is infinite or not a number leaves the field's last text in place; only the
        // enabled state is updated then.
        if (const double fps = model_->shownFPS(); std::isfinite(fps))
            fpsField_->setDoubleValue(fps);
        fpsField_->setEnabled(model_->rateFieldEnabled());
        fpsField_->update();
    }
}
