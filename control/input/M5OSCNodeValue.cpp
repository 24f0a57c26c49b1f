/*
 * Parses an OSC type string with its JSON values and ranges into parallel lists that hold one
 * entry per value character, in string order. The walk gathers neighbouring characters into a run,
 * and flushing the run decides whether they share one UI item before appending them to the lists.
 * Brackets are parsed by recursion but leave no entry of their own, so indices are flat. Outgoing
 * messages walk the type string again to rebuild the arrays, and incoming ones are flattened back
 * onto the same indices. The lists, the address and the refs are read and changed under valLock_.
 */
#include "control/input/M5OSCNodeValue.h"

#include "control/input/InputSeams.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
const QString kRangeMin = QStringLiteral("MIN");
const QString kRangeMax = QStringLiteral("MAX");
const QString kRangeVals = QStringLiteral("VALS");

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

QByteArray jsonText(const QJsonValue& v)
{
    // Kept apart from JSON null, which prints as null: an undefined value put into a QJsonArray
    // would turn into null, and the log could not tell a missing attribute from an explicit one.
    if (v.isUndefined())
        return QByteArrayLiteral("(null)");
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    // A scalar: wrapped and unwrapped again, so strings come out quoted as in JSON.
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QByteArray valuesText(const QList<OSCValue::Ptr>& vals)
{
    QStringList parts;
    for (const OSCValue::Ptr& v : vals)
        parts.append(v ? v->description() : QStringLiteral("(null)"));
    return ("(" + parts.join(QStringLiteral(", ")) + ")").toUtf8();
}

// The characters that make a value, and the type code each makes.
int valueTypeForChar(QChar c)
{
    // Both the parser and createOSCMessage decide through this switch which characters own a list
    // entry, so their indices agree. 0 means the character makes no value. The listed characters
    // are ASCII, so the cast to char loses nothing.
    switch (c.unicode()) {
    case 'T': case 'F': case 'I': case 'N': case 's': case 'S': case 'c': case 'd': case 'f': case 'h': case 'i': case 'r':
        return OSCValue::typeForTypeTagChar(char(c.unicode()));
    default:
        return 0;
    }
}

std::optional<double> jsonNumber(const QJsonValue& v)
{
    // Strings and booleans are not converted: "5" and true both give nothing, and the caller falls
    // back.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

template <class Int> Int clampedInteger(double d)
{
    // Range first, then the cut toward zero: a float never reaches an integer unchecked.
    constexpr double lo = double(std::numeric_limits<Int>::min());
    // For 64 bits this rounds up to 2^63, one more than the type holds, so the test below must be
    // >= and not >. With Int as int32, 3e9 gives 2147483647 and -2.7 gives -2. NaN would pass both
    // tests; jsonNumber has already turned it away.
    constexpr double hi = double(std::numeric_limits<Int>::max());
    if (d <= lo)
        return std::numeric_limits<Int>::min();
    if (d >= hi)
        return std::numeric_limits<Int>::max();
    return Int(std::trunc(d));
}

// "#" or "0x" followed by 6 or 8 hex digits: RGB(A) at 8 bits per channel.
std::optional<QColor> colorFrom8BPCHex(const QString& s)
{
    int prefix = 0;
    // The length fixes the prefix: 7 or 9 characters need "#", 8 or 10 need "0x" or "0X". Other
    // lengths are refused before a digit is read.
    if (s.size() == 7 || s.size() == 9) {
        if (!s.startsWith(QLatin1Char('#')))
            return std::nullopt;
        prefix = 1;
    } else if (s.size() == 8 || s.size() == 10) {
        if (!s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            return std::nullopt;
        prefix = 2;
    } else {
        return std::nullopt;
    }
    const int digits = int(s.size()) - prefix;
    quint32 n = 0;
    for (qsizetype k = prefix; k < s.size(); ++k) {
        const char16_t ch = s[k].unicode();
        const int d = ch >= '0' && ch <= '9' ? ch - '0'
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                               : -1;
        if (d < 0)
            break;   // reading stops at the first character that is no hex digit
        n = (n << 4) | quint32(d);
    }
    // Six digits carry no alpha, so an opaque one is shifted in: "#FF8000" becomes 0xFF8000FF,
    // that is red 1, green 128/255, blue 0, alpha 1.
    if (digits == 6)
        n = (n << 8) | 0xffu;
    return QColor::fromRgbF(float((n >> 24) & 0xff) / 255.f, float((n >> 16) & 0xff) / 255.f,
                            float((n >> 8) & 0xff) / 255.f, float(n & 0xff) / 255.f);
}

// At least three numbers: red, green, blue and, with a fourth, alpha (else 1).
std::optional<QColor> colorFromContents(const QJsonArray& a)
{
    if (a.size() < 3)
        return std::nullopt;
    float c[4] = {0, 0, 0, 1};
    // Entries after the fourth are ignored, but a fourth that is no number refuses the whole
    // colour. Numbers are clamped to 0..1, so [1, 0.5, 2] gives red 1, green 0.5, blue 1, alpha 1.
    for (int k = 0; k < 4 && k < a.size(); ++k) {
        const auto d = jsonNumber(a[k]);
        if (!d)
            return std::nullopt;
        c[k] = float(std::clamp(*d, 0.0, 1.0));
    }
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

// One JSON entry read as a value of the type; nullptr when it gives none. `arrayError` names the
// slot in the log line of a colour array that cannot be read.
OSCValue::Ptr valueFromJson(int type, const QJsonValue& v, const char* arrayError)
{
    // Null and undefined give nullptr without a log line, since leaving out VALUE, MIN or MAX is
    // ordinary; _parse then picks a fallback.
    if (absent(v))
        return nullptr;
    switch (type) {
    case OSCValString:
        return v.isString() ? OSCValue::createWithString(v.toString()) : nullptr;
    case OSCValChar:
        // Only the first character counts, and it must fit in one byte: "é" (0xE9) is taken, "€"
        // (0x20AC) is not. Numbers from 0 to below 256 are cut to a whole code, so 65.9 gives 65.
        if (v.isString()) {
            const QString s = v.toString();
            if (s.isEmpty())
                return OSCValue::createWithChar(' ');
            return s[0].unicode() <= 0xff ? OSCValue::createWithChar((unsigned char)s[0].unicode()) : nullptr;
        }
        if (const auto d = jsonNumber(v); d && *d >= 0 && *d < 256)
            return OSCValue::createWithChar((unsigned char)(*d));
        return nullptr;
    case OSCValDouble:
        if (const auto d = jsonNumber(v))
            return OSCValue::createWithDouble(*d);
        return nullptr;
    case OSCValFloat:
        if (const auto d = jsonNumber(v)) {
            // Limited before the cast, because a double outside float's range has no defined
            // conversion: 1e300 becomes the largest float.
            const double m = double(std::numeric_limits<float>::max());
            return OSCValue::createWithFloat(float(std::clamp(*d, -m, m)));
        }
        return nullptr;
    case OSCValLongLong: {
        // A JSON integer is held as 64 bits, and the variant hands it over exactly. Going through
        // double would turn 9007199254740993 into 9007199254740992. Fractions and numbers too
        // large for 64 bits take the clamped path below.
        const QVariant exact = v.toVariant();
        if (exact.typeId() == QMetaType::LongLong)
            return OSCValue::createWithLongLong(exact.toLongLong());
        if (const auto d = jsonNumber(v))
            return OSCValue::createWithLongLong(clampedInteger<std::int64_t>(*d));
        return nullptr;
    }
    case OSCValInt:
        if (const auto d = jsonNumber(v))
            return OSCValue::createWithInt(clampedInteger<std::int32_t>(*d));
        return nullptr;
    case OSCValColor:
        if (v.isString()) {
            if (const auto c = colorFrom8BPCHex(v.toString()))
                return OSCValue::createWithColor(*c);
            PLLog("\t\tERR: %s, malformed couldnt make entry from string: %s",
                  __func__, PLLogBounded(v.toString()).constData());
            return nullptr;
        }
        if (v.isArray()) {
            if (const auto c = colorFromContents(v.toArray()))
                return OSCValue::createWithColor(*c);
            // The text passed in is itself the format, so each caller's must hold exactly two %s:
            // the function name and the JSON.
            PLLog(arrayError, __func__, PLLogBoundedUtf8(jsonText(v)).constData());
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// The last resort for a current value, when neither VALUE nor RANGE gives a usable one. The colour
// is fully transparent black.
OSCValue::Ptr defaultValue(int type)
{
    switch (type) {
    case OSCValString: return OSCValue::createWithString(QString());
    case OSCValChar: return OSCValue::createWithChar(' ');
    case OSCValDouble: return OSCValue::createWithDouble(0);
    case OSCValFloat: return OSCValue::createWithFloat(0);
    case OSCValLongLong: return OSCValue::createWithLongLong(0);
    case OSCValInt: return OSCValue::createWithInt(0);
    case OSCValColor: return OSCValue::createWithColor(QColor::fromRgbF(0, 0, 0, 0));
    default: return nullptr;
    }
}

bool sameValue(const OSCValue::Ptr& a, const OSCValue::Ptr& b)
{
    // Two missing limits count as the same; a missing one never equals a present one. _flush
    // relies on this when it compares values that have no RANGE.
    if (!a || !b)
        return !a && !b;
    return a->compare(*b) == 0;
}

bool sameList(const std::optional<M5OSCNodeValue::ValueList>& a, const std::optional<M5OSCNodeValue::ValueList>& b)
{
    // No list and an empty list are different here, and order matters: [1, 2] does not match [2,
    // 1].
    if (!a || !b)
        return !a && !b;
    if (a->size() != b->size())
        return false;
    for (qsizetype k = 0; k < a->size(); ++k)
        if (!sameValue((*a)[k], (*b)[k]))
            return false;
    return true;
}

// VALUE or RANGE as the walk over the type string sees it: an array read entry by entry, or one
// object that serves for every character, or nothing.
struct JsonSource {
    JsonSource(QJsonValue v, const char* endError) : whole(std::move(v)), endError(endError)
    {
        present = !absent(whole);
        if (whole.isArray())
            array = whole.toArray();
    }
    // Gives the JSON for position i of the current level. With type string "ff", the array [0.1,
    // 0.2] gives each character its own number, while a single object such as {"MIN": 0} serves
    // both. A null entry is answered as undefined, so callers see one form of "nothing here".
    QJsonValue entry(int i, const QString& typeString)
    {
        if (!present)
            return QJsonValue(QJsonValue::Undefined);
        if (!whole.isArray())
            return whole;
        if (i >= array.size()) {
            PLLog(endError, "_parse",
                  PLLogBounded(typeString).constData(), PLLogBoundedUtf8(jsonText(whole)).constData());
            // Switches the source off, so an array that is too short is logged once and not again
            // for each remaining character.
            present = false;
            return QJsonValue(QJsonValue::Undefined);
        }
        const QJsonValue e = array[i];
        return absent(e) ? QJsonValue(QJsonValue::Undefined) : e;
    }
    QJsonValue whole;
    QJsonArray array;
    const char* endError;
    bool present = false;
};
} // namespace

// Value characters collected since the last flush. The lists run in parallel and must grow
// together: index k in each describes the same character.
struct M5OSCNodeValue::Run {
    QList<int> types;
    ValueList current, mins, maxs;
    QList<std::optional<ValueList>> possible;
    QList<M5OSCNodeValueRef::Ptr> refs;

    qsizetype size() const { return types.size(); }
    void clear() { *this = Run(); }
};

M5OSCNodeValue::Ptr M5OSCNodeValue::createWithTypeString(const QString& typeString, const QJsonValue& jsonValArray,
                                                         const QJsonValue& jsonRangeArray, const QString& forAddress)
{
    // Null arguments give no value object, but an empty type string gives one without entries. The
    // result of _parse is not consulted: after a malformed string the object keeps the entries
    // flushed before the error.
    if (typeString.isNull() || forAddress.isNull())
        return nullptr;
    auto v = std::make_shared<M5OSCNodeValue>(typeString, forAddress);
    v->_parse(typeString, jsonValArray, jsonRangeArray);
    // Indices are given out only now, since recursion and runs append the refs piece by piece. The
    // lock must come after _parse, which takes it itself in address() and _flush.
    std::lock_guard g(v->valLock_);
    for (qsizetype i = 0; i < v->valueRefs_.size(); ++i)
        v->valueRefs_[i]->setIndex(std::int32_t(i));
    return v;
}

M5OSCNodeValue::M5OSCNodeValue(const QString& typeString, const QString& address)
    : typeTagString_(typeString), address_(address)
{
}

bool M5OSCNodeValue::_parse(const QString& typeString, QJsonValue vals, QJsonValue ranges)
{
    if (typeString.isEmpty()) {
        PLLog("\t\tERR: %s, problem with type string %s", __func__, PLLogBounded(typeString).constData());
        return false;
    }
    JsonSource valSrc(std::move(vals), "\t\tERR: %s, not enough entries in json val array for type tag string. %s/%s");
    JsonSource rangeSrc(std::move(ranges), "\t\tERR: %s, not enough entries in json range array for type tag string. %s/%s");
    const QString address = this->address();
    Run run;
    // i counts JSON entries of this level and j counts characters. They drift apart at brackets,
    // since a group is one entry: in "f[ii]s" the "s" is at j = 5 but reads entry i = 2.
    int i = 0;
    for (qsizetype j = 0; j < typeString.size();) {
        const QChar c = typeString[j];
        if (const int type = valueTypeForChar(c)) {
            const QJsonValue valEntry = valSrc.entry(i, typeString);
            const QJsonValue rangeEntry = rangeSrc.entry(i, typeString);
            // A RANGE entry that is no dictionary describes nothing.
            const QJsonObject range = rangeEntry.isObject() ? rangeEntry.toObject() : QJsonObject();
            OSCValue::Ptr cur, min, max;
            std::optional<ValueList> possible;
            switch (type) {
            case OSCValBool:
                // A boolean or number in VALUE wins over the letter, so "T" with VALUE 0 starts as
                // false; without either, T means true and F false.
                cur = OSCValue::createWithBool(valEntry.isBool()     ? valEntry.toBool()
                                               : jsonNumber(valEntry) ? *jsonNumber(valEntry) != 0
                                                                      : c == QLatin1Char('T'));
                min = OSCValue::createWithBool(false);
                max = OSCValue::createWithBool(true);
                break;
            case OSCValInfinity:
                cur = min = max = OSCValue::createWithInfinity();
                break;
            case OSCValNil:
                cur = min = max = OSCValue::createWithNil();
                break;
            default: {
                cur = valueFromJson(type, valEntry, "\t\tERR: %s, malformed couldnt make entry from array of vals: %s");
                min = valueFromJson(type, range.value(kRangeMin), "\t\tERR: %s, malformed couldnt make color min from array of vals: %s");
                max = valueFromJson(type, range.value(kRangeMax), "\t\tERR: %s, malformed couldnt make color max from array of vals: %s");
                const QJsonValue allowed = range.value(kRangeVals);
                if (allowed.isArray()) {
                    // Set even when no entry can be read, so an empty VALS stays distinct from a
                    // missing one. Unreadable entries are left out, and the list may be shorter
                    // than the JSON array.
                    possible.emplace();
                    for (const QJsonValue& e : allowed.toArray())
                        if (OSCValue::Ptr p = valueFromJson(type, e, "\t\tERR: %s, malformed couldnt make color VALS entry from array of vals: %s"))
                            possible->append(p);
                }
                // The fallback order is first allowed value, minimum, maximum, default, so the
                // start value lies within the described range where there is one. A float with no
                // VALUE and MIN -1, MAX 1 starts at -1.
                if (!cur) {
                    if (possible && !possible->isEmpty())
                        cur = possible->first();
                    else if (min)
                        cur = min;
                    else if (max)
                        cur = max;
                    else
                        cur = defaultValue(type);
                }
                break;
            }
            }
            run.types.append(type);
            run.current.append(cur);
            run.mins.append(min);
            run.maxs.append(max);
            run.possible.append(possible);
            run.refs.append(M5OSCNodeValueRef::createWithAddress(address));
            ++i;
            ++j;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // Values before the bracket must reach the lists before those inside it, or the flat
            // order would no longer follow the string. It also keeps a UI item from spanning the
            // bracket.
            _flush(run);
            const qsizetype close = typeString.indexOf(QLatin1Char(']'), j + 1);
            if (close < 0) {
                PLLog("\t\tERR: %s, malformed type tag string, missing close brace: %s",
                      __func__, PLLogBounded(typeString).constData());
                return false;
            }
            // An empty group uses up one JSON entry but adds no value. createOSCMessage still
            // sends an empty array for it, because it walks the type string.
            if (close == j + 1) {
                PLLog("\t\tERR: %s, type tag string specifies an empty array: %s",
                      __func__, PLLogBounded(typeString).constData());
                ++i;
                j = close + 1;
                continue;
            }
            // A group's VALUE and RANGE must be arrays; anything else is logged, handed to the
            // group as it is, and the rest of the string goes on without that attribute.
            auto subFor = [&](JsonSource& src, const char* missing, const char* malformed) {
                const QJsonValue e = src.entry(i, typeString);
                if (e.isArray())
                    return e;
                PLLog(absent(e) ? missing : malformed, "_parse", PLLogBounded(typeString).constData(),
                      PLLogBoundedUtf8(jsonText(src.whole)).constData());
                // Keeps later characters of this level from reading an attribute that did not fit
                // the type string; they use their fallbacks instead.
                src.present = false;
                return e;
            };
            const QJsonValue subVals = subFor(valSrc, "\t\tERR: %s, missing val array, type string is %s val array is %s",
                                              "\t\tERR: %s, malformed val array, type string is %s val array is %s");
            const QJsonValue subRanges = subFor(rangeSrc, "\t\tERR: %s, missing range array, type string is %s range array is %s",
                                                "\t\tERR: %s, malformed range array, type string is %s range array is %s");
            // For "f[ii]s" the call gets "ii" and starts at entry 0 of the group's own arrays. It
            // flushes its own run, so its values are in the lists on return. A failure inside ends
            // the whole walk.
            if (!_parse(typeString.mid(j + 1, close - j - 1), subVals, subRanges))
                return false;
            ++i;
            j = close + 1;
            continue;
        }
        // Any other character makes no value, yet it takes up a JSON entry and does not end the
        // run.
        ++i;
        ++j;
    }
    _flush(run);
    return true;
}

// Appends a run to the lists and decides whether its values share one UI item. In a shared item
// the first ref carries the count and the others 0: three floats that all range from 0 to 1 get 3,
// 0, 0. Otherwise the refs keep the count they were created with.
void M5OSCNodeValue::_flush(Run& run)
{
    const qsizetype n = run.size();
    if (n == 0)
        return;
    bool alike = true;
    bool anyAllowed = false;
    bool uniform = true;
    // Each entry is compared with the first, which is enough because all must be equal. A
    // non-empty VALS anywhere rules out sharing.
    for (qsizetype k = 0; k < n; ++k) {
        alike = alike && run.types[k] == run.types[0];
        anyAllowed = anyAllowed || (run.possible[k] && !run.possible[k]->isEmpty());
        if (k > 0)
            uniform = uniform && sameValue(run.mins[k], run.mins[0]) && sameValue(run.maxs[k], run.maxs[0]) &&
                      sameList(run.possible[k], run.possible[0]);
    }
    bool grouped = false;
    if (alike && n >= 2 && !anyAllowed) {
        switch (run.types[0]) {
        case OSCValFloat:
        case OSCValDouble:
            // A pair is joined more readily than a longer run: both minimums missing or both zero
            // is enough, even if the maximums differ. Ranges 0..1920 and 0..1080 make one item,
            // while 0..1 and 5..6 stay apart. Three or more need identical ranges.
            if (n == 2) {
                const bool bothMissing = !run.mins[0] && !run.mins[1];
                const bool bothZero = run.mins[0] && run.mins[1] && run.mins[0]->calculateDoubleValue() == 0 &&
                                      run.mins[1]->calculateDoubleValue() == 0;
                grouped = bothMissing || bothZero || uniform;
            } else {
                grouped = uniform;
            }
            break;
        case OSCValInt:
        case OSCValLongLong:
        case OSCValBool:
        case OSCValNil:
        case OSCValInfinity:
            grouped = uniform;
            break;
        // Strings, characters and colours each keep their own item, even with equal ranges.
        default:
            break;
        }
    }
    if (grouped)
        for (qsizetype k = 0; k < n; ++k)
            run.refs[k]->setValueCount(k == 0 ? std::int32_t(n) : 0);
    {
        // All lists grow by n under one lock, so an index valid in one is valid in the others. The
        // getters and createOSCMessage depend on that.
        std::lock_guard g(valLock_);
        valueTypes_.append(run.types);
        currentVals_.append(run.current);
        minVals_.append(run.mins);
        maxVals_.append(run.maxs);
        possibleVals_.append(run.possible);
        valueRefs_.append(run.refs);
    }
    // The caller goes on with the same run after a group; without this its values would be
    // appended twice.
    run.clear();
}

QString M5OSCNodeValue::address() const
{
    std::lock_guard g(valLock_);
    return address_;
}

void M5OSCNodeValue::setAddress(const QString& address)
{
    if (address.isNull())
        return;
    std::lock_guard g(valLock_);
    address_ = address;
    // The refs hold the address themselves, so they are changed under the same lock as address_.
    for (const auto& r : valueRefs_)
        r->setAddress(address);
}

int M5OSCNodeValue::numberOfValues() const
{
    std::lock_guard g(valLock_);
    return int(valueTypes_.size());
}

int M5OSCNodeValue::numberOfUIItems() const
{
    std::lock_guard g(valLock_);
    int n = 0;
    // Refs with count 0 belong to an item that an earlier ref already stands for. Counts 3, 0, 0,
    // 1 make two items.
    for (const auto& r : valueRefs_)
        n += r->valueCount() > 0 ? 1 : 0;
    return n;
}

M5OSCNodeValueRef::Ptr M5OSCNodeValue::valueRefForUIItemIndex(int k) const
{
    std::lock_guard g(valLock_);
    // k goes down only at refs that start an item, because && skips the decrement for the others.
    // With counts 3, 0, 0, 1, k = 1 finds the ref at index 3. A negative k or one past the last
    // item gives nullptr.
    for (const auto& r : valueRefs_)
        if (r->valueCount() > 0 && k-- == 0)
            return r;
    return nullptr;
}

M5OSCNodeValueRef::Ptr M5OSCNodeValue::valueRefForIndex(int i) const
{
    std::lock_guard g(valLock_);
    return i >= 0 && i < valueRefs_.size() ? valueRefs_[i] : nullptr;
}

QList<M5OSCNodeValueRef::Ptr> M5OSCNodeValue::valueRefs() const
{
    std::lock_guard g(valLock_);
    return valueRefs_;
}

int M5OSCNodeValue::valTypeForIndex(int i) const
{
    std::lock_guard g(valLock_);
    // 0 is also what valueTypeForChar answers for a character without a value, so it can be read
    // as "no such index".
    return i >= 0 && i < valueTypes_.size() ? valueTypes_[i] : 0;
}

OSCValue::Ptr M5OSCNodeValue::currentValForIndex(int i) const
{
    std::lock_guard g(valLock_);
    return i >= 0 && i < currentVals_.size() ? currentVals_[i] : nullptr;
}

OSCValue::Ptr M5OSCNodeValue::minValForIndex(int i) const
{
    std::lock_guard g(valLock_);
    // nullptr means either an index out of range or a value with no usable MIN.
    return i >= 0 && i < minVals_.size() ? minVals_[i] : nullptr;
}

OSCValue::Ptr M5OSCNodeValue::maxValForIndex(int i) const
{
    std::lock_guard g(valLock_);
    return i >= 0 && i < maxVals_.size() ? maxVals_[i] : nullptr;
}

std::optional<M5OSCNodeValue::ValueList> M5OSCNodeValue::possibleValsForIndex(int i) const
{
    std::lock_guard g(valLock_);
    // No list means that the index is out of range or that RANGE had no VALS array; a list may
    // still be empty.
    return i >= 0 && i < possibleVals_.size() ? possibleVals_[i] : std::nullopt;
}

void M5OSCNodeValue::setVal(const OSCValue::Ptr& value, int forIndex)
{
    if (!value)
        return;
    std::lock_guard g(valLock_);
    // The value is stored as it comes, without conversion to the type at this index;
    // createOSCMessage converts it when sending.
    if (forIndex >= 0 && forIndex < currentVals_.size())
        currentVals_[forIndex] = value;
}

// Rebuilds the nesting that the flat lists lack. With "f[ii]" and the values 0.5, 1, 2, the
// message holds 0.5 and then an array of 1 and 2.
OSCMessage::Ptr M5OSCNodeValue::createOSCMessage() const
{
    std::lock_guard g(valLock_);
    OSCMessage::Ptr msg = OSCMessage::createWithAddress(address_);
    if (!msg)
        return nullptr;
    std::vector<OSCValue::Ptr> open;   // the arrays being filled, innermost last
    auto add = [&](const OSCValue::Ptr& v) {
        if (!open.empty())
            open.back()->addValue(v);
        else
            msg->addValue(v);
    };
    qsizetype k = 0;
    for (const QChar c : typeTagString_) {
        if (valueTypeForChar(c)) {
            // When _parse stopped early, the string has more value characters than the lists have
            // entries; these are logged and left out.
            if (k >= currentVals_.size() || !currentVals_[k]) {
                PLLog("\t\terr: %s, flatIndex was %d but currentVals are %s", __func__, int(k),
                      PLLogBoundedUtf8(valuesText(currentVals_)).constData());
                continue;
            }
            // Needed because setVal may have stored another type than the type string announces.
            add(currentVals_[k]->createValByConvertingToType(OSCValue::typeForTypeTagChar(char(c.unicode()))));
            ++k;
        } else if (c == QLatin1Char('[')) {
            open.push_back(OSCValue::createArray());
        } else if (c == QLatin1Char(']') && !open.empty()) {
            // An array joins its parent, or the message, only once its bracket closes, when its
            // contents are complete. A "]" with nothing open is ignored.
            OSCValue::Ptr closed = std::move(open.back());
            open.pop_back();
            add(closed);
        }
    }
    return msg;
}

void M5OSCNodeValue::applyOSCMessage(const OSCMessage::Ptr& msg)
{
    if (!msg || msg->valueCount() == 0)
        return;
    std::lock_guard g(valLock_);
    auto store = [&](const OSCValue::Ptr& v, qsizetype i) {
        if (!v || i >= valueTypes_.size())
            return;
        // A value that cannot be converted leaves the current one untouched, and values beyond the
        // known entries are dropped.
        if (OSCValue::Ptr converted = v->createValByConvertingToType(valueTypes_[i]))
            currentVals_[i] = converted;
    };
    // A lone value goes to index 0, and the other entries keep what they had.
    if (msg->valueCount() == 1) {
        store(msg->value(), 0);
        return;
    }
    qsizetype index = 0;
    // Arrays are walked in place; their nesting is bounded by the wire format, and once more here.
    auto walk = [&](auto&& self, const QList<OSCValue::Ptr>& vals, int depth) -> void {
        for (const OSCValue::Ptr& v : vals) {
            if (!v)
                continue;
            if (v->type() == OSCValArray) {
                if (depth < 32)
                    self(self, v->valueArray(), depth + 1);
                continue;
            }
            // The index moves on even if the value cannot be converted, so those after it still
            // land in their places. Null entries, skipped above, take no index.
            store(v, index++);
        }
    };
    walk(walk, msg->valueArray(), 0);
}

QString M5OSCNodeValue::typeAndUIItemString() const
{
    QStringList names;
    // Works on a copy of the ref list, so valLock_ is free while the naming function uses this
    // object, whose getters take that lock. Refs without a name are left out, so no empty parts
    // appear between the slashes.
    for (const auto& r : valueRefs()) {
        const auto name = InputSeams::uiItemTypeNameForValueRef(*r, *this);
        if (name && !name->isEmpty())
            names.append(*name);
    }
    return names.join(QLatin1Char('/'));
}
