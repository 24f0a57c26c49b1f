#include "app/modes/views/ProjCanvasSetUp.h"

#include "app/modes/ProjCanvas.h"
#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/modes/views/ProjCanvasAdvancedPanel.h"
#include "app/modes/views/ProjCanvasWindow.h"

namespace {

// Tabs 1 and 2: each mode hands its controller to the model (setModeController) and its page to
// the window (setModePage).
void installModes(ProjCanvas& model, ProjCanvasWindow& window)
{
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
