#include "hosts/panels/HolderPanels.h"

#include "hosts/ISFHolder.h"
#include "hosts/panels/CIFilterHolderView.h"
#include "hosts/panels/ISFHolderPanelView.h"
#include "platform/isf/ISFMSLScene.h"

namespace HolderPanels {

QWidget* makeCIFilterHolderPanel(const std::shared_ptr<CIFilterHolder>& holder, QWidget* parent)
{
    if (!holder || holder->deleted())
        return nullptr;
    return new CIFilterHolderView(holder, parent);
}

QWidget* makeISFHolderPanel(const std::shared_ptr<ISFHolder>& holder, QWidget* parent)
{
    if (!holder || holder->deleted() || !holder->uiBuilder())
        return nullptr;
    // The scene is the holder's for its whole life; its lock is short, and the holder's render
    // lock is not taken for the log.
    const auto scene = holder->scene();
    return new ISFHolderPanelView(holder->uiBuilder(), [scene] { return scene ? scene->compilerErrorLog() : QString(); },
                                  parent);
}

} // namespace HolderPanels
