#pragma once
// The text-edit history of one control-surface expression, while the expression inspector edits
// it: typing is coalesced into entries ({before, after}, whole texts) and each committed entry is
// one "Edit Expression" step of the application's undo manager (UIBuilderSeams::undoManager).
//
// A single-character insertion continues a pending entry that grew, a single-character deletion
// one that shrank; anything else commits the pending entry and starts a new one. A pending entry
// is committed after a pause (3 s, one-shot), before any other undo registration of the panel
// (commitPendingOfInspected), and when the undo manager is about to undo or redo. While the
// expression is inspected an "Expression Edits" floor keeps undo from running past its edits.
//
// Main thread only (the pause timer lives on the main thread's event loop).
#include "ui/workspace/models/PLUndoManager.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CSExpression;
class CSExprEditsObserver;

class CSExprTextEdits : public PLUndoManagerFloorOwner, public std::enable_shared_from_this<CSExprTextEdits> {
public:
    static constexpr const char* kActionName = "Edit Expression";
    static constexpr int kPauseMs = 3000;

    struct Entry {
        QString before, after;
        bool operator==(const Entry& o) const { return before == o.before && after == o.after; }
    };

    // The one history of an expression (made at first use, dropped with the expression).
    static std::shared_ptr<CSExprTextEdits> forExpression(const std::shared_ptr<CSExpression>& expression);
    // The inspected expression's pending entry becomes a step of its own (before the panel
    // registers another undo action).
    static void commitPendingOfInspected();
    // A rename rewrote the expression's text: its history (if it has one) is dropped, and an
    // inspector showing it reloads (main thread).
    static void textRewritten(const CSExpression* expression);

    explicit CSExprTextEdits(const std::weak_ptr<CSExpression>& expression);
    ~CSExprTextEdits() override;

    // The inspector reports a change of the text (nulls count as empty).
    void record(const QString& before, const QString& after);
    bool hasPendingUndoEntry() const override { return pending_.has_value(); }
    // Moves the pending entry to the undo stack and registers it.
    void commitPending();

    bool inspected() const { return inspected_; }
    void setInspected(bool inspected);
    // After a rename rewrote the text: the history no longer applies.
    void clear();

    const std::vector<Entry>& undoStack() const { return undo_; }
    const std::vector<Entry>& redoStack() const { return redo_; }
    const std::optional<Entry>& pending() const { return pending_; }

    // Tests shorten the pause.
    void setPauseInterval(int ms) { timer_.setInterval(ms); }
    bool pauseTimerActive() const { return timer_.isActive(); }
    // Runs after an undo or redo set the text (the inspector reloads its editor).
    std::function<void()> onTextRestored;

private:
    static PLUndoManager* _undoManager();
    void _registerEntry(PLUndoManager* um, const Entry& entry, bool asUndo);
    void _undo(const Entry& entry);
    void _redo(const Entry& entry);
    void _registerUndoFloor();
    void _restoreOnInspect();
    void _setText(const QString& text);

    std::weak_ptr<CSExpression> expression_;
    std::vector<Entry> undo_;
    std::vector<Entry> redo_;
    std::optional<Entry> pending_;
    bool inspected_ = false;
    bool restoring_ = false;
    QTimer timer_;
    std::shared_ptr<CSExprEditsObserver> willUndoObserver_;
};
