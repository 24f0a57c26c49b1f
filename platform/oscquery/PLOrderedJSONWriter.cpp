#include "platform/oscquery/PLOrderedJSONWriter.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

bool PLOrderedJSONObject::Entry::operator==(const Entry& o) const
{
    if (key != o.key || bool(object) != bool(o.object))
        return false;
    return object ? *object == *o.object : value == o.value;
}

const PLOrderedJSONObject::Entry* PLOrderedJSONObject::_find(const QString& key) const
{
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

void appendNumber(QByteArray& out, const QJsonValue& v)
{
    const double d = v.toDouble();
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    // Whole numbers as integers (QJsonValue keeps 64-bit integers exact).
    constexpr double kLimit = 9223372036854775808.0;   // 2^63
    if (d == std::floor(d) && d > -kLimit && d < kLimit) {
        out.append(QByteArray::number(v.toInteger(qint64(d))));
        return;
    }
    out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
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

void PLOrderedJSONWriter::appendString(QByteArray& out, const QString& s)
{
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    out.append('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            if (u < 0x20) {
                const char esc[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xf]};
                out.append(esc, sizeof esc);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}
