#pragma once
// "testHookCrashAfterLaunch": a number of milliseconds after launch at which the program writes
// through a null pointer in mirxTestHookCrashHere, so a case can check the next launch's report.
class TestHooksCrash {
public:
    static void applyAtLaunch();
    TestHooksCrash() = delete;
};
