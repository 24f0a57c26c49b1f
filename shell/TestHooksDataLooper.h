#pragma once
// Test-only read-back of the Data Loopers, for the end-to-end suite (keys in TestHooks.h).
// Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksDataLooper {
public:
    static void applyAtLaunch();

    TestHooksDataLooper() = delete;
};
