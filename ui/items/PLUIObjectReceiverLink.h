/*
 * Turns receiver and sender callbacks into calls on the item's underscore-prefixed hooks. Each
 * method asks live() once and uses that one result for both the test and the call. When the item
 * is gone, notifications are dropped and queries return a neutral answer: no value, false, or the
 * range 0 to 1.
 */
#pragma once
// The one delegate of all of a UI item's receivers and senders: it forwards each callback to the
// item's hook while the item is alive (see PLItemLink), so that the item's own operations
// (doubleValue...) never clash with the delegate protocols' names.
// Threads: the callbacks come on the thread that delivered the value; no lock is taken here.
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "control/routing/SliderFloatReceiverDelegateProtocol.h"
#include "ui/items/PLItemLink.h"
#include "ui/items/PLUIObject.h"

// Implementing the three protocols in one object lets the same link serve float receivers, bool
// receivers and senders. Enable changes and path checks from both receiver kinds end in the same
// item hooks, so a change to those hooks affects both.
class PLUIObjectReceiverLink final : public PLItemLink<PLUIObject>,
                                     public SliderFloatReceiverDelegateProtocol,
                                     public BoolReceiverDelegateProtocol,
                                     public MIDIOSCDMXSenderDelegateProtocol {
public:
    using PLItemLink::PLItemLink;

    // The explicit optional gives both branches one type, and lets a caller tell an item that is
    // gone from one whose description is empty.
    std::optional<QString> receiverOwnerUIItemDescription() const override
    {
        auto o = live();
        return o ? std::optional<QString>(o->uiItemDescription()) : std::nullopt;
    }

    void floatReceiverValueReceived(FloatNodeReceiver* r, double v) override
    {
        if (auto o = live())
            o->_floatReceived(r, v);
    }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* r) override
    {
        if (auto o = live())
            o->_receiverEnableFlagChanged(r);
    }
    // An item that is gone refuses every path.
    bool floatReceiverIsPathSafe(FloatNodeReceiver* r, const QString& path) override
    {
        auto o = live();
        return o && o->_receiverIsPathSafe(r, path);
    }
    // No value can mean that the item is gone or that the hook itself has none to give; callers
    // cannot tell the two apart.
    std::optional<double> doubleValue() const override
    {
        auto o = live();
        return o ? o->_receiverDoubleValue() : std::nullopt;
    }
    std::optional<double> convertRangedToVal(double ranged) const override
    {
        auto o = live();
        return o ? o->_receiverConvertRangedToVal(ranged) : std::nullopt;
    }
    std::optional<double> convertValToRanged(double normalized) const override
    {
        auto o = live();
        return o ? o->_receiverConvertValToRanged(normalized) : std::nullopt;
    }
    bool isASliderUIObject() const override
    {
        auto o = live();
        return o && o->_receiverOwnerIsSlider();
    }
    // Together with the 1.0 in maxEnv this leaves a span of 1 once the item is gone, so the range
    // never collapses to zero width in that case.
    double minEnv() const override
    {
        auto o = live();
        return o ? o->_receiverMinEnv() : 0.0;
    }
    double maxEnv() const override
    {
        auto o = live();
        return o ? o->_receiverMaxEnv() : 1.0;
    }

    void boolReceiverValueReceived(BoolNodeReceiver* r, bool v) override
    {
        if (auto o = live())
            o->_boolReceived(r, v);
    }
    void boolReceiverToggleReceived(BoolNodeReceiver* r) override
    {
        if (auto o = live())
            o->_toggleReceived(r);
    }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* r) override
    {
        if (auto o = live())
            o->_receiverEnableFlagChanged(r);
    }
    bool boolReceiverIsPathSafe(BoolNodeReceiver* r, const QString& path) override
    {
        auto o = live();
        return o && o->_receiverIsPathSafe(r, path);
    }
    // The item only has its views refreshed; neither the receiver nor the deleted node is passed
    // on.
    void nodeReceiverNodeDeleted(PLNodeReceiver*, const std::shared_ptr<OSCNode>&) override
    {
        if (auto o = live())
            o->setViewsNeedUpdate();
    }
    // The cast yields null when the sender is not a DataSender, and the hook is then called with
    // null.
    void senderDetailsChanged(MirxObject* sender) override
    {
        if (auto o = live())
            o->_senderDetailsChanged(dynamic_cast<DataSender*>(sender));
    }
};
