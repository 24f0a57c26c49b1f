/*
 * Fills pooled messages in place for publishers and sends them. A publisher gets its node's
 * address from NodeAddress, takes a message with it from its thread's pool, sets the value and
 * dispatches; sendFloat() does the last three in one call.
 */
#include "platform/osc/OSCPublisherMessages.h"

#include "platform/osc/OSCNode.h"

#include <cmath>

namespace {

void setOnlyNumber(OSCMessage& m, OSCValueType t, double v)
{
    // The count check comes first, so slot 0 exists when it is refilled. If the refill is refused,
    // a new value replaces the old one instead.
    if (m.valueCount() >= 1 && m._refillNumberAt(0, t, 0, v)) {
        m._truncateValues(1);
        return;
    }
    OSCPublisherMessages::setOnlyValue(m, t == OSCValFloat ? OSCValue::createWithFloat(float(v)) : OSCValue::createWithDouble(v));
}

} // namespace

namespace OSCPublisherMessages {

// Per thread: a pool hands out messages on its own thread only.
OSCMessagePool& threadPool()
{
    thread_local OSCMessagePool pool;
    return pool;
}

OSCMessage::Ptr take(const QByteArray& utf8Address)
{
    if (utf8Address.isEmpty() || utf8Address.at(0) != '/')
        return nullptr;
    OSCMessage::Ptr m = threadPool().take();
    m->_refillAddress(utf8Address.constData(), utf8Address.size());
    return m;
}

OSCMessage::Ptr take(const QString& address, const QList<OSCValue::Ptr>& values)
{
    if (address.isEmpty() || address.at(0) != QLatin1Char('/'))
        return nullptr;
    OSCMessage::Ptr m = threadPool().take();
    m->_refill(address, values);
    return m;
}

void setOnlyFloat(OSCMessage& m, float v) { setOnlyNumber(m, OSCValFloat, double(v)); }

void setOnlyDouble(OSCMessage& m, double v) { setOnlyNumber(m, OSCValDouble, v); }

void setOnlyValue(OSCMessage& m, OSCValue::Ptr v)
{
    m._truncateValues(0);   // the list keeps its room
    if (v)
        m._placeValue(0, std::move(v));
}

const QByteArray& NodeAddress::of(const OSCNode& n)
{
    // The generation before the look: a change meanwhile makes the next use look again.
    const std::uint64_t now = OSCNode::structureGeneration();
    // If the tree goes from generation 5 to 6 during the lookup, 5 is stored, so the next call
    // sees a difference and looks again. The returned reference is to the member, which such a
    // call overwrites.
    if (node_ != &n || generation_ != now) {
        const QString full = n.fullName();
        utf8_ = full.isNull() ? QByteArray() : full.toUtf8();
        node_ = &n;
        generation_ = now;
    }
    return utf8_;
}

void sendFloat(OSCNode& node, const QByteArray& utf8Address, double v)
{
    if (!std::isfinite(v))
        return;
    // take() gives nullptr for an empty address, so nothing is sent then.
    if (auto msg = take(utf8Address)) {
        setOnlyFloat(*msg, float(v));
        node.dispatchMessage(msg);
    }
}

} // namespace OSCPublisherMessages
