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

private:
    QString address_;
    bool wildcards_ = false;
    QList<OSCValue::Ptr> values_;
    QString msgInfo_;
    std::uint32_t txAddress_ = 0;
    std::uint16_t txPort_ = 0;
};
