#include "app/modes/views/ProjCanvasSetUp.h"

#include "app/modes/ProjCanvas.h"
#include "app/modes/views/ProjCanvasWindow.h"

namespace {

// Tabs 1 and 2: each mode hands its controller to the model (setModeController) and its page to
// the window (setModePage).
void installModes(ProjCanvas& model, ProjCanvasWindow& window)
{
    (void)model;
    (void)window;
}

} // namespace

ProjCanvasWindow* ProjCanvasSetUp::makeWindow(ProjCanvas& model)
{
    auto* window = new ProjCanvasWindow(model);
    installModes(model, *window);
    return window;
}
