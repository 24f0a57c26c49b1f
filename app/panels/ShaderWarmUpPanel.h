#pragma once
// The window of the launch's shader warm-up: a transparent, click-through window centred on the
// main screen that carries the progress sheet. Main thread only.
#include <memory>

class PLModalProgressSheet;

class ShaderWarmUpPanel {
public:
    // Shows the window and begins the sheet on it; the window goes when the sheet closes. False
    // (the sheet not begun) without a widget application.
    static bool beginSheet(const std::shared_ptr<PLModalProgressSheet>& sheet);

    ShaderWarmUpPanel() = delete;
};
