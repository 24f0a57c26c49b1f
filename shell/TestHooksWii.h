#pragma once
// Test-only Wii Remotes for the end-to-end suite (keys in TestHooks.h). There is no Bluetooth
// here, so with "testHookWiiCommandsPath" set the Wii Remote kit runs over the scripted backend,
// and the suite plugs remotes and sends their events by JSON lines. Nothing unless
// TestHooks::enabled() and the key is set. Main thread only.
class TestHooksWii {
public:
    static void applyAtLaunch();

    TestHooksWii() = delete;
};
