#pragma once
// A local-preset view that makes and owns its item: hosts place it in their panels, register
// their preset targets and save and load its snapshot through it. The item passes this control
// with its action.
//
// Threads: as LocalPresetUIObjectControl; made and torn down on main.
#include "ui/items/views/LocalPresetUIObjectControl.h"

#include <memory>

class LocalPresetControl : public LocalPresetUIObjectControl {
public:
    explicit LocalPresetControl(QWidget* parent = nullptr);
    ~LocalPresetControl() override;

    std::shared_ptr<LocalPresetUIObject> localPresetUIObject() const { return localPresetUIObject_; }

    // Forwarded to the item (nothing once deleted).
    void setTarget(const std::shared_ptr<MirxObject>& target);
    void setAction(PLUIAction action);
    QVariantMap createLocalSnapshot() const;   // empty once deleted
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true);

    // Leaves the item and tears it down after the view's own teardown.
    void prepareToBeDeleted() override;

private:
    std::shared_ptr<LocalPresetUIObject> localPresetUIObject_;
};
