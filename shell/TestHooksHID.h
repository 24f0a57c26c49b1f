#pragma once
// Test-only game pads for the end-to-end suite (keys in TestHooks.h). This machine cannot make a
// virtual device, so with "testHookHIDCommandsPath" set the HID layer runs over the scripted
// backend, and the suite plugs devices and moves their elements by JSON lines. Nothing unless
// TestHooks::enabled() and the key is set. Main thread only.
class TestHooksHID {
public:
    static void applyAtLaunch();

    TestHooksHID() = delete;
};
