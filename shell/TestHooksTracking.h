#pragma once
// Test-only read-back of the Video Tracking plugins, for the end-to-end suite. Nothing unless
// TestHooks::enabled() and its key asks for it. Main thread only.
class TestHooksTracking {
public:
    static void applyAtLaunch();

    TestHooksTracking() = delete;
};
