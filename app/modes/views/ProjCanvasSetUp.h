#pragma once
// Builds the output settings window over the model and gives the fullscreen and advanced modes
// their controllers and pages. Main thread; once per model.
class ProjCanvas;
class ProjCanvasWindow;

namespace ProjCanvasSetUp {

// The window (a top-level widget the caller owns), with every mode's page installed.
ProjCanvasWindow* makeWindow(ProjCanvas& model);

} // namespace ProjCanvasSetUp
