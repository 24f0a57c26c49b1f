/*
 * Keeps weak references to two nodes of the address tree and sends the list's time on them. Each
 * use locks the reference first, so a node that is gone, or was not made yet, is passed over.
 */
#include "plugins/cues/models/CuesTimeNodes.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCPublisherMessages.h"

#include <algorithm>

void CuesTimeNodes::make(const QString& listName)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    timeNode_ = space->findNodeForAddress(QStringLiteral("/%1/Control/Time").arg(listName), true);
    normTimeNode_ = space->findNodeForAddress(QStringLiteral("/%1/Control/Normalized Time").arg(listName), true);
}

void CuesTimeNodes::remove()
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (const auto& weak : {timeNode_, normTimeNode_})
        if (const auto n = weak.lock()) {
            // The node is asked for its present address, so one renamed since make is still
            // removed from where it stands.
            const QString address = n->fullName();
            if (!address.isEmpty())
                space->setNode(nullptr, address);
        }
}

void CuesTimeNodes::publish(double t, double lo, double hi)
{
    const auto timeNode = timeNode_.lock();
    const auto normTimeNode = normTimeNode_.lock();
    // The generation is read before the names: a change that falls in between leaves the older
    // number stored, and the next publish reads the addresses again.
    if (const std::uint64_t generation = OSCNode::structureGeneration(); generation != addressGeneration_) {
        timeAddress_ = timeNode ? timeNode->fullName().toUtf8() : QByteArray();
        normTimeAddress_ = normTimeNode ? normTimeNode->fullName().toUtf8() : QByteArray();
        addressGeneration_ = generation;
    }
    if (timeNode)
        if (auto msg = OSCPublisherMessages::take(timeAddress_)) {
            OSCPublisherMessages::setOnlyFloat(*msg, float(t));
            timeNode->dispatchMessage(msg);
        }
    if (normTimeNode) {
        // With a span of 10 to 30, t = 15 gives 0.25 and t = 40 is held at 1. An empty span gives
        // 0 instead of dividing by zero.
        const double norm = hi > lo ? std::clamp((t - lo) / (hi - lo), 0.0, 1.0) : 0.0;
        if (auto msg = OSCPublisherMessages::take(normTimeAddress_)) {
            OSCPublisherMessages::setOnlyDouble(*msg, norm);
            normTimeNode->dispatchMessage(msg);
        }
    }
}
