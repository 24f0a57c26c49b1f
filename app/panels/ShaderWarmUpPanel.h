#pragma once
// The window of the launch's shader warm-up: a transparent, click-through window centred on the
// main screen that carries the progress sheet. Main thread only.
#include <memory>

class PLModalProgressSheet;
class PLProgressSheet;
class QString;

class ShaderWarmUpPanel {
public:
    // Shows the window and begins the sheet on it; the window goes when the sheet closes. False
    // (the sheet not begun) without a widget application.
    static bool beginSheet(const std::shared_ptr<PLModalProgressSheet>& sheet);
    // The warm-up's sheet (CanvasSeams::beginShaderWarmUpSheet): titled, with a label and a bar at
    // 0, begun on the window; without a widget application it keeps its state unseen.
    static std::shared_ptr<PLProgressSheet> makeSheet(const QString& title);

    ShaderWarmUpPanel() = delete;
};
