#pragma once
// Test-only hooks of the output settings, for the end-to-end suite (keys in TestHooks.h).
// Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksOutputs {
public:
    static void applyAtLaunch();

    TestHooksOutputs() = delete;
};
