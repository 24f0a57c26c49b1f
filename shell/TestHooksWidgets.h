#pragma once
// Test-only read-back of what the screen shows, for the end-to-end suite (key in TestHooks.h):
// where each visible window, button, field, tab, menu item and list row is, so that a case can
// point xdotool at the real widget. It only reads; nothing here presses or types.
// Nothing unless TestHooks::enabled() and the key asks for it. Main thread only.
class TestHooksWidgets {
public:
    static void applyAtLaunch();

    TestHooksWidgets() = delete;
};
