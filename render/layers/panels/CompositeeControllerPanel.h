#pragma once
// The panel of a composition tab (CompositeeController): opacity and show toggle over the tab
// views of the blend mode (with the Core Image mode's settings), the crop, and size and position
// or the quad, as a tab of a drag-tab window or in the inspector. Its controls show the model's
// items; the model holds it weakly and tells it on the main thread which tab to show, the tab
// views' snapshots and the settings items; the panel keeps the tab views' snapshots in the model.
//
// Threads: made, used and torn down on the main thread (widgets).
#include "render/layers/CompositeeController.h"
#include "render/layers/panels/CompositeeQuadSpriteWidget.h"
#include "render/layers/panels/LayerTabPanel.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QPointer>

class CompositeeControllerPanel : public LayerTabPanel, public CompositeePanelDelegate, public PLNSTabViewDelegate {
    struct Key {
        explicit Key() = default;
    };

public:
    // Main thread, with a widget application; the model's panel from then on.
    static std::shared_ptr<CompositeeControllerPanel> create(const std::shared_ptr<CompositeeController>& model);
    CompositeeControllerPanel(Key, const std::shared_ptr<CompositeeController>& model);
    ~CompositeeControllerPanel() override;

    const std::shared_ptr<CompositeeController>& model() const { return model_; }

    PLPopUpButton* compModePopUpButton() const { return compModePopUpButton_.data(); }
    PLSliderControl* alphaSlider() const { return alphaSlider_.data(); }
    PLButton* hideButton() const { return hideButton_.data(); }
    PLPopUpButton* sizeModePopUpButton() const { return sizeModePopUpButton_.data(); }
    PLPopUpButton* posModePopUpButton() const { return posModePopUpButton_.data(); }
    PLSliderControl* xPosSlider() const { return xPosSlider_.data(); }
    PLSliderControl* yPosSlider() const { return yPosSlider_.data(); }
    PLSliderControl* widthSlider() const { return widthSlider_.data(); }
    PLSliderControl* heightSlider() const { return heightSlider_.data(); }
    PLNSTabView* compCropSizePosTabView() const { return compCropSizePosTabView_.data(); }
    PLNSTabView* sizeQuadTabView() const { return sizeQuadTabView_.data(); }
    PLNSScrollView* scrollView() const { return scrollView_.data(); }
    QWidget* quadContainerView() const { return quadContainerView_.data(); }
    CompositeeQuadSpriteWidget* quadSpriteWidget() const { return quadSpriteWidget_.data(); }

    void prepareToBeDeleted() override;
    // The tab views' snapshots go to the model; the descriptions come from it.
    void tabContentChanged() override;

    // ---- CompositeePanelDelegate
    void selectSizeQuadTab(int index) override;
    void loadTabViewSnapshots(const QVariant& outer, const QVariant& inner) override;
    void settingsItemsChanged() override;
    void compModeArrowCleared() override;
    // ---- PLNSTabViewDelegate
    void tabViewElementChanged(PLNSTabView* tabView) override;

private:
    void buildInterface();
    void _cacheTabSnapshots();

    std::shared_ptr<CompositeeController> model_;
    QPointer<PLPopUpButton> compModePopUpButton_, sizeModePopUpButton_, posModePopUpButton_;
    QPointer<PLSliderControl> alphaSlider_, xPosSlider_, yPosSlider_, widthSlider_, heightSlider_;
    QPointer<PLButton> hideButton_, quadZoomInButton_, quadZoomOutButton_, quadZoomResetButton_;
    QPointer<PLNSTabView> compCropSizePosTabView_, sizeQuadTabView_;
    QPointer<PLNSScrollView> scrollView_;
    QPointer<QWidget> quadContainerView_;
    QPointer<CompositeeQuadSpriteWidget> quadSpriteWidget_;
};

// The inspector of composition tabs: one per process, registered by setUpLayerPanels().
class CompositeeControllerInspector : public LayerTabPanelInspector<CompositeeController, CompositeeControllerPanel> {
public:
    CompositeeControllerInspector()
        : LayerTabPanelInspector<CompositeeController, CompositeeControllerPanel>(QStringLiteral("CompositeeControllerInspector"))
    {
    }
    QString className() const override { return QString::fromLatin1(CompositeeController::kInspectorClassName); }
};
