#pragma once
// Hands the application's windows to the models: the background notices' window
// (ApplicationSeams::presentNoticeWindow) and the shader warm-up's window
// (CanvasSeams::beginShaderWarmUpSheet). Call once on main, after the application object is made
// and before the canvas is set up; calling again is harmless.
void setUpAppPanels();
