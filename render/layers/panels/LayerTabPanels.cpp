#include "render/layers/panels/LayerTabPanels.h"

#include "render/layers/CompositeeController.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/panels/CompositeeControllerPanel.h"
#include "render/layers/panels/LayerFXControllerPanel.h"
#include "render/layers/panels/LayerGroupControllerPanel.h"
#include "render/layers/panels/LayerSrcControllerPanel.h"
#include "ui/workspace/DragTabViewController.h"

#include <QApplication>

namespace LayerTabPanels {

std::shared_ptr<DragTabViewController> existingPanelFor(const LayerTabController* model)
{
    return model ? std::dynamic_pointer_cast<DragTabViewController>(model->panel()) : nullptr;
}

std::shared_ptr<DragTabViewController> panelFor(const std::shared_ptr<LayerTabController>& model)
{
    if (!model)
        return nullptr;
    if (auto existing = existingPanelFor(model.get()))
        return existing;
    if (model->deleted() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (const auto src = std::dynamic_pointer_cast<LayerSrcController>(model))
        return LayerSrcControllerPanel::create(src);
    if (const auto fx = std::dynamic_pointer_cast<LayerFXController>(model))
        return LayerFXControllerPanel::create(fx);
    if (const auto comp = std::dynamic_pointer_cast<CompositeeController>(model))
        return CompositeeControllerPanel::create(comp);
    if (const auto group = std::dynamic_pointer_cast<LayerGroupController>(model))
        return LayerGroupControllerPanel::create(group);
    return nullptr;
}

} // namespace LayerTabPanels
