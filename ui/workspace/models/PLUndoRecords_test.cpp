/*
 * Checks the factories of the undo records: which inputs yield a UI item record and which yield
 * null, that the values passed in come back unchanged, and that descriptions have a fixed form.
 * The records are plain values, so each test builds its own and shares no state with the others.
 */
#include "ui/workspace/models/PLUndoRecords.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(PLUndoRecords, UIItemRecordNeedsPluginNameClassAndKey)
{
    const QVariantMap snap{{QStringLiteral("val"), 0.5}};
    struct Case {
        const char* name;
        QString plugin, cls, key;
        QVariantMap snapshot;
        bool made;
    };
    // Each rejected row spoils just one argument of the complete row, so a failure points at that
    // argument. The key is tried both as a null and as an empty string.
    const Case cases[] = {
        {"complete", "Clock", "ClockPlugin", "speed", snap, true},
        {"no snapshot", "Clock", "ClockPlugin", "speed", {}, true},
        {"no item key", "Clock", "ClockPlugin", QString(), snap, false},
        {"empty item key", "Clock", "ClockPlugin", "", snap, false},
        {"no plugin name", QString(), "ClockPlugin", "speed", snap, false},
        {"no plugin class", "Clock", QString(), "speed", snap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index is negative to show that it is signed and stored as given, without clamping to
        // 0.
        const auto r = UIItemUndoRecord::createWithPluginName(c.plugin, c.cls, c.key, -3, c.snapshot);
        ASSERT_EQ(bool(r), c.made);
        // A rejected case ends here, since there is no record to read from.
        if (!r)
            continue;
        EXPECT_EQ(r->pluginName(), c.plugin);
        EXPECT_EQ(r->pluginClass(), c.cls);
        EXPECT_EQ(r->itemKey(), c.key);
        EXPECT_EQ(r->itemIndex(), -3);
        EXPECT_EQ(r->itemSnapshot(), c.snapshot);
        EXPECT_TRUE(r->extra().isEmpty());
    }
}

TEST(PLUndoRecords, UIItemRecordExtraTakesTheMakersValues)
{
    const auto r = UIItemUndoRecord::createWithPluginName("Surface", "ControlSurfacePlugin", "expr 1", 2, {});
    ASSERT_TRUE(r);
    // extra() hands out a reference, so the insert changes the record itself; with a returned copy
    // the lookup below would give 0.
    r->extra().insert(QStringLiteral("classTag"), qint64(7));
    EXPECT_EQ(r->extra().value(QStringLiteral("classTag")).toLongLong(), 7);
}

TEST(PLUndoRecords, PresetAndLayerRecordsKeepTheirValuesAndDescribeThemselves)
{
    const QVariantMap snap{{QStringLiteral("name"), QStringLiteral("Intro")}};
    const auto preset = ProjPresetUndoObject::createWithPresetSnapshot(snap, QStringLiteral("Act 1"), 3);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->presetSnapshot(), snap);
    EXPECT_EQ(preset->presetGroupName(), QStringLiteral("Act 1"));
    EXPECT_EQ(preset->presetIndex(), 3u);
    // The address differs from run to run, so any lowercase hex number matches, while the index
    // and group name must be exact.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<ProjPresetUndoObject 0x[0-9a-f]+, 3 in Act 1>$"))
                    .match(preset->description())
                    .hasMatch())
        << preset->description().toStdString();

    const auto layer = ProjLayerUndoObject::createWithLayerSnapshot(snap, QString(), 0);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->layerGroupName().isNull());
    EXPECT_EQ(layer->layerIndex(), 0u);
    // A null group name is printed as "(null)" in the description, though the getter still returns
    // the null string.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<ProjLayerUndoObject 0x[0-9a-f]+, 0 in \\(null\\)>$"))
                    .match(layer->description())
                    .hasMatch())
        << layer->description().toStdString();
}
