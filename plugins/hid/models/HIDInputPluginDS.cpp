/*
 * Ties one element of a HID device to the OSC node that publishes it, and scales raw values by a
 * range that can be corrected. The factory refuses a missing element or node; afterwards the node
 * is held weakly, so a caller takes a strong reference through oscNode() while using it. The node
 * and the remembered address have a lock each, and the range, last value and deleted flag are
 * atomics.
 */
#include "plugins/hid/models/HIDInputPluginDS.h"

#include "platform/osc/OSCAddressSpace.h"

HIDInputPluginDS::Ptr HIDInputPluginDS::createWithHIDDeviceElement(const std::shared_ptr<PLHIDDeviceElement>& element,
                                                                   const OSCNode::Ptr& node)
{
    if (!element || !node)
        return nullptr;
    return Ptr(new HIDInputPluginDS(*element, node));
}

HIDInputPluginDS::HIDInputPluginDS(const PLHIDDeviceElement& element, const OSCNode::Ptr& node)
    : node_(node), usageName_(element.usageName()), cookie_(int32_t(element.cookie())), elementType_(element.elementType()),
      logicalMin_(element.logicalMin()), logicalMax_(element.logicalMax())
{
}

QString HIDInputPluginDS::addressOf(const OSCNode::Ptr& node) const
{
    if (!node)
        return {};
    // Read before the walk: a change during it makes the next call walk again.
    const std::uint64_t generation = OSCNode::structureGeneration();
    std::lock_guard lock(addressLock_);
    // The generation catches a rename or move, the pointer a different node, and a null string
    // means that no address is stored yet.
    if (addressNode_ != node.get() || addressGeneration_ != generation || address_.isNull()) {
        address_ = node->fullName();
        addressNode_ = node.get();
        addressGeneration_ = generation;
    }
    return address_;
}

OSCNode::Ptr HIDInputPluginDS::oscNode() const
{
    std::lock_guard lock(nodeLock_);
    return node_.lock();
}

void HIDInputPluginDS::setOSCNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard lock(nodeLock_);
        old = node_.lock();
        node_ = node;
    }
    // The node is removed after nodeLock_ is released, so a reader in oscNode() does not wait for
    // the address space.
    if (!node && old)
        if (const auto space = old->addressSpace(); space && !old->fullName().isEmpty())
            space->setNode(nullptr, old->fullName());
}

QString HIDInputPluginDS::lengthyDescription() const
{
    const auto node = oscNode();
    return node ? node->nodeName() : QString();
}

double HIDInputPluginDS::normalise(double v) const
{
    const double min = logicalMin();
    const double max = logicalMax();
    // An empty range would divide by zero. With 5 to 5 any value gives 5; with 10 to 200, 105
    // gives 95 / 190 = 0.5.
    if (max == min)
        return min;
    return (v - min) / (max - min);
}

void HIDInputPluginDS::prepareToBeDeleted()
{
    setOSCNode(nullptr);
    deleted_.store(true);
}

QVariantMap HIDInputPluginDS::createSnapshot() const
{
    return {{QStringLiteral("logicalMin"), qint64(logicalMin())}, {QStringLiteral("logicalMax"), qint64(logicalMax())}};
}

void HIDInputPluginDS::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // The keys are applied separately, so a missing one keeps its current limit.
    if (snapshot.contains(QStringLiteral("logicalMin")))
        setLogicalMin(int32_t(snapshot.value(QStringLiteral("logicalMin")).toLongLong()));
    if (snapshot.contains(QStringLiteral("logicalMax")))
        setLogicalMax(int32_t(snapshot.value(QStringLiteral("logicalMax")).toLongLong()));
}
