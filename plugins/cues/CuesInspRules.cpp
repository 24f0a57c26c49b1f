/*
 * Plain lookup and decision functions that turn kinds, modes and flags into what the widgets show.
 * The type column rests on two parallel lists, the titles and kColumnTypes: an item added to one
 * needs its partner at the same position in the other, or titles and stored kinds drift apart.
 */
#include "plugins/cues/CuesInspRules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace CuesInspRules {

namespace {
// Kinds of the type column's items, in item order.
constexpr std::array<std::int64_t, 6> kColumnTypes{2, 4, 8, 16, 32, 128};
} // namespace

QStringList typeColumnTitles()
{
    return {QStringLiteral("Float"), QStringLiteral("Index"), QStringLiteral("Bool"),
            QStringLiteral("Color"), QStringLiteral("String"), QStringLiteral("Event")};
}

// Kind 16 is found at index 3, the title "Color", and typeForTypeColumnIndex(3) gives 16 back.
int typeColumnIndexForType(std::int64_t type)
{
    for (std::size_t i = 0; i < kColumnTypes.size(); ++i)
        if (kColumnTypes[i] == type)
            return int(i);
    return -1;
}

std::int64_t typeForTypeColumnIndex(int index)
{
    return index >= 0 && index < int(kColumnTypes.size()) ? kColumnTypes[std::size_t(index)] : -1;
}

bool typeHasInterpolation(std::int64_t type)
{
    return type != 8 && type != 32 && type != 128;
}

TimeFields timeFields(std::int64_t mode, std::int64_t source)
{
    TimeFields f;
    f.syncOffsetAsTimecode = mode != 3 && source == 2;
    f.startTimeAsTimecode = mode == 4;
    if (mode == 4) {
        f.displayFPSShown = true;
        f.unitsShown = true;
        f.unitsText = QStringLiteral("FPS");
    } else if (mode == 1 || mode == 2) {
        f.clockFieldsShown = true;
        f.unitsShown = true;
        f.unitsText = QStringLiteral("BPM");
    }
    f.clockFieldsEditable = source != 1;
    return f;
}

std::int64_t colorModeFor(bool rgba, bool hsva)
{
    return (rgba ? 1 : 0) | (hsva ? 2 : 0);
}

QList<bool> dataSourceDropCopies(const QStringList& draggedNames, const QSet<QString>& ownNames, bool copyOnly)
{
    QList<bool> out;
    bool missed = false;
    // With own names A and C, dragging A, B, C gives false, true, true: C has a match but follows
    // the unmatched B.
    for (const QString& name : draggedNames) {
        if (!ownNames.contains(name))
            missed = true;
        out.append(copyOnly || missed);
    }
    return out;
}

RangeControls rangeControls(std::int64_t type)
{
    if (type == 2 || type == 4)
        return {true, true};
    if (type == 32)
        return {true, false};
    return {};
}

QString rangeFieldText(std::int64_t type, double value)
{
    if (type == 2)
        return QString::asprintf("%f", value);
    // Rounds down and limits to the 32-bit range before the cast, which would be undefined outside
    // it: -0.5 shows -1, 3e9 shows 2147483647, and NaN or infinity shows 0.
    if (type == 4)
        return QString::asprintf("%d", std::isfinite(value) ? int(std::clamp(std::floor(value), -2147483648.0, 2147483647.0)) : 0);
    return QStringLiteral("-");
}

} // namespace CuesInspRules
