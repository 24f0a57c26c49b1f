#pragma once
// What a colour receiver tells its owner (the colour item and the colour wheel, which read the
// components they need from the colour). Calls come on the receiving thread with no receiver lock
// held.
#include "control/routing/PLNodeReceiverDelegateProtocol.h"

#include <QColor>

class ColorNodeReceiver;

class ColorReceiverDelegateProtocol : public virtual PLNodeReceiverDelegateProtocol {
public:
    virtual void colorReceiverValueReceived(ColorNodeReceiver* receiver, const QColor& value)
    {
        (void)receiver;
        (void)value;
    }
    // The enable or echo state changed.
    virtual void colorReceiverEnableFlagChanged(ColorNodeReceiver* receiver) { (void)receiver; }
    virtual bool colorReceiverIsPathSafe(ColorNodeReceiver* receiver, const QString& path)
    {
        (void)receiver;
        (void)path;
        return true;
    }
};
