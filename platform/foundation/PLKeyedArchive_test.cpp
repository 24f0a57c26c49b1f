/*
 * Checks the keyed-archive reader and writer from both sides: hand-built object tables go through
 * PLPropertyList::write to reach the reader without the writer, and values go through
 * archivedDataWithRootObject and back. The helpers assemble one sound 19-entry archive; most
 * refusal cases swap a single entry or key of it and name the error expected, while limits on
 * depth and count use generated tables. The last three tests compare readings inside a
 * ReadReuseScope with what a separate reading gives. Entries refer to one another by position, so
 * the order of the shared layout is part of what the tests rely on.
 */
#include "platform/foundation/PLKeyedArchive.h"

#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLGuardedBytes.h"

#include <QDateTime>
#include <QPointF>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The wrapper type matters: a bare qint64 in the same place is an ordinary number to the reader,
// and several refusal cases depend on that difference.
QVariant uid(quint64 v)
{
    return QVariant::fromValue(PLPropertyListUID{v});
}

// Makes the entry that an object's "$class" points at. It carries no "$class" of its own, so it
// describes a class and is not an object of one.
QVariantMap classRecord(const QString& name, const QStringList& chain)
{
    return {{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), chain}};
}

// Strings passed here end in "Z", so the result doesn't depend on the machine's time zone;
// ISODateWithMs keeps the fraction that the date cases compare.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// The root defaults to 1 because entry 0 is by convention "$null". Neither the root nor the
// references in `objects` are checked, which lets the refusal cases build archives that point
// nowhere; passing 0 makes a nil root.
QVariantMap archiveOf(const QVariantList& objects, quint64 root = 1)
{
    return {{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
            {QStringLiteral("$version"), qint64(100000)},
            {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(root)}}},
            {QStringLiteral("$objects"), objects}};
}

// Uses the property-list writer and not PLKeyedArchive, so a mistake shared by the archive's own
// writer and reader can't hide in these tests.
QByteArray bytesOf(const QVariantMap& archive, PLPropertyListFormat format = PLPropertyListFormat::Binary)
{
    return PLPropertyList::write(archive, format);
}

// The layout the platform's archiver writes for a project's version record and a snapshot:
// mutable classes, numbers inline, one string shared by two entries.
QVariantList archiverLayout()
{
    const QStringList dictChain{QStringLiteral("NSMutableDictionary"), QStringLiteral("NSDictionary"), QStringLiteral("NSObject")};
    // Positions: 0 "$null", 1 the root dictionary, 2 to 6 its keys, 7 the date, 9 the string, 11
    // the array, 13 the data, 16 to 18 the array's elements; the class records are at 8, 10, 12,
    // 14 and 15. That makes 19 entries, so an appended one lands at 19. Tests replace and refer to
    // entries by these numbers: add new ones at the end, or each number after the insertion
    // shifts. The root pairs keys with objects by place, so "vsn" (3) and "again" (6) both lead to
    // the string at 9.
    return {
        QStringLiteral("$null"),
        QVariantMap{{QStringLiteral("NS.keys"), QVariantList{uid(2), uid(3), uid(4), uid(5), uid(6)}},
                    {QStringLiteral("NS.objects"), QVariantList{uid(7), uid(9), uid(11), uid(13), uid(9)}},
                    {QStringLiteral("$class"), uid(15)}},
        QStringLiteral("dt"), QStringLiteral("vsn"), QStringLiteral("lyrs"), QStringLiteral("blob"), QStringLiteral("again"),
        QVariantMap{{QStringLiteral("NS.time"), 631152000.25}, {QStringLiteral("$class"), uid(8)}},
        classRecord(QStringLiteral("NSDate"), {QStringLiteral("NSDate"), QStringLiteral("NSObject")}),
        QVariantMap{{QStringLiteral("NS.string"), QStringLiteral("6.0.0")}, {QStringLiteral("$class"), uid(10)}},
        classRecord(QStringLiteral("NSMutableString"), {QStringLiteral("NSMutableString"), QStringLiteral("NSString"), QStringLiteral("NSObject")}),
        QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(16), uid(17), uid(18)}}, {QStringLiteral("$class"), uid(12)}},
        classRecord(QStringLiteral("NSMutableArray"), {QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"), QStringLiteral("NSObject")}),
        QVariantMap{{QStringLiteral("NS.data"), QByteArray("\x01\x02", 2)}, {QStringLiteral("$class"), uid(14)}},
        classRecord(QStringLiteral("NSMutableData"), {QStringLiteral("NSMutableData"), QStringLiteral("NSData"), QStringLiteral("NSObject")}),
        classRecord(QStringLiteral("NSMutableDictionary"), dictChain),
        qint64(42), true, 2.5,
    };
}

// What a reader must make of archiverLayout(). NS.time counts seconds from 2001-01-01 UTC:
// 631152000.25 is 7305 days of 86 400 seconds, which is 20 years with five leap days, plus 250 ms.
// Change the two together.
const QVariantMap kArchiverLayoutValue{
    {QStringLiteral("dt"), utc("2021-01-01T00:00:00.250Z")},
    {QStringLiteral("vsn"), QStringLiteral("6.0.0")},
    {QStringLiteral("lyrs"), QVariantList{qint64(42), true, 2.5}},
    {QStringLiteral("blob"), QByteArray("\x01\x02", 2)},
    {QStringLiteral("again"), QStringLiteral("6.0.0")},
};

} // namespace

TEST(PLKeyedArchive, RoundTripsPlainValues)
{
    // Picked for the edges: dates on both sides of 2001, one with a fraction before it, the two
    // ends of qint64, bytes that start with a zero (hence the explicit length), equal strings in
    // one list, empty containers, and text that is non-ASCII or empty.
    const QVariantMap tree{
        {QStringLiteral("dt"), utc("2024-03-05T06:07:08.123Z")},
        {QStringLiteral("vsn"), QStringLiteral("6.0.0")},
        {QStringLiteral("far"), utc("2300-01-01T00:00:00Z")},
        {QStringLiteral("old"), utc("1950-01-01T00:00:00.500Z")},
        {QStringLiteral("ints"), QVariantList{qint64(0), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}},
        {QStringLiteral("real"), -0.125},
        {QStringLiteral("flags"), QVariantList{true, false}},
        {QStringLiteral("data"), QByteArray("\x00zz", 3)},
        {QStringLiteral("same"), QVariantList{QStringLiteral("r"), QStringLiteral("r")}},
        {QStringLiteral("empty"), QVariantMap{{QStringLiteral("list"), QVariantList{}}, {QStringLiteral("map"), QVariantMap{}}}},
        {QStringLiteral("texts"), QStringList{QStringLiteral("ünï"), QString(QLatin1String(""))}},
    };
    PLError error;
    const QByteArray data = PLKeyedArchive::archivedDataWithRootObject(tree, &error);
    ASSERT_FALSE(data.isEmpty()) << qPrintable(error.localizedDescription());
    ASSERT_TRUE(data.startsWith("bplist00"));

    // Looks at the written form with the plain property-list reader, since a round trip alone
    // would also pass if writer and reader agreed on a wrong layout.
    const QVariantMap raw = PLPropertyList::read(data).toMap();
    EXPECT_EQ(raw.value(QStringLiteral("$archiver")).toString(), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(raw.value(QStringLiteral("$version")), QVariant(qint64(100000)));
    const QVariantList objects = raw.value(QStringLiteral("$objects")).toList();
    ASSERT_FALSE(objects.isEmpty());
    EXPECT_EQ(objects.first(), QVariant(QStringLiteral("$null")));
    const QVariant root = raw.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
    ASSERT_TRUE(root.canConvert<PLPropertyListUID>());
    // Follows the chain by hand: "$top" root reference, then the entry it numbers, then that
    // entry's "$class" reference to the class record. QList::value gives an invalid QVariant for a
    // bad position, so a wrong reference fails the expectation below instead of stopping the run.
    const QVariantMap rootObject = objects.value(qsizetype(root.value<PLPropertyListUID>().value)).toMap();
    const QVariantMap rootClass =
        objects.value(qsizetype(rootObject.value(QStringLiteral("$class")).value<PLPropertyListUID>().value)).toMap();
    EXPECT_EQ(rootClass.value(QStringLiteral("$classname")).toString(), QStringLiteral("NSDictionary"));

    const QVariant back = PLKeyedArchive::unarchiveObjectWithData(data, &error);
    ASSERT_TRUE(back.isValid()) << qPrintable(error.localizedDescription());
    QVariantMap expected = tree;
    // A QStringList is archived as an array like any other and comes back as a QVariantList, so
    // the expected tree holds that type in its place.
    expected.insert(QStringLiteral("texts"), QVariantList{QStringLiteral("ünï"), QString(QLatin1String(""))});
    EXPECT_EQ(back, QVariant(expected));
    // QVariant compares numbers across types, so a bool read as 1 or an integer read as another
    // width would still pass the comparison above. The stored types need checks of their own.
    EXPECT_EQ(back.toMap().value(QStringLiteral("ints")).toList().at(1).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.toMap().value(QStringLiteral("flags")).toList().at(0).metaType().id(), QMetaType::Bool);

    // The root need not be a dictionary: text, a number and nested arrays with an empty one
    // innermost must come back as they were.
    for (const QVariant& other : {QVariant(QStringLiteral("only text")), QVariant(qint64(7)),
                                  QVariant(QVariantList{QVariantList{QVariantList{}}})})
        EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(PLKeyedArchive::archivedDataWithRootObject(other)), other);
}

TEST(PLKeyedArchive, ReadsTheArchiversOwnLayoutInBothForms)
{
    // The references survive in both written forms, so one table must give the same value whether
    // it was stored as binary or as XML.
    for (auto format : {PLPropertyListFormat::Binary, PLPropertyListFormat::XML}) {
        PLError error;
        const QVariant v = PLKeyedArchive::unarchiveObjectWithData(bytesOf(archiveOf(archiverLayout()), format), &error);
        EXPECT_EQ(v, QVariant(kArchiverLayoutValue)) << qPrintable(error.localizedDescription());
    }
}

TEST(PLKeyedArchive, RefusesWhatIsNotPlainOrNotSound)
{
    const QVariantList layout = archiverLayout();
    // Copies the layout and replaces one entry, so what the reader refuses can be put down to that
    // entry. The position must exist already, as o[index] does not extend the list.
    auto with = [&](qsizetype index, const QVariant& replacement) {
        QVariantList o = layout;
        o[index] = replacement;
        return bytesOf(archiveOf(o));
    };
    const QByteArray notAllowed = [&] {
        QVariantList o = layout;
        o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
        // Entry 13 is the value of the root's "blob" key, so the reader meets the class while
        // reading the root. An appended object that nothing referred to would not show whether it
        // is refused in use.
        o[13] = QVariantMap{{QStringLiteral("NSRGB"), QByteArray("1 0 0")}, {QStringLiteral("$class"), uid(19)}};
        return bytesOf(archiveOf(o));
    }();

    // Nested arrays, each holding the next: depth `n`.
    auto deep = [](int n) {
        QVariantList o{QStringLiteral("$null"), classRecord(QStringLiteral("NSArray"), {QStringLiteral("NSArray")})};
        // Array i sits at position 2 + i and refers to 3 + i, the place the next one will take;
        // the last is empty, which ends the chain. With n = 3 the arrays are 2, 3 and 4, and 4
        // holds nothing.
        for (int i = 0; i < n; ++i)
            o.append(QVariantMap{{QStringLiteral("NS.objects"), i + 1 < n ? QVariantList{uid(quint64(o.size() + 1))} : QVariantList{}},
                                 {QStringLiteral("$class"), uid(1)}});
        return bytesOf(archiveOf(o, 2));
    };
    // Each array holds the one after it twice: 2^n values from n objects.
    auto doubling = [](int n) {
        QVariantList o{QStringLiteral("$null"), classRecord(QStringLiteral("NSArray"), {QStringLiteral("NSArray")})};
        // The table grows by one entry a step while the tree it stands for doubles: array i is
        // reached 2^i times. A reader that bounded the table's length alone would accept 40 small
        // entries and then try to build about 2^40 values.
        for (int i = 0; i < n; ++i) {
            const quint64 next = quint64(o.size() + 1);
            o.append(QVariantMap{{QStringLiteral("NS.objects"), i + 1 < n ? QVariantList{uid(next), uid(next)} : QVariantList{}},
                                 {QStringLiteral("$class"), uid(1)}});
        }
        return bytesOf(archiveOf(o, 2));
    };

    // An allowed object `n` arrays down whose field `f` nests `fieldDepth` lists (or dictionaries)
    // deep: each nesting is within what a property list may hold, together they are not.
    auto deepField = [](int n, int fieldDepth, bool maps) {
        // Wraps the number 1 in `fieldDepth` containers held inline in the field, so this part of
        // the depth comes from the property list itself and not from references.
        QVariant f = qint64(1);
        for (int i = 0; i < fieldDepth; ++i)
            f = maps ? QVariant(QVariantMap{{QStringLiteral("a"), f}}) : QVariant(QVariantList{f});
        QVariantList o{QStringLiteral("$null"), classRecord(QStringLiteral("NSArray"), {QStringLiteral("NSArray")}),
                       classRecord(QStringLiteral("MirxThing"), {QStringLiteral("MirxThing")})};
        // The arrays take positions 3 to 2 + n and the last refers to 3 + n, where the allowed
        // object goes next. With n = 400 the last array is 402 and the object 403; appending
        // anything between the loop and the object would break that link.
        for (int i = 0; i < n; ++i)
            o.append(QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(quint64(o.size() + 1))}},
                                 {QStringLiteral("$class"), uid(1)}});
        o.append(QVariantMap{{QStringLiteral("f"), f}, {QStringLiteral("$class"), uid(2)}});
        return bytesOf(archiveOf(o, 3));
    };
    // The allowed object at 19 with the given fields, as the root.
    auto thing = [&](const QVariantMap& fields) {
        // The root is set to 20, so the layout's own dictionary at 1 isn't part of the tree read.
        // The entries before 19 stay in the table and can still be referred to by the fields; a
        // field holding uid(20) refers to the object itself.
        QVariantList o = layout;
        o.append(classRecord(QStringLiteral("MirxThing"), {QStringLiteral("MirxThing")}));   // 19
        QVariantMap t = fields;
        t.insert(QStringLiteral("$class"), uid(19));
        o.append(t);                                                                          // 20
        return bytesOf(archiveOf(o, 20));
    };
    auto archiveWith = [&](const QString& key, const QVariant& value) {
        // Inserting under a key the map already has replaces its value, so the rest of the
        // envelope stays sound.
        QVariantMap a = archiveOf(layout);
        a.insert(key, value);
        return bytesOf(a);
    };
    // Built to stand in at position 11, the value of "lyrs"; class 12 is the layout's
    // NSMutableArray record.
    auto array = [](const QVariantList& refs) {
        return QVariantMap{{QStringLiteral("NS.objects"), refs}, {QStringLiteral("$class"), uid(12)}};
    };
    // An invalid QVariant leaves the field out altogether, which is how the cases below write `{}`
    // for a missing list; an empty QVariantList is a field that is present and has no elements.
    auto rootDict = [](const QVariant& keys, const QVariant& objects) {
        QVariantMap m{{QStringLiteral("$class"), uid(15)}};
        if (keys.isValid())
            m.insert(QStringLiteral("NS.keys"), keys);
        if (objects.isValid())
            m.insert(QStringLiteral("NS.objects"), objects);
        return m;
    };
    // The same two lists the layout's root has, so a case that passes one of them differs from the
    // sound dictionary just by the list left out.
    const QVariantList fiveKeys{uid(2), uid(3), uid(4), uid(5), uid(6)};
    const QVariantList fiveObjects{uid(7), uid(9), uid(11), uid(13), uid(9)};
    // An object with at most one field; as in rootDict, an invalid value means the field is
    // absent. `cls` is not checked, so it may point at "$null" or past the table.
    auto classed = [](const char* key, const QVariant& value, quint64 cls) {
        QVariantMap m{{QStringLiteral("$class"), uid(cls)}};
        if (value.isValid())
            m.insert(QLatin1String(key), value);
        return m;
    };

    // An allowed object whose one field lists shared arrays worth just under the cap on values,
    // then enough plain values to pass it.
    const QByteArray inlinePastTheCap = [] {
        constexpr int n = 22;   // arrays at 3 .. 3 + n - 1, each holding the next twice
        QVariantList o{QStringLiteral("$null"), classRecord(QStringLiteral("NSArray"), {QStringLiteral("NSArray")}),
                       classRecord(QStringLiteral("MirxThing"), {QStringLiteral("MirxThing")})};
        // The array k places from the end has the size of two copies of array k - 1 plus itself.
        // The last one (k = 0) is empty and counts as 1 value, the one before it 3, the next 7.
        for (int i = 0; i < n; ++i) {
            const quint64 next = quint64(o.size() + 1);
            o.append(QVariantMap{{QStringLiteral("NS.objects"), i + 1 < n ? QVariantList{uid(next), uid(next)} : QVariantList{}},
                                 {QStringLiteral("$class"), uid(1)}});
        }
        // The array k from the end stands for 2^(k+1) - 1 values: 21, 20, 19, 18 and 16 add up
        // to 7 995 387 of the 8 000 000 allowed.
        QVariantList f;
        // The last array is at 24, so k maps to position 24 - k: 21 gives 3, the first array, and
        // 16 gives 8.
        for (int k : {21, 20, 19, 18, 16})
            f.append(uid(quint64(3 + n - 1 - k)));
        // Brings the total to at least 7 995 387 + 20 000 = 8 015 387, past the cap. These numbers
        // are inline in the field, so the case fails to be refused if a reader counts just what it
        // reaches through references.
        for (int i = 0; i < 20000; ++i)
            f.append(qint64(1));
        o.append(QVariantMap{{QStringLiteral("f"), f}, {QStringLiteral("$class"), uid(2)}});
        // The allowed object was appended last, at 25, and is the root.
        return bytesOf(archiveOf(o, quint64(o.size() - 1)));
    }();

    using E = PLKeyedArchive::ErrorCode;
    // One row per refusal. `name` labels a failing row in the test's output, and `text` need only
    // be part of the message, so wording around it may change. Bounds are probed at the edge: the
    // layout has 19 entries, so 18 is the last valid reference and 19 the first refused. A class
    // reference is stricter, as 0 is refused there while an object reference of 0 means nil. The
    // NaN date has its own row because NaN is neither below nor above a limit and would pass a
    // check written as those two comparisons.
    const struct {
        const char* name;
        QByteArray bytes;
        E code;
        const char* text;
    } cases[] = {
        // The archive around the objects.
        {"a plain property list", bytesOf(QVariantMap{{QStringLiteral("a"), 1}}), E::ErrorNotAnArchive, "not a keyed archive"},
        {"a list at the top", PLPropertyList::write(QVariantList{QStringLiteral("NSKeyedArchiver")}, PLPropertyListFormat::Binary),
         E::ErrorNotAnArchive, "not a keyed archive"},
        {"another archiver", archiveWith(QStringLiteral("$archiver"), QStringLiteral("NSArchiver")), E::ErrorNotAnArchive,
         "not a keyed archive"},
        {"objects that are not a list", archiveWith(QStringLiteral("$objects"), QVariantMap{}), E::ErrorNotAnArchive,
         "not a keyed archive"},
        {"a top that is not a dictionary", archiveWith(QStringLiteral("$top"), QVariantList{uid(1)}), E::ErrorNotAnArchive,
         "not a keyed archive"},
        {"an archive without a root", [&] { QVariantMap a = archiveOf(layout); a.remove(QStringLiteral("$top")); return bytesOf(a); }(),
         E::ErrorNotAnArchive, "not a keyed archive"},
        {"a root that is not a reference", archiveWith(QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), qint64(1)}}),
         E::ErrorNotAnArchive, "without a root object"},
        // References.
        {"reference past the object table", with(11, array({uid(999)})), E::ErrorBadReference, "object reference 999 out of range"},
        {"reference at the object table's size", with(11, array({uid(19)})), E::ErrorBadReference, "object reference 19 out of range"},
        {"array element that is not a reference", with(11, array({qint64(16)})), E::ErrorMalformed, "expected an object reference"},
        {"array that holds itself", with(11, array({uid(11)})), E::ErrorCycle, "refers back to itself"},
        {"dictionary that holds its parent", with(11, array({uid(1)})), E::ErrorCycle, "refers back to itself"},
        {"nil inside an array", with(11, array({uid(0)})), E::ErrorMalformed, "nil inside a collection"},
        {"nil as a dictionary key", with(1, rootDict(QVariantList{uid(0)}, QVariantList{uid(7)})), E::ErrorMalformed,
         "nil inside a collection"},
        {"nil as a dictionary value", with(1, rootDict(QVariantList{uid(2)}, QVariantList{uid(0)})), E::ErrorMalformed,
         "nil inside a collection"},
        {"a list in the object table", with(16, QVariantList{}), E::ErrorMalformed, "unexpected value in the object table"},
        {"a reference in the object table", with(16, uid(17)), E::ErrorMalformed, "unexpected value in the object table"},
        // Classes.
        {"an object without a class", with(9, QVariantMap{{QStringLiteral("NS.string"), QStringLiteral("x")}}), E::ErrorMalformed,
         "object without a class"},
        {"a class that is not a reference", with(9, QVariantMap{{QStringLiteral("NS.string"), QStringLiteral("x")},
                                                                {QStringLiteral("$class"), qint64(10)}}),
         E::ErrorMalformed, "object without a class"},
        {"class reference to $null", with(9, classed("NS.string", QStringLiteral("x"), 0)), E::ErrorBadReference,
         "class reference 0 out of range"},
        {"class reference past the table", with(9, classed("NS.string", QStringLiteral("x"), 19)), E::ErrorBadReference,
         "class reference 19 out of range"},
        {"class reference to a string", with(12, QStringLiteral("NSMutableArray")), E::ErrorMalformed, "is not a class"},
        {"class without a name", with(12, QVariantMap{{QStringLiteral("$classname"), qint64(3)}}), E::ErrorMalformed,
         "is not a class"},
        {"an object of a class not allowed", notAllowed, E::ErrorClassNotAllowed, "\"NSColor\", which is not allowed"},
        // The plain classes' fields.
        {"array without NS.objects", with(11, QVariantMap{{QStringLiteral("$class"), uid(12)}}), E::ErrorMalformed,
         "NSMutableArray without NS.objects"},
        {"dictionary without keys", with(1, rootDict({}, fiveObjects)), E::ErrorMalformed, "with unmatched keys and objects"},
        {"dictionary without objects", with(1, rootDict(fiveKeys, {})), E::ErrorMalformed, "with unmatched keys and objects"},
        {"keys and objects of different lengths", with(1, rootDict(QVariantList{uid(2)}, QVariantList{})), E::ErrorMalformed,
         "with unmatched keys and objects"},
        {"dictionary key that is a number", with(2, qint64(5)), E::ErrorUnsupportedValue, "dictionary key is not a string"},
        {"string without its text", with(9, classed("NS.string", {}, 10)), E::ErrorMalformed, "NSMutableString without its text"},
        {"string whose text is a number", with(9, classed("NS.string", qint64(6), 10)), E::ErrorMalformed,
         "NSMutableString without its text"},
        {"data without its bytes", with(13, classed("NS.data", {}, 14)), E::ErrorMalformed, "NSMutableData without its bytes"},
        {"data that refers to a string", with(13, classed("NS.data", uid(2), 14)), E::ErrorMalformed,
         "NSMutableData without its bytes"},
        {"data that refers past the table", with(13, classed("NS.data", uid(99), 14)), E::ErrorBadReference, "out of range"},
        {"date without NS.time", with(7, classed("NS.time", {}, 8)), E::ErrorMalformed, "NSDate without NS.time"},
        {"date whose time is text", with(7, classed("NS.time", QStringLiteral("soon"), 8)), E::ErrorMalformed,
         "NSDate without NS.time"},
        {"date that is NaN", with(7, classed("NS.time", std::numeric_limits<double>::quiet_NaN(), 8)), E::ErrorUnsupportedValue,
         "date out of range"},
        {"date past what a date holds", with(7, classed("NS.time", 1.5e13, 8)), E::ErrorUnsupportedValue, "date out of range"},
        {"date before what a date holds", with(7, classed("NS.time", qint64(-20'000'000'000'000), 8)), E::ErrorUnsupportedValue,
         "date out of range"},
        // Fields of an allowed class.
        {"allowed object with a field past the table", thing({{QStringLiteral("r"), uid(99)}}), E::ErrorBadReference,
         "object reference 99 out of range"},
        {"allowed object that refers to itself", thing({{QStringLiteral("me"), uid(20)}}), E::ErrorCycle, "refers back to itself"},
        {"allowed object with lists nested too deep", deepField(400, 200, false), E::ErrorTooDeep, "archive nested too deep"},
        {"allowed object with dictionaries nested too deep", deepField(400, 200, true), E::ErrorTooDeep, "archive nested too deep"},
        // Limits.
        {"nesting past the limit", deep(PLPropertyList::kMaxDepth + 5), E::ErrorTooDeep, "archive nested too deep"},
        {"shared references expanding to 2^40 values", doubling(40), E::ErrorTooManyObjects, "too many objects"},
        {"allowed object whose plain fields pass the cap", inlinePastTheCap, E::ErrorTooManyObjects, "too many objects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PLGuardedBytes guarded(c.bytes);
        PLError error;
        // MirxThing is allowed for all rows, since those with fields of an allowed class need it.
        // The NSColor row must still be refused, which shows that allowing one class doesn't open
        // the others.
        EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(guarded.bytes(), &error, {QStringLiteral("MirxThing")}).isValid());
        const QString text = error.localizedDescription();
        // These refusals come after the property list itself has been read, so they carry the
        // archive's own domain.
        EXPECT_EQ(error.domain, QStringLiteral("PLKeyedArchive"));
        EXPECT_EQ(error.code, c.code) << qPrintable(text);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << qPrintable(text);
        // The refused class must also be available as data, so a caller need not take it out of
        // the message text.
        if (c.code == E::ErrorClassNotAllowed) {
            EXPECT_EQ(error.userInfo.value(QStringLiteral("className")).toString(), QStringLiteral("NSColor"));
        }
    }
    // Pairs with the refused depth of kMaxDepth + 5, so a reader that turned down all deep nesting
    // would fail here. The margin of 5 on each side means the exact level at which it stops isn't
    // fixed by this test.
    EXPECT_TRUE(PLKeyedArchive::unarchiveObjectWithData(deep(PLPropertyList::kMaxDepth - 5)).isValid());
    // 400 arrays with a field 100 deep must be read, while the same arrays with one 200 deep are
    // refused above. What counts is the sum of both kinds of nesting, for lists and for
    // dictionaries alike.
    for (bool maps : {false, true})
        EXPECT_TRUE(PLKeyedArchive::unarchiveObjectWithData(deepField(400, 100, maps), nullptr, {QStringLiteral("MirxThing")}).isValid());
    // A string may keep its text as UTF-8 bytes.
    EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(with(9, classed("NS.bytes", QByteArray("6.0.0"), 10))),
              QVariant(kArchiverLayoutValue));
    // A nil root is no error.
    {
        PLError error;
        EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(bytesOf(archiveOf(layout, 0)), &error).isValid());
        // The returned value is invalid for a nil root as well as for a failure, so the error is
        // what tells a caller which of them happened.
        EXPECT_EQ(error.code, 0);
    }

    PLError error;
    // These bytes aren't a property list at all, so the failure belongs to the layer below and
    // must keep that layer's domain.
    EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(QByteArray("not an archive"), &error).isValid());
    EXPECT_EQ(error.domain, QStringLiteral("PLPropertyList"));
}

TEST(PLKeyedArchive, AllowedClassesComeBackAsObjectsAndRoundTrip)
{
    QVariantList o = archiverLayout();
    o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
    o.append(QStringLiteral("sRGB"));                                                                           // 20
    // The fields cover the ways a value can be held: bytes and a number inline, a reference to the
    // string at 20, and a reference to "$null". The object takes the place of the layout's data at
    // 13 and so comes back under "blob".
    o[13] = QVariantMap{{QStringLiteral("NSRGB"), QByteArray("1 0 0.5")}, {QStringLiteral("NSColorSpace"), qint64(2)},
                        {QStringLiteral("NSName"), uid(20)}, {QStringLiteral("NSCatalog"), uid(0)},
                        {QStringLiteral("$class"), uid(19)}};
    const QByteArray bytes = bytesOf(archiveOf(o));

    PLError error;
    const QVariant v = PLKeyedArchive::unarchiveObjectWithData(bytes, &error, {QStringLiteral("NSColor")});
    ASSERT_TRUE(v.isValid()) << qPrintable(error.localizedDescription());
    const QVariant blob = v.toMap().value(QStringLiteral("blob"));
    ASSERT_TRUE(blob.canConvert<PLKeyedObject>());
    const PLKeyedObject colour = blob.value<PLKeyedObject>();
    EXPECT_EQ(colour.className, QStringLiteral("NSColor"));
    EXPECT_EQ(colour.classes, (QStringList{QStringLiteral("NSColor"), QStringLiteral("NSObject")}));
    // "$class" is not among the fields, and "NSName" holds the string and no longer a reference.
    // "NSCatalog" stays as a key with an invalid value: nil is accepted in an allowed object's
    // field, though it is refused inside an array or dictionary.
    EXPECT_EQ(colour.fields, (QVariantMap{{QStringLiteral("NSRGB"), QByteArray("1 0 0.5")},
                                          {QStringLiteral("NSColorSpace"), qint64(2)},
                                          {QStringLiteral("NSName"), QStringLiteral("sRGB")},
                                          {QStringLiteral("NSCatalog"), QVariant()}}));

    const QByteArray again = PLKeyedArchive::archivedDataWithRootObject(v, &error);
    ASSERT_FALSE(again.isEmpty()) << qPrintable(error.localizedDescription());
    // Compares values and not bytes, as the new table may number its entries differently. The
    // invalid "NSCatalog" has to survive the writing for the two to be equal.
    EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(again, &error, {QStringLiteral("NSColor")}), v);
    // Allowed for one reader is not allowed for the next.
    EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(again, &error).isValid());
    EXPECT_EQ(error.code, PLKeyedArchive::ErrorClassNotAllowed);
}

TEST(PLKeyedArchive, RefusesToArchiveWhatItCannotRead)
{
    // In turn: a nil root, a missing value inside a list, a type with no plain form, and an object
    // whose field is named "$class", which would collide with the key that holds its class
    // reference.
    for (const QVariant& bad : {QVariant(), QVariant(QVariantList{1, QVariant()}),
                                QVariant(QVariantMap{{QStringLiteral("p"), QPointF(1, 1)}}),
                                QVariant::fromValue(PLKeyedObject{QStringLiteral("X"), {}, {{QStringLiteral("$class"), 1}}})}) {
        PLError error;
        EXPECT_TRUE(PLKeyedArchive::archivedDataWithRootObject(bad, &error).isEmpty());
        EXPECT_EQ(error.domain, QStringLiteral("PLKeyedArchive"));
        EXPECT_EQ(error.code, PLKeyedArchive::ErrorUnsupportedValue);
    }
}

// Within a reuse scope a large buffer read again answers as its first reading did (value and
// error), while a changed copy, other allowed classes and a reading after the scope read afresh.
TEST(PLKeyedArchive, AReuseScopeAnswersAsTheFirstReadingDid)
{
    QVariantMap big;
    // 2000 distinct keys and values can't be shared in the table, which takes the archive past the
    // size checked below.
    for (int i = 0; i < 2000; ++i)
        big.insert(QStringLiteral("key %1").arg(i), QStringLiteral("value %1").arg(i));
    PLError error;
    const QByteArray bytes = PLKeyedArchive::archivedDataWithRootObject(big, &error);
    ASSERT_GT(bytes.size(), 16 * 1024);
    QVariantList o = archiverLayout();
    o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
    // The long text serves just to make the archive large; the class at 19 is what gets it refused
    // or allowed.
    o.append(QString(20000, QLatin1Char('c')));                                                                 // 20
    o[13] = QVariantMap{{QStringLiteral("NSName"), uid(20)}, {QStringLiteral("$class"), uid(19)}};
    const QByteArray colour = bytesOf(archiveOf(o));
    ASSERT_GT(colour.size(), 16 * 1024);

    const PLKeyedArchive::ReadReuseScope scope;
    // Round 0 is the first reading in this scope and round 1 repeats it on the same buffers. Each
    // call gets a fresh PLError, so an error left from an earlier call can't pass for the right
    // answer.
    for (int round = 0; round < 2; ++round) {
        PLError e;
        EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(bytes, &e), QVariant(big));
        EXPECT_TRUE(e.domain.isEmpty());
        PLError refused;
        EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(colour, &refused).isValid());
        EXPECT_EQ(refused.code, PLKeyedArchive::ErrorClassNotAllowed);
        PLError allowed;
        // The same buffer was refused a moment ago with no classes allowed. An answer looked up by
        // buffer alone would repeat that refusal, so the list of classes has to be part of what is
        // matched.
        EXPECT_TRUE(PLKeyedArchive::unarchiveObjectWithData(colour, &allowed, {QStringLiteral("NSColor")}).isValid());
        EXPECT_TRUE(allowed.domain.isEmpty());
    }
    // A copy changed in place is a new buffer: it is read, not answered from the first reading.
    QByteArray changed = bytes;
    // `changed` shares its bytes with `bytes` until this write, which makes QByteArray detach into
    // a buffer of its own; the original stays as it was. The next check asks just for a different
    // result, be it an error or another value.
    changed[changed.size() / 2] = '\xff';
    const QVariant fresh = PLKeyedArchive::unarchiveObjectWithData(changed, &error);
    EXPECT_NE(fresh, QVariant(big));
    {
        const PLKeyedArchive::ReadReuseScope inner;   // shares the outer one
        PLError e;
        EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(bytes, &e), QVariant(big));
    }
    // The inner scope has ended by now, and its end must leave the outer one usable.
    EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(bytes), QVariant(big));
}

// Small archives with the same bytes as one read before in a scope answer as a reading of their
// own would: another list of allowed classes is its own answer, and changed bytes are read anew.
TEST(PLKeyedArchive, ASmallArchiveInAScopeAnswersAsItsOwnReadingWould)
{
    QVariantList o = archiverLayout();
    o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
    o[13] = QVariantMap{{QStringLiteral("NSName"), QStringLiteral("red")}, {QStringLiteral("$class"), uid(19)}};
    const QByteArray colour = bytesOf(archiveOf(o));
    const QByteArray plain = bytesOf(archiveOf(archiverLayout()));
    // The last 8 bytes of a binary property list give the position of its offset table. All ones
    // point far past the end, so the data has the right length and beginning and still can't be
    // read.
    const QByteArray broken = plain.left(plain.size() - 8) + QByteArray(8, '\xff');
    ASSERT_LT(colour.size(), 16 * 1024);
    const QStringList allowed{QStringLiteral("NSColor")};

    struct Answer {
        QVariant value;
        QString domain;
        qint64 code;
        bool operator==(const Answer&) const = default;
    };
    const auto read = [](const QByteArray& bytes, const QStringList& classes = {}) {
        PLError e;
        const QVariant v = PLKeyedArchive::unarchiveObjectWithData(bytes, &e, classes);
        return Answer{v, e.domain, e.code};
    };
    // These readings are made before the scope exists, so nothing can have been reused for them.
    // Moving the scope above this line would leave the test comparing reused answers with one
    // another.
    const Answer plainOut = read(plain), refused = read(colour), coloured = read(colour, allowed), bad = read(broken);
    ASSERT_EQ(plainOut.value, QVariant(kArchiverLayoutValue));
    ASSERT_EQ(refused.code, PLKeyedArchive::ErrorClassNotAllowed);
    ASSERT_TRUE(coloured.value.isValid());
    ASSERT_FALSE(bad.domain.isEmpty());

    const PLKeyedArchive::ReadReuseScope scope;
    for (int round = 0; round < 2; ++round) {
        // Separate buffers of equal bytes, as two clips read from one file hold.
        EXPECT_EQ(read(QByteArray(plain.constData(), plain.size())), plainOut) << round;
        // Equal bytes with two different lists of allowed classes, read in turn: the refusal and
        // the object must not take each other's place in either round.
        EXPECT_EQ(read(QByteArray(colour.constData(), colour.size())), refused) << round;
        EXPECT_EQ(read(QByteArray(colour.constData(), colour.size()), allowed), coloured) << round;
        EXPECT_EQ(read(QByteArray(broken.constData(), broken.size())), bad) << round;
        // fromRawData wraps the bytes of `plain` without owning them, so `plain` must outlive
        // whatever keeps such an array. It is declared before the scope and is therefore destroyed
        // after it.
        EXPECT_EQ(read(QByteArray::fromRawData(plain.constData(), plain.size())), plainOut) << round;
    }
    QByteArray changed = plain;
    // The new text has the same length, so the positions inside the binary form stay valid and the
    // archive still reads. The check after it makes sure that the text was found and replaced.
    changed.replace(QByteArrayLiteral("6.0.0"), QByteArrayLiteral("7.1.0"));
    ASSERT_NE(changed, plain);
    EXPECT_EQ(read(changed).value.toMap().value(QStringLiteral("vsn")), QVariant(QStringLiteral("7.1.0")));
}

// Archives read ahead side by side answer as reading them one by one does: values, a refusal and
// a broken one; small ones and repeats are left to the plain way.
TEST(PLKeyedArchive, ArchivesReadAheadAnswerAsReadOneByOne)
{
    QList<QByteArray> archives;
    // The five differ in their number of entries (1500 to 1504) and in their values, so an answer
    // handed to the wrong archive shows up as a difference. Positions in the list matter below: 0
    // to 4 are these, 5 the refused class, 6 the broken one, 7 the small one and 8 the repeat.
    for (int n = 0; n < 5; ++n) {
        QVariantMap big;
        for (int i = 0; i < 1500 + n; ++i)
            big.insert(QStringLiteral("key %1").arg(i), QVariantList{i, QStringLiteral("value %1").arg(n)});
        archives.append(PLKeyedArchive::archivedDataWithRootObject(big));
    }
    QVariantList o = archiverLayout();
    o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
    o.append(QString(20000, QLatin1Char('c')));                                                                 // 20
    o[13] = QVariantMap{{QStringLiteral("NSName"), uid(20)}, {QStringLiteral("$class"), uid(19)}};
    archives.append(bytesOf(archiveOf(o)));                 // a class nobody allowed
    // Zeroes the 32-byte trailer of the binary form and the 8 bytes before it, keeping the size,
    // so it is still a large archive and fails only when it is read.
    archives.append(archives.first().left(archives.first().size() - 40) + QByteArray(40, '\0'));   // broken
    archives.append(PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{QStringLiteral("small"), 1}}));
    // Copying a QByteArray shares its buffer, so this is the very buffer of entry 0 and not merely
    // equal bytes.
    archives.append(archives.first());                      // the same buffer twice

    struct Answer {
        QVariant value;
        QString domain;
        qint64 code;
    };
    const auto answers = [&archives] {
        QList<Answer> out;
        for (const QByteArray& a : archives) {
            PLError e;
            const QVariant v = PLKeyedArchive::unarchiveObjectWithData(a, &e);
            out.append({v, e.domain, e.code});
        }
        return out;
    };
    // Has to run before the scope opens, as the baseline of independent readings.
    const QList<Answer> plain = answers();
    ASSERT_TRUE(plain[0].value.isValid());
    ASSERT_EQ(plain[5].code, PLKeyedArchive::ErrorClassNotAllowed);
    ASSERT_FALSE(plain[6].domain.isEmpty());
    PLKeyedArchive::ReadReuseScope scope;
    // What is read ahead is kept for the calling thread, so the readings to compare are made on
    // this same thread. The archive list also keeps the buffers alive throughout.
    scope.readAhead(archives);
    const QList<Answer> ahead = answers();
    for (qsizetype i = 0; i < archives.size(); ++i) {
        EXPECT_EQ(ahead[i].value, plain[i].value) << i;
        EXPECT_EQ(ahead[i].domain, plain[i].domain) << i;
        EXPECT_EQ(ahead[i].code, plain[i].code) << i;
    }
    // Allowed classes are not what was read ahead: that reading goes the plain way.
    PLError e;
    EXPECT_TRUE(PLKeyedArchive::unarchiveObjectWithData(archives[5], &e, {QStringLiteral("NSColor")}).isValid());
}
