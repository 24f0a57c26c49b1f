#pragma once
// Hiding the mouse cursor without unbalancing anyone's cursor stack: safeHide pushes one blank
// override cursor however often it is called, safeUnhide removes that one (and only that one)
// however often it is called, even when other override cursors were pushed above it since.
// Main thread for the cursor itself; called from another thread the change is queued to the
// main thread. isSafelyHidden: any thread (the state as last requested). Without a GUI
// application these do nothing but keep the state.
class PLCursor {
public:
    static void safeHide();
    static void safeUnhide();
    static bool isSafelyHidden();
};
