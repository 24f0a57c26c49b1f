/*
 * Checks the rules behind a control surface's inspector: how typed names become keys, which item
 * and expression kinds exist, the order of rows, the JSON form of a layout and the entries a
 * pop-up offers for a value. The tests call free functions and compare their results, so they need
 * no panel or plugin, and none depends on another. Where cases run in a loop, the input is
 * streamed into the failure message so that the failing row can be told.
 */
#include "plugins/control-surface/models/ControlSurfaceInspRules.h"

#include <gtest/gtest.h>

#include <limits>

#include <QVariantList>

using namespace ControlSurfaceInspRules;

TEST(ControlSurfaceInspRules, TypedNamesBecomeKeys)
{
    struct Case {
        const char* typed;
        const char* item;
        const char* expression;
    };
    // For "3 kick/drum" the slash goes and the space becomes an underscore; an item key also loses
    // its leading digit, while an expression key keeps it. Digits further in survive, so "12ab3"
    // gives the item key "ab3". Two spaces give two underscores.
    const Case cases[] = {
        {"3 kick/drum", "_kickdrum", "3_kickdrum"},
        {"123", "", "123"},                 // an item keeps its key (empty is refused)
        {"4/#*,?[]{}", "", "4"},
        {"12ab3", "ab3", "12ab3"},
        {"level", "level", "level"},
        {"a b  c", "a_b__c", "a_b__c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanedItemKey(QString::fromUtf8(c.typed)), QString::fromUtf8(c.item)) << c.typed;
        EXPECT_EQ(cleanedExpressionKey(QString::fromUtf8(c.typed)), QString::fromUtf8(c.expression)) << c.typed;
    }
    // Lossy ASCII: what has no ASCII form goes, the rest stays.
    EXPECT_EQ(cleanedItemKey(QStringLiteral("caf\u00e9 1")), QStringLiteral("caf_1"));
    // Nothing is left of this name. QString compares null and empty as equal, so the check accepts
    // either.
    EXPECT_EQ(cleanedItemKey(QStringLiteral("\u00e9")), QString());
}

TEST(ControlSurfaceInspRules, MenusHoldEveryKindOnce)
{
    QStringList titles, tags;
    for (const ItemKind& k : itemKinds()) {
        titles << QString::fromLatin1(k.title);
        tags << QString::fromLatin1(k.classTag);
    }
    EXPECT_EQ(titles, (QStringList{"Slider", "Button", "Multi-Button", "Multi-Slider", "Pop-Up Button", "Color Wheel", "Text Field", "2D Position"}));
    // The set drops duplicates, so equal sizes mean that no class tag occurs twice.
    EXPECT_EQ(tags.size(), QSet<QString>(tags.begin(), tags.end()).size());
    // The size is asserted because at(3) below would be out of range on a shorter list.
    ASSERT_EQ(expressionKinds().size(), 4);
    EXPECT_STREQ(expressionKinds().at(0).baseKey, "Float_Expr");
    EXPECT_STREQ(expressionKinds().at(3).baseKey, "Color_Expr");
}

TEST(ControlSurfaceInspRules, IndexRowMapRunsEitherWay)
{
    EXPECT_EQ(indexRowMap(3, false), (QList<int>{0, 1, 2}));
    EXPECT_EQ(indexRowMap(3, true), (QList<int>{2, 1, 0}));
    EXPECT_TRUE(indexRowMap(0, true).isEmpty());
}

TEST(ControlSurfaceInspRules, JSONLayoutDropsRawDataAtAnyDepthAndReadsBack)
{
    // Byte arrays sit at three depths: at the top, in an item's map and in a list inside that map.
    // The explicit length of 2 is needed because the first byte is zero and would otherwise end
    // the string.
    const QVariantMap layout{
        {"classArray", QVariantList{"Slider"}},
        {"keyArray", QVariantList{"s"}},
        {"blob", QByteArray("\x00\x01", 2)},
        {"uiBuilder", QVariantMap{{"s", QVariantMap{{"minRange", 0.0}, {"maxRange", 10.0}, {"arch", QByteArray("x")},
                                                    {"rcvrs", QVariantList{QByteArray("y"), QVariantMap{{"a", true}}}}}}}},
        {"exprSnapArray", QVariantList{}},
        {"exprKeyArray", QVariantList{}},
    };
    const QByteArray text = layoutJSON(layout);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains('\n'));   // pretty-printed
    const auto back = layoutFromJSON(text);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->contains("blob"));
    const QVariantMap s = back->value("uiBuilder").toMap().value("s").toMap();
    EXPECT_FALSE(s.contains("arch"));
    EXPECT_EQ(s.value("maxRange").toDouble(), 10.0);
    // The list held a byte array and a map; the byte array is taken out rather than replaced by a
    // null, so one element remains.
    EXPECT_EQ(s.value("rcvrs").toList().size(), 1);
    EXPECT_EQ(back->value("keyArray").toList(), QVariantList{"s"});
    EXPECT_TRUE(back->value("exprKeyArray").toList().isEmpty());
    // An absent key would also read as an empty list, so this line is what proves that the empty
    // array was kept.
    EXPECT_TRUE(back->contains("exprKeyArray"));
}

TEST(ControlSurfaceInspRules, JSONThatIsNoObjectIsRefusedWithAReason)
{
    // Valid JSON with an array or a string at its root is refused just like text that is empty,
    // cut short or followed by a stray brace.
    for (const char* bad : {"", "[1,2]", "\"x\"", "{\"a\":", "nonsense", "{\"a\":1}}"}) {
        QString why;
        EXPECT_FALSE(layoutFromJSON(QByteArray(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
    QString why;
    // One byte over the limit. Blanks alone are no JSON object either, so the wording checked next
    // shows that the size was the reason.
    EXPECT_FALSE(layoutFromJSON(QByteArray(kMaxLayoutFileBytes + 1, ' '), &why));
    EXPECT_TRUE(why.contains("larger"));
    // An empty object is enough here; the arrays of a layout are not demanded at this stage.
    EXPECT_TRUE(layoutFromJSON(QByteArray("{}")));
}

TEST(ControlSurfaceInspRules, DroppedIntegersGiveTheirPopUpEntries)
{
    const auto titles = [](const QList<PopUpEntry>& entries) {
        QStringList out;
        for (const auto& e : entries)
            out << e.title;
        return out;
    };
    // No listed values, so the entries have to come from the minimum and maximum.
    const auto none = std::optional<QList<OSCValue::Ptr>>();
    // Minimum 1, maximum 3: entries 1 to 3, carrying 32-bit integers for type 1.
    auto entries = popUpEntriesForValue(none, OSCValue::createWithInt(1), OSCValue::createWithInt(3), 1);
    EXPECT_EQ(titles(entries), (QStringList{"1", "2", "3"}));
    ASSERT_TRUE(entries.at(2).value);
    EXPECT_EQ(entries.at(2).value->type(), OSCValInt);
    EXPECT_EQ(entries.at(2).value->intValue(), 3);
    // Only a maximum of 20: the 16 from 4, 64-bit for type 5.
    entries = popUpEntriesForValue(none, nullptr, OSCValue::createWithInt(20), 5);
    // 20 - 16 = 4, so the entries run from 4 to 19 and leave out the maximum, unlike the case with
    // both limits, which includes it.
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries.first().title, "4");
    EXPECT_EQ(entries.last().title, "19");
    EXPECT_EQ(entries.last().value->type(), OSCValLongLong);
    EXPECT_EQ(entries.last().value->longLongValue(), 19);
    // Neither: 0..15; a string type carries nothing; a minimum over the maximum: none.
    entries = popUpEntriesForValue(none, nullptr, nullptr, 3);
    EXPECT_EQ(entries.size(), 16);
    EXPECT_EQ(entries.first().title, "0");
    EXPECT_FALSE(entries.first().value);
    EXPECT_TRUE(popUpEntriesForValue(none, OSCValue::createWithInt(5), OSCValue::createWithInt(4), 1).isEmpty());
    // A range too wide for a menu: the 16 from the minimum.
    entries = popUpEntriesForValue(none, OSCValue::createWithInt(0), OSCValue::createWithInt(1 << 30), 1);
    EXPECT_EQ(entries.size(), 16);
    // Remote ranges at the ends of 64 bits: a signed difference would wrap to a small width and
    // the menu would try to list billions of entries.
    entries = popUpEntriesForValue(none, OSCValue::createWithDouble(-9.0e18), OSCValue::createWithDouble(9.0e18), 5);
    // Each limit fits into a signed 64-bit integer, but their distance of 1.8e19 does not.
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries.first().title, "-9000000000000000000");
    entries = popUpEntriesForValue(none, OSCValue::createWithLongLong(std::numeric_limits<qint64>::max() - 3),
                                   OSCValue::createWithLongLong(std::numeric_limits<qint64>::max() - 1), 5);
    EXPECT_LE(entries.size(), 16);
    entries = popUpEntriesForValue(none, nullptr, OSCValue::createWithDouble(-9.0e18), 5);
    // The 16 entries end one below the maximum, so the subtraction has to hold far below zero too.
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries.last().title, "-9000000000000000001");
    // Listed values win, titled with their text.
    const QList<OSCValue::Ptr> listed{OSCValue::createWithString("low"), OSCValue::createWithInt(7)};
    entries = popUpEntriesForValue(listed, OSCValue::createWithInt(1), OSCValue::createWithInt(3), 1);
    EXPECT_EQ(titles(entries), (QStringList{"low", "7"}));
    // Compares the pointers: the entry carries the listed value itself, and the range 1 to 3 plays
    // no part.
    EXPECT_EQ(entries.at(1).value, listed.at(1));
}
