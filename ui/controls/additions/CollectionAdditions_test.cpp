/*
 * Checks the collection helpers on small literal values, without widgets or shared fixtures. Most
 * cases compare a whole resulting container with the expected one, so a stray or lost entry fails
 * as surely as a wrong value. Where a function changes its argument, later steps in the same test
 * build on that result, so their order matters.
 */
#include "ui/controls/additions/CollectionAdditions.h"

#include <gtest/gtest.h>

#include <memory>

TEST(CollectionAdditions, IdentityNotEquality)
{
    // Equal text in two separate allocations, so a comparison by value would wrongly find b in a
    // list holding only a.
    auto a = std::make_shared<QString>("cue"), b = std::make_shared<QString>("cue");
    QList<std::shared_ptr<QString>> list{a};
    EXPECT_EQ(indexOfIdenticalPtr(list, a), 0);
    EXPECT_EQ(indexOfIdenticalPtr(list, b), kNotFound);   // equal, not the same
    EXPECT_EQ(indexOfIdenticalPtr(list, std::shared_ptr<QString>()), kNotFound);
    EXPECT_FALSE(removeIdenticalPtr(list, b));
    EXPECT_EQ(list.size(), 1);
    // The list is now a, b, a; removing a takes index 0 and leaves b, a, which is why the last
    // element is still a.
    list << b << a;
    EXPECT_TRUE(containsIdenticalPtr(list, b));
    EXPECT_TRUE(removeIdenticalPtr(list, a));   // the first one only
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.last(), a);
}

TEST(CollectionAdditions, PropertyListCollections)
{
    QVariantList dicts;
    addDictIfNotEqualToContents(dicts, {{"a", 1}});
    addDictIfNotEqualToContents(dicts, {{"a", 1}});
    addDictIfNotEqualToContents(dicts, {{"a", 2}});
    EXPECT_EQ(dicts.size(), 2);

    // A valid QVariant whose type is nullptr_t, unlike QVariant(), whose type is invalid and would
    // make the removal do nothing.
    const QVariant marker = QVariant::fromValue(nullptr);
    QVariantMap snap{{"keep", 1},
                     {"gone", marker},
                     {"inner", QVariantMap{{"x", marker}, {"list", QVariantList{1, marker, QVariantList{marker, 2}}}}}};
    // Removes the marker at each level: "gone" at the top, "x" one level down, and the entries in
    // both lists, turning [1, marker, [marker, 2]] into [1, [2]].
    recursivelyRemoveObjectsOfClass(snap, marker.metaType());
    const QVariantMap expected{{"keep", 1}, {"inner", QVariantMap{{"list", QVariantList{1, QVariantList{2}}}}}};
    EXPECT_EQ(snap, expected);
    QVariantList lists{1, QVariantList{marker}, QVariantMap{{"l", QVariantList{}}}};
    // The second element goes whole, while the map stays and only loses its "l" entry, leaving [1,
    // {}].
    recursivelyRemoveObjectsOfClass(lists, QMetaType::fromType<QVariantList>());   // removed, not entered
    EXPECT_EQ(lists, (QVariantList{1, QVariantMap()}));
    recursivelyRemoveObjectsOfClass(lists, QMetaType());
    EXPECT_EQ(lists.size(), 2);

    const QVariantList nested{1, QVariantMap{{"a", QVariantList{2}}}};
    EXPECT_EQ(deepMutableCopy(nested), nested);

    QVariantMap into{{"a", QVariantMap{{"x", 1}, {"y", 1}}}, {"b", 1}};
    // "x" and "b" survive because the incoming dictionary does not mention them; "y" is
    // overwritten and "c" is new.
    recursivelyAddThisDict(into, {{"a", QVariantMap{{"y", 2}}}, {"c", 3}});
    EXPECT_EQ(into, (QVariantMap{{"a", QVariantMap{{"x", 1}, {"y", 2}}}, {"b", 1}, {"c", 3}}));
}

TEST(CollectionAdditions, PointInputsAndColours)
{
    // Each row gives the function, the keys to search, the key to start from and the expected
    // answer. The false rows cover a start key of the wrong axis or letter case and a twin with a
    // different base.
    const struct {
        bool (*test)(const QStringList&, const QString&);
        QStringList keys;
        const char* key;
        bool expected;
    } cases[] = {
        {containsStringDenotingYInputForXInput, {"pos_y"}, "pos_X", true},
        {containsStringDenotingYInputForXInput, {"pos_Y"}, "pos_X", true},
        {containsStringDenotingYInputForXInput, {"pos_Y"}, "pos_x", false},   // not an x input
        {containsStringDenotingYInputForXInput, {"other_Y"}, "pos_X", false},
        {containsStringDenotingXInputForYInput, {"pos_x"}, "pos_Y", true},
        {containsStringDenotingZInputForXInput, {"pos_Z"}, "pos_X", true},
        {containsStringDenotingZInputForYInput, {"pos_z"}, "pos_Y", true},
        {containsStringDenotingZInputForYInput, {"pos_z"}, "pos_X", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(c.keys, c.key), c.expected) << c.key << " in " << c.keys.join(',').toStdString();

    const QColor opaque = rgbaColorFromContents({0.5, 0.25, 1});
    ASSERT_TRUE(opaque.isValid());
    EXPECT_EQ(opaque, opaque.toRgb());
    EXPECT_FLOAT_EQ(opaque.alphaF(), 1);
    // QColor stores alpha in 16 bits, so 0.5 comes back as about 0.500008 and needs a tolerance.
    EXPECT_NEAR(rgbaColorFromContents({0.5, 0.25, 1, 0.5}).alphaF(), 0.5, 1e-3);
    EXPECT_FALSE(rgbaColorFromContents({0.5, 0.25}).isValid());
}

TEST(CollectionAdditions, ThemeDictionaries)
{
    // Hue 0 at full saturation and value is pure red, so the converted colour can be compared with
    // Qt::red.
    const QColor hsv = QColor::fromHsvF(0, 1, 1);   // a colour in another space
    QVariantMap theme{{"fill", QColor(Qt::black)}, {"textAttribs", QVariantMap{{"NSFont", "Helvetica"}, {"size", 10}}},
                      {"frame", 1}};
    recursivelyFixColorsWhileAddingThisDict(
        theme, {{"fill", hsv}, {"new", hsv}, {"textAttribs", QVariantMap{{"size", 12}}}, {"frame", QVariantMap{{"w", 2}}}});
    // QColor's equality also compares the colour spec, so this fails if the stored colour is still
    // HSV.
    EXPECT_EQ(theme.value("fill").value<QColor>(), theme.value("fill").value<QColor>().toRgb());
    EXPECT_EQ(theme.value("fill").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(theme.value("new").value<QColor>(), theme.value("new").value<QColor>().toRgb());
    EXPECT_EQ(theme.value("textAttribs"), QVariant(QVariantMap{{"NSFont", "Helvetica"}, {"size", 12}}));   // merged
    EXPECT_EQ(theme.value("frame"), QVariant(QVariantMap{{"w", 2}}));

    QVariantMap d{{"k", 1}};
    safeSetObject(d, QVariant(), "k");   // leaves the value in place
    // The default QString is a null key, so the 2 is not stored under any key.
    safeSetObject(d, 2, QString());
    EXPECT_EQ(d, (QVariantMap{{"k", 1}}));
    safeSetObject(d, 3, "k");
    EXPECT_EQ(d.value("k"), 3);

    addObjects(d, {1, 2}, {"a"});   // lengths differ: nothing
    EXPECT_EQ(d.size(), 1);
    // "k" keeps the 3 stored above, as addObjects touches only the keys it is given.
    addObjects(d, {1, 2}, {"a", "b"});
    EXPECT_EQ(d, (QVariantMap{{"k", 3}, {"a", 1}, {"b", 2}}));
}
