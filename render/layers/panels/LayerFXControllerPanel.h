#pragma once
// The panel of an effect tab (LayerFXController): the asset pop-up with the save and assets
// buttons over a scroll view showing the chain's view, as a tab of a drag-tab window or in the
// inspector. Its controls show the model's items; the model holds it weakly and asks it on the
// main thread to show the chain's view again and to scroll.
//
// Threads: made, used and torn down on the main thread (widgets).
#include "render/fx/panels/VidFXScrollView.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/panels/LayerTabPanel.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPointer>

class LayerTabPreviewEye;
class PreviewPopoverButton;

class LayerFXControllerPanel : public LayerTabPanel, public LayerFXPanelDelegate {
    struct Key {
        explicit Key() = default;
    };

public:
    // Main thread, with a widget application; the model's panel from then on.
    static std::shared_ptr<LayerFXControllerPanel> create(const std::shared_ptr<LayerFXController>& model);
    LayerFXControllerPanel(Key, const std::shared_ptr<LayerFXController>& model);
    ~LayerFXControllerPanel() override;

    const std::shared_ptr<LayerFXController>& model() const { return model_; }
    VidFXScrollView* scrollView() const { return scrollView_.data(); }
    PLPopUpButton* assetPopUpButton() const { return assetPopUpButton_.data(); }
    PLButton* showAssetsButton() const { return showAssetsButton_.data(); }
    // The eye: the layer before and after its effects, live.
    PreviewPopoverButton* previewPopoverButton() const;
    PLButton* saveAssetButton() const { return saveAssetButton_.data(); }

    // Gives the chain's view back to the chain.
    void prepareToBeDeleted() override;

    // ---- LayerFXPanelDelegate
    // The chain's view in the scroll view, sized to the visible area.
    void showChainView() override;
    void scrollChainViewToTop() override;
    void scrollToLastObject() override;

private:
    void buildInterface();
    void _scrollToLastObjectNow();

    std::shared_ptr<LayerFXController> model_;
    QPointer<VidFXScrollView> scrollView_;
    QPointer<PLPopUpButton> assetPopUpButton_;
    QPointer<PLButton> showAssetsButton_;
    QPointer<LayerTabPreviewEye> previewEye_;
    QPointer<PLButton> saveAssetButton_;
};

// The inspector of effect tabs: one per process, registered by setUpLayerPanels().
class LayerFXControllerInspector : public LayerTabPanelInspector<LayerFXController, LayerFXControllerPanel> {
public:
    LayerFXControllerInspector()
        : LayerTabPanelInspector<LayerFXController, LayerFXControllerPanel>(QStringLiteral("LayerFXController"))
    {
    }
    QString className() const override { return QString::fromLatin1(LayerFXController::kInspectorClassName); }
};
