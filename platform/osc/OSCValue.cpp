/*
 * Creates, reads, converts, compares and describes tagged OSC values. Integers, bools, chars, time
 * tags and packed MIDI bytes live in int_, floats and doubles in real_, and type_ decides which
 * field is read. The plain getters answer only for their own type, save that a char also reads as
 * a string, while the calculate methods and createValByConvertingToType translate between types.
 * Comparison, JSON and descriptions switch on the type and recurse through arrays.
 */
#include "platform/osc/OSCValue.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kTwo32 = 4294967296.0;

// The types that convert among each other and compare by value. Time tags and MIDI are left out
// although they are also stored in int_.
bool isNumeric(OSCValueType t)
{
    switch (t) {
    case OSCValInt: case OSCValFloat: case OSCValLongLong: case OSCValDouble: case OSCValChar: case OSCValBool:
        return true;
    default:
        return false;
    }
}

// Saturating conversion that truncates toward zero: 2.9 gives 2 and -2.9 gives -2. NaN is tested
// first because it would fail both range checks and reach the cast, which is undefined for it.
template <class I> I clampToInteger(double d)
{
    if (std::isnan(d))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // The largest double below 2^(bits-1): max() itself rounds up when converted.
    const double hi = std::nextafter(static_cast<double>(std::numeric_limits<I>::max()) + 1.0, 0.0);
    if (d <= lo)
        return std::numeric_limits<I>::min();
    // For int64_t, hi is 2^63 - 1024, so 9.3e18 returns max() and whatever reaches the cast below
    // fits the type.
    if (d >= hi)
        return std::numeric_limits<I>::max();
    return static_cast<I>(std::trunc(d));
}

// Casting a double beyond float's range is undefined, so 1e300 and infinity both become the
// largest finite float.
float clampToFloat(double d)
{
    if (std::isnan(d))
        return 0.0f;
    constexpr double m = std::numeric_limits<float>::max();
    return static_cast<float>(d > m ? m : (d < -m ? -m : d));
}

// A string read as a number, for conversions: plain decimal or "true"/"false".
bool parseNumber(const QString& s, double& out)
{
    const QString t = s.trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        out = d;
        return true;
    }
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) { out = 1; return true; }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) { out = 0; return true; }
    return false;
}

// The fewest digits that still read back as the same double.
QString numberText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// Alpha comes last, so opaque red is "#FF0000FF", unlike Qt's own "#AARRGGBB" order.
QString colorHex(const QColor& c)
{
    return QStringLiteral("#%1%2%3%4")
        .arg(c.red(), 2, 16, QLatin1Char('0')).arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0')).arg(c.alpha(), 2, 16, QLatin1Char('0')).toUpper();
}

template <class T> int cmp(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Places NaN below every number and equal to another NaN. Plain < would make NaN equal to
// everything and break sorting.
int cmpDouble(double a, double b)
{
    const bool an = std::isnan(a), bn = std::isnan(b);
    if (an || bn)
        return an && bn ? 0 : (an ? -1 : 1);
    return cmp(a, b);
}
} // namespace

namespace {
// Values are immutable once shared, so the commonest ones are made once: a grid publishes a bool
// per cell and an int per button on each use. Never freed, so a message outliving main is fine.
OSCValue::Ptr makeNumber(OSCValueType t, std::int64_t v)
{
    auto p = std::make_shared<OSCValue>(t);
    p->_refillNumber(t, v, 0);
    return p;
}
// Index 0 and 1 are the ints, 2 and 3 the bools, so true is 2 + 1 = 3. The table keeps its own
// reference to each value, so whoever receives one is never its sole holder.
const OSCValue::Ptr& sharedNumber(OSCValueType t, bool one)
{
    static const OSCValue::Ptr* const values[4] = {new OSCValue::Ptr(makeNumber(OSCValInt, 0)),
                                                   new OSCValue::Ptr(makeNumber(OSCValInt, 1)),
                                                   new OSCValue::Ptr(makeNumber(OSCValBool, 0)),
                                                   new OSCValue::Ptr(makeNumber(OSCValBool, 1))};
    return *values[(t == OSCValBool ? 2 : 0) + (one ? 1 : 0)];
}
} // namespace

OSCValue::Ptr OSCValue::createWithInt(std::int32_t v)
{
    // Two calls with 0 or 1 return the same object, so a result must not be modified as if it were
    // new.
    if (v == 0 || v == 1)
        return sharedNumber(OSCValInt, v == 1);
    auto p = std::make_shared<OSCValue>(OSCValInt);
    p->int_ = v;
    return p;
}
OSCValue::Ptr OSCValue::createWithFloat(float v) { auto p = std::make_shared<OSCValue>(OSCValFloat); p->real_ = v; return p; }
OSCValue::Ptr OSCValue::createWithString(const QString& v)
{
    auto p = std::make_shared<OSCValue>(OSCValString);
    // A string value thus never stores a null string; a null from stringValue() means the value is
    // neither a string nor a char.
    p->string_ = v.isNull() ? QString(QLatin1String("")) : v;
    return p;
}
OSCValue::Ptr OSCValue::createWithTimeTag(std::uint64_t ntp)
{
    auto p = std::make_shared<OSCValue>(OSCValTimeTag);
    // The bits are stored as they are in a signed field; timeTagValue() casts them back, so a set
    // top bit survives.
    p->int_ = static_cast<std::int64_t>(ntp);
    return p;
}
OSCValue::Ptr OSCValue::createWithLongLong(std::int64_t v) { auto p = std::make_shared<OSCValue>(OSCValLongLong); p->int_ = v; return p; }
OSCValue::Ptr OSCValue::createWithDouble(double v) { auto p = std::make_shared<OSCValue>(OSCValDouble); p->real_ = v; return p; }
OSCValue::Ptr OSCValue::createWithChar(unsigned char v) { auto p = std::make_shared<OSCValue>(OSCValChar); p->int_ = v; return p; }
OSCValue::Ptr OSCValue::createWithColor(const QColor& v)
{
    auto p = std::make_shared<OSCValue>(OSCValColor);
    // An invalid colour becomes transparent black. Others are turned into RGB, so that later code
    // can read red, green and blue whatever model they came in.
    p->color_ = v.isValid() ? v.toRgb() : QColor(0, 0, 0, 0);
    return p;
}
OSCValue::Ptr OSCValue::createWithMIDI(std::uint8_t port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    auto p = std::make_shared<OSCValue>(OSCValMIDI);
    // One byte each, port highest: port 1, status 0x90, data 60 and 100 pack to 0x01903C64.
    p->int_ = (std::int64_t(port) << 24) | (std::int64_t(status) << 16) | (std::int64_t(data1) << 8) | data2;
    return p;
}
OSCValue::Ptr OSCValue::createWithBool(bool v) { return sharedNumber(OSCValBool, v); }
OSCValue::Ptr OSCValue::createWithNil() { return std::make_shared<OSCValue>(OSCValNil); }
OSCValue::Ptr OSCValue::createWithInfinity() { return std::make_shared<OSCValue>(OSCValInfinity); }
OSCValue::Ptr OSCValue::createArray() { return std::make_shared<OSCValue>(OSCValArray); }
OSCValue::Ptr OSCValue::createWithBlob(const QByteArray& v) { auto p = std::make_shared<OSCValue>(OSCValBlob); p->blob_ = v; return p; }

namespace {
// Types whose content lies wholly in int_ and real_, or that have none, as nil and infinity.
// Strings, colours, blobs and arrays keep theirs in other fields.
bool isPlainNumber(OSCValueType t)
{
    switch (t) {
    case OSCValInt: case OSCValFloat: case OSCValTimeTag: case OSCValLongLong: case OSCValDouble: case OSCValChar:
    case OSCValMIDI: case OSCValBool: case OSCValNil: case OSCValInfinity:
        return true;
    default:
        return false;
    }
}
} // namespace

// Changes the value in place, so the caller must be its only holder: anyone else would see type
// and number change under them. When either the old or the new type keeps content outside int_ and
// real_, nothing is changed and false is returned, and the caller needs a new value instead.
bool OSCValue::_refillNumber(OSCValueType t, std::int64_t i, double r)
{
    if (!isPlainNumber(type_) || !isPlainNumber(t))
        return false;
    type_ = t;
    int_ = i;
    real_ = r;
    return true;
}

// These getters do not convert: a float 2.0 gives 0 here, and calculateIntValue() is the one that
// gives 2.
std::int32_t OSCValue::intValue() const { return type_ == OSCValInt ? static_cast<std::int32_t>(int_) : 0; }
float OSCValue::floatValue() const { return type_ == OSCValFloat ? static_cast<float>(real_) : 0.0f; }
QString OSCValue::stringValue() const
{
    if (type_ == OSCValString)
        return string_;
    // The byte is taken as a Latin-1 code point, so 0xE9 reads as "é".
    if (type_ == OSCValChar)
        return QString(QChar(static_cast<char16_t>(int_)));
    return QString();
}
std::uint64_t OSCValue::timeTagValue() const { return type_ == OSCValTimeTag ? static_cast<std::uint64_t>(int_) : 0; }
std::int64_t OSCValue::longLongValue() const { return type_ == OSCValLongLong ? int_ : 0; }
double OSCValue::doubleValue() const { return type_ == OSCValDouble ? real_ : 0.0; }
unsigned char OSCValue::charValue() const { return type_ == OSCValChar ? static_cast<unsigned char>(int_) : 0; }
QColor OSCValue::colorValue() const { return type_ == OSCValColor ? color_ : QColor(); }
std::uint8_t OSCValue::midiPort() const { return type_ == OSCValMIDI ? std::uint8_t(int_ >> 24) : 0; }
// The cast keeps the low byte only: 0x01903C64 >> 16 is 0x0190, which leaves 0x90.
std::uint8_t OSCValue::midiStatus() const { return type_ == OSCValMIDI ? std::uint8_t(int_ >> 16) : 0; }
std::uint8_t OSCValue::midiData1() const { return type_ == OSCValMIDI ? std::uint8_t(int_ >> 8) : 0; }
std::uint8_t OSCValue::midiData2() const { return type_ == OSCValMIDI ? std::uint8_t(int_) : 0; }
bool OSCValue::boolValue() const { return type_ == OSCValBool && int_ != 0; }
QByteArray OSCValue::blobValue() const { return type_ == OSCValBlob ? blob_ : QByteArray(); }
QList<OSCValue::Ptr> OSCValue::valueArray() const { return type_ == OSCValArray ? array_ : QList<Ptr>(); }
// Anything but an array counts as one value, nil included.
int OSCValue::valueCount() const { return type_ == OSCValArray ? int(array_.size()) : 1; }

// Ignored on a value that is no array. Nulls are refused because compare, jsonValue,
// lengthyDescription and calculateDoubleValue dereference elements without a check.
void OSCValue::addValue(const Ptr& v)
{
    if (type_ == OSCValArray && v)
        array_.append(v);
}

// A best-effort number for any type; what has no sensible reading gives 0, and so does NaN.
// Infinite floats and doubles pass through and are clamped by the float and int versions.
double OSCValue::calculateDoubleValue() const
{
    switch (type_) {
    case OSCValInt: case OSCValLongLong: case OSCValChar: case OSCValBool:
        return static_cast<double>(int_);
    case OSCValFloat: case OSCValDouble:
        return std::isnan(real_) ? 0.0 : real_;
    case OSCValString: {
        double d = 0;
        return parseNumber(string_, d) ? d : 0.0;
    }
    case OSCValColor:
        // The mean of the three channels with alpha ignored, so pure red gives about 0.333.
        return (color_.redF() + color_.greenF() + color_.blueF()) / 3.0;
    case OSCValMIDI:
        return midiData2();
    case OSCValTimeTag: {
        const auto t = static_cast<std::uint64_t>(int_);
        // The high 32 bits are whole seconds and the low 32 a fraction of 2^32, so a low half of
        // 0x80000000 adds 0.5.
        return static_cast<double>(t >> 32) + static_cast<double>(t & 0xffffffffu) / kTwo32;
    }
    case OSCValInfinity:
        return 1.0;
    case OSCValArray:
        // An array counts as its first element, which may be an array in turn.
        return array_.isEmpty() ? 0.0 : array_.first()->calculateDoubleValue();
    default:
        return 0.0;
    }
}

float OSCValue::calculateFloatValue() const { return clampToFloat(calculateDoubleValue()); }

std::int32_t OSCValue::calculateIntValue() const
{
    // Clamped as an integer, without a detour through double: 5000000000 gives 2147483647.
    if (type_ == OSCValLongLong)
        return int_ < INT32_MIN ? INT32_MIN : (int_ > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(int_));
    return clampToInteger<std::int32_t>(calculateDoubleValue());
}

// Conversions: numbers, bools and chars convert among each other (clamped, NaN refused) and from
// strings that read as numbers ("true"/"false" included); a char from a string takes its first
// character. Any number, bool, char or colour converts to a string. Infinity converts to a true
// bool. Colour, MIDI, array, blob and time tag convert only to their own type.
OSCValue::Ptr OSCValue::createValByConvertingToType(int type) const
{
    const auto target = static_cast<OSCValueType>(type);
    if (target == OSCValNil)
        return createWithNil();
    if (target == OSCValInfinity)
        return createWithInfinity();
    // Returns a separate copy even for 0, 1 and the bools, not the shared object. Arrays go on to
    // their own case below.
    if (target == type_ && type_ != OSCValArray)
        return std::make_shared<OSCValue>(*this);

    switch (target) {
    case OSCValInt: case OSCValFloat: case OSCValLongLong: case OSCValDouble: case OSCValChar: case OSCValBool: {
        // Infinity is not numeric, so for the other targets in this group it ends in the null
        // return below.
        if (type_ == OSCValInfinity && target == OSCValBool)
            return createWithBool(true);
        double d = 0;
        if (isNumeric(type_)) {
            const bool real = type_ == OSCValFloat || type_ == OSCValDouble;
            if (real && std::isnan(real_))
                return nullptr;   // infinities are clamped below, NaN has no value to keep
            d = real ? real_ : static_cast<double>(int_);
        } else if (type_ == OSCValString) {
            // Taken before any parsing: the string "7" becomes the character '7', code 55, and not
            // the number 7. Characters above 255 do not fit and are refused.
            if (target == OSCValChar) {
                if (string_.isEmpty() || string_.at(0).unicode() > 255)
                    return nullptr;
                return createWithChar(static_cast<unsigned char>(string_.at(0).unicode()));
            }
            if (!parseNumber(string_, d))
                return nullptr;
        } else {
            return nullptr;
        }
        switch (target) {
        case OSCValInt:
            if (type_ == OSCValLongLong)
                return createWithInt(calculateIntValue());
            return createWithInt(clampToInteger<std::int32_t>(d));
        case OSCValFloat: return createWithFloat(clampToFloat(d));
        case OSCValLongLong:
            // Integer sources hand over int_ directly. Through the double `d`, 9007199254740993
            // would come out as 9007199254740992.
            if (type_ == OSCValLongLong || type_ == OSCValInt || type_ == OSCValChar || type_ == OSCValBool)
                return createWithLongLong(int_);
            return createWithLongLong(clampToInteger<std::int64_t>(d));
        case OSCValDouble: return createWithDouble(d);
        // Clamped twice, first to int and then to a byte: 300.7 becomes 300, then 255, and -5
        // becomes 0.
        case OSCValChar: return createWithChar(static_cast<unsigned char>(std::clamp(clampToInteger<std::int32_t>(d), 0, 255)));
        case OSCValBool: return createWithBool(d != 0.0);
        default: return nullptr;
        }
    }
    case OSCValString:
        switch (type_) {
        case OSCValInt: case OSCValLongLong: return createWithString(QString::number(int_));
        case OSCValFloat: return createWithString(numberText(static_cast<float>(real_)));
        case OSCValDouble: return createWithString(numberText(real_));
        case OSCValChar: return createWithString(stringValue());
        case OSCValBool: return createWithString(int_ ? QStringLiteral("true") : QStringLiteral("false"));
        case OSCValColor: return createWithString(colorHex(color_));
        default: return nullptr;
        }
    case OSCValArray:
        if (type_ == OSCValArray) {
            // The new array has its own list but shares the elements, so appending to one does not
            // show in the other.
            auto copy = createArray();
            copy->array_ = array_;
            return copy;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// 'T' and 'F' both give the bool type, so a parser must take the value from the tag character
// itself. A closing ']' is unknown here.
int OSCValue::typeForTypeTagChar(char c)
{
    switch (c) {
    case 'i': return OSCValInt;
    case 'f': return OSCValFloat;
    case 's': case 'S': return OSCValString;
    case 't': return OSCValTimeTag;
    case 'h': return OSCValLongLong;
    case 'd': return OSCValDouble;
    case 'c': return OSCValChar;
    case 'r': return OSCValColor;
    case 'm': return OSCValMIDI;
    case 'T': case 'F': return OSCValBool;
    case 'N': return OSCValNil;
    case 'I': return OSCValInfinity;
    case '[': return OSCValArray;
    case 'b': return OSCValBlob;
    default: return OSCValUnknown;
    }
}

// Knows only the type, so a bool is "T" even when false; typeTagChar() looks at the value.
QString OSCValue::typeTagStringForType(int type)
{
    switch (type) {
    case OSCValInt: return QStringLiteral("i");
    case OSCValFloat: return QStringLiteral("f");
    case OSCValString: return QStringLiteral("s");
    case OSCValTimeTag: return QStringLiteral("t");
    case OSCValLongLong: return QStringLiteral("h");
    case OSCValDouble: return QStringLiteral("d");
    case OSCValChar: return QStringLiteral("c");
    case OSCValColor: return QStringLiteral("r");
    case OSCValMIDI: return QStringLiteral("m");
    case OSCValBool: return QStringLiteral("T");
    case OSCValNil: return QStringLiteral("N");
    case OSCValInfinity: return QStringLiteral("I");
    case OSCValArray: return QStringLiteral("[]");
    case OSCValBlob: return QStringLiteral("b");
    default: return QString();
    }
}

char OSCValue::typeTagChar() const
{
    if (type_ == OSCValBool)
        return int_ ? 'T' : 'F';
    // One character cannot hold the "[]" of typeTagStringForType, so an array answers with its
    // opening bracket. A type without a tag gives '\0'.
    if (type_ == OSCValArray)
        return '[';
    const QString s = typeTagStringForType(type_);
    return s.isEmpty() ? '\0' : s.at(0).toLatin1();
}

int OSCValue::compare(const Ptr& other) const
{
    // Every value sorts after null.
    if (!other)
        return 1;
    return compare(*other);
}

// Returns -1, 0 or 1. Numeric types compare by value across types, so int 1, bool true and double
// 1.0 are equal. Other values of different types are ordered by their type's number.
int OSCValue::compare(const OSCValue& o) const
{
    if (isNumeric(type_) && isNumeric(o.type_)) {
        const bool ai = type_ != OSCValFloat && type_ != OSCValDouble;
        const bool bi = o.type_ != OSCValFloat && o.type_ != OSCValDouble;
        // Two integer-backed values are compared exactly; going through double would make large
        // neighbours look equal.
        if (ai && bi)
            return cmp(int_, o.int_);
        return cmpDouble(ai ? double(int_) : real_, bi ? double(o.int_) : o.real_);
    }
    if (type_ != o.type_)
        return cmp(int(type_), int(o.type_));
    switch (type_) {
    case OSCValString: {
        const int c = string_.compare(o.string_);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case OSCValColor: {
        // Compares 16-bit channels, so two colours with the same 8-bit hex text can still differ.
        const QRgba64 a = color_.rgba64(), b = o.color_.rgba64();
        if (int c = cmp(a.red(), b.red())) return c;
        if (int c = cmp(a.green(), b.green())) return c;
        if (int c = cmp(a.blue(), b.blue())) return c;
        return cmp(a.alpha(), b.alpha());
    }
    case OSCValMIDI: case OSCValTimeTag:
        // Compared unsigned, because a time tag with its top bit set is negative in int_ and would
        // sort before earlier ones.
        return cmp(static_cast<std::uint64_t>(int_), static_cast<std::uint64_t>(o.int_));
    case OSCValBlob: {
        const int c = blob_.compare(o.blob_);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case OSCValArray: {
        // The first differing element decides and a shorter list precedes its extension: [1,2] <
        // [1,2,0] < [1,3].
        const qsizetype n = std::min(array_.size(), o.array_.size());
        for (qsizetype i = 0; i < n; ++i)
            if (int c = array_[i]->compare(*o.array_[i]))
                return c;
        return cmp(array_.size(), o.array_.size());
    }
    default:
        return 0;   // nil, infinity
    }
}

QJsonValue OSCValue::jsonValue() const
{
    switch (type_) {
    case OSCValInt: case OSCValLongLong:
        return QJsonValue(static_cast<qint64>(int_));
    case OSCValFloat: case OSCValDouble:
        // JSON has no NaN or infinity, so such a number is undefined rather than null, which
        // already stands for nil and the infinity type.
        return std::isfinite(real_) ? QJsonValue(real_) : QJsonValue(QJsonValue::Undefined);
    case OSCValString: case OSCValChar:
        return QJsonValue(stringValue());
    case OSCValColor:
        return QJsonValue(colorHex(color_));
    case OSCValMIDI:
        return QJsonArray{midiPort(), midiStatus(), midiData1(), midiData2()};
    case OSCValBool:
        return QJsonValue(int_ != 0);
    case OSCValNil: case OSCValInfinity:
        return QJsonValue(QJsonValue::Null);
    case OSCValArray: {
        QJsonArray a;
        for (const Ptr& v : array_) {
            const QJsonValue j = v->jsonValue();
            // Elements without a JSON form are left out, so [NaN, 1] gives [1] and positions may
            // not match array_.
            if (!j.isUndefined())
                a.append(j);
        }
        return a;
    }
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

// Text for people, not for parsing back: a blob shows only its size. Arrays nest, as in "Array
// [Int 1, Bool YES]".
QString OSCValue::lengthyDescription() const
{
    switch (type_) {
    case OSCValInt: return QStringLiteral("Int %1").arg(int_);
    case OSCValFloat: return QStringLiteral("Float %1").arg(numberText(static_cast<float>(real_)));
    case OSCValString: return QStringLiteral("String %1").arg(string_);
    case OSCValTimeTag: return QStringLiteral("TimeTag %1").arg(static_cast<std::uint64_t>(int_));
    case OSCValLongLong: return QStringLiteral("LongLong %1").arg(int_);
    case OSCValDouble: return QStringLiteral("Double %1").arg(numberText(real_));
    case OSCValChar: return QStringLiteral("Char %1").arg(stringValue());
    case OSCValColor: return QStringLiteral("Color %1").arg(colorHex(color_));
    case OSCValMIDI:
        return QStringLiteral("MIDI %1 %2 %3 %4").arg(midiPort()).arg(midiStatus()).arg(midiData1()).arg(midiData2());
    case OSCValBool: return int_ ? QStringLiteral("Bool YES") : QStringLiteral("Bool NO");
    case OSCValNil: return QStringLiteral("Nil");
    case OSCValInfinity: return QStringLiteral("Infinity");
    case OSCValArray: {
        QStringList parts;
        for (const Ptr& v : array_)
            parts.append(v->lengthyDescription());
        return QStringLiteral("Array [%1]").arg(parts.join(QLatin1String(", ")));
    }
    case OSCValBlob: return QStringLiteral("Blob %1 bytes").arg(blob_.size());
    default: return QStringLiteral("Unknown");
    }
}

QString OSCValue::description() const { return QStringLiteral("<OSCValue %1>").arg(lengthyDescription()); }
