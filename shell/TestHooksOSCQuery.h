#pragma once
// Test-only set-up of the own OSCQuery server's nodes and read-back of its ports, for the
// end-to-end suite (keys in TestHooks.h), until control surfaces publish there. Nothing unless
// TestHooks::enabled() and a key asks for it. Main thread only.
class TestHooksOSCQuery {
public:
    static void applyAtLaunch();

    TestHooksOSCQuery() = delete;
};
