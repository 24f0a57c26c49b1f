/*
 * Keeps JSON members in insertion order and turns them, or plain QJsonValue and QVariant trees,
 * into compact bytes appended to a caller's QByteArray. The object is a vector of entries searched
 * by key, and an entry holds either a plain value or a shared nested object. write() starts an
 * empty buffer and hands it to the append overloads, which recurse through nested objects and
 * arrays. Finite numbers end in appendInteger or appendShortest, strings and keys in appendQuoted,
 * so those helpers fix the form of the output.
 */
#include "platform/oscquery/PLOrderedJSONWriter.h"

#include <QJsonArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

bool PLOrderedJSONObject::Entry::operator==(const Entry& o) const
{
    // Past this test both sides have a nested object or neither has, so the dereferences below
    // can't meet a null pointer. Nested objects are then compared by content, not by pointer.
    if (key != o.key || bool(object) != bool(o.object))
        return false;
    return object ? *object == *o.object : value == o.value;
}

const PLOrderedJSONObject::Entry* PLOrderedJSONObject::_find(const QString& key) const
{
    // The first match is the only one, because insertEntry() never adds a key twice. The pointer
    // goes into the vector, so a later insert or remove can leave it dangling.
    for (const Entry& e : entries_)
        if (e.key == key)
            return &e;
    return nullptr;
}

PLOrderedJSONObject::Entry* PLOrderedJSONObject::_find(const QString& key)
{
    return const_cast<Entry*>(std::as_const(*this)._find(key));
}

QJsonValue PLOrderedJSONObject::value(const QString& key) const
{
    const Entry* e = _find(key);
    return e && !e->object ? e->value : QJsonValue(QJsonValue::Undefined);
}

std::shared_ptr<const PLOrderedJSONObject> PLOrderedJSONObject::object(const QString& key) const
{
    const Entry* e = _find(key);
    return e ? e->object : nullptr;
}

void PLOrderedJSONObject::insertEntry(const Entry& e)
{
    // Assigning the whole entry replaces value and object together, so a key that changes from a
    // nested object to a plain value keeps nothing of the old one.
    if (Entry* have = _find(e.key))
        *have = e;
    else
        entries_.push_back(e);
}

void PLOrderedJSONObject::insert(const QString& key, const QJsonValue& value)
{
    insertEntry(Entry{key, value, nullptr});
}

void PLOrderedJSONObject::insert(const QString& key, PLOrderedJSONObject object)
{
    // The object is moved into a const shared one, so changes the caller makes to its own copy
    // afterwards don't reach this entry.
    insertEntry(Entry{key, QJsonValue(), std::make_shared<const PLOrderedJSONObject>(std::move(object))});
}

void PLOrderedJSONObject::remove(const QString& key)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key) {
            entries_.erase(it);
            return;
        }
}

QJsonObject PLOrderedJSONObject::toJsonObject() const
{
    QJsonObject o;
    // An Undefined value leaves no key in the result, since QJsonObject::insert treats it as a
    // removal.
    for (const Entry& e : entries_)
        o.insert(e.key, e.object ? QJsonValue(e.object->toJsonObject()) : e.value);
    return o;
}

// --- writer

QByteArray PLOrderedJSONWriter::write(const PLOrderedJSONObject& object)
{
    QByteArray out;
    out.reserve(256);
    append(out, object);
    return out;
}

void PLOrderedJSONWriter::append(QByteArray& out, const PLOrderedJSONObject& object)
{
    out.append('{');
    bool first = true;
    for (const PLOrderedJSONObject::Entry& e : object.entries()) {
        // Tested before the comma and the key, because the QJsonValue overload would write an
        // Undefined as null. `first` is left alone too, so a skipped first entry causes no leading
        // comma.
        if (!e.object && e.value.isUndefined())
            continue;   // nothing to write, as QJsonObject would drop it
        if (!first)
            out.append(',');
        first = false;
        appendString(out, e.key);
        out.append(':');
        if (e.object)
            append(out, *e.object);
        else
            append(out, e.value);
    }
    out.append('}');
}

namespace {

// Decimal digits without a QByteArray of their own.
template <class Int>
void appendInteger(QByteArray& out, Int n)
{
    // The longest 64-bit values take 20 characters, such as -9223372036854775808, so to_chars
    // can't run out of room here.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end - digits);
}

// The shortest digits that read back as `d`, in QByteArray::number(d, 'g', Shortest)'s form: plain
// unless the exponent form is shorter, e.g. "0.0001", "1e-05", "1e+21"; without its temporaries.
void appendShortest(QByteArray& out, double d)
{
    // `d` must be finite: the parsing below relies on an 'e' followed by a sign. appendDouble()
    // filters out the rest.
    char sci[32];
    const char* const end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const char* const e = std::find(p, end, 'e');
    char digits[24];
    int n = 0;
    // Collects the significant digits without the point: 123456.789 arrives as 1.23456789e+05 and
    // leaves 123456789, n = 9. A shortest double has at most 17 digits, so none are cut off.
    for (const char* q = p; q < e && n < int(sizeof digits); ++q)
        if (*q != '.')
            digits[n++] = *q;
    int exponent = 0;
    for (const char* q = e + 2; q < end; ++q)
        exponent = exponent * 10 + (*q - '0');
    if (e + 1 < end && e[1] == '-')
        exponent = -exponent;
    const int point = exponent + 1;   // digits before the decimal point
    // The exact length of the plain form, which the resize below relies on. With point <= 0 it
    // counts "0.", -point zeros and the digits; with point >= n, the digits and the zeros up to
    // the point; otherwise the digits and a point. For 123456.789, n = 9 and point = 6 give 10
    // characters, against 14 for the exponent form.
    const qsizetype plain = (negative ? 1 : 0) + (point <= 0 ? 2 - point + n : point >= n ? point : n + 1);
    if (plain > end - sci) {
        out.append(sci, end - sci);
        return;
    }
    const qsizetype base = out.size();
    out.resize(base + plain);
    char* w = out.data() + base;
    if (negative)
        *w++ = '-';
    if (point <= 0) {
        *w++ = '0';
        *w++ = '.';
        w = std::fill_n(w, -point, '0');
        std::copy_n(digits, n, w);
    } else if (point >= n) {
        w = std::copy_n(digits, n, w);
        std::fill_n(w, point - n, '0');
    } else {
        w = std::copy_n(digits, point, w);
        *w++ = '.';
        std::copy_n(digits + point, n - point, w);
    }
}

constexpr double kIntegerLimit = 9223372036854775808.0;   // 2^63

void appendDouble(QByteArray& out, double d)
{
    // The range is checked before the cast because converting an out-of-range double to qint64 is
    // undefined. -0.0 counts as whole and comes out as 0.
    if (!std::isfinite(d))
        out.append("null");
    else if (d == std::floor(d) && d > -kIntegerLimit && d < kIntegerLimit)
        appendInteger(out, qint64(d));   // whole numbers as integers
    else
        appendShortest(out, d);
}

void appendNumber(QByteArray& out, const QJsonValue& v)
{
    // The double only picks the branch and may be rounded: 9007199254740993 reads as
    // 9007199254740992 here. toInteger() then fetches the stored integer itself.
    const double d = v.toDouble();
    // Whole numbers as integers (QJsonValue keeps 64-bit integers exact).
    if (std::isfinite(d) && d == std::floor(d) && d > -kIntegerLimit && d < kIntegerLimit)
        appendInteger(out, v.toInteger(qint64(d)));
    else
        appendDouble(out, d);
}

} // namespace

void PLOrderedJSONWriter::append(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double:
        appendNumber(out, value);
        return;
    case QJsonValue::String:
        appendString(out, value.toString());
        return;
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue& v : value.toArray()) {
            if (!first)
                out.append(',');
            first = false;
            append(out, v);
        }
        out.append(']');
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        out.append('{');
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            appendString(out, it.key());
            out.append(':');
            append(out, it.value());
        }
        out.append('}');
        return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
    default:
        out.append("null");
        return;
    }
}

void PLOrderedJSONWriter::appendVariant(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        out.append('[');
        bool first = true;
        for (const QVariant& v : value.toList()) {
            if (!first)
                out.append(',');
            first = false;
            appendVariant(out, v);
        }
        out.append(']');
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap m = value.toMap();   // sorted by key, as QJsonObject would be
        // appendKey() writes the opening brace together with the first key, so a map without keys
        // would otherwise come out as a lone closing brace.
        if (m.isEmpty()) {
            out.append("{}");
            return;
        }
        bool first = true;
        for (auto it = m.begin(); it != m.end(); ++it) {
            appendKey(out, first ? '{' : ',', it.key());
            first = false;
            appendVariant(out, it.value());
        }
        out.append('}');
        return;
    }
    case QMetaType::QString:
        appendString(out, value.toString());
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar:
        appendInteger(out, value.toLongLong());
        return;
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar:
        appendInteger(out, value.toULongLong());
        return;
    case QMetaType::Double: case QMetaType::Float:
        appendDouble(out, value.toDouble());
        return;
    default:
        append(out, QJsonValue::fromVariant(value));
        return;
    }
}

namespace {

// Writes one byte of a string's UTF-8, escaped as JSON needs; at most 6 bytes.
inline char* putEscaped(char* p, unsigned char u)
{
    static const char kHex[] = "0123456789abcdef";
    switch (u) {
    case '"': *p++ = '\\'; *p++ = '"'; return p;
    case '\\': *p++ = '\\'; *p++ = '\\'; return p;
    case '\n': *p++ = '\\'; *p++ = 'n'; return p;
    case '\r': *p++ = '\\'; *p++ = 'r'; return p;
    case '\t': *p++ = '\\'; *p++ = 't'; return p;
    case '\b': *p++ = '\\'; *p++ = 'b'; return p;
    case '\f': *p++ = '\\'; *p++ = 'f'; return p;
    default:
        if (u < 0x20) {
            *p++ = '\\'; *p++ = 'u'; *p++ = '0'; *p++ = '0';
            *p++ = kHex[u >> 4]; *p++ = kHex[u & 0xf];
        } else {
            *p++ = char(u);
        }
        return p;
    }
}

} // namespace

void PLOrderedJSONWriter::appendString(QByteArray& out, const QString& s)
{
    appendQuoted(out, {}, s, 0);
}

void PLOrderedJSONWriter::appendKey(QByteArray& out, char before, const QString& key)
{
    appendQuoted(out, before ? QByteArrayView(&before, 1) : QByteArrayView(), key, ':');
}

void PLOrderedJSONWriter::appendAfter(QByteArray& out, QByteArrayView written, const QString& s)
{
    appendQuoted(out, written, s, 0);
}

void PLOrderedJSONWriter::appendQuoted(QByteArray& out, QByteArrayView before, const QString& s, char after)
{
    // Names and addresses are mostly ASCII: written straight from the UTF-16, the rest through UTF-8.
    const QChar* c = s.constData();
    const qsizetype n = s.size();
    qsizetype ascii = 0;
    // The split falls at the first UTF-16 unit outside ASCII, so a surrogate pair stays whole in
    // the tail. ASCII characters after that point go through the tail too.
    while (ascii < n && c[ascii].unicode() < 0x80)
        ++ascii;
    const QByteArray tail = ascii < n ? QStringView(s).mid(ascii).toUtf8() : QByteArray();
    // Short strings (most keys and names) go through the stack and reach `out` in one append.
    char local[512];
    // Worst case: six bytes for each ASCII character or UTF-8 byte, plus two quotes and `after`.
    // Without `before`, 84 ASCII characters give 507 and use the stack; 85 give 513 and go
    // straight into `out`. The writes below check no bounds and rely on this figure.
    const qsizetype most = before.size() + 3 + 6 * (ascii + tail.size());
    const qsizetype base = out.size();
    const bool onStack = most <= qsizetype(sizeof local);
    // `before` must not view `out` itself, because the resize may move the buffer before those
    // bytes are copied.
    if (!onStack)
        out.resize(base + most);
    char* const start = onStack ? local : out.data() + base;
    char* p = start;
    p = std::copy_n(before.data(), before.size(), p);
    *p++ = '"';
    for (qsizetype i = 0; i < ascii; ++i) {
        const char16_t u = c[i].unicode();
        if (u >= 0x20 && u != '"' && u != '\\')   // the common case, without the escape switch
            *p++ = char(u);
        else
            p = putEscaped(p, static_cast<unsigned char>(u));
    }
    for (const char b : tail)
        p = putEscaped(p, static_cast<unsigned char>(b));
    *p++ = '"';
    if (after)
        *p++ = after;
    if (onStack)
        out.append(local, p - local);
    else
        out.truncate(base + (p - start));
}
