#pragma once
// One OSC message: an address and its values, plus where it came from (the sender's IPv4 address
// and UDP port for network input, the MIDI source's name for MIDI-made messages). Built by one
// thread, then shared read-only: nodes and delegates on any thread only read it.
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCValue.h"

#include <QColor>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class OSCMessage : public MirxObject {
public:
    using Ptr = std::shared_ptr<OSCMessage>;

    // nullptr unless the address is a non-empty string starting with "/".
    static Ptr createWithAddress(const QString& address);

    const QString& address() const { return address_; }
    // Whether the address holds OSC 1.0 pattern characters: ? * [ ] { }
    bool wildcardsInAddress() const { return wildcards_; }
    static bool addressHasWildcards(const QString& address);

    OSCValue::Ptr value() const { return values_.isEmpty() ? nullptr : values_.first(); }
    int valueCount() const { return int(values_.size()); }
    const QList<OSCValue::Ptr>& valueArray() const { return values_; }
    OSCValue::Ptr valueAtIndex(int i) const { return i >= 0 && i < values_.size() ? values_[i] : nullptr; }
    // The type tags of the values without the leading comma, e.g. "ifs" or "[ff]i".
    QString typeTagString() const;

    void addValue(const OSCValue::Ptr& v);   // null values are ignored
    void addValue(OSCValue::Ptr&& v);
    // All of them in order, nulls ignored; a message without values shares the list given.
    void addValues(const QList<OSCValue::Ptr>& v);
    void addInt(std::int32_t v) { addValue(OSCValue::createWithInt(v)); }
    void addFloat(float v) { addValue(OSCValue::createWithFloat(v)); }
    void addDouble(double v) { addValue(OSCValue::createWithDouble(v)); }
    void addLongLong(std::int64_t v) { addValue(OSCValue::createWithLongLong(v)); }
    void addString(const QString& v) { addValue(OSCValue::createWithString(v)); }
    void addBOOL(bool v) { addValue(OSCValue::createWithBool(v)); }
    void addColor(const QColor& v) { addValue(OSCValue::createWithColor(v)); }

    // The first value read as a number (0 without values).
    double calculateDoubleValue() const { return values_.isEmpty() ? 0.0 : values_.first()->calculateDoubleValue(); }
    float calculateFloatValue() const { return values_.isEmpty() ? 0.0f : values_.first()->calculateFloatValue(); }
    std::int32_t calculateIntValue() const { return values_.isEmpty() ? 0 : values_.first()->calculateIntValue(); }

    const QString& msgInfo() const { return msgInfo_; }
    void setMsgInfo(const QString& v) { msgInfo_ = v; }
    // The sender, for network input: IPv4 address in host byte order and UDP port; 0 otherwise.
    std::uint32_t txAddress() const { return txAddress_; }
    std::uint16_t txPort() const { return txPort_; }
    void setTxAddress(std::uint32_t v) { txAddress_ = v; }
    void setTxPort(std::uint16_t v) { txPort_ = v; }

    QString description() const override;

    explicit OSCMessage(const QString& address);

    // --- for the wire reader refilling a message of its pool (OSCMessagePool), which nobody
    // else holds: its buffers are reused, so that a steady stream allocates nothing.
    // Takes the address (UTF-8, starting with "/") and forgets the sender and the info.
    void _refillAddress(const char* utf8, qsizetype length);
    // The same from an address already made (shared, not copied); the values then are `values`
    // (shared too when none is null).
    void _refill(const QString& address, const QList<OSCValue::Ptr>& values);
    // Makes the value at `i` that number in place when only this message holds it (see
    // OSCValue::_refillNumber); false when it cannot.
    bool _refillNumberAt(int i, OSCValueType t, std::int64_t integer, double real);
    // Puts the value at `i` (at most valueCount()), replacing what is there.
    void _placeValue(int i, OSCValue::Ptr&& v);
    void _truncateValues(int count);

private:
    QString address_;
    bool wildcards_ = false;
    QList<OSCValue::Ptr> values_;
    QString msgInfo_;
    std::uint32_t txAddress_ = 0;
    std::uint16_t txPort_ = 0;
};

// Messages that come back to their pool when the last holder lets go, to be refilled by the
// thread that reads the wire with their buffers kept: a steady stream then costs no allocations.
// take() on the thread that made the pool; messages go back from any thread, and may outlive it.
class OSCMessagePool {
public:
    static constexpr std::size_t kMaxKept = 4096;   // idle messages kept; more are freed

    OSCMessagePool();
    ~OSCMessagePool();
    OSCMessagePool(const OSCMessagePool&) = delete;
    OSCMessagePool& operator=(const OSCMessagePool&) = delete;

    // A message held by nobody else, with whatever it last held: refill all of it.
    OSCMessage::Ptr take();
    // Whether `m` is of a pool made on this thread: letting it go here neither frees nor locks.
    static bool comesBackHere(const OSCMessage::Ptr& m);

    struct Core;

private:
    Core* core_;   // held by the pool and by each message's control block
};
