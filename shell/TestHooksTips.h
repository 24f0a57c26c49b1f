#pragma once
// Test-only read-back of the starting point's tips and trust of the version service's test
// certificate, for the end-to-end suite (keys in TestHooks.h). Nothing unless TestHooks::enabled()
// and a key asks for it. Main thread only.
class TestHooksTips {
public:
    static void applyAtLaunch();

    TestHooksTips() = delete;
};
