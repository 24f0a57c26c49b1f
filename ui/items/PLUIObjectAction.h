#pragma once
// What a UI item's bang calls: the action, the target it is sent to (held weakly) and the control
// passed as its sender (none passes the item itself).
// Threads: any; one leaf lock, never held while calling out.
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QPointer>

#include <memory>
#include <mutex>
#include <optional>

class PLUIObjectAction {
public:
    void setTarget(const std::shared_ptr<MirxObject>& target);
    std::shared_ptr<MirxObject> target() const;
    void setAction(PLUIAction action);
    void setControlToPass(PLUIObjectViewProtocol* control);
    // Forgets target, action and control.
    void clear();

    struct Call {
        PLUIAction action;
        std::shared_ptr<MirxObject> target;
        QPointer<QObject> control;   // null: the item is the sender
    };
    // None without an action, or when a target (or a control to pass) was given and went away.
    std::optional<Call> call() const;

private:
    mutable std::mutex lock_;
    std::weak_ptr<MirxObject> target_;
    PLUIAction action_;
    QPointer<QObject> control_;
    bool passControl_ = false;
    bool hasTarget_ = false;   // a target was given: the action needs it alive
};
