/*
 * Holds the inspector's decisions as free functions that keep no state between calls apart from
 * constant menu tables. Typed names are cleaned into keys, and menu titles are looked up in those
 * tables to create items. Sending is read and switched through one helper that tries each class
 * having the switch. Remote values and ranges become pop-up entries of bounded number, and layouts
 * pass to and from JSON with a reason given on failure.
 */
#include "plugins/control-surface/models/ControlSurfaceInspRules.h"

#include "plugins/control-surface/models/CSControlItem.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSPositionElement.h"
#include "plugins/control-surface/models/CSStringElement.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "ui/controls/additions/CollectionAdditions.h"
#include "ui/workspace/models/InspSeams.h"

#include <QJsonDocument>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <QJsonObject>
#include <QJsonParseError>

void ControlSurfaceViewInspProtocol::selectRowForKey(const QString& key)
{
    // An inspector that is not registered and one that is registered as null both end up as a null
    // pointer, for which the cast gives null and nothing is selected.
    const auto pane = InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorName)).value_or(nullptr);
    if (auto* insp = dynamic_cast<ControlSurfaceViewInspProtocol*>(pane.get()))
        insp->scrollToAndSelectItemWithKey(key, false);
}

namespace ControlSurfaceInspRules {

namespace {

QString cleaned(const QString& typed)
{
    // Lossy ASCII: what has no ASCII form goes.
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed) {
        // Both halves of a surrogate pair lie above 0x7F, so a character outside the basic plane
        // disappears entirely.
        const char16_t u = c.unicode();
        if (u >= 0x80)
            continue;
        if (c == QLatin1Char(' '))
            out.append(QLatin1Char('_'));
        else if (!QStringLiteral("#*,/?[]{}").contains(c))
            out.append(c);
    }
    return out;
}

} // namespace

QString cleanedItemKey(const QString& typed)
{
    // Digits are stripped after cleaning, so one exposed by a removed sign goes too: "/3kick"
    // becomes "3kick", then "kick". A leading blank has already become "_" and stops the
    // stripping, so " 3" gives "_3". A name of digits alone comes out empty.
    QString out = cleaned(typed);
    qsizetype digits = 0;
    while (digits < out.size() && out.at(digits).isDigit())
        ++digits;
    return out.mid(digits);
}

QString cleanedExpressionKey(const QString& typed)
{
    return cleaned(typed);
}

const QList<ItemKind>& itemKinds()
{
    // Titles are matched exactly by createItemForMenuTitle, and the class tag is handed to the
    // view as it stands, so a changed spelling here changes what can be created.
    static const QList<ItemKind> kinds{
        {"Slider", "Slider", "Slider"},
        {"Button", "Button", "Button"},
        {"Multi-Button", "Multi_Button", "MultiButtonElement"},
        {"Multi-Slider", "Multi_Slider", "MultiSliderElement"},
        {"Pop-Up Button", "PopUpButton", "PopUpElement"},
        {"Color Wheel", "ColorWheel", "ColorElementHSV"},
        {"Text Field", "TextField", "StringElement"},
        {"2D Position", "Position2D", "PositionElement"},
    };
    return kinds;
}

const QList<ExpressionKind>& expressionKinds()
{
    static const QList<ExpressionKind> kinds{
        {"Float Expression", "Float_Expr"},
        {"Bool Expression", "Bool_Expr"},
        {"Point Expression", "Point_Expr"},
        {"Color Expression", "Color_Expr"},
    };
    return kinds;
}

std::shared_ptr<UIBuilderItem> createItemForMenuTitle(ControlSurfaceView& view, const QString& title)
{
    for (const ItemKind& kind : itemKinds())
        if (title == QLatin1String(kind.title)) {
            // An empty key means the view found no free name, and no item is made.
            const QString key = view.uniqueKeyForBaseString(QString::fromLatin1(kind.baseKey));
            return key.isEmpty() ? nullptr : view.createItemWithClassTag(QString::fromLatin1(kind.classTag), key);
        }
    return nullptr;
}

QString itemTypeString(const UIBuilderItem& item)
{
    // Items that report their own kind come first. The rest are told apart by class tag, and a tag
    // without a special wording is shown as it is.
    if (const auto* cs = dynamic_cast<const ControlSurfaceItem*>(&item))
        return cs->itemTypeString();
    const QString tag = ControlSurfaceView::classTagForItem(&item);
    if (tag == QLatin1String("MultiButtonElement"))
        return QStringLiteral("Multi-Button");
    if (tag == QLatin1String("MultiSliderElement"))
        return QStringLiteral("Multi-Slider");
    return tag;
}

namespace {

// Calls fn with the item as the first class that fits. The classes are tried one by one, so a new
// kind with a send switch needs its own cast here. The callback is compiled for each class and
// must give the same result type for all.
template <class Fn>
auto withSendSwitch(const UIBuilderItem& item, Fn&& fn) -> std::optional<decltype(fn(std::declval<CSControlItem&>()))>
{
    // Dropping const lets the reader and the writer share this helper. The reader's callback only
    // calls sendEnabled(), and the writer starts from an item that is not const.
    auto& any = const_cast<UIBuilderItem&>(item);
    if (auto* c = dynamic_cast<CSControlItem*>(&any))
        return fn(*c);
    if (auto* c = dynamic_cast<CSPopUpElement*>(&any))
        return fn(*c);
    if (auto* c = dynamic_cast<CSColorElementHSV*>(&any))
        return fn(*c);
    if (auto* c = dynamic_cast<CSStringElement*>(&any))
        return fn(*c);
    if (auto* c = dynamic_cast<CSPositionElement*>(&any))
        return fn(*c);
    return std::nullopt;
}

} // namespace

std::optional<bool> sendEnabled(const UIBuilderItem& item)
{
    return withSendSwitch(item, [](auto& c) { return c.sendEnabled(); });
}

bool setSendEnabled(UIBuilderItem& item, bool enabled)
{
    // True means that the item has a switch, not that its state changed.
    return withSendSwitch(item, [enabled](auto& c) {
               c.setSendEnabled(enabled);
               return true;
           }).has_value();
}

namespace {

QString textOf(const OSCValue& v)
{
    // Integers have their own cases because the double form keeps six significant digits: 1234567
    // would be titled "1.23457e+06".
    switch (v.type()) {
    case OSCValString:
    case OSCValChar:
        return v.stringValue();
    case OSCValInt:
        return QString::number(v.intValue());
    case OSCValLongLong:
        return QString::number(v.longLongValue());
    default:
        return QString::number(v.calculateDoubleValue());
    }
}

std::optional<qint64> integerOf(const OSCValue::Ptr& v)
{
    if (!v)
        return std::nullopt;
    // The bounds lie inside the 64-bit range, so the cast below is defined; NaN and infinity are
    // refused. Fractions are cut towards zero, so 2.7 gives 2. A 64-bit value uses the double for
    // this check only and is returned exactly, since a double loses digits above 2^53.
    const double d = v->calculateDoubleValue();
    if (!std::isfinite(d) || d < -9.0e18 || d > 9.0e18)
        return std::nullopt;
    return v->type() == OSCValLongLong ? v->longLongValue() : qint64(d);
}

OSCValue::Ptr carried(qint64 n, int valueType)
{
    if (valueType == 5)
        return OSCValue::createWithLongLong(n);
    // A number beyond 32 bits is carried at the nearest limit, while its entry's title keeps the
    // full number: 3000000000 is carried as 2147483647.
    if (valueType == 1)
        return OSCValue::createWithInt(std::int32_t(std::clamp<qint64>(n, INT32_MIN, INT32_MAX)));
    return nullptr;
}

} // namespace

QList<PopUpEntry> popUpEntriesForValue(const std::optional<QList<OSCValue::Ptr>>& possible, const OSCValue::Ptr& min,
                                       const OSCValue::Ptr& max, int valueType)
{
    QList<PopUpEntry> entries;
    // A list of possible values settles the matter even when it is empty, and the range is then
    // not consulted. Null values are skipped and do not count towards the limit.
    if (possible) {
        for (const auto& v : *possible)
            if (v && entries.size() < kMaxPopUpRangeEntries)
                entries.append({textOf(*v), v});
        return entries;
    }
    const auto lo = integerOf(min), hi = integerOf(max);
    if (lo && hi) {
        // A remote range wider than a menu can hold falls back to the 16 entries from the minimum.
        if (*lo > *hi)
            return entries;
        // The width in unsigned arithmetic: a remote range of ±9e18 overflows a signed difference.
        const quint64 width = quint64(*hi) - quint64(*lo);
        // The width is one less than the number of entries, so "less than" admits exactly 1024 at
        // most. From 3 to 6 the width is 3 and the entries are 3, 4, 5 and 6.
        if (width < quint64(kMaxPopUpRangeEntries)) {
            for (quint64 k = 0; k <= width; ++k)
                entries.append({QString::number(*lo + qint64(k)), carried(*lo + qint64(k), valueType)});
            return entries;
        }
    }
    // Sixteen entries from the minimum (or up to the maximum), kept inside the 64-bit range.
    constexpr qint64 kFallbackEntries = 16;
    // A range of 0..5000 is too wide and gives 0..15. A minimum of 5 without a maximum gives
    // 5..20, and with neither limit the entries are 0..15.
    const qint64 first = lo ? std::min(*lo, std::numeric_limits<qint64>::max() - kFallbackEntries)
                         : hi ? std::max(*hi, std::numeric_limits<qint64>::min() + kFallbackEntries) - kFallbackEntries
                              : 0;
    for (qint64 k = 0; k < kFallbackEntries; ++k)
        entries.append({QString::number(first + k), carried(first + k, valueType)});
    return entries;
}

QList<int> indexRowMap(int count, bool descending)
{
    QList<int> rows;
    // A negative count reserves nothing and yields an empty list. For a count of 3, descending
    // gives 2, 1, 0; applying the map twice leads back to the start, so it serves from row to
    // index and from index to row.
    rows.reserve(qMax(0, count));
    for (int i = 0; i < count; ++i)
        rows.append(descending ? count - 1 - i : i);
    return rows;
}

QByteArray layoutJSON(QVariantMap layout)
{
    // The layout was passed by value, so removing the raw data leaves the caller's map as it was.
    recursivelyRemoveObjectsOfClass(layout, QMetaType::fromType<QByteArray>());
    const QJsonDocument doc(QJsonObject::fromVariantMap(layout));
    return doc.toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> layoutFromJSON(const QByteArray& text, QString* why)
{
    // The size is checked before parsing, so an oversized text costs no parsing work. A text of
    // exactly the limit is still accepted.
    if (text.size() > kMaxLayoutFileBytes) {
        if (why)
            *why = QStringLiteral("the file is larger than %1 bytes").arg(kMaxLayoutFileBytes);
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        if (why)
            *why = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    // Valid JSON such as "[1, 2]" gets this far and is refused, because a layout needs named
    // entries. An empty object passes and gives an empty map, which callers can tell from the
    // missing result of a failure.
    if (!doc.isObject()) {
        if (why)
            *why = QStringLiteral("it does not hold a JSON object");
        return std::nullopt;
    }
    return doc.object().toVariantMap();
}

} // namespace ControlSurfaceInspRules
