#pragma once
// Test-only hooks of the project (the file manager, the preset list, the layer list, the
// relinking windows), for the end-to-end suite; the defaults keys are listed in TestHooks.h.
// Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksProject {
public:
    static void applyAtLaunch();

    TestHooksProject() = delete;
};
