#pragma once
// The application's input rules: Ctrl+X/C/V/Z/A and Ctrl+Shift+Z go to the focused widget's
// edit slots (cut, copy, paste, undo, select-all, redo) before anything else sees the key, and
// while the lock screen is active clicks and Ctrl shortcuts are dropped while plain keys still
// arrive. Ctrl+Shift+L always reaches the lock-screen menu item.
// Main thread only.
#include <QEvent>
#include <Qt>

class AppEventFilter {
public:
    enum class Verdict { Dispatch, Drop, Cut, Copy, Paste, Undo, Redo, SelectAll, LockScreenMenu };

    // What to do with an event of `type`; `key` and `modifiers` matter for key presses only.
    static Verdict classify(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                            bool lockScreenActive);
    // Sends an edit verdict to the focused widget or the nearest ancestor with that slot;
    // false when none has it (the key is then dispatched as usual).
    static bool sendEditAction(Verdict verdict);

    AppEventFilter() = delete;
};
