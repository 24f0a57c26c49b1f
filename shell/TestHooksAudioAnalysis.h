#pragma once
// Test-only read-back of the Audio Analysis plugins, and items of no panel that follow what they
// publish, for the end-to-end suite (keys in TestHooks.h). Nothing unless TestHooks::enabled() and
// a key asks for it. Main thread only.
class TestHooksAudioAnalysis {
public:
    static void applyAtLaunch();

    TestHooksAudioAnalysis() = delete;
};
