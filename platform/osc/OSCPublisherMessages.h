#pragma once
// Messages for publishers that send a message a tick from their threads (cue lists, sequencers):
// each thread takes them from a pool of its own (OSCMessagePool) and refills them in place, so
// that once a node has let go of a publisher's previous message the next one allocates nothing.
// A message is the publisher's to fill until it dispatches it; then it is read-only as any.
#include "platform/osc/OSCMessage.h"

#include <QByteArray>

#include <cstdint>

class OSCNode;

namespace OSCPublisherMessages {

// A message with that address (UTF-8, starting with "/"; nullptr otherwise) and its values as it
// last held them: set them with the ones below.
OSCMessage::Ptr take(const QByteArray& utf8Address);
// One with that address (starting with "/"; nullptr otherwise) and exactly those values, the
// address and the list shared rather than copied.
OSCMessage::Ptr take(const QString& address, const QList<OSCValue::Ptr>& values);

// Exactly that one value, a number refilled in place when only the message holds its value;
// setOnlyValue with nullptr leaves no values.
void setOnlyFloat(OSCMessage& m, float v);
void setOnlyDouble(OSCMessage& m, double v);
void setOnlyValue(OSCMessage& m, OSCValue::Ptr v);

// One node's address in UTF-8 for take(), as it was at a structure generation of the tree: no
// node is renamed or moved without a new one, so the address is looked up again (under the node's
// name lock) only after the tree changed. One per node a publisher sends to, on its thread only.
class NodeAddress {
public:
    // Null when the node is in no address space.
    const QByteArray& of(const OSCNode& n);

private:
    const OSCNode* node_ = nullptr;
    std::uint64_t generation_ = ~std::uint64_t(0);
    QByteArray utf8_;
};

// Dispatches exactly that value as a float to the node in a message taken from this thread's
// pool. Nothing for a non-finite value or a null address.
void sendFloat(OSCNode& node, const QByteArray& utf8Address, double v);

} // namespace OSCPublisherMessages
