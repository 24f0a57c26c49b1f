/*
 * Pins the plugin kind table and the lookups built on it. The first tests tie the table's rows to
 * the three parallel name arrays and check that names convert there and back. The later ones cover
 * plugin factories, node receiver classes and effect classes, where an unknown name is refused,
 * logged or replaced by a fallback depending on the lookup. PLLogCapture objects count the log
 * lines, so silence is checked as strictly as an error. Registered factories outlive a single
 * call, so the factory test clears them at its start and before its last check.
 */
#include "plugins/core/models/PLPluginKinds.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {

int made = 0;   // calls of the stand-in factory

// Returns no plugin because the test only needs to see that the registered function was the one
// called; the counter shows that.
std::shared_ptr<PLPlugin> fakePlugin()
{
    ++made;
    return nullptr;
}

} // namespace

TEST(PLPluginKinds, TableRowsAndArraysAgree)
{
    const auto& kinds = PLPluginKinds();
    // The exact count and the fixed positions below make a row that is added, removed or moved
    // fail here, so a change of the table has to be repeated in this test.
    ASSERT_EQ(kinds.size(), 28);
    EXPECT_EQ(kinds.first().className, "ClockPlugin");
    EXPECT_EQ(kinds.at(1).displayName, "Media Bin");
    EXPECT_EQ(kinds.at(10).className, "PLTDPlugin");
    EXPECT_EQ(kinds.at(10).assetName, "TouchDesigner-based plugins");
    EXPECT_EQ(kinds.last().className, "Scopes");
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(PluginClassNameArray().at(i), kinds.at(i).className);
        EXPECT_EQ(PluginHumanReadableNameArray().at(i), kinds.at(i).displayName);
        EXPECT_EQ(PluginAssetNameArray().at(i), kinds.at(i).assetName);
        // Display name and asset name are equal in every row, so a row whose two names differ
        // fails here even if its conversions work.
        EXPECT_EQ(kinds.at(i).displayName, kinds.at(i).assetName);
    }
    EXPECT_FALSE(PluginClassNameArray().contains("Performance"));
    EXPECT_TRUE(PluginClassNameArray().contains("DMXFixturesPlugin"));
}

TEST(PLPluginKinds, EveryClassNameRoundTrips)
{
    PLLogCapture log;
    // Each class name goes out to its display name and back, then to its asset name and back. Two
    // rows sharing a display or asset name would fail, since the way back can give only one class.
    for (const QString& c : PluginClassNameArray()) {
        EXPECT_EQ(PluginClassNameFromHumanReadablePluginName(HumanReadablePluginNameFromPluginClassName(c)), c);
        EXPECT_EQ(PluginClassNameFromPluginAssetName(PluginAssetNameFromPluginClassName(c)), c);
    }
    EXPECT_EQ(log.total(), 0);
}

TEST(PLPluginKinds, ConversionsRefuseAnythingNotExactlyInTheTable)
{
    using Fn = QString (*)(const QString&);
    // The function's name is kept beside its pointer because the expected log line is built from
    // it, for example "ERR: PluginAssetNameFromPluginClassName, unrecognized (Performance)".
    const struct {
        Fn fn;
        const char* fnName;
        const char* arg;
        const char* answer;   // null: refused and logged
    } rows[] = {
        {PluginClassNameFromHumanReadablePluginName, "PluginClassNameFromHumanReadablePluginName", "Media Bin", "MediaBrowser"},
        {PluginClassNameFromHumanReadablePluginName, "PluginClassNameFromHumanReadablePluginName", "MediaBrowser", nullptr},
        {PluginClassNameFromHumanReadablePluginName, "PluginClassNameFromHumanReadablePluginName", "media bin", nullptr},
        {HumanReadablePluginNameFromPluginClassName, "HumanReadablePluginNameFromPluginClassName", "StickyPlugin", "Sticky"},
        {HumanReadablePluginNameFromPluginClassName, "HumanReadablePluginNameFromPluginClassName", "Sticky", nullptr},
        {PluginAssetNameFromPluginClassName, "PluginAssetNameFromPluginClassName", "VideoCapture", "Movie Recorder"},
        {PluginAssetNameFromPluginClassName, "PluginAssetNameFromPluginClassName", "Performance", nullptr},
        {PluginClassNameFromPluginAssetName, "PluginClassNameFromPluginAssetName", "Clock Plugin", "ClockPlugin"},
        {PluginClassNameFromPluginAssetName, "PluginClassNameFromPluginAssetName", "../Clock Plugin", nullptr},
        {PluginClassNameFromPluginAssetName, "PluginClassNameFromPluginAssetName", "", nullptr},
    };
    for (const auto& r : rows) {
        // A new capture for each row keeps the counts apart: a refusal must log its own line once
        // and a successful conversion nothing.
        PLLogCapture log;
        const QString got = r.fn(QString::fromUtf8(r.arg));
        if (r.answer) {
            EXPECT_EQ(got, r.answer) << r.fnName << " " << r.arg;
            EXPECT_EQ(log.total(), 0) << r.fnName << " " << r.arg;
        } else {
            EXPECT_TRUE(got.isNull()) << r.fnName << " " << r.arg;
            EXPECT_EQ(log.count((QByteArray("ERR: ") + r.fnName + ", unrecognized (" + r.arg + ")").constData()), 1)
                << r.fnName << " " << r.arg;
        }
    }
    PLLogCapture log;
    // A null name is no error: it gives null without a log line, unlike the refused names in the
    // rows above.
    EXPECT_TRUE(HumanReadablePluginNameFromPluginClassName(QString()).isNull());
    EXPECT_EQ(log.total(), 0);
}

TEST(PLPluginKinds, FactoriesOnlyForRegisteredKindsOfTheTable)
{
    // Starts from an empty registry, so that a factory registered elsewhere in the process can't
    // decide the results below.
    PLClearPluginFactoriesForTests();
    {
        PLLogCapture log;
        // Three different reasons to refuse: a name the table lacks, a name in the wrong case, and
        // a valid name with an empty factory.
        PLRegisterPluginFactory("Performance", fakePlugin);
        PLRegisterPluginFactory("lfoplugin", fakePlugin);
        PLRegisterPluginFactory("LFOPlugin", PLPluginFactory());
        EXPECT_EQ(log.count("ERR: PLRegisterPluginFactory, refused"), 3);
    }
    PLRegisterPluginFactory("LFOPlugin", fakePlugin);

    const PLPluginFactory lfo = SafePluginClassFromPluginClassName("LFOPlugin");
    ASSERT_TRUE(lfo);
    // The counter is shared by the whole file, so it is reset right before the call that must
    // raise it to 1.
    made = 0;
    lfo();
    EXPECT_EQ(made, 1);

    // "ClockPlugin" is in the table but has no factory here, so it gives nothing and stays silent.
    // The other names aren't class names of the table, and each logs one line.
    const struct {
        const char* name;
        bool logs;
    } refused[] = {{"lfoplugin", true}, {"LFO", true}, {"Performance", true}, {"MyComp.qtz", true}, {"ClockPlugin", false}};
    for (const auto& r : refused) {
        PLLogCapture log;
        EXPECT_FALSE(SafePluginClassFromPluginClassName(r.name)) << r.name;
        EXPECT_EQ(log.count("ERR: SafePluginClassFromPluginClassName, unrecognized"), r.logs ? 1 : 0) << r.name;
    }
    PLLogCapture log;
    EXPECT_FALSE(SafePluginClassFromPluginClassName(QString()));
    EXPECT_EQ(log.total(), 0);
    PLClearPluginFactoriesForTests();
    EXPECT_FALSE(SafePluginClassFromPluginClassName("LFOPlugin"));
}

TEST(PLPluginKinds, ReceiverClassesFallBackToTheGenericReceiverSilently)
{
    PLLogCapture log;
    for (const char* name : {"FloatNodeReceiver", "BoolNodeReceiver", "StringNodeReceiver", "ColorNodeReceiver",
                             "MBTriggerReceiver"})
        EXPECT_EQ(SafeNodeReceiverClassFromString(name), name);
    // Unknown names, wrong case included, get the generic class, and the capture above must stay
    // empty throughout. Only a null name, checked next, gives null instead of the fallback.
    for (const char* name : {"floatnodereceiver", "NSObject", "", "PLNodeReceiver"})
        EXPECT_EQ(SafeNodeReceiverClassFromString(name), "PLNodeReceiver") << name;
    EXPECT_TRUE(SafeNodeReceiverClassFromString(QString()).isNull());
    EXPECT_EQ(log.total(), 0);
}

TEST(PLPluginKinds, EffectClassesOutsideTheirListsCreateNothingAndLog)
{
    {
        PLLogCapture log;
        EXPECT_EQ(SafeCustomVidFXClassFromString("PLLUTMixer"), "PLLUTMixer");
        EXPECT_EQ(SafeCustomVidFXClassFromString("PLLUTMaskMixer"), "PLLUTMaskMixer");
        // Guards against two effect names leading to the same result, which the check for a
        // non-empty answer alone would not notice.
        EXPECT_NE(SafeNumFXClassFromString("Smooth"), SafeNumFXClassFromString("SmoothWrap"));
        EXPECT_TRUE(SafeNumFXClassFromString("Smooth"));
        EXPECT_EQ(log.total(), 0);
    }
    // "PLLUTFooMixer" has the beginning and end of a valid name, so matching by pattern instead of
    // by list would let it through.
    for (const char* name : {"plLUTMixer", "PLLUTFooMixer", "VidFXObject"}) {
        PLLogCapture log;
        EXPECT_TRUE(SafeCustomVidFXClassFromString(name).isNull()) << name;
        EXPECT_EQ(log.count((QByteArray("*****************ERR: SafeCustomVidFXClassFromString UNRECOGNZED ") + name).constData()), 1);
    }
    // The trailing space in "Smooth " shows that names are compared as given, without trimming.
    for (const char* name : {"smooth", "Smooth ", "NumFXObject"}) {
        PLLogCapture log;
        EXPECT_FALSE(SafeNumFXClassFromString(name)) << name;
        EXPECT_EQ(log.count("*****************ERR: SafeNumFXClassFromString UNRECOGNZED"), 1) << name;
    }
}
