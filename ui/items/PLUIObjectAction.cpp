/*
 * Keeps an action with the target and control it is to be sent with, and hands the three out as
 * one consistent copy, so a caller can invoke the action after the lock is released.
 */
#include "ui/items/PLUIObjectAction.h"

#include "ui/controls/models/PLUIObjectViewProtocol.h"

void PLUIObjectAction::setTarget(const std::shared_ptr<MirxObject>& target)
{
    std::lock_guard lock(lock_);
    target_ = target;
    hasTarget_ = target != nullptr;
}

std::shared_ptr<MirxObject> PLUIObjectAction::target() const
{
    std::lock_guard lock(lock_);
    return target_.lock();
}

void PLUIObjectAction::setAction(PLUIAction action)
{
    std::lock_guard lock(lock_);
    action_ = std::move(action);
}

void PLUIObjectAction::setControlToPass(PLUIObjectViewProtocol* control)
{
    std::lock_guard lock(lock_);
    control_ = control ? control->viewObject() : nullptr;
    passControl_ = control != nullptr;
}

void PLUIObjectAction::clear()
{
    std::lock_guard lock(lock_);
    target_.reset();
    action_ = nullptr;
    control_.clear();
    passControl_ = false;
}

std::optional<PLUIObjectAction::Call> PLUIObjectAction::call() const
{
    std::lock_guard lock(lock_);
    if (!action_)
        return std::nullopt;
    Call c{action_, target_.lock(), nullptr};
    // A target never given and one that has died both lock to null; hasTarget_ tells them apart,
    // so an action without a target still goes out while one whose target died does not.
    if (hasTarget_ && !c.target)
        return std::nullopt;   // the target went away
    if (passControl_) {
        if (control_.isNull())
            return std::nullopt;   // the control to pass went away
        c.control = control_;
    }
    return c;
}
