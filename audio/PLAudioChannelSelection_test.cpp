/*
 * Checks the selection's conversions to and from saved dictionaries, legacy integers, menu titles
 * and preferences, then its resolution against output and input devices. Most tests walk a table
 * of cases and attach the case's name or title to each failure message. ASSERT is used where a
 * later line would dereference a null result, EXPECT where the remaining checks still make sense.
 * The preferences test works on a file in a temporary directory.
 */
#include "audio/PLAudioChannelSelection.h"

#include "audio/PLAudioChannelResolution.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Sel = PLAudioChannelSelection;

// The version comes last with a default, so a case can spoil it without spelling out the whole
// dictionary.
QVariantMap dict(const QString& kind, qint64 tag, const QVariantList& channels, const QVariant& v = qint64(1))
{
    return {{"v", v}, {"kind", kind}, {"layoutTag", tag}, {"channels", channels}};
}

// A refused selection reads as an empty list, which lets the tables compare channels without a
// null check.
QList<uint32_t> channelsOf(const Sel::Ptr& s) { return s ? s->channels() : QList<uint32_t>{}; }

} // namespace

// Covers both directions: what is written must read back equal, and a malformed dictionary must
// give null, not a partly filled selection.
TEST(PLAudioChannelSelection, PersistedValuesRoundTripOrAreRefused)
{
    EXPECT_EQ(Sel::automaticSelection()->persistedValue(),
              (QVariantMap{{"v", qint64(1)}, {"kind", QStringLiteral("auto")}}));

    // Automatic, a stereo pair (channels 6 and 7), the highest channel accepted from saved data,
    // and a six-channel layout starting above 0.
    const Sel::Ptr kept[] = {Sel::automaticSelection(), Sel::stereoSelectionWithPairIndex(3),
                             Sel::monoSelectionWithChannel(1023),
                             Sel::selectionWithLayoutTag(PLChannelLayoutTag::MPEG_5_1_A, uint32_t(2))};
    for (const auto& s : kept) {
        const auto back = Sel::selectionWithPersistedValue(s->persistedValue());
        ASSERT_TRUE(back) << s->menuTitle().toStdString();
        EXPECT_TRUE(back->isEqual(s.get()));
        // Equal selections must hash alike, or a hash container would miss a selection that was
        // saved and reloaded.
        EXPECT_EQ(back->hash(), s->hash());
    }

    struct Case {
        const char* what;
        QVariant value;
        QList<uint32_t> channels;   // empty: refused
    };
    // Refused cases mostly spoil one thing in an otherwise readable dictionary. The string
    // "6619138" is 0x650002 in decimal and 6553601 is 0x640001, so those two cases fail on the
    // type of a value and not on the tag's number.
    const Case cases[] = {
        {"stereo", dict("channels", 0x650002, {qint64(4), qint64(5)}), {4, 5}},
        {"version 0", dict("channels", 0x640001, {qint64(7)}, qint64(0)), {7}},
        {"version 2", dict("channels", 0x650002, {qint64(0), qint64(1)}, qint64(2)), {}},
        {"version a string", dict("channels", 0x650002, {qint64(0), qint64(1)}, QStringLiteral("1")), {}},
        {"kind not a string", QVariantMap{{"v", qint64(1)}, {"kind", qint64(0)}}, {}},
        {"unknown kind", dict("pairs", 0x650002, {qint64(0), qint64(1)}), {}},
        {"stereo tag with three channels", dict("channels", 0x650002, {qint64(0), qint64(1), qint64(2)}), {}},
        {"channel 1024", dict("channels", 0x640001, {qint64(1024)}), {}},
        {"negative channel", dict("channels", 0x640001, {qint64(-1)}), {}},
        {"channel a string", dict("channels", 0x640001, {QStringLiteral("3")}), {}},
        {"tag count 0", dict("channels", 0x650000, {}), {}},
        {"tag a string", QVariantMap{{"v", 1}, {"kind", "channels"}, {"layoutTag", "6619138"}, {"channels", QVariantList{0, 1}}}, {}},
        {"channels not a list", QVariantMap{{"v", 1}, {"kind", "channels"}, {"layoutTag", 6553601}, {"channels", 3}}, {}},
        {"not a dictionary", QVariant(QStringLiteral("auto")), {}},
        {"nothing", QVariant(), {}},
    };
    for (const Case& c : cases) {
        const auto s = Sel::selectionWithPersistedValue(c.value);
        // An empty list marks refusal here, so an automatic selection, which has no channels
        // either, can't be a case in this table.
        EXPECT_EQ(bool(s), !c.channels.isEmpty()) << c.what;
        EXPECT_EQ(channelsOf(s), c.channels) << c.what;
    }
}

// The first table writes legacy values and the second reads them. An invalid QVariant means that
// the selection has no form in that dialect.
TEST(PLAudioChannelSelection, LegacyValuesByDialect)
{
    struct Case {
        Sel::Ptr selection;
        QVariant pairDialect;   // dialect 0
        QVariant monoDialect;   // dialect 1
    };
    // Two-channel selections lack a pair index for different reasons: 1,2 starts on an odd
    // channel, 2,4 is not adjacent, and the last has channels 0 and 1 but not the stereo tag.
    const Case cases[] = {
        {Sel::automaticSelection(), qint64(-1), qint64(-1)},
        {Sel::stereoSelectionWithPairIndex(3), qint64(3), {}},
        {Sel::stereoSelectionWithLeftChannel(1, 2), {}, {}},
        {Sel::stereoSelectionWithLeftChannel(2, 4), {}, {}},
        {Sel::monoSelectionWithChannel(5), {}, qint64(5)},
        {Sel::selectionWithLayoutTag(PLChannelLayoutTag::DiscreteInOrder | 2, uint32_t(0)), {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.selection->legacyValueForDialect(0), c.pairDialect) << c.selection->menuTitle().toStdString();
        EXPECT_EQ(c.selection->legacyValueForDialect(1), c.monoDialect) << c.selection->menuTitle().toStdString();
        // Dialect 2 is unknown, so an explicit selection must have no value there. Automatic is
        // let through because it gives -1 whatever the dialect.
        EXPECT_FALSE(c.selection->legacyValueForDialect(2).isValid() && !c.selection->isAutomatic());
    }

    struct Parse {
        QVariant value;
        int64_t dialect;
        QList<uint32_t> channels;
        // Needed besides the channels, because automatic parses successfully and still has an
        // empty list.
        bool parses;
    };
    // The value 2 appears in both dialects to show the two meanings: channels 4 and 5 as a pair
    // index, channel 2 as mono. 1023 and 1024 sit on either side of the limit.
    const Parse parses[] = {
        {qint64(-1), 0, {}, true},     {qint64(-1), 1, {}, true},   {qint64(2), 0, {4, 5}, true},
        {qint64(2), 1, {2}, true},     {qint64(1023), 1, {1023}, true}, {qint64(1024), 1, {}, false},
        {qint64(-2), 0, {}, false},    {qint64(0), 2, {}, false},   {QStringLiteral("2"), 0, {}, false},
        {QVariant(), 0, {}, false},
    };
    for (const Parse& p : parses) {
        const auto s = Sel::selectionWithLegacyValue(p.value, p.dialect);
        EXPECT_EQ(bool(s), p.parses) << p.value.toString().toStdString() << " dialect " << p.dialect;
        EXPECT_EQ(channelsOf(s), p.channels) << p.value.toString().toStdString();
    }
}

// Runs each selection through a write and a read, and checks which of the two keys is left holding
// it.
TEST(PLAudioChannelSelection, DefaultsKeepEachSelectionUnderOneKey)
{
    // Declared before the defaults, so it is destroyed after them and the directory outlives the
    // object that uses it.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("Defaults.plist"));
    const QString legacy = "legacyChannel", key = "channelSelection";

    struct Case {
        Sel::Ptr selection;
        int64_t dialect;
        bool underLegacy;
    };
    // Mono channel 5 appears under both dialects: dialect 1 can store it as an integer, while
    // dialect 0 needs the dictionary. The automatic case must stay last, because a check after the
    // loop reads what it left behind.
    const Case cases[] = {
        {Sel::stereoSelectionWithPairIndex(3), 0, true},
        {Sel::stereoSelectionWithLeftChannel(1, 2), 0, false},
        {Sel::monoSelectionWithChannel(5), 1, true},
        {Sel::monoSelectionWithChannel(5), 0, false},
        {Sel::automaticSelection(), 0, true},
    };
    for (const Case& c : cases) {
        // Start from the other key occupied, to see it removed.
        defaults.setObject(qint64(0), legacy);
        // With both keys filled, a write that forgot to remove the other key shows up in the
        // hasKey checks below.
        defaults.setObject(Sel::automaticSelection()->persistedValue(), key);
        c.selection->writeToDefaults(defaults, legacy, c.dialect, key);
        const std::string what = c.selection->menuTitle().toStdString();
        EXPECT_EQ(defaults.hasKey(legacy), c.underLegacy) << what;
        EXPECT_EQ(defaults.hasKey(key), !c.underLegacy) << what;
        // The dialect must be the one used for writing: a stored 5 would read as channels 10 and
        // 11 in dialect 0.
        const auto back = Sel::selectionFromDefaults(defaults, legacy, c.dialect, key);
        ASSERT_TRUE(back) << what;
        EXPECT_TRUE(back->isEqual(c.selection.get())) << what;
    }
    // Left by the last case of the table: automatic is stored as -1 under the legacy key.
    EXPECT_EQ(defaults.objectForKey(legacy), QVariant(qint64(-1)));

    // Anything under the legacy key wins, even when it cannot be read.
    defaults.setObject(QStringLiteral("two"), legacy);
    // A perfectly readable dictionary, so the null result below can only come from the legacy
    // value hiding it.
    defaults.setObject(Sel::stereoSelectionWithPairIndex(1)->persistedValue(), key);
    EXPECT_FALSE(Sel::selectionFromDefaults(defaults, legacy, 0, key));
    defaults.removeObjectForKey(legacy);
    // With the legacy key gone the same dictionary is found: pair 1 is channels 2 and 3.
    EXPECT_EQ(channelsOf(Sel::selectionFromDefaults(defaults, legacy, 0, key)), (QList<uint32_t>{2, 3}));
    defaults.removeObjectForKey(key);
    // Neither key holds anything, which gives null and not the automatic selection; choosing a
    // default is left to the caller.
    EXPECT_FALSE(Sel::selectionFromDefaults(defaults, legacy, 0, key));
}

// Titles number channels from 1, so every expected list is one lower than the title shows.
TEST(PLAudioChannelSelection, MenuTitles)
{
    EXPECT_EQ(Sel::stereoSelectionWithLeftChannel(4, 5)->menuTitle(), "5|6");
    EXPECT_EQ(Sel::monoSelectionWithChannel(0)->menuTitle(), "1");
    EXPECT_EQ(Sel::automaticSelection()->menuTitle(), "Default Mapping");
    // Three channels from base 2 can be written as a title, though the table below shows that a
    // title with three numbers isn't read back.
    EXPECT_EQ(Sel::selectionWithLayoutTag(PLChannelLayoutTag::MPEG_3_0_A, uint32_t(2))->menuTitle(), "3|4|5");

    struct Case {
        QVariant title;
        bool parses;
        int64_t kind;
        QList<uint32_t> channels;
    };
    // "3|1" keeps its order and becomes 2,0. The refused titles cover both ends of the range,
    // spellings other than the plain number, too many parts, an empty part and a value that is not
    // a string.
    const Case cases[] = {
        {"5|6", true, Sel::kindChannels, {4, 5}},
        {"Default Mapping", true, Sel::kindAutomatic, {}},
        {"1024", true, Sel::kindChannels, {1023}},
        {"3|1", true, Sel::kindChannels, {2, 0}},
        {"0", false, 0, {}},
        {"1025", false, 0, {}},
        {"02", false, 0, {}},
        {" 2", false, 0, {}},
        {"+2", false, 0, {}},
        {"2a", false, 0, {}},
        {"1|2|3", false, 0, {}},
        {"", false, 0, {}},
        {"1|", false, 0, {}},
        {qint64(1), false, 0, {}},
    };
    for (const Case& c : cases) {
        const auto s = Sel::selectionWithMenuTitle(c.title);
        const std::string what = c.title.toString().toStdString();
        ASSERT_EQ(bool(s), c.parses) << what;
        // The remaining checks dereference the selection, and a refused title has none.
        if (!s)
            continue;
        EXPECT_EQ(s->kind(), c.kind) << what;
        EXPECT_EQ(s->channels(), c.channels) << what;
        // The title names no tag, so the tag has to follow from the count: 0 for automatic, mono
        // for one number, stereo for two.
        EXPECT_EQ(s->layoutTag(), c.kind == Sel::kindAutomatic ? 0u
                                  : c.channels.size() == 1   ? PLChannelLayoutTag::Mono
                                                             : PLChannelLayoutTag::Stereo)
            << what;
        // Just one spelling of each number is accepted, so an accepted title must come back
        // character for character.
        EXPECT_EQ(s->menuTitle(), c.title.toString()) << what;
    }
}

// Equality depends on tag, channels and their order. The channel checks depend on the highest
// channel alone.
TEST(PLAudioChannelSelection, EqualityAndChannelChecks)
{
    const auto a = Sel::stereoSelectionWithLeftChannel(2, 3);
    EXPECT_TRUE(a->isEqual(Sel::stereoSelectionWithPairIndex(1).get()));
    EXPECT_FALSE(a->isEqual(Sel::stereoSelectionWithLeftChannel(3, 2).get()));
    // The same channels 2 and 3, but under a discrete tag, so the selections differ.
    EXPECT_FALSE(a->isEqual(Sel::selectionWithLayoutTag(PLChannelLayoutTag::DiscreteInOrder | 2, uint32_t(2)).get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_TRUE(PLAudioChannelSelectionsEqual(nullptr, nullptr));
    EXPECT_FALSE(PLAudioChannelSelectionsEqual(a, nullptr));

    EXPECT_EQ(a->maxChannel(), 3u);
    EXPECT_EQ(Sel::automaticSelection()->maxChannel(), 0u);
    // The highest channel is 3, so four channels are just enough and three are one short.
    EXPECT_TRUE(a->isSatisfiedByChannelCount(4));
    EXPECT_FALSE(a->isSatisfiedByChannelCount(3));
    EXPECT_TRUE(Sel::automaticSelection()->isSatisfiedByChannelCount(0));
    // The mask clears the tag's low 16 bits, leaving a channel count of 0, which the factory
    // refuses.
    EXPECT_FALSE(Sel::selectionWithLayoutTag(PLChannelLayoutTag::Stereo & 0xFFFF0000u, uint32_t(0)));
}

// Each case gives a device size and a source tag and expects a status, the channels in force and
// the routing, if there is one. The source tag matters only to the automatic cases.
TEST(PLAudioChannelSelection, OutputResolution)
{
    using R = PLAudioChannelResolution;
    // Six consecutive channels from b: base 2 just fits on eight channels (2 to 7), base 4 would
    // reach channel 9.
    const auto sixFrom = [](uint32_t b) { return Sel::selectionWithLayoutTag(PLChannelLayoutTag::MPEG_5_1_A, b); };
    struct Case {
        const char* what;
        Sel::Ptr selection;
        uint64_t deviceChannels;
        uint32_t sourceTag;
        int64_t status;
        QList<uint32_t> effective;
        int64_t routingMode;   // -1: no routing
        QList<uint32_t> destinations;
    };
    // Explicit cases come first, then automatic ones. Ten channels get no layout routing even on a
    // device with 16, which makes the explicit request a fallback but leaves the automatic one
    // honoured on channels 0 and 1.
    const Case cases[] = {
        {"stereo pair 0 on 2", Sel::stereoSelectionWithLeftChannel(0, 1), 2, PLChannelLayoutTag::Stereo, R::statusHonoured, {0, 1}, -1, {}},
        {"stereo 2,3 on 2", Sel::stereoSelectionWithLeftChannel(2, 3), 2, PLChannelLayoutTag::Stereo, R::statusFallback, {0, 1}, -1, {}},
        {"stereo 2,3 on 4", Sel::stereoSelectionWithLeftChannel(2, 3), 4, PLChannelLayoutTag::Stereo, R::statusHonoured, {2, 3}, PLAudioOutputRouting::Stereo, {2, 3}},
        {"mono 1 on 2", Sel::monoSelectionWithChannel(1), 2, PLChannelLayoutTag::Stereo, R::statusHonoured, {1}, PLAudioOutputRouting::Mono, {1}},
        {"6 channels from 2 on 8", sixFrom(2), 8, PLChannelLayoutTag::Stereo, R::statusHonoured, {2, 3, 4, 5, 6, 7}, PLAudioOutputRouting::ChannelLayout, {2, 3, 4, 5, 6, 7}},
        {"6 channels from 4 on 8", sixFrom(4), 8, PLChannelLayoutTag::Stereo, R::statusFallback, {0, 1}, -1, {}},
        {"0,2,4 not consecutive", Sel::selectionWithLayoutTag(PLChannelLayoutTag::MPEG_3_0_A, QVariantList{0, 2, 4}), 8, PLChannelLayoutTag::Stereo, R::statusFallback, {0, 1}, -1, {}},
        {"10 explicit channels", Sel::selectionWithLayoutTag(PLChannelLayoutTag::DiscreteInOrder | 10, uint32_t(0)), 16, PLChannelLayoutTag::Stereo, R::statusFallback, {0, 1}, -1, {}},
        {"auto, 6-channel source on 8", Sel::automaticSelection(), 8, PLChannelLayoutTag::MPEG_5_1_A, R::statusHonoured, {0, 1, 2, 3, 4, 5}, PLAudioOutputRouting::ChannelLayout, {0, 1, 2, 3, 4, 5}},
        {"auto, 6-channel source on 2", Sel::automaticSelection(), 2, PLChannelLayoutTag::MPEG_5_1_A, R::statusHonoured, {0, 1}, -1, {}},
        {"auto, 6-channel source on 4", Sel::automaticSelection(), 4, PLChannelLayoutTag::MPEG_5_1_A, R::statusHonoured, {0, 1}, -1, {}},
        {"auto, stereo source on 8", Sel::automaticSelection(), 8, PLChannelLayoutTag::Stereo, R::statusHonoured, {0, 1}, -1, {}},
        {"auto, 10-channel source on 16", Sel::automaticSelection(), 16, PLChannelLayoutTag::DiscreteInOrder | 10, R::statusHonoured, {0, 1}, -1, {}},
    };
    for (const Case& c : cases) {
        const auto r = c.selection->resolutionForOutputChannelCount(c.deviceChannels, c.sourceTag);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status(), c.status) << c.what;
        // Pointers are compared on purpose: the resolution must share the caller's selection, not
        // hold an equal copy.
        EXPECT_EQ(r->requested().get(), c.selection.get()) << c.what;
        EXPECT_EQ(r->effective()->channels(), c.effective) << c.what;
        // An honoured explicit request is also the effective selection itself. Automatic is left
        // out because its effective selection is a list of concrete channels.
        if (c.status == R::statusHonoured && !c.selection->isAutomatic())
            EXPECT_EQ(r->effective().get(), c.selection.get()) << c.what;
        // An assertion, so that a wrongly missing or unexpected routing ends the test before its
        // mode is compared.
        ASSERT_EQ(bool(r->outputRouting()), c.routingMode >= 0) << c.what;
        if (r->outputRouting()) {
            EXPECT_EQ(r->outputRouting()->mode(), c.routingMode) << c.what;
            EXPECT_EQ(r->outputRouting()->destinationChannels(), c.destinations) << c.what;
        }
    }
}

// An honoured explicit selection supplies its own map and tag. The other cases have no map, take
// the device's channels in order and pass on the caller's tag.
TEST(PLAudioChannelSelection, InputResolution)
{
    using R = PLAudioChannelResolution;
    // A recognisable value that must come out unchanged wherever the selection doesn't supply its
    // own tag.
    const uint32_t autoTag = 0x12345;
    struct Case {
        const char* what;
        Sel::Ptr selection;
        uint64_t inputChannels;
        int64_t status;
        QList<uint32_t> effective;
        uint32_t effectiveTag;
        bool hasMap;
        uint32_t inputTag;
    };
    // Mono channel 3 needs four inputs: on two it falls back to both channels in order. Counts of
    // 0 and 2000 lie outside 1 to 1024, so no list is built and the effective selection stays
    // automatic, with no channels and tag 0.
    const Case cases[] = {
        {"auto on 4", Sel::automaticSelection(), 4, R::statusHonoured, {0, 1, 2, 3}, PLChannelLayoutTag::DiscreteInOrder | 4, false, autoTag},
        {"mono 3 on 2", Sel::monoSelectionWithChannel(3), 2, R::statusFallback, {0, 1}, PLChannelLayoutTag::DiscreteInOrder | 2, false, autoTag},
        {"mono 3 on 4", Sel::monoSelectionWithChannel(3), 4, R::statusHonoured, {3}, PLChannelLayoutTag::Mono, true, PLChannelLayoutTag::Mono},
        {"stereo 2,3 on 8", Sel::stereoSelectionWithPairIndex(1), 8, R::statusHonoured, {2, 3}, PLChannelLayoutTag::Stereo, true, PLChannelLayoutTag::Stereo},
        {"auto on 0", Sel::automaticSelection(), 0, R::statusHonoured, {}, 0, false, autoTag},
        {"auto on 2000", Sel::automaticSelection(), 2000, R::statusHonoured, {}, 0, false, autoTag},
    };
    for (const Case& c : cases) {
        const auto r = c.selection->resolutionForInputChannelCount(c.inputChannels, autoTag);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status(), c.status) << c.what;
        EXPECT_EQ(r->effective()->channels(), c.effective) << c.what;
        EXPECT_EQ(r->effective()->layoutTag(), c.effectiveTag) << c.what;
        // Routing belongs to outputs, so an input resolution must leave it null whatever its
        // status.
        EXPECT_FALSE(r->outputRouting()) << c.what;
        ASSERT_EQ(bool(r->inputChannelMap()), c.hasMap) << c.what;
        // The map is compared with the effective channels because an honoured input selection uses
        // the same list for both.
        if (c.hasMap)
            EXPECT_EQ(*r->inputChannelMap(), c.effective) << c.what;
        EXPECT_EQ(r->inputLayoutTag(), c.inputTag) << c.what;
    }
}
