#pragma once
// What the panels of a layer's tabs share: a drag-tab view controller over its tab model
// (LayerTabController), held for as long as the panel lives, that keeps the model's title and
// window placement in step with its own. The model holds the panel weakly; a panel going away
// leaves its last placement with the model, and a model torn down takes its panel out of its
// window.
//
// Threads: made, used and torn down on the main thread (widgets).
#include "render/layers/LayerTabController.h"
#include "render/layers/panels/LayerWinUIController.h"

class PLNSTextField;

// The size and rate fields of the source and group panels hand their text to a model with
// renderSizeTextEntered(width, height) and renderRateTextEntered(rate): the used field decides
// which. Main thread.
template <class Model>
void LayerTabSendFieldText(Model& model, QWidget* sender, PLNSTextField* width, PLNSTextField* height, PLNSTextField* rate);

class LayerTabPanel : public LayerWinUIController, public LayerTabPanelDelegate {
public:
    explicit LayerTabPanel(const std::shared_ptr<LayerTabController>& model);
    ~LayerTabPanel() override;

    QString controllerWindowTitle() const override;
    void setInspected(bool inspected) override;
    // The model's whole snapshot (the window keys are this panel's).
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    // ---- LayerTabPanelDelegate
    std::shared_ptr<LayerTabController> tabModel() const override { return tabModel_; }
    QVariantMap tabPlacementSnapshot() override;
    void loadTabPlacementSnapshot(const QVariantMap& snapshot) override;
    void tabTitleChanged() override;
    void selectTab() override { selectMyWindowTab(); }
    void redrawTabWindow() override;
    void tabContentChanged() override {}
    void tabModelDeleted() override { prepareToBeDeleted(); }

protected:
    // Keeps the tab's minimum at least `floor` and as large as the content's layout needs as its
    // views get their titles (a loaded clip's name, say), and grows the window around it.
    void followContentMinimum(QWidget* content, const QSizeF& floor);
    // After the subclass built its content: takes the model's placement (not its window: that is
    // for whoever shows the panel), becomes the model's panel and shows its title.
    void attachToModel();

private:
    std::shared_ptr<LayerTabController> tabModel_;
};

#include "ui/controls/views/PLNSTextField.h"

template <class Model>
void LayerTabSendFieldText(Model& model, QWidget* sender, PLNSTextField* width, PLNSTextField* height, PLNSTextField* rate)
{
    if (!sender)
        return;
    if (sender == width || sender == height)
        model.renderSizeTextEntered(width ? width->stringValue() : QString(), height ? height->stringValue() : QString());
    else if (sender == rate && rate)
        model.renderRateTextEntered(rate->stringValue());
}
