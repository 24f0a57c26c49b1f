#pragma once
// One OSC argument: a typed value. Values are immutable once shared; an array value is filled
// with addValue() by the one thread that builds it, before it is handed on.
// Any thread (reads); building an array: its creating thread only.
#include "platform/foundation/MirxObject.h"

#include <QByteArray>
#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

// Type codes as stored projects and OSCQuery peers know them. 4 (time tag) and 14 (blob) are the
// two wire types that the rest of the program only passes along.
enum OSCValueType : int {
    OSCValUnknown = 0,
    OSCValInt = 1,
    OSCValFloat = 2,
    OSCValString = 3,
    OSCValTimeTag = 4,
    OSCValLongLong = 5,
    OSCValDouble = 6,
    OSCValChar = 7,
    OSCValColor = 8,
    OSCValMIDI = 9,
    OSCValBool = 10,
    OSCValNil = 11,
    OSCValInfinity = 12,
    OSCValArray = 13,
    OSCValBlob = 14,
};

class OSCValue : public MirxObject {
public:
    using Ptr = std::shared_ptr<OSCValue>;

    static Ptr createWithInt(std::int32_t v);          // 0 and 1, like the bools, are shared values
    static Ptr createWithFloat(float v);
    static Ptr createWithString(const QString& v);      // a null string is stored as ""
    static Ptr createWithTimeTag(std::uint64_t ntp);    // NTP form: seconds << 32 | fraction
    static Ptr createWithLongLong(std::int64_t v);
    static Ptr createWithDouble(double v);
    static Ptr createWithChar(unsigned char v);
    static Ptr createWithColor(const QColor& v);        // an invalid colour is stored as clear black
    static Ptr createWithMIDI(std::uint8_t port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    static Ptr createWithBool(bool v);
    static Ptr createWithNil();
    static Ptr createWithInfinity();
    static Ptr createArray();
    static Ptr createWithBlob(const QByteArray& v);

    OSCValueType type() const { return type_; }

    // Plain reads; each answers 0 / empty for a value of another type.
    std::int32_t intValue() const;
    float floatValue() const;
    QString stringValue() const;                        // also the text of a char value
    std::uint64_t timeTagValue() const;
    std::int64_t longLongValue() const;
    double doubleValue() const;
    unsigned char charValue() const;
    QColor colorValue() const;                          // invalid for other types
    std::uint8_t midiPort() const;
    std::uint8_t midiStatus() const;
    std::uint8_t midiData1() const;
    std::uint8_t midiData2() const;
    bool boolValue() const;
    QByteArray blobValue() const;
    QList<Ptr> valueArray() const;                      // the elements of an array value
    int valueCount() const;                             // elements of an array, else 1
    void addValue(const Ptr& v);                        // arrays only; null values are ignored

    // The value read as a number: numbers as they are, bool 0/1, char its code, string parsed
    // (0 when it is no number), colour the mean of red, green and blue (0..1), MIDI its second
    // data byte, time tag seconds since 1900, infinity 1 (an impulse), array its first element,
    // nil and blob 0. NaN reads as 0; the float and int forms are clamped to their range and the
    // int form truncates toward zero.
    double calculateDoubleValue() const;
    float calculateFloatValue() const;
    std::int32_t calculateIntValue() const;

    // A value of the given type carrying this value, or nullptr when there is no sensible
    // conversion (see the table in the .cpp). Converting to nil or infinity always works.
    Ptr createValByConvertingToType(int type) const;

    // 'i' 1, 'f' 2, 's' and 'S' 3, 't' 4, 'h' 5, 'd' 6, 'c' 7, 'r' 8, 'm' 9, 'T' and 'F' 10,
    // 'N' 11, 'I' 12, '[' 13, 'b' 14; 0 for anything else.
    static int typeForTypeTagChar(char c);
    // The type tag of a type code ("T" for bool, "[]" for array); empty for an unknown code.
    static QString typeTagStringForType(int type);
    char typeTagChar() const;                           // 'T' or 'F' by value for bools

    // Order of two values: -1, 0 or 1. Numbers of any numeric type compare by value, strings
    // by text, other values of one type by content; values of unrelated types by type code.
    int compare(const OSCValue& other) const;
    int compare(const Ptr& other) const;                // a null other sorts first

    // The OSCQuery JSON form; undefined (absent) for a blob, a time tag or a NaN.
    QJsonValue jsonValue() const;
    QString lengthyDescription() const;                 // "Float 0.5", "String hello", ...
    QString description() const override;

    explicit OSCValue(OSCValueType t) : type_(t) {}

    // For the wire reader refilling a value that nobody else holds any more: a value of a plain
    // number type (int, float, double, long long, char, bool, MIDI, time tag, nil, infinity)
    // becomes another such value, `i` holding the integer types and `r` float and double, as the
    // factories store them. False (nothing changed) for other types.
    bool _refillNumber(OSCValueType t, std::int64_t i, double r);

private:
    OSCValueType type_;
    std::int64_t int_ = 0;      // int, long long, char, bool, time tag (bits), MIDI (packed)
    double real_ = 0;           // float, double
    QString string_;
    QByteArray blob_;
    QColor color_;
    QList<Ptr> array_;
};
