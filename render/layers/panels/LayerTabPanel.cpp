#include "render/layers/panels/LayerTabPanel.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/workspace/DragTabWindow.h"

LayerTabPanel::LayerTabPanel(const std::shared_ptr<LayerTabController>& model)
    : LayerWinUIController(model ? model->layer() : nullptr), tabModel_(model)
{
}

LayerTabPanel::~LayerTabPanel()
{
    if (!deleted())
        prepareToBeDeleted();
}

void LayerTabPanel::attachToModel()
{
    QVariantMap placement = tabModel_->LayerTabController::createSnapshot();
    placement.remove(QStringLiteral("wind"));
    placement.remove(QStringLiteral("tbSlctd"));
    DragTabViewController::loadSnapshot(placement);
    tabModel_->setPanel(std::dynamic_pointer_cast<LayerTabPanelDelegate>(shared_from_this()));
    tabTitleChanged();
    tabContentChanged();
}

QString LayerTabPanel::controllerWindowTitle() const
{
    return tabModel_->controllerWindowTitle();
}

void LayerTabPanel::setInspected(bool inspected)
{
    LayerWinUIController::setInspected(inspected);
    tabModel_->setInspected(inspected);
}

QVariantMap LayerTabPanel::createSnapshot()
{
    return tabModel_->createSnapshot();
}

void LayerTabPanel::loadSnapshot(const QVariantMap& snapshot)
{
    tabModel_->loadSnapshot(snapshot);
}

void LayerTabPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The model keeps where the tab was and forgets this panel.
    if (!tabModel_->deleted())
        tabModel_->setTabPlacement(DragTabViewController::createSnapshot());
    if (tabModel_->panel().get() == this)
        tabModel_->setPanel({});
    LayerWinUIController::prepareToBeDeleted();
}

QVariantMap LayerTabPanel::tabPlacementSnapshot()
{
    return DragTabViewController::createSnapshot();
}

void LayerTabPanel::loadTabPlacementSnapshot(const QVariantMap& snapshot)
{
    DragTabViewController::loadSnapshot(snapshot);
}

void LayerTabPanel::tabTitleChanged()
{
    if (deleted())
        return;
    DragTabViewController::setControllerTabTitle(tabModel_->controllerTabTitle());
    const QString description = tabModel_->tabReceiverDescription();
    if (const auto r = tabSpriteReceiver(); r && !description.isEmpty())
        r->setReceiverDescription(QStringLiteral("%1 -> Window Tab").arg(description));
    redrawTabWindow();
}

void LayerTabPanel::redrawTabWindow()
{
    if (DragTabWindow* w = dragTabWindow())
        w->update();
}
