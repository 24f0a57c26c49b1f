#pragma once
// The panel of a source tab (LayerSrcController): the player's view with the render width, height
// and frame-rate fields below it, as a tab of a drag-tab window or in the inspector. It shows what
// its model keeps and hands typed text to it; the model holds it weakly and tells it on the main
// thread when the values change.
//
// Threads: made, used and torn down on the main thread (widgets).
#include "render/layers/LayerSrcController.h"
#include "render/layers/panels/LayerTabPanel.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QPointer>

class LayerTabPreviewEye;
class PreviewPopoverButton;
class QWidget;

class LayerSrcControllerPanel : public LayerTabPanel {
    struct Key {
        explicit Key() = default;
    };

public:
    // Main thread, with a widget application; the model's panel from then on.
    static std::shared_ptr<LayerSrcControllerPanel> create(const std::shared_ptr<LayerSrcController>& model);
    LayerSrcControllerPanel(Key, const std::shared_ptr<LayerSrcController>& model);
    ~LayerSrcControllerPanel() override;

    const std::shared_ptr<LayerSrcController>& model() const { return model_; }

    // The field that was used hands its text to the model.
    void textFieldUsed(QWidget* sender);
    PLNSTextField* widthField() const { return widthField_.data(); }
    PLNSTextField* heightField() const { return heightField_.data(); }
    PLNSTextField* fpsField() const { return fpsField_.data(); }
    PLNSTextField* fpsLabel() const { return fpsLabel_.data(); }

    // The fields show the model's values.
    void tabContentChanged() override;
    void prepareToBeDeleted() override;

    // The eye button: a live popover of the layer's output, with "Open in Preview".
    PreviewPopoverButton* previewPopoverButton() const;

private:
    void buildInterface();

    std::shared_ptr<LayerSrcController> model_;
    QPointer<PLNSTextField> widthField_;
    QPointer<PLNSTextField> heightField_;
    QPointer<PLNSTextField> fpsField_;
    QPointer<PLNSTextField> fpsLabel_;
    QPointer<LayerTabPreviewEye> previewEye_;
};

// The inspector of source tabs: one per process, registered by setUpLayerPanels().
class LayerSrcControllerInspector : public LayerTabPanelInspector<LayerSrcController, LayerSrcControllerPanel> {
public:
    LayerSrcControllerInspector()
        : LayerTabPanelInspector<LayerSrcController, LayerSrcControllerPanel>(QStringLiteral("LayerSrcController"))
    {
    }
    QString className() const override { return QString::fromLatin1(LayerSrcController::kInspectorClassName); }
};
