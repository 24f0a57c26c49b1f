#include "plugins/core/models/PluginSnapshotPlan.h"

#include <gtest/gtest.h>

namespace {

QVariantMap entry(const char* kind, const char* name)
{
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("name"), QString::fromLatin1(name)}};
}

QString names(const QList<QVariantMap>& entries)
{
    QStringList out;
    for (const QVariantMap& e : entries)
        out.append(e.value(QStringLiteral("name")).toString());
    return out.join(',');
}

} // namespace

// A stored entry goes into the plugin of its kind and name even when another of its kind comes
// first; only then into any plugin of its kind. What is left over goes or is made.
TEST(PluginSnapshotPlan, NameMatchesComeFirstThenKindsThenTheRest)
{
    const QList<PluginSnapshotPlan::Existing> existing = {
        {"Clock", "Clock"}, {"Osc", "Osc 1"}, {"Osc", "Osc 2"}, {"DataLooper", "Looper"}, {{}, {}}};
    const QVariantList stored = {entry("Osc", "Osc 2"), entry("Osc", "Osc 9"), entry("DataRecorder", "Old"),
                                 entry("Midi", "Midi"), QStringLiteral("not a dictionary"), entry("", "")};
    const PluginSnapshotPlan plan = PluginSnapshotPlan::make(existing, stored);

    QStringList reused;
    for (const auto& [index, e] : plan.reuse)
        reused.append(QStringLiteral("%1<-%2").arg(index).arg(e.value(QStringLiteral("name")).toString()));
    // "Osc 2" by name; "Osc 9" takes the other Osc; the looper's older kind name still matches.
    EXPECT_EQ(reused, QStringList({"2<-Osc 2", "1<-Osc 9", "3<-Old"}));
    EXPECT_EQ(plan.tearDown, QList<qsizetype>({0, 4}));   // the clock and the empty slot
    EXPECT_EQ(names(plan.create), "Midi,");               // the entry of no kind is the caller's to skip
}

TEST(PluginSnapshotPlan, AnEmptySideMatchesNothing)
{
    const PluginSnapshotPlan none = PluginSnapshotPlan::make({}, {entry("Osc", "Osc")});
    EXPECT_TRUE(none.reuse.isEmpty());
    EXPECT_EQ(names(none.create), "Osc");
    const PluginSnapshotPlan empty = PluginSnapshotPlan::make({{"Osc", "Osc"}}, {});
    EXPECT_TRUE(empty.reuse.isEmpty());
    EXPECT_EQ(empty.tearDown, QList<qsizetype>({0}));
}
