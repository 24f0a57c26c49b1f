#pragma once
// An undo history: the application's one, which every workspace window returns, and each output
// mode's own.
//
// A step is a list of actions, each a function with the identity of the object it acts on (its
// target). An action that undoes an edit registers the edit again as its own inverse: what is
// registered while undoing becomes the redo step, what is registered while redoing the undo step.
// A registration outside undo and redo is a new edit and drops the redo history.
//
// Outside an open group every registration is a step of its own; between beginUndoGrouping and
// endUndoGrouping (nesting counts) the registrations form one step, undone last-registered first.
// setActionName names the step being made: the open group, the step an undo or redo is making, or
// else the last one registered. A redo step that was given no name keeps the undone step's.
//
// Every change to what can be undone or redone, or to the steps' names, is announced after it
// (DidChangeNotification), so that menus keep their titles and enabled states current.
//
// On top of that: every undo and redo is announced first (WillUndoOrRedoNotification); undo stops
// at an "Expression Edits" step while the floor owner holds no pending entry; and an undo or redo
// of a step named with "Trigger Preset" asks the user first (unless told not to ask again).
//
// Main thread only. Actions run with no state of the manager borrowed, so they may register,
// name, group and remove actions.
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class UserDefaults;

class PLUndoManagerFloorOwner {
public:
    virtual ~PLUndoManagerFloorOwner() = default;
    // The owner holds an edit that is not yet registered as an undo step.
    virtual bool hasPendingUndoEntry() const = 0;
};

class PLUndoManager : public MirxObject {
public:
    using Handler = std::function<void()>;

    static const QString WillUndoOrRedoNotification;   // "PLUndoManagerWillUndoOrRedoNotification"
    static const QString DidChangeNotification;        // "PLUndoManagerDidChangeNotification"
    static const QString kUndoManagerSuppressTriggerAlert;
    static const QString kExpressionEditsActionName;   // "Expression Edits"

    // `defaults` (null: the standard store) keeps the "don't ask again" answer; it must outlive
    // the manager.
    explicit PLUndoManager(UserDefaults* defaults = nullptr);
    ~PLUndoManager() override;
    PLUndoManager(const PLUndoManager&) = delete;
    PLUndoManager& operator=(const PLUndoManager&) = delete;

    // `target` is an identity only (never dereferenced), for removeAllActionsWithTarget.
    void registerUndoWithTarget(const void* target, Handler handler);
    void setActionName(const QString& name);
    QString undoActionName() const;   // empty when there is nothing to undo
    QString redoActionName() const;
    // What an Edit menu shows: "Undo" or "Redo", followed by the step's name when it has one.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return groupingLevel_; }

    bool canUndo() const;   // false also when stopped at the floor
    bool canRedo() const;
    // True when a step ran; false when there was none, the manager is busy or inside a group,
    // it stopped at the floor, or the user declined.
    bool undo();
    bool redo();
    bool isUndoing() const { return state_ == State::Undoing; }
    bool isRedoing() const { return state_ == State::Redoing; }

    void removeAllActions();
    // Drops the target's actions from every step (and steps left with none).
    void removeAllActionsWithTarget(const void* target);

    std::shared_ptr<PLUndoManagerFloorOwner> floorOwner() const { return floorOwner_.lock(); }
    void setFloorOwner(const std::shared_ptr<PLUndoManagerFloorOwner>& owner) { floorOwner_ = owner; }

    // Asks with a "don't ask again" box; true for "Proceed" (or when told not to ask).
    virtual bool requestApprovalFromUserWithMsg(const QString& message);

    QString description() const override;

private:
    enum class State { Idle, Undoing, Redoing };
    struct Action {
        const void* target;
        Handler handler;
    };
    struct Step {
        QList<Action> actions;
        QString name;
        bool named = false;
    };

    bool _stoppedAtFloor() const;
    void changed();
    bool undoOrRedo(bool redoing);
    bool run(bool redoing);
    // The step that registrations go to now (made when needed), or null.
    Step* currentStep();

    UserDefaults* defaults_;
    std::vector<Step> undoStack_;   // last is the next to undo
    std::vector<Step> redoStack_;
    Step group_;                    // the open group, or the step an undo or redo is making
    Step* running_ = nullptr;       // the step an undo or redo is running, for removals
    int groupingLevel_ = 0;
    State state_ = State::Idle;
    std::weak_ptr<PLUndoManagerFloorOwner> floorOwner_;
};
