#pragma once
// What the fuzz targets share: a failed property as a crash, silent logging, the input as a
// QByteArray without a copy, and a comparison of value trees that takes NaN as equal to itself
// (round trips of stored numbers).
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLogSink.h"

#include <QByteArray>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// A property the target checks: when it fails, libFuzzer keeps the input.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Log lines would only slow a run down: parsers log what they refuse.
inline void quietLogs()
{
    static const bool once = [] {
        PLLogSetSink([](const QByteArray&) {});
        PLLogSetEchoToStderr(false);
        return true;
    }();
    (void)once;
}

// Not a copy: reads past `size` are caught by the address sanitizer.
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline bool sameValue(const QVariant& a, const QVariant& b);

inline bool sameValue(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameValue(a.at(i), b.at(i)))
            return false;
    return true;
}

inline bool sameValue(const QVariantMap& a, const QVariantMap& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (i.key() != j.key() || !sameValue(i.value(), j.value()))
            return false;
    return true;
}

inline bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantList: return sameValue(a.toList(), b.toList());
    case QMetaType::QVariantMap: return sameValue(a.toMap(), b.toMap());
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    default: break;
    }
    if (a.userType() == qMetaTypeId<PLKeyedObject>()) {
        const auto x = a.value<PLKeyedObject>(), y = b.value<PLKeyedObject>();
        return x.className == y.className && x.classes == y.classes && sameValue(x.fields, y.fields);
    }
    return a == b;
}

} // namespace fuzz
