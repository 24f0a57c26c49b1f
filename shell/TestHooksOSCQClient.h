#pragma once
// Test-only set-up and read-back of the OSCQuery Client plugins, for the end-to-end suite (keys in
// TestHooks.h): remote servers given by address (zero-conf is off in the suite) and what no screen
// shows of the clients' items. Nothing unless TestHooks::enabled() and a key asks for it. Main
// thread only.
class TestHooksOSCQClient {
public:
    static void applyAtLaunch();

    TestHooksOSCQClient() = delete;
};
