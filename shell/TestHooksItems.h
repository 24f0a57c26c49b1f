#pragma once
// Test-only hooks of the UI items' inspectors, for the end-to-end suite (keys in TestHooks.h).
// Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksItems {
public:
    static void applyAtLaunch();

    TestHooksItems() = delete;
};
