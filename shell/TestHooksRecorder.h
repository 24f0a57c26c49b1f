#pragma once
// Test-only view of the movie recorders for the end-to-end suite (keys in TestHooks.h): with
// "testHookRecorderStatePath" set, each recorder's status code and the counts of its running or
// last take (made, thinned, written, lost) are written there ("recorders"). With
// "testHookRecorderFrameStepDelayMs" set, every recorder's frame step waits that long before each
// frame, as on a machine too busy to keep up. Nothing unless TestHooks::enabled() and the key is
// set. Main thread only.
class TestHooksRecorder {
public:
    static void applyAtLaunch();

    TestHooksRecorder() = delete;
};
