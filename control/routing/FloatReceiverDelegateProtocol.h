#pragma once
// What a float receiver tells its owner (a slider or other UI item, a quad vertex, a plugin's
// parameter) and the optional answers it asks for. Calls come on the receiving thread or on the
// value-effect pass, with no receiver lock held. An optional answer left at its default means the
// owner does not answer it: no current value (0.5 is used), no range of its own, no timecode, and
// the envelope 0..1.
#include "control/routing/PLNodeReceiverDelegateProtocol.h"

#include <optional>

class FloatNodeReceiver;

class FloatReceiverDelegateProtocol : public virtual PLNodeReceiverDelegateProtocol {
public:
    // The final value, once per input that passed the filters (and per value-effect pass).
    virtual void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
    {
        (void)receiver;
        (void)value;
    }
    // The enable or echo state changed.
    virtual void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) { (void)receiver; }
    // May the receiver follow this address.
    virtual bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
    {
        (void)receiver;
        (void)path;
        return true;
    }

    // ---- optional answers
    virtual std::optional<double> doubleValue() const { return std::nullopt; }   // normalised
    virtual std::optional<double> convertRangedToVal(double ranged) const
    {
        (void)ranged;
        return std::nullopt;
    }
    virtual std::optional<double> convertValToRanged(double normalized) const
    {
        (void)normalized;
        return std::nullopt;
    }
    virtual std::optional<double> SMPTEFPS() const { return std::nullopt; }   // an item showing timecode

    // ---- what the owner is, for its envelope (normalised units)
    virtual bool isASliderUIObject() const { return false; }
    virtual double minEnv() const { return 0.0; }
    virtual double maxEnv() const { return 1.0; }
    virtual bool isACompositeeQuadVertex() const { return false; }
    virtual double minEnvForRxr(FloatNodeReceiver* receiver) const
    {
        (void)receiver;
        return 0.0;
    }
    virtual double maxEnvForRxr(FloatNodeReceiver* receiver) const
    {
        (void)receiver;
        return 1.0;
    }
};
