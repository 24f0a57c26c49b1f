#pragma once
// Test-only read-back of the Timecode plugins, for the end-to-end suite (keys in TestHooks.h).
// Nothing unless TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksTimecode {
public:
    static void applyAtLaunch();

    TestHooksTimecode() = delete;
};
