#pragma once
// Test-only view of the capture inputs for the end-to-end suite (keys in TestHooks.h): with
// "testHookCaptureStatePath" set, each capture input's name, status, tap name and tap frame rate
// are written there. The suite selects the test camera backend with MIRX_CAPTURE_BACKEND=test.
// Nothing unless TestHooks::enabled() and the key is set. Main thread only.
class TestHooksCapture {
public:
    static void applyAtLaunch();

    TestHooksCapture() = delete;
};
