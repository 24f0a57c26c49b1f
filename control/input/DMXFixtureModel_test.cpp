/*
 * Checks the DMX fixture model and its byte writer against worked tables of channel counts, bytes
 * and snapshots. modeOf builds a mode from short rows, push runs one write pass into a Universe
 * that plays the output port with id 0, and nonZero reads back which positions are lit. The
 * table-driven walks start each case from a zeroed buffer, so a write to a wrong position shows
 * up. The layout test instead pushes several times into one Universe, and there the order of the
 * pushes matters.
 */
#include "control/input/DMXFixtureModel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Plays an output port: the writer stores into the bytes, and the counter tells how often it
// reported the port as changed. The atomics make the struct non-copyable, so push takes it by
// reference.
struct Universe {
    // The braces matter: they zero the bytes, and the tests rely on untouched positions reading 0.
    std::array<std::atomic<std::uint8_t>, 512> bytes{};
    int changes = 0;
    std::vector<int> nonZero() const
    {
        std::vector<int> out;
        for (int i = 0; i < 512; ++i)
            if (bytes[i].load())
                out.push_back(i);
        return out;
    }
};

// Each row is key, data type, colour mode and repeat count. Row order decides the channels: {"a",
// 2, 1, 1} followed by {"b", 5, 1, 1} puts a on channel 0 and b on channels 1 to 3.
DMXFixtureMode::Ptr modeOf(std::initializer_list<std::tuple<const char*, qint64, qint64, qint64>> rows)
{
    auto m = DMXFixtureMode::createWithLabel(QStringLiteral("m"));
    for (const auto& [key, type, colorMode, repeats] : rows) {
        auto d = DMXChannelDescription::createWithKey(QString::fromLatin1(key));
        d->setDataType(type);
        d->setColorMode(colorMode);
        d->setRepeatCount(repeats);
        m->channelDescriptions().lockAddObject(d);
    }
    return m;
}

// Runs one pass with a resolver that knows a single port. Id 0 gives the bytes of u and a callback
// that counts changes; another id gives a default target, which is how a layout for an absent port
// is played.
void push(Universe& u, const DMXFixtureMode* mode, qint32 n, const MutLockArray<DMXUniverseLayout::Ptr>& layouts,
          const QHash<QString, DMXFixtureValue>& values)
{
    dmxFixtureWriteLayouts(mode, n, layouts, values, [&](qint64 id) {
        if (id != 0)
            return DMXFixturePortTarget{};
        return DMXFixturePortTarget{u.bytes.data(), [&] { ++u.changes; }};
    });
}

} // namespace

TEST(DMXFixtureModel, ChannelWidthsAndDefaults)
{
    struct Row { qint64 type, colorMode, repeats; qint32 channels; };
    const Row rows[] = {
        {2, 1, 1, 1},  {3, 1, 2, 2},  {4, 1, 1, 1},  {5, 0, 1, 1},  {5, 1, 1, 3}, {5, 2, 2, 6},
        {5, 3, 1, 0},  {6, 1, 1, 2},  {7, 1, 1, 3},  {8, 1, 1, 1},  {9, 1, 1, 0}, {-1, 1, 1, 0},
        {2, 1, 0, 0},  {2, 1, -3, 0}, {5, 1, -1, 0},
    };
    // The count is the width of the type times the repeats: 5/2/2 is a three-channel colour twice,
    // so 6. A colour mode of 3, types 9 and -1, and repeats of zero or less must all come out as
    // 0, not as a negative width that would move later channels back.
    for (const Row& r : rows) {
        DMXChannelDescription d(QStringLiteral("k"));
        d.setDataType(r.type);
        d.setColorMode(r.colorMode);
        d.setRepeatCount(r.repeats);
        EXPECT_EQ(d.numberOfChannels(), r.channels) << r.type << "/" << r.colorMode << "/" << r.repeats;
    }
    DMXChannelDescription fresh;
    EXPECT_EQ(fresh.dataType(), 2);
    EXPECT_EQ(fresh.colorMode(), 1);
    EXPECT_EQ(fresh.numberOfChannels(), 1);

    DMXFixtureMode m;
    m.resetToDefault(4);
    const auto all = m.channelDescriptions().lockCreateArrayCopy();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0]->key(), QStringLiteral("Element 1"));
    EXPECT_EQ(all[3]->key(), QStringLiteral("Element 4"));
    // A negative count must empty the mode, including the four elements made just before.
    m.resetToDefault(-2);
    EXPECT_EQ(m.channelDescriptions().lockCount(), 0);
}

TEST(DMXFixtureModel, RangeAndIndexQueries)
{
    // 1, 3 and 1 channels.
    const auto m = modeOf({{"a", 2, 1, 1}, {"b", 5, 1, 1}, {"c", 3, 1, 1}});
    // The second argument is a length, not an end: (0, 4) covers channels 0 to 3 and so meets a
    // and b, while (1, 4) below covers 1 to 4 and reaches c.
    EXPECT_EQ(m->descriptionsForChannelsInRange(0, 4).size(), 2);
    EXPECT_EQ(m->descriptionsForChannelsInRange(0, 5).size(), 3);
    EXPECT_EQ(m->descriptionsForChannelsInRange(1, 4).size(), 2);   // b, c
    EXPECT_EQ(m->descriptionForChannelIndex(0)->key(), QStringLiteral("a"));
    // Channel 3 is the last of b's three, so a lookup in the middle or at the end of a wide
    // description still finds its owner.
    EXPECT_EQ(m->descriptionForChannelIndex(3)->key(), QStringLiteral("b"));
    EXPECT_EQ(m->descriptionForChannelIndex(4)->key(), QStringLiteral("c"));
    // The mode has five channels, so 4 is the last valid index; past either end the answer is
    // null.
    EXPECT_EQ(m->descriptionForChannelIndex(5), nullptr);
    EXPECT_EQ(m->descriptionForChannelIndex(-1), nullptr);

    // A description with zero repeats takes no channel, so index 0 belongs to the one after it.
    const auto zeroFirst = modeOf({{"z", 2, 1, 0}, {"a", 2, 1, 1}});
    EXPECT_EQ(zeroFirst->descriptionForChannelIndex(0)->key(), QStringLiteral("a"));

    auto l = DMXUniverseLayout::createLayoutWithID(0, 500, 3);
    // The end is exclusive and capped at the universe: 500 + 3 × 8 is 524 and becomes 512, while
    // 500 + 3 × 2 gives 506 unchanged.
    EXPECT_EQ(l->endChannel(8), 512);
    EXPECT_EQ(l->endChannel(2), 506);
}

TEST(DMXFixtureModel, ByteWalk)
{
    struct Case {
        const char* name;
        DMXFixtureMode::Ptr mode;
        // Upper limit on the channels written per fixture. It need not equal the mode's real
        // width; some cases set it lower or higher on purpose.
        qint32 n;
        qint32 start, fixtures;
        QHash<QString, DMXFixtureValue> values;
        std::vector<std::pair<int, int>> expected;   // index, byte; every other byte stays 0
    };
    using V = DMXFixtureValue;
    // Levels scale by 255 and truncate, so 0.5 gives 127 and 0.2 gives 51. Red in colour mode 2 is
    // 0, 255, 255. The step between fixtures is the channels the walk really used: n = 2 cuts a
    // three-channel mode so the second fixture starts at 2, yet n = 4 with a one-channel mode puts
    // fixtures at 0, 1 and 2. A colour needs room for its three bytes: from 510 just two are left,
    // so none of it is written.
    const std::vector<Case> cases = {
        {"defaults: no value, no byte", modeOf({{"a", 2, 1, 1}, {"b", 2, 1, 1}, {"c", 2, 1, 1}, {"d", 2, 1, 1}}), 4, 0, 2, {}, {}},
        {"button on in every fixture", modeOf({{"a", 2, 1, 1}, {"b", 3, 1, 1}}), 2, 0, 3, {{"b", V::fromLevel(1.0)}},
         {{1, 255}, {3, 255}, {5, 255}}},
        {"level clamps: 1.01 -> 255, -0.5 -> 0, 0.5 -> 127", modeOf({{"a", 2, 1, 1}, {"b", 2, 1, 1}, {"c", 2, 1, 1}}), 3, 10, 1,
         {{"a", V::fromLevel(1.01)}, {"b", V::fromLevel(-0.5)}, {"c", V::fromLevel(0.5)}}, {{10, 255}, {12, 127}}},
        {"pop-up: index, clamp, no selection writes nothing", modeOf({{"p", 4, 1, 1}, {"q", 4, 1, 1}, {"r", 4, 1, 1}}), 3, 0, 1,
         {{"p", V::fromIndex(7)}, {"q", V::fromIndex(300)}, {"r", V::fromIndex(-1)}}, {{0, 7}, {1, 255}}},
        {"rgb, grey and cmy", modeOf({{"c", 5, 1, 1}, {"g", 5, 0, 1}, {"m", 5, 2, 1}}), 7, 0, 1,
         {{"c", V::fromColor(1, 0, 0.5)}, {"g", V::fromColor(1, 1, 1)}, {"m", V::fromColor(1, 0, 0)}},
         {{0, 255}, {2, 127}, {3, 255}, {5, 255}, {6, 255}}},
        {"untouched colour keeps its channels, next keeps its place", modeOf({{"c", 5, 1, 1}, {"b", 3, 1, 1}}), 4, 0, 1,
         {{"b", V::fromLevel(1)}}, {{3, 255}}},
        {"repeats; zero and negative repeats take nothing", modeOf({{"z", 3, 1, 0}, {"a", 3, 1, 2}, {"y", 3, 1, -4}, {"b", 3, 1, 1}}), 3, 0, 2,
         {{"a", V::fromLevel(1)}, {"b", V::fromLevel(0.2)}, {"z", V::fromLevel(1)}, {"y", V::fromLevel(1)}},
         {{0, 255}, {1, 255}, {2, 51}, {3, 255}, {4, 255}, {5, 51}}},
        {"more than n channels: the rest is not written", modeOf({{"a", 3, 1, 1}, {"b", 3, 1, 1}, {"c", 3, 1, 1}}), 2, 0, 2,
         {{"a", V::fromLevel(1)}, {"c", V::fromLevel(1)}}, {{0, 255}, {2, 255}}},
        {"short mode packs fixtures closer", modeOf({{"a", 3, 1, 1}}), 4, 0, 3, {{"a", V::fromLevel(1)}}, {{0, 255}, {1, 255}, {2, 255}}},
        {"end of universe: up to 511", modeOf({{"a", 3, 1, 1}, {"b", 3, 1, 1}}), 2, 508, 4, {{"a", V::fromLevel(1)}, {"b", V::fromLevel(1)}},
         {{508, 255}, {509, 255}, {510, 255}, {511, 255}}},
        {"a colour past 509 is not written", modeOf({{"a", 3, 1, 1}, {"c", 5, 1, 1}}), 4, 509, 2,
         {{"a", V::fromLevel(1)}, {"c", V::fromColor(1, 1, 1)}}, {{509, 255}, {510, 0}, {511, 0}}},
        {"start outside the universe is skipped", modeOf({{"a", 3, 1, 1}}), 1, 512, 1, {{"a", V::fromLevel(1)}}, {}},
        {"negative start is skipped", modeOf({{"a", 3, 1, 1}}), 1, -1, 3, {{"a", V::fromLevel(1)}}, {}},
        {"a value of the wrong kind writes nothing", modeOf({{"a", 3, 1, 1}, {"p", 4, 1, 1}}), 2, 0, 1,
         {{"a", V::fromIndex(3)}, {"p", V::fromLevel(1)}}, {}},
        {"types without an encoding write nothing", modeOf({{"a", 0, 1, 1}, {"b", 6, 1, 1}, {"c", 7, 1, 1}, {"d", 8, 1, 1}}), 7, 0, 1,
         {{"a", V::fromLevel(1)}, {"b", V::fromLevel(1)}, {"c", V::fromColor(1, 1, 1)}, {"d", V::fromLevel(1)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Universe u;
        MutLockArray<DMXUniverseLayout::Ptr> layouts;
        layouts.lockAddObject(DMXUniverseLayout::createLayoutWithID(0, c.start, c.fixtures));
        push(u, c.mode.get(), c.n, layouts, c.values);
        // Expected zeros are compared by value but left out of this list, since nonZero reports
        // lit positions alone.
        std::vector<int> expectedNonZero;
        for (const auto& [i, b] : c.expected) {
            EXPECT_EQ(u.bytes[i].load(), b) << "index " << i;
            if (b)
                expectedNonZero.push_back(i);
        }
        // Comparing the full list of lit positions also catches bytes written where the case names
        // none.
        EXPECT_EQ(u.nonZero(), expectedNonZero);
        // A layout outside the universe is skipped whole, its port untouched.
        EXPECT_EQ(u.changes, (c.start >= 0 && c.start < 512) ? 1 : 0);
    }
}

TEST(DMXFixtureModel, HostileCountsEndPromptlyAndStayInTheUniverse)
{
    // Counts as the inspector or a project may hold them; each walk must end and stay within 512.
    struct Case {
        const char* name;
        DMXFixtureMode::Ptr mode;
        qint32 n;
        qint32 start, fixtures;
        int firstLit, lastLit;   // bytes expected at 255, [firstLit, lastLit); all others 0
    };
    // Multiplying these limits, or looping over them one by one, would overflow or run practically
    // without end, so the walk has to stop on its own at zero width or at the end of the universe.
    constexpr qint64 kHuge = INT64_MAX;
    constexpr qint32 kMany = INT32_MAX;
    // The lit ranges follow from the widths. Three one-channel fixtures from 10 light 10 to 12, as
    // the zero-width description before the level takes no room. Colours of three bytes fit 170
    // times into 512, which lights 0 to 509 and leaves the last two bytes dark.
    const std::vector<Case> cases = {
        {"empty mode, many fixtures", modeOf({}), 0, 0, kMany, 0, 0},
        {"empty mode with a stale channel count", modeOf({}), 7, 0, kMany, 0, 0},
        {"zero-width descriptions with huge repeats",
         modeOf({{"a", 9, 1, kHuge}, {"a", -1, 1, kHuge}, {"a", 5, 3, kHuge}, {"a", 7, 3, kHuge}}), 5, 0, kMany, 0, 0},
        {"zero width then a level", modeOf({{"a", 9, 1, kHuge}, {"a", 2, 1, 1}}), 1, 10, 3, 10, 13},
        {"huge repeats fill to the end", modeOf({{"a", 2, 1, kHuge}}), kMany, 100, 1, 100, 512},
        {"many fixtures fill to the end", modeOf({{"a", 2, 1, 1}}), 1, 300, kMany, 300, 512},
        {"huge colour repeats stop before a split colour", modeOf({{"c", 5, 1, kHuge}}), kMany, 0, kMany, 0, 510},
        {"negative fixture count", modeOf({{"a", 2, 1, 1}}), 1, 0, -5, 0, 0},
        {"negative channel count", modeOf({{"a", 2, 1, 1}}), -3, 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice a universe, so a write past 512 would be seen.
        std::array<std::atomic<std::uint8_t>, 1024> bytes{};
        MutLockArray<DMXUniverseLayout::Ptr> layouts;
        layouts.lockAddObject(DMXUniverseLayout::createLayoutWithID(0, c.start, c.fixtures));
        // Key "a" carries a level and "c" a colour, so a case picks its value by the key it uses.
        // The target has no change callback, so the walk must also work with that left empty.
        dmxFixtureWriteLayouts(c.mode.get(), c.n, layouts,
                               {{"a", DMXFixtureValue::fromLevel(1)}, {"c", DMXFixtureValue::fromColor(1, 1, 1)}},
                               [&](qint64) { return DMXFixturePortTarget{bytes.data(), {}}; });
        // Wrong positions are gathered first, so a failure prints one list of indexes instead of
        // up to 1024 separate messages.
        std::vector<int> wrong;
        for (int i = 0; i < 1024; ++i)
            if (bytes[i].load() != ((i >= c.firstLit && i < c.lastLit) ? 255 : 0))
                wrong.push_back(i);
        EXPECT_EQ(wrong, std::vector<int>{});
    }
}

TEST(DMXFixtureModel, LayoutsDisabledMissingPortAndOff)
{
    const auto mode = modeOf({{"b", 3, 1, 1}});
    Universe u;
    MutLockArray<DMXUniverseLayout::Ptr> layouts;
    auto disabled = DMXUniverseLayout::createLayoutWithID(0, 0, 1);
    disabled->setEnabled(false);
    layouts.lockAddObject(disabled);
    layouts.lockAddObject(DMXUniverseLayout::createLayoutWithID(5, 0, 1));   // no such port
    // Neither layout may reach the port: the first is disabled, and the resolver has no target for
    // id 5.
    push(u, mode.get(), 1, layouts, {{"b", DMXFixtureValue::fromLevel(1)}});
    EXPECT_EQ(u.changes, 0);
    EXPECT_TRUE(u.nonZero().empty());

    // Off after on: the next pass writes 0; with no mode, ports are still marked changed.
    disabled->setEnabled(true);
    // The array holds a pointer to the same layout, so enabling it above is enough. The layout for
    // id 5 stays in the array and must not disturb this pass or the next ones.
    push(u, mode.get(), 1, layouts, {{"b", DMXFixtureValue::fromLevel(1)}});
    EXPECT_EQ(u.bytes[0].load(), 255);
    // A level of 0 is a real value and writes a 0, unlike a key with no value, which leaves its
    // byte alone.
    push(u, mode.get(), 1, layouts, {{"b", DMXFixtureValue::fromLevel(0)}});
    EXPECT_EQ(u.bytes[0].load(), 0);
    // The byte is 0 before this push, so a write despite the null mode would show as 255.
    push(u, nullptr, 1, layouts, {{"b", DMXFixtureValue::fromLevel(1)}});
    EXPECT_EQ(u.bytes[0].load(), 0);
    // One for each of the three pushes since the layout was enabled, the one without a mode
    // included.
    EXPECT_EQ(u.changes, 3);
}

TEST(DMXFixtureModel, SnapshotsRoundTripAndBoundBadInput)
{
    // Values away from the defaults (type 2, colour mode 1) are used so that a field lost in the
    // round trip cannot pass by falling back.
    auto m = modeOf({{"c", 5, 2, 3}});
    m->setLabel(QStringLiteral("Wash"));
    const auto back = DMXFixtureMode::createFromSnapshot(m->createSnapshot());
    EXPECT_EQ(back->label(), QStringLiteral("Wash"));
    const auto d = back->channelDescriptions().lockObjectAtIndex(0);
    // Stops the test here if the description was lost, because the next lines dereference it.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->key(), QStringLiteral("c"));
    EXPECT_EQ(d->dataType(), 5);
    EXPECT_EQ(d->colorMode(), 2);
    EXPECT_EQ(d->repeatCount(), 3);

    auto l = DMXUniverseLayout::createLayoutWithID(2, 100, 7);
    l->setEnabled(false);
    const auto lb = DMXUniverseLayout::createFromSnapshot(l->createSnapshot());
    EXPECT_EQ(lb->universeID(), 2);
    EXPECT_EQ(lb->startChannel(), 100);
    EXPECT_EQ(lb->fixtureCount(), 7);
    EXPECT_FALSE(lb->enabled());

    // 2000 valid entries and one that is not a map: loading must stop at 512 descriptions, as many
    // as a universe has channels.
    QVariantList many;
    for (int i = 0; i < 2000; ++i)
        many.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("k")}});
    many.append(QStringLiteral("not a map"));
    const auto bounded = DMXFixtureMode::createFromSnapshot({{QStringLiteral("channelDescriptions"), many}});
    EXPECT_EQ(bounded->channelDescriptions().lockCount(), 512);
    // Text that is no number falls back to 0, and the absent enabled flag must read as true.
    const auto odd = DMXUniverseLayout::createFromSnapshot({{QStringLiteral("startChannel"), QStringLiteral("x")}});
    EXPECT_EQ(odd->startChannel(), 0);
    EXPECT_TRUE(odd->enabled());
}
