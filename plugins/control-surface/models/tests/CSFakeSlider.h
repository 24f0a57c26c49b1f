/*
 * Supplies expression code with a variable and a plain OSC output, leaving out the OSCQuery side.
 * Publishing sends the current value to the node found at construction and then puts it into the
 * dictionary under the key. The owner link, the OSCQuery node and the value message are null, so
 * code that asks for them finds nothing to use.
 */
#pragma once
// A slider-like control-surface item for tests and benchmarks: one variable under its key, sent
// as a float on "/CS/<key>" of the space it was made in; and a plugin named "CS" to own items.
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

#include <atomic>

class CSFakeSlider : public ControlSurfaceItem {
public:
    // The node is looked up once, here, and made if it is missing; key "a" gives "/CS/a".
    CSFakeSlider(const OSCAddressSpace::Ptr& space, const QString& key, double value = 0.0)
        : key(key), value(value), node(space->findNodeForAddress(QStringLiteral("/CS/") + key, true))
    {
    }
    void setCs(const std::shared_ptr<ControlSurfaceItemOwner>&) override {}
    std::shared_ptr<ControlSurfaceItemOwner> cs() const override { return nullptr; }
    void setOSCQEnabled(bool) override {}
    void setSendOSCQChanges(bool) override {}
    bool sendOSCQChanges() const override { return false; }
    // Null although `node` is set: that one carries the published value and is not offered as an
    // OSCQuery node.
    OSCNode::Ptr oscqNode() const override { return nullptr; }
    QStringList expressionVariableNames() const override { return {key}; }
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>&) override {}
    void addValueToVariableDict(CSVariableDict& dict) const override { dict.insert(key, value.load()); }
    void publishValAndOutputToVariableDict(CSVariableDict& dict) override
    {
        auto msg = OSCMessage::createWithAddress(node->fullName());
        msg->addFloat(float(value.load()));
        // Goes straight to the held node, so publishing needs no address lookup.
        node->dispatchMessage(msg);
        addValueToVariableDict(dict);
    }
    QString itemTypeString() const override { return QStringLiteral("Slider"); }
    bool useLabel() const override { return false; }
    void setTitle(const QString&) override {}
    std::shared_ptr<OSCMessage> createOSCQValueMessage() const override { return nullptr; }
    void uninspectKind() override {}

    const QString key;
    // Atomic, so one thread can move the slider while another reads it for an evaluation.
    std::atomic<double> value;
    const OSCNode::Ptr node;
};

class CSFakeCSOwner : public ControlSurfaceItemOwner {
public:
    QString pluginName() const override { return QStringLiteral("CS"); }
    bool oscQueryEnableState() const override { return oscq.load(); }
    bool ownerDeleted() const override { return false; }
    void csItemUsed(const std::shared_ptr<UIBuilderItem>&) override {}
    void addTriggeredItem(const std::shared_ptr<UIBuilderItem>&) override {}
    void uninspectCSItems() override {}
    // Atomic for the same reason as the slider's value: the switch can be flipped while another
    // thread reads it.
    std::atomic<bool> oscq{true};
};
