#pragma once
// The window of a background notice: a non-modal warning box centred on the main screen, so the
// show goes on behind it. Main thread only.
#include <QString>

#include <functional>

class PLBackgroundNoticePanel {
public:
    // Shows the notice and calls `dismissed` once, however the window is closed; false (nothing
    // shown, `dismissed` not called) without a widget application.
    static bool present(const QString& title, const QString& message, const QString& buttonTitle,
                        std::function<void()> dismissed);

    PLBackgroundNoticePanel() = delete;
};
