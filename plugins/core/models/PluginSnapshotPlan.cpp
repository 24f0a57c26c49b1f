/*
 * Pairs stored entries with existing plugins in two passes over shrinking lists, first by kind and
 * name, then by kind alone. Whatever is left on either side becomes tearDown or create, so each
 * existing index ends up in exactly one of reuse and tearDown.
 */
#include "plugins/core/models/PluginSnapshotPlan.h"

#include "plugins/core/models/PluginNames.h"

#include <algorithm>

PluginSnapshotPlan PluginSnapshotPlan::make(const QList<Existing>& existing, const QVariantList& entries)
{
    PluginSnapshotPlan plan;
    QList<QVariantMap> pending;
    for (const QVariant& entry : entries)
        if (entry.typeId() == QMetaType::QVariantMap)
            pending.append(entry.toMap());
    QList<qsizetype> left;   // indexes into `existing` not yet matched, in list order
    for (qsizetype i = 0; i < existing.size(); ++i)
        left.append(i);

    // With plugins A and B of one kind and entries B and C, the name pass pairs B with B and the
    // kind pass then gives A to C. A single pass by kind would have put B into A.
    const auto reuse = [&](bool byName) {
        for (qsizetype i = 0; i < pending.size() && !left.isEmpty();) {
            const QString kind = PluginNames::normalizedKind(pending[i].value(QStringLiteral("kind")).toString());
            const QString name = pending[i].value(QStringLiteral("name")).toString();
            const auto match = std::find_if(left.begin(), left.end(), [&](qsizetype e) {
                return !existing[e].kind.isEmpty() && existing[e].kind == kind && (!byName || existing[e].name == name);
            });
            if (match == left.end()) {
                // The index moves on only without a match; takeAt() shifts the next entry into the
                // current place.
                ++i;
                continue;
            }
            // The existing index is read from the iterator before left.erase() makes it invalid.
            plan.reuse.append({*match, pending.takeAt(i)});
            left.erase(match);
        }
    };
    if (!pending.isEmpty() && !left.isEmpty())
        reuse(true);
    if (!pending.isEmpty() && !left.isEmpty())
        reuse(false);
    plan.tearDown = left;
    plan.create = pending;
    return plan;
}
