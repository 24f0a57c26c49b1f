/*
 * Reduces one typed value of a remote node to what a control needs: pop-up entries, an on/off
 * state, a number or a grid shape. For a pop-up, a non-empty list of allowed values wins over the
 * bounds. Without one, the bounds are cut to integers and a run of numbers is built from them,
 * converted to the node's type at that index. No state is kept between calls.
 */
#include "plugins/oscquery/OSCQItemSetUp.h"

#include "platform/foundation/PLLog.h"

#include <cmath>
#include <cstdlib>

namespace OSCQItemSetUp {
namespace {

// A 64-bit integer of a bound; a bound that is no finite number gives none.
std::optional<std::int64_t> integerBound(const OSCValue::Ptr& v)
{
    if (!v)
        return std::nullopt;
    if (v->type() == OSCValLongLong)
        return v->longLongValue();
    const double d = v->calculateDoubleValue();
    // The limit lies just under 2^63 (about 9.22e18), because casting a double outside the 64-bit
    // range is undefined. The cast then drops the fraction: 2.7 gives 2.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

void appendNumbers(MenuItems& items, std::int64_t from, std::int64_t to, int type, const QString& title, bool longForm)
{
    for (std::int64_t n = from; n <= to; ++n) {
        if (items.size() >= kMaxMenuItems) {
            PLLog("\t\terr: menu of %s cut at %d items, %s", qPrintable(title), kMaxMenuItems, __func__);
            return;
        }
        const QString t = longForm ? QString::number(static_cast<qlonglong>(n)) : QString::number(static_cast<int>(n));
        items.append({t, numberAsType(n, type, t)});
        // The loop condition alone could not end a range whose top is the largest 64-bit value.
        if (n == to)   // n + 1 would overflow at the top of the range
            break;
    }
}

QString stringForm(const OSCValue& v)
{
    switch (v.type()) {
    case OSCValString:
    case OSCValChar:
        return v.stringValue();
    case OSCValInt:
    case OSCValLongLong:
        return QString::number(static_cast<qlonglong>(v.type() == OSCValInt ? v.intValue() : v.longLongValue()));
    case OSCValBool:
        return v.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // QString::number keeps six significant digits here, so 0.123456789 is titled 0.123457,
        // while the item still carries the full value.
        return QString::number(v.calculateDoubleValue());
    }
}

} // namespace

OSCValue::Ptr numberAsType(std::int64_t n, int type, const QString& title)
{
    switch (type) {
    case OSCValInt:
        // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a
        // negative number.
        return OSCValue::createWithInt(static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX)));
    case OSCValFloat:
        return OSCValue::createWithFloat(static_cast<float>(n));
    case OSCValString:
        return OSCValue::createWithString(title);
    case OSCValLongLong:
        return OSCValue::createWithLongLong(n);
    case OSCValDouble:
        return OSCValue::createWithDouble(static_cast<double>(n));
    case OSCValChar:
        // A character outside Latin-1 converts to 0; the unsigned cast keeps codes above 127
        // positive.
        return title.isEmpty() ? nullptr : OSCValue::createWithChar(static_cast<unsigned char>(title.at(0).toLatin1()));
    default:
        return nullptr;
    }
}

MenuItems popUpMenuItems(const M5OSCNodeValue& val, int index, const QString& title)
{
    MenuItems items;
    if (const auto allowed = val.possibleValsForIndex(index); allowed && !allowed->isEmpty()) {
        for (const OSCValue::Ptr& v : *allowed) {
            if (!v)
                continue;
            if (items.size() >= kMaxMenuItems) {
                PLLog("\t\terr: menu of %s cut at %d items, %s", qPrintable(title), kMaxMenuItems, __func__);
                break;
            }
            items.append({stringForm(*v), v});
        }
        return items;
    }
    const int type = val.valTypeForIndex(index);
    const std::optional<std::int64_t> lo = integerBound(val.minValForIndex(index));
    const std::optional<std::int64_t> hi = integerBound(val.maxValForIndex(index));
    if (lo && hi) {
        appendNumbers(items, *lo, *hi, type, title, true);
        return items;
    }
    std::int64_t start = 0;
    if (lo)
        start = *lo;
    else if (hi)
        start = *hi - 16;
    // Leaves room for start + 15 inside 32 bits, which the short title form needs since it casts
    // to int.
    start = std::clamp<std::int64_t>(start, INT32_MIN, INT32_MAX - 15);
    appendNumbers(items, start, start + 15, type, title, false);
    return items;
}

bool toggleState(const M5OSCNodeValue& val, int index)
{
    const OSCValue::Ptr cur = val.currentValForIndex(index);
    return cur && cur->calculateIntValue() > 0;
}

double currentNumber(const M5OSCNodeValue& val, int index, double fallback)
{
    const OSCValue::Ptr cur = val.currentValForIndex(index);
    if (!cur)
        return fallback;
    const double d = cur->calculateDoubleValue();
    return std::isfinite(d) ? d : fallback;
}

std::pair<int, int> splitForElementCount(int count)
{
    if (count < 1)
        return {1, 1};
    int best = 1;
    // Tries divisors up to the square root and keeps the last that fits: 12 passes 1, 2, 3 and
    // gives {3, 4}, while the prime 7 gives {1, 7}. The product is taken in 64 bits because 46341
    // squared no longer fits an int.
    for (int a = 1; static_cast<long long>(a) * a <= count; ++a)
        if (count % a == 0)
            best = a;
    return {best, count / best};
}

} // namespace OSCQItemSetUp
