/*
 * Turns a loosely typed layout map into a plan with checked types, without creating items.
 * Parallel arrays are walked together and a pair is taken or dropped as a whole, so a bad entry
 * never shifts the pairs after it. A wrongly typed section is left out of the plan and the rest is
 * still read.
 */
#include "plugins/control-surface/models/CSLayoutReader.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>

namespace {

constexpr const char* kWhere = "-[ControlSurfaceView loadLocalPresetSnapshot:]";

// The type is checked first because toList() turns an unsuitable value into an empty list, which
// would look like a valid empty array.
std::optional<QVariantList> listValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toList();
}

// A null string marks an entry of the wrong type; a stored "" stays distinct from it.
QString stringAt(const QVariantList& list, qsizetype i)
{
    const QVariant& v = list.at(i);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

qsizetype pairedCount(const char* what, qsizetype a, qsizetype b)
{
    if (a != b)
        PLLog("%s: WARN %s differ in length (%lld vs %lld), loading %lld", kWhere, what, static_cast<long long>(a),
              static_cast<long long>(b), static_cast<long long>(std::min(a, b)));
    // Lengths 5 and 3 give 3; 3000 and 3000 give the cap of 1024.
    return std::min({a, b, CSLayoutPlan::kMaxEntries});
}

} // namespace

CSLayoutPlan CSLayoutReader::read(const QVariantMap& layout)
{
    CSLayoutPlan plan;
    const auto classes = listValue(layout.value(QStringLiteral("classArray")));
    const auto keys = listValue(layout.value(QStringLiteral("keyArray")));
    if (classes && keys) {
        // Set even when both arrays are empty: their presence counts, not their content.
        plan.hasItemArrays = true;
        const qsizetype n = pairedCount("classArray and keyArray", classes->size(), keys->size());
        for (qsizetype i = 0; i < n; ++i) {
            CSLayoutItemEntry e{stringAt(*classes, i), stringAt(*keys, i)};
            // An empty tag drops the pair, while an empty but non-null key is kept.
            if (!e.tag.isEmpty() && !e.key.isNull())
                plan.items.append(e);
        }
    }
    const QVariant builder = layout.value(QStringLiteral("uiBuilder"));
    if (builder.typeId() == QMetaType::QVariantMap)
        plan.uiBuilder = builder.toMap();
    const auto snaps = listValue(layout.value(QStringLiteral("exprSnapArray")));
    const auto exprKeys = listValue(layout.value(QStringLiteral("exprKeyArray")));
    if (snaps && exprKeys) {
        const qsizetype n = pairedCount("exprSnapArray and exprKeyArray", snaps->size(), exprKeys->size());
        for (qsizetype i = 0; i < n; ++i) {
            const QString key = stringAt(*exprKeys, i);
            if (snaps->at(i).typeId() != QMetaType::QVariantMap || key.isNull())
                continue;
            // Snapshot and key are appended together, after both checks, which keeps the two lists
            // index for index.
            plan.exprSnapshots.append(snaps->at(i));
            plan.exprKeys.append(key);
        }
    }
    return plan;
}
