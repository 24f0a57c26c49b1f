#pragma once
// Test-only read-back and set-up of the Step Sequencers, for the end-to-end suite (keys in
// TestHooks.h). Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksSequencing {
public:
    static void applyAtLaunch();

    TestHooksSequencing() = delete;
};
