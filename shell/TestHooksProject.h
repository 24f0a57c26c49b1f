#pragma once
// Test-only hooks of the project (the file manager, the preset list, the layer list, the
// relinking windows), for the end-to-end suite; the defaults keys are listed in TestHooks.h.
// Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksProject {
public:
    static void applyAtLaunch();
    // Alerts answered without a modal box and kept for the state. Also installed by itself at
    // the first turn of the event loop when the project hooks are asked for, so the alerts of a
    // project opened at launch are answered too.
    static void answerAlerts();

    TestHooksProject() = delete;
};
