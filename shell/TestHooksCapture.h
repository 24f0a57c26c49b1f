#pragma once
// Test-only view of the live inputs for the end-to-end suite (keys in TestHooks.h): with
// "testHookCaptureStatePath" set, each capture input's name, status, tap name, tap frame rate and
// tap frame size are written there ("inputs"), and the same of each window input ("windows") and
// display input ("displays"). Nothing unless TestHooks::enabled() and the key is set. Main thread
// only. The suite selects the test camera backend with MIRX_CAPTURE_BACKEND=test, which only this
// build knows (TestHooksCapture.cpp sets it before main runs).
class TestHooksCapture {
public:
    static void applyAtLaunch();

    TestHooksCapture() = delete;
};
