#pragma once
// Test-only read-back of the two-channel mixers and the layers they move, for the end-to-end suite
// (keys in TestHooks.h). Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksMixer {
public:
    static void applyAtLaunch();

    TestHooksMixer() = delete;
};
