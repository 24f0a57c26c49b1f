#include "app/modes/views/ProjCanvasSetUp.h"

#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/modes/ProjCanvasFullscreenController.h"
#include "app/modes/views/ProjCanvasAdvancedPanel.h"
#include "app/modes/views/ProjCanvasFullscreenPanel.h"
#include "app/modes/views/ProjCanvasWindow.h"

namespace {

// Tabs 1 and 2: each mode hands its controller to the model (setModeController) and its page to
// the window (setModePage).
void installModes(ProjCanvas& model, ProjCanvasWindow& window)
{
    // Tab 1: the fullscreen mode (a model that already has one keeps it).
    auto fullscreen = std::dynamic_pointer_cast<ProjCanvasFullscreenController>(model.controllerForTab(1));
    if (!fullscreen) {
        fullscreen = std::make_shared<ProjCanvasFullscreenController>();
        model.setModeController(1, fullscreen);
        // Already the chosen mode (restored at launch): it shows its outputs now.
        if (model.selectedTabIndex() == 1)
            model.updateDisplayArrays();
    }
    window.setModePage(1, new ProjCanvasFullscreenPanel(fullscreen));

    // Tab 2: the advanced mode.
    auto advanced = std::make_shared<ProjCanvasAdvancedController>();
    advanced->setSelectedTabQuery([&model] { return model.lastSelectedTabIndex(); });
    model.setModeController(2, advanced);
    window.setModePage(2, new ProjCanvasAdvancedPanel(advanced));
}

} // namespace

ProjCanvasWindow* ProjCanvasSetUp::makeWindow(ProjCanvas& model)
{
    auto* window = new ProjCanvasWindow(model);
    installModes(model, *window);
    return window;
}
