#pragma once
// Test-only set-up of the control-surface expression pane, for the end-to-end suite: with
// "testHookInspectCSExpression" (an expression key) the expression of that key, once a live
// control surface holds one, is shown in "Ctl. Surf. Expression" as the surface inspector's table
// would show it. Nothing unless TestHooks::enabled() and the key is set. Main thread only.
class TestHooksCSInsp {
public:
    static void applyAtLaunch();

    TestHooksCSInsp() = delete;
};
