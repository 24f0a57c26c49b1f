#pragma once
// What a string receiver tells its owner (pop-up buttons and local presets picking an item by
// name, string and file elements, cue and clip triggers by name). Calls come on the receiving
// thread with no receiver lock held.
#include "control/routing/PLNodeReceiverDelegateProtocol.h"

class StringNodeReceiver;

class StringReceiverDelegateProtocol : public virtual PLNodeReceiverDelegateProtocol {
public:
    virtual void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
    {
        (void)receiver;
        (void)value;
    }
    // The enable or echo state changed.
    virtual void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) { (void)receiver; }
    virtual bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path)
    {
        (void)receiver;
        (void)path;
        return true;
    }
};
