/*
 * Pins down the results of the string helpers for control keys, regular expressions, file paths,
 * OSC addresses and small edits. Most checks sit in tables of input and expected result, walked by
 * one loop that streams the row's input so that a failure names its row. The tests share no state
 * and may run in any order; only the modification-date check touches the disk, inside a temporary
 * directory of its own.
 */
#include "ui/controls/additions/StringAdditions.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// QString's == takes null and empty as equal, so comparing with N accepts both; checks that need a
// real null call isNull() instead.
const QString N;   // null: "no result"
QString S(const char* s) { return QString::fromUtf8(s); }
} // namespace

TEST(StringAdditions, InputKeyProtocol)
{
    using Test = bool (*)(const QString&);
    // The predicates share one signature, so a function pointer per row lets one table cover them
    // all. Rejected keys mark where a rule ends: "pos_X" passes, while "_X" has nothing before the
    // suffix, "a_X_X" holds it twice and "pos_x" has the wrong case.
    const struct {
        Test test;
        const char* key;
        bool expected;
    } cases[] = {
        {denotesBPMInput, "tempo_MirxBPM", true},      {denotesBPMInput, "MIRXBPM", true},
        {denotesBPMInput, "BPM", false},               {denotesLogSliderInput, "gain logslider", true},
        {denotesMeasPosInput, "Measure_Position", true}, {denotesMeasPosInput, "measure position", true},
        {denotesMeasPosInput, "MeasurePos", false},    {denotesXYPointInput, "proxy", true},
        {denotesXYPointInput, "x", false},             {denotesRectInput, "cropRect", true},
        {denotesFontMenu, "titleFONTMENU", true},      {denotesFXFilePathInput, "layerfilepath", true},
        {denotesFXFilePathInput, "mylayerFilePath", false},
        {denotesXPointInput, "pos_X", true},           {denotesXPointInput, "_X", false},
        {denotesXPointInput, "a_X_X", false},          {denotesXPointInput, "pos_x", false},
        {denotesYPointInput, "pos_Y", true},           {denotesZPointInput, "pos_Z", true},
        {denotesKeltStruct, "a_KeltStruct", true},     {denotesKeltStruct, "_KeltStruct", false},
        {denotesDMXUniverseInput, "_DMX", true},       {denotesDMXUniverseInput, "out_DMX_DMX", false},
        {denotesMultiButtonStruct, "Pads MultiButton 4x2", true},
        {denotesMultiButtonStruct, "Pads_multibutton_12X34", true},
        {denotesMultiButtonStruct, "MultiButton 4x2", true},
        {denotesMultiButtonStruct, "MultiButton4x2", false},   // 14 characters
        {denotesMultiButtonStruct, "Pads MultiButton 4 by 2", false},
        {denotesMultiSliderStruct, "Faders MultiSlider 8 x 1", true},
        {denotesMultiSliderStruct, "Pads MultiButton 4x2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(S(c.key)), c.expected) << c.key;

    EXPECT_EQ(stringByDeletingXPointProtocol("pos_X"), "pos");
    // The text is cut at the first "_Y", not the last: "a_Yb_Y" leaves "a", not "a_Yb".
    EXPECT_EQ(stringByDeletingYPointProtocol("a_Yb_Y"), "a");
    EXPECT_EQ(stringByDeletingZPointProtocol("posZ"), N);
    // Nothing stands before the suffix, and the result is null rather than empty.
    EXPECT_TRUE(stringByDeletingXPointProtocol("_X").isNull());
    EXPECT_EQ(stringByDeletingMultiButtonProtocol("Pads MultiButton 4x2"), "Pads ");
    EXPECT_EQ(stringByDeletingMultiButtonProtocol("MultiButton 4x2"), "MultiButton 4x2");
    EXPECT_TRUE(stringByDeletingMultiSliderProtocol("Pads MultiButton 4x2").isNull());
    // The greedy .* takes "Grid " with its blank, so the separator class after it matches nothing;
    // "10" and "16" are the digit groups, and " x " falls to [_ x-]*.
    EXPECT_EQ(captureComponentsMatchedByRegex("Grid MultiButton 10 x 16",
                                              "(.*[^_ -]*)[_ -]*MultiButton[_ -]*([0-9]+)[_ x-]*([0-9]+)$"),
              (QStringList{"Grid MultiButton 10 x 16", "Grid ", "10", "16"}));
    EXPECT_EQ(captureComponentsMatchedByRegex("Pads_MultiButton_12x34",
                                              "(.*[^_ -]*)[_ -]*MultiButton[_ -]*([0-9]+)[_ x-]*([0-9]+)$"),
              (QStringList{"Pads_MultiButton_12x34", "Pads_", "12", "34"}));
    EXPECT_TRUE(collidesWithDedicatedDS("MIDI"));
    EXPECT_TRUE(collidesWithDedicatedDS("Dedicated DMX"));
    EXPECT_FALSE(collidesWithDedicatedDS("midi"));
}

TEST(StringAdditions, RegularExpressions)
{
    EXPECT_TRUE(isMatchedByRegex("cue 12", "[0-9]+"));
    EXPECT_FALSE(isMatchedByRegex("cue", "[0-9]+"));
    // A null pattern, like the one below that does not compile, counts as no match.
    EXPECT_FALSE(isMatchedByRegex("cue", N));
    EXPECT_FALSE(isMatchedByRegex("cue", "(("));

    // A non-empty result starts with the whole input, not with the matched part: in the "(x)?(b)"
    // row only "b" matches, yet the first element is "ab". colorFromRGBString relies on this when
    // it drops the first element.
    const struct {
        const char* string;
        const char* pattern;
        QStringList expected;
    } captures[] = {
        {"a1b22", "[0-9]+", {"a1b22", "1", "22"}},        // no groups: every match
        {"a1b22", "([a-z])([0-9]+)", {"a1b22", "a", "1"}},   // groups of the first match only
        {"ab", "(x)?(b)", {"ab", "b"}},                   // a group that took no part is skipped
        {"1", "1", {}},                                  // one character: null
        {"abc", "[0-9]", {}},
        {"abc", "((", {}},
    };
    for (const auto& c : captures)
        EXPECT_EQ(captureComponentsMatchedByRegex(S(c.string), S(c.pattern)), c.expected) << c.string << " " << c.pattern;
    EXPECT_EQ(captureComponentsMatchedByRegex("ABC", "(b)", QRegularExpression::CaseInsensitiveOption),
              (QStringList{"ABC", "B"}));

    // A separator at the very start yields an empty first component, as in "-1:2", so callers that
    // want the last numbers must count from the end. Text without a separator comes back as the
    // only component.
    const struct {
        const char* string;
        QStringList expected;
    } splits[] = {
        {"1:2:3", {"1", "2", "3"}},
        {"-1:2", {"", "1", "2"}},
        {"12", {"12"}},
        {"1PLREGEXREPLACESEPPL2", {"1", "2"}},   // the sentinel splits too
    };
    for (const auto& c : splits)
        EXPECT_EQ(componentsSeparatedByRegex(S(c.string), "[^0-9]+"), c.expected) << c.string;
    // An invalid pattern gives an empty list, unlike a valid one that finds no separator, which
    // gives the whole text.
    EXPECT_TRUE(componentsSeparatedByRegex("1:2", "((").isEmpty());
}

TEST(StringAdditions, Paths)
{
    // The last part of the from path is a file name and does not count as a level: from
    // "/a/x/f.txt" the folder is "/a/x", one step up reaches the shared "/a", and "b/d.png"
    // follows.
    const struct {
        const char* from;
        const char* to;
        QString expected;
    } rel[] = {
        {"/a/x/f.txt", "/a/b/d.png", "../b/d.png"},
        {"/a/b/f.txt", "/a/b/c/d.png", "./c/d.png"},
        {"/a/b/c/f.txt", "/a/d.png", "../../d.png"},
        {"rel/f.txt", "/a/d.png", "/a/d.png"},   // nothing in common: the target as it is
        {"/a/f.txt", "/a/f.txt", N},
    };
    for (const auto& c : rel)
        EXPECT_EQ(relativePathTo(S(c.from), S(c.to)), c.expected) << c.from << " -> " << c.to;
    EXPECT_EQ(mutablePathComponents("/a//b/"), (QStringList{"/", "a", "b"}));
    EXPECT_EQ(trimExtraSlashFromEnd("/a/b//"), "/a/b/");
    EXPECT_EQ(trimExtraSlashFromEnd(""), "");
    EXPECT_EQ(startsWithSlash(""), "/");
    EXPECT_EQ(startsWithSlash("/a"), "/a");
    EXPECT_EQ(filePathNameSortMethod("/x/beta.mov", "/a/Alpha.mov"), 1);
    // Only the last component is compared, without regard to case, so different folders and
    // "ALPHA" against "alpha" still tie.
    EXPECT_EQ(filePathNameSortMethod("/x/ALPHA.mov", "/a/alpha.mov"), 0);

    QTemporaryDir dir;
    const QString older = dir.filePath("older"), newer = dir.filePath("newer");
    for (const QString& p : {older, newer}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Both files were created moments apart, so one is dated back a full day to make the order
    // certain. setFileTime needs an open file.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(filePathModDateSortMethod(older, newer), -1);
    EXPECT_EQ(filePathModDateSortMethod(newer, older), 1);
    EXPECT_EQ(filePathModDateSortMethod(older, dir.filePath("missing")), 0);
}

TEST(StringAdditions, OSCAddresses)
{
    EXPECT_EQ(stringByDeletingFirstAndLastSlashes("/a/b/"), "a/b");
    EXPECT_EQ(stringByDeletingFirstAndLastSlashes("/"), "");
    // "/" gives an empty text, while "" below gives null.
    EXPECT_FALSE(stringByDeletingFirstAndLastSlashes("/").isNull());
    EXPECT_TRUE(stringByDeletingFirstAndLastSlashes("").isNull());
    EXPECT_EQ(stringByDeletingFirstPathComponent("/MIDI/ch. 1/note 60"), "/ch. 1/note 60");
    EXPECT_EQ(stringByDeletingFirstPathComponent("/MIDI/"), "");
    EXPECT_TRUE(stringByDeletingFirstPathComponent("/").isNull());
    EXPECT_EQ(stringByDeletingAllButFirstTwoPathComponents("/MIDI/ch. 1/note 60"), "/MIDI/ch. 1");
    EXPECT_EQ(stringByDeletingAllButFirstTwoPathComponents("/MIDI"), "/MIDI");
    EXPECT_TRUE(isEqualToOrBelowOSCAddress("/a/b", "/a/b"));
    EXPECT_TRUE(isEqualToOrBelowOSCAddress("/a/b/c", "/a/b"));
    // Sharing leading characters is not enough: the match has to end at a slash or at the end of
    // the address.
    EXPECT_FALSE(isEqualToOrBelowOSCAddress("/a/bc", "/a/b"));
    EXPECT_FALSE(isEqualToOrBelowOSCAddress("/a/b", N));

    // The last underscore splits address from index, so "/a_b_3" gives "/a_b" and 3. Text that is
    // not a number reads as index 0, but an empty index fails.
    const struct {
        const char* key;
        bool ok;
        const char* address;
        int index;
    } refs[] = {
        {"/layer/1/pos_2", true, "/layer/1/pos", 2},
        {"/a_b_3", true, "/a_b", 3},
        {"/a_x", true, "/a", 0},
        {"noindex", false, "", 0},
        {"/a_", false, "", 0},
    };
    for (const auto& c : refs) {
        // Preset values show that a failed parse leaves both outputs as they were.
        QString address = "untouched";
        int index = -7;
        EXPECT_EQ(M5OSCQueryNodeValueRefParseOSCAddress(S(c.key), &address, &index), c.ok) << c.key;
        EXPECT_EQ(address, c.ok ? S(c.address) : S("untouched")) << c.key;
        EXPECT_EQ(index, c.ok ? c.index : -7) << c.key;
    }
    int index = 0;
    EXPECT_FALSE(M5OSCQueryNodeValueRefParseOSCAddress("/a_1", nullptr, &index));
    EXPECT_EQ(M5OSCQueryNodeValueRefKeyByRenamingAddressFrom("/a/b_1", "/a", "/z"), "/z/b_1");
    EXPECT_EQ(M5OSCQueryNodeValueRefKeyByRenamingAddressFrom("/a_4", "/a", "/z"), "/z_4");
    EXPECT_TRUE(M5OSCQueryNodeValueRefKeyByRenamingAddressFrom("/ab_1", "/a", "/z").isNull());

    // The leftmost number runs fastest: "/a/1/b/2" to "/a/3/b/5" gives 3 x 4 = 12 addresses, with
    // the second number moving on after the first has gone from 1 to 3. Numbers may run downwards,
    // and texts that differ outside the numbers give an empty list.
    const struct {
        const char* from;
        const char* to;
        QStringList expected;
    } ranges[] = {
        {"/k/note 64", "/k/note 61", {"/k/note 64", "/k/note 63", "/k/note 62", "/k/note 61"}},
        {"/MIDI/ch. 1/note 61", "/MIDI/ch. 1/note 64",
         {"/MIDI/ch. 1/note 61", "/MIDI/ch. 1/note 62", "/MIDI/ch. 1/note 63", "/MIDI/ch. 1/note 64"}},
        {"/x/8", "/x/12", {"/x/8", "/x/9", "/x/10", "/x/11", "/x/12"}},   // whole numbers
        {"/a/1/b/2", "/a/3/b/5",
         {"/a/1/b/2", "/a/2/b/2", "/a/3/b/2", "/a/1/b/3", "/a/2/b/3", "/a/3/b/3",
          "/a/1/b/4", "/a/2/b/4", "/a/3/b/4", "/a/1/b/5", "/a/2/b/5", "/a/3/b/5"}},
        {"/ctrl [7]", "/ctrl [7]", {"/ctrl [7]"}},
        {"/a/1", "/b/2", {}},
        {"/a", "/a", {}},
        {"/x/0", "/x/99999", {}},   // more than kMaxInterimAddresses
    };
    for (const auto& c : ranges)
        EXPECT_EQ(calculateInterimAddresses(S(c.from), S(c.to)), c.expected) << c.from << " -> " << c.to;
}

TEST(StringAdditions, SmallOperations)
{
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral("\t Layer 2 ")), QStringLiteral("Layer 2 "));
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral("\nLayer")), QStringLiteral("\nLayer"));
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral(" \t ")), QString(""));
    EXPECT_EQ(stringByDeletingPrependedWhitespaces(QStringLiteral("Cam")), QStringLiteral("Cam"));
    EXPECT_EQ(stringByPrependingString("b", "a"), "ab");
    EXPECT_TRUE(startsWithString("/MIDI/x", "/MIDI"));
    // An empty prefix does not match, unlike with QString::startsWith.
    EXPECT_FALSE(startsWithString("/MIDI/x", ""));
    EXPECT_FALSE(startsWithString("x/MIDI", "/MIDI"));
    EXPECT_EQ(range("abc").length, 3);
    EXPECT_EQ(range("abc").location, 0);
    EXPECT_EQ(lastChar("ab"), "b");
    EXPECT_TRUE(lastChar("").isNull());
}
