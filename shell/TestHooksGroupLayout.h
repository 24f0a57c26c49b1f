#pragma once
// Test-only read-back of the canvas's layout editor, for the end-to-end suite (keys in TestHooks.h).
// Nothing unless TestHooks::enabled() and the key asks for it. Main thread only.
class TestHooksGroupLayout {
public:
    static void applyAtLaunch();

    TestHooksGroupLayout() = delete;
};
