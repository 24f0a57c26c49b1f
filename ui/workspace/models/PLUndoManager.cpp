/*
 * Collects handlers into steps on two stacks. run() pops a step and calls its handlers; whatever
 * they register gathers in group_ and is pushed on the opposite stack. state_ and groupingLevel_
 * decide where a registration lands and hold back the change notification until the outermost
 * group or the running step is over. Undo and redo share undoOrRedo(), which announces, checks,
 * may ask the user, and checks again before running.
 */
#include "ui/workspace/models/PLUndoManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

const QString PLUndoManager::WillUndoOrRedoNotification = QStringLiteral("PLUndoManagerWillUndoOrRedoNotification");
const QString PLUndoManager::DidChangeNotification = QStringLiteral("PLUndoManagerDidChangeNotification");
const QString PLUndoManager::kUndoManagerSuppressTriggerAlert = QStringLiteral("kUndoManagerSuppressTriggerAlert");
const QString PLUndoManager::kExpressionEditsActionName = QStringLiteral("Expression Edits");

namespace {

const QString kTriggerPreset = QStringLiteral("Trigger Preset");

} // namespace

PLUndoManager::PLUndoManager(UserDefaults* defaults) : defaults_(defaults) {}

PLUndoManager::~PLUndoManager() = default;

PLUndoManager::Step* PLUndoManager::currentStep()
{
    // group_ is the open group when idle and the inverse being collected while a step runs. The
    // two don't clash, because a group opened by a running handler joins the inverse instead of
    // starting anew.
    if (state_ != State::Idle || groupingLevel_ > 0)
        return &group_;
    return undoStack_.empty() ? nullptr : &undoStack_.back();
}

void PLUndoManager::registerUndoWithTarget(const void* target, Handler handler)
{
    if (!handler) {
        PLLog("\t\terr: no handler, %s", "-[PLUndoManager registerUndoWithTarget:handler:]");
        return;
    }
    // Handlers of a running step register with the state not Idle, so they leave the redo stack
    // alone. Without this test the first of several redos would drop the remaining ones.
    if (state_ == State::Idle) {
        // A new edit: what was undone can no longer be redone on top of it.
        redoStack_.clear();
        // Pushing the empty step first makes it the one currentStep() returns below, so the
        // pointer used there is not null.
        if (groupingLevel_ == 0)
            undoStack_.push_back(Step{});
    }
    currentStep()->actions.append(Action{target, std::move(handler)});
    changed();
}

void PLUndoManager::changed()
{
    // Inside a group or a running step nothing shows yet: the end of either announces it.
    if (state_ == State::Idle && groupingLevel_ == 0)
        NotificationCenter::defaultCenter().post(DidChangeNotification, this);
}

void PLUndoManager::setActionName(const QString& name)
{
    // Null when idle with an empty undo stack, and the name is then dropped. Right after an undo,
    // this renames the step that is next to undo, not the redo step.
    if (Step* step = currentStep()) {
        step->name = name;
        // run() looks at this flag, not at the text, so a handler that sets an empty name on
        // purpose keeps it empty.
        step->named = true;
        changed();
    }
}

QString PLUndoManager::undoActionName() const
{
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString PLUndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

namespace {

QString menuItemTitle(const QString& verb, const QString& name)
{
    return name.isEmpty() ? verb : verb + QLatin1Char(' ') + name;
}

} // namespace

QString PLUndoManager::undoMenuItemTitle() const { return menuItemTitle(QStringLiteral("Undo"), undoActionName()); }

QString PLUndoManager::redoMenuItemTitle() const { return menuItemTitle(QStringLiteral("Redo"), redoActionName()); }

void PLUndoManager::beginUndoGrouping()
{
    // The level counts even while a step runs, but group_ is cleared only when idle: during a run
    // it may already hold inverses from earlier handlers.
    if (groupingLevel_++ == 0 && state_ == State::Idle)
        group_ = Step{};
}

void PLUndoManager::endUndoGrouping()
{
    if (groupingLevel_ == 0) {
        PLLog("\t\terr: no open group, %s", "-[PLUndoManager endUndoGrouping]");
        return;
    }
    // Going from level 2 to 1 only lowers the count. When a handler closes its own group, run() is
    // still collecting and pushes group_ itself.
    if (--groupingLevel_ > 0 || state_ != State::Idle)
        return;
    // An empty group is no step: undoing it would seem to do nothing.
    if (!group_.actions.isEmpty())
        undoStack_.push_back(std::move(group_));
    group_ = Step{};
    changed();
}

bool PLUndoManager::_stoppedAtFloor() const
{
    if (undoStack_.empty() || undoStack_.back().name != kExpressionEditsActionName)
        return false;
    // lock() gives null once the owner is gone, and the step can then be undone like the others.
    const std::shared_ptr<PLUndoManagerFloorOwner> owner = floorOwner_.lock();
    return owner && !owner->hasPendingUndoEntry();
}

bool PLUndoManager::canUndo() const
{
    return state_ == State::Idle && groupingLevel_ == 0 && !undoStack_.empty() && !_stoppedAtFloor();
}

bool PLUndoManager::canRedo() const
{
    return state_ == State::Idle && groupingLevel_ == 0 && !redoStack_.empty();
}

bool PLUndoManager::undo() { return undoOrRedo(false); }

bool PLUndoManager::redo() { return undoOrRedo(true); }

bool PLUndoManager::undoOrRedo(bool redoing)
{
    // Posted before can() is evaluated, so an observer may still commit a pending edit as a new
    // step and have this same undo take it.
    NotificationCenter::defaultCenter().post(WillUndoOrRedoNotification, this);
    const auto can = [this, redoing] { return redoing ? canRedo() : canUndo(); };
    if (!can())
        return false;
    const QString& name = (redoing ? redoStack_ : undoStack_).back().name;
    if (name.contains(kTriggerPreset)
        && !requestApprovalFromUserWithMsg(
            QStringLiteral("This %1 will trigger a workspace preset. Are you sure you want to proceed?")
                .arg(redoing ? QStringLiteral("redo") : QStringLiteral("undo")))) {
        PLLog("skipping %s, user cancelled, %s", redoing ? "redo" : "undo",
              redoing ? "-[PLUndoManager redo]" : "-[PLUndoManager undo]");
        return false;
    }
    // The alert ran an event loop: the history may have changed meanwhile.
    return can() && run(redoing);
}

bool PLUndoManager::run(bool redoing)
{
    std::vector<Step>& from = redoing ? redoStack_ : undoStack_;
    // Moved out of its stack before a handler runs, since handlers may change the stacks and a
    // reference into the vector could dangle.
    Step running = std::move(from.back());
    from.pop_back();
    state_ = redoing ? State::Redoing : State::Undoing;
    group_ = Step{};
    running_ = &running;
    while (!running.actions.isEmpty()) {
        // Taken off before it runs: the action may remove targets, which filters `running`.
        const Action action = running.actions.takeLast();
        action.handler();
    }
    running_ = nullptr;
    // changed() is silent unless the state is Idle and the level is zero, so both are restored
    // before it is called below.
    state_ = State::Idle;
    if (groupingLevel_ != 0) {
        PLLog("\t\terr: group left open, %s", redoing ? "-[PLUndoManager redo]" : "-[PLUndoManager undo]");
        groupingLevel_ = 0;
    }
    Step inverse = std::move(group_);
    group_ = Step{};
    // A step whose handlers registered nothing leaves no counterpart to redo, yet run() still
    // returns true for it.
    if (!inverse.actions.isEmpty()) {
        if (!inverse.named)
            inverse.name = running.name;
        (redoing ? undoStack_ : redoStack_).push_back(std::move(inverse));
    }
    changed();
    return true;
}

void PLUndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    // Only the actions go: an open group keeps its level and name. Emptying the running step ends
    // the loop in run() after the current handler.
    group_.actions.clear();
    if (running_)
        running_->actions.clear();
    changed();
}

void PLUndoManager::removeAllActionsWithTarget(const void* target)
{
    bool removed = false;
    const auto drop = [target, &removed](Step& step) {
        removed |= step.actions.removeIf([target](const Action& a) { return a.target == target; }) > 0;
    };
    for (std::vector<Step>* stack : {&undoStack_, &redoStack_}) {
        for (Step& step : *stack)
            drop(step);
        stack->erase(std::remove_if(stack->begin(), stack->end(), [](const Step& s) { return s.actions.isEmpty(); }),
                     stack->end());
    }
    // These two are filtered but not discarded when empty; endUndoGrouping() and run() skip an
    // empty step themselves.
    drop(group_);
    if (running_)
        drop(*running_);
    // Targets drop their actions as they go, mostly with none registered: no news then.
    if (removed)
        changed();
}

bool PLUndoManager::requestApprovalFromUserWithMsg(const QString& message)
{
    UserDefaults& defaults = defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kUndoManagerSuppressTriggerAlert))
        return true;
    PLAlertRequest request;
    request.title = QStringLiteral("Are you sure?");
    request.message = message;
    request.button1 = QStringLiteral("Proceed");
    request.button2 = QStringLiteral("Cancel");
    request.suppressionButton = true;
    const PLAlertAnswer answer = PLRunAlert(request);
    // Stored whichever button was pressed, so ticking the box and cancelling stops this operation
    // but lets later ones through unasked.
    if (answer.suppressed) {
        defaults.setBool(true, kUndoManagerSuppressTriggerAlert);
        defaults.synchronize();
    }
    return answer.button == 1000;
}

QString PLUndoManager::description() const
{
    return QStringLiteral("<PLUndoManager 0x%1>").arg(quintptr(this), 0, 16);
}
