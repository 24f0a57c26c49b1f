#include "render/layers/panels/LayerSrcControllerPanel.h"

#include "analysis/PreviewPopoverButton.h"
#include "control/routing/PLTapReceive.h"
#include "media/players/FilePlayer.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSeams.h"
#include "media/players/panels/FilePlayerPanel.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The own part of the tab below the player's view: the three fields in one row.
constexpr double kOwnMinWidth = 240.0;
constexpr double kOwnMinHeight = 28.0;
} // namespace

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
    // The eye opens a live popover of the layer's output above the tab's content.
    previewPopoverButton_ = PreviewPopoverButton::create(content);
    previewPopoverButton_->setObjectName(QStringLiteral("previewPopoverButton"));
    previewPopoverButton_->setPopoverTargetView(content);
    previewPopoverButton_->setPopoverTargetViewEdge(PreviewPopoverButton::MaxYEdge);
    previewPopoverButton_->setFixedSize(PreviewPopoverButton::kWidth, PreviewPopoverButton::kHeight);
    previewPopoverButton_->setImage(PreviewPopoverButton::eyeImage(
        QSize(PreviewPopoverButton::kWidth, PreviewPopoverButton::kHeight), content->palette().color(QPalette::WindowText), false));
    previewPopoverButton_->setAlternateImage(PreviewPopoverButton::eyeImage(
        QSize(PreviewPopoverButton::kWidth, PreviewPopoverButton::kHeight), content->palette().color(QPalette::WindowText), true));
    const std::weak_ptr<LayerSrcController> weakModel = model_;
    previewPopoverButton_->setFirstOpenInPreviewClickedBlock([weakModel] {
        const auto m = weakModel.lock();
        if (const auto layer = m ? m->layer() : nullptr)
            LayerSeams::openPreviewForLayerNamed(layer->layerName());
    });
    previewPopoverButton_->setAudioSourceBlock([weakModel]() -> std::shared_ptr<MirxObject> {
        const auto m = weakModel.lock();
        return m ? m->layer() : nullptr;
    });
    row->addWidget(previewPopoverButton_);
    previewTimer_ = new QTimer(content);
    previewTimer_->setInterval(PreviewPopoverButton::kRefreshIntervalMs / 2);
    QObject::connect(previewTimer_, &QTimer::timeout, content, [weak] {
        if (const auto c = weak.lock())
            c->_passPreview();
    });
    QObject::connect(previewPopoverButton_, &QAbstractButton::toggled, content, [weak](bool open) {
        if (const auto c = weak.lock())
            c->_previewOpened(open);
    });
    column->addLayout(row);

    const QSizeF playerMin = player ? player->minViewSize() : QSizeF();
    const double w = std::max(kOwnMinWidth, playerMin.width());
    const QSizeF minSize(w, kOwnMinHeight + 4.0 + playerMin.height());
    content->setMinimumSize(minSize.toSize());
    content->resize(minSize.toSize());
    setContentView(content);
    setDefaultViewSize(minSize);
    followContentMinimum(content, minSize);
}

PreviewPopoverButton* LayerSrcControllerPanel::previewPopoverButton() const { return previewPopoverButton_.data(); }

void LayerSrcControllerPanel::_previewOpened(bool open)
{
    open = open && !deleted();
    if (open && !previewTap_)
        if (const auto layer = model_->layer())
            previewTap_ = PLTapReceive::create(layer->layerName());
    if (previewTimer_) {
        if (open)
            previewTimer_->start();
        else
            previewTimer_->stop();
    }
    if (open)
        _passPreview();
}

void LayerSrcControllerPanel::_passPreview()
{
    if (deleted() || !previewTap_ || !previewPopoverButton_) {
        if (previewTimer_)
            previewTimer_->stop();
        return;
    }
    // The click toggles the button before the popover opens; the close toggles it back.
    if (!previewPopoverButton_->popoverOpen())
        return;
    // The tap follows the layer's renames; its newest frame goes to the open popover.
    if (const auto layer = model_->layer(); layer && previewTap_->desiredName() != layer->layerName())
        previewTap_->setName(layer->layerName());
    previewPopoverButton_->drawPreview(previewTap_->allocAndSafelyGetBuffer());
}

void LayerSrcControllerPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (previewTimer_)
        previewTimer_->stop();
    if (previewPopoverButton_)
        previewPopoverButton_->closePopover();
    if (previewTap_) {
        previewTap_->prepareToBeDeleted();
        previewTap_.reset();
    }
    LayerTabPanel::prepareToBeDeleted();
}

void LayerSrcControllerPanel::textFieldUsed(QWidget* sender)
{
    if (!deleted())
        LayerTabSendFieldText(*model_, sender, widthField_.data(), heightField_.data(), fpsField_.data());
}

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
        if (const double fps = model_->shownFPS(); std::isfinite(fps))
            fpsField_->setDoubleValue(fps);
        fpsField_->setEnabled(model_->rateFieldEnabled());
        fpsField_->update();
    }
}
