#pragma once
// The panel of a group tab (LayerGroupController): the width, height and (canvas only) rate
// fields, the layout editor view of the members, the zoom buttons and the show-handles switch, as
// a tab of a drag-tab window or in the inspector. It shows what its model keeps and hands typed
// text to it; the model holds it weakly and tells it on the main thread when values change.
//
// Threads: made, used and torn down on the main thread (widgets).
#include "render/layers/LayerGroupController.h"
#include "render/layers/panels/LayerGroupSpriteView.h"
#include "render/layers/panels/LayerTabPanel.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QLabel>
#include <QPointer>

class LayerGroupControllerPanel : public LayerTabPanel, public LayerGroupPanelDelegate {
    struct Key {
        explicit Key() = default;
    };

public:
    // Main thread, with a widget application; the model's panel from then on.
    static std::shared_ptr<LayerGroupControllerPanel> create(const std::shared_ptr<LayerGroupController>& model);
    LayerGroupControllerPanel(Key, const std::shared_ptr<LayerGroupController>& model);
    ~LayerGroupControllerPanel() override;

    const std::shared_ptr<LayerGroupController>& model() const { return model_; }

    // The field that was used hands its text to the model.
    void textFieldUsed(QWidget* sender);
    PLNSTextField* widthField() const { return widthField_.data(); }
    PLNSTextField* heightField() const { return heightField_.data(); }
    PLNSTextField* fpsField() const { return fpsField_.data(); }
    QLabel* fpsLabel() const { return fpsLabel_.data(); }
    LayerGroupSpriteView* sublayerSpriteView() const { return sublayerSpriteView_.data(); }
    PLButton* zoomInButton() const { return zoomInButton_.data(); }
    PLButton* zoomOutButton() const { return zoomOutButton_.data(); }
    QLabel* showHandlesLabel() const { return showHandlesLabel_.data(); }
    PLButton* showHandlesToggle() const { return showHandlesToggle_.data(); }

    void prepareToBeDeleted() override;
    // The fields show the model's values.
    void tabContentChanged() override;
    // ---- LayerGroupPanelDelegate
    void groupSizeChanged(const QSizeF& size) override;
    void sublayersChanged() override;

private:
    void buildInterface();

    std::shared_ptr<LayerGroupController> model_;
    QPointer<PLNSTextField> widthField_;
    QPointer<PLNSTextField> heightField_;
    QPointer<PLNSTextField> fpsField_;
    QPointer<QLabel> fpsLabel_;
    QPointer<LayerGroupSpriteView> sublayerSpriteView_;
    QPointer<PLButton> zoomInButton_;
    QPointer<PLButton> zoomOutButton_;
    QPointer<QLabel> showHandlesLabel_;
    QPointer<PLButton> showHandlesToggle_;
};

// The inspector of group tabs: one per process, registered by setUpLayerPanels().
class LayerGroupControllerInspector : public LayerTabPanelInspector<LayerGroupController, LayerGroupControllerPanel> {
public:
    LayerGroupControllerInspector()
        : LayerTabPanelInspector<LayerGroupController, LayerGroupControllerPanel>(QStringLiteral("LayerGroupController"))
    {
    }
    QString className() const override { return QString::fromLatin1(LayerGroupController::kInspectorClassName); }
};
