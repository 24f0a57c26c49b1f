#pragma once
// What a bool receiver tells its owner (a button, a preset or clip trigger, a plugin's toggle).
// Calls come on the receiving thread with no receiver lock held.
#include "control/routing/PLNodeReceiverDelegateProtocol.h"

class BoolNodeReceiver;

class BoolReceiverDelegateProtocol : public virtual PLNodeReceiverDelegateProtocol {
public:
    // Value mode: the state to take.
    virtual void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
    {
        (void)receiver;
        (void)value;
    }
    // Toggle mode: toggle.
    virtual void boolReceiverToggleReceived(BoolNodeReceiver* receiver) { (void)receiver; }
    // Toggle mode: an input that toggled nothing.
    virtual void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) { (void)receiver; }
    // The enable or echo state changed.
    virtual void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) { (void)receiver; }
    virtual bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
    {
        (void)receiver;
        (void)path;
        return true;
    }
};
