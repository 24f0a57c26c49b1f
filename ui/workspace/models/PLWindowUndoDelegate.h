#pragma once
// A window whose own undo history the Edit menu uses while the window is active, in place of the
// workspace's. Main thread.
class PLUndoManager;

class PLWindowUndoDelegate {
public:
    virtual ~PLWindowUndoDelegate() = default;
    // The history to undo in; null: nothing to undo while the window is active.
    virtual PLUndoManager* windowWillReturnUndoManager() = 0;
};
