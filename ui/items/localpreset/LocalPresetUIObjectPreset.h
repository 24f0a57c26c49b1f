#pragma once
// A local-preset item's preset: its trigger receiver may echo, so a controller can show which
// preset is active; the receiver takes nothing while its item is hidden.
// Threads: any (see PLUIObjectPreset).
#include "ui/items/PLUIObjectPreset.h"

#include <memory>

class LocalPresetUIObjectPreset : public PLUIObjectPreset {
public:
    static std::shared_ptr<LocalPresetUIObjectPreset> createWithObject(const std::shared_ptr<PLUIObject>& object);
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;

protected:
    using PLUIObjectPreset::PLUIObjectPreset;

private:
    bool _itemHidden() const;
};
