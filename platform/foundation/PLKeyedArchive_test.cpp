#include "platform/foundation/PLKeyedArchive.h"

#include "platform/foundation/PLPropertyList.h"

#include <QDateTime>
#include <QPointF>

#include <gtest/gtest.h>

#include <limits>

namespace {

QVariant uid(quint64 v)
{
    return QVariant::fromValue(PLPropertyListUID{v});
}

QVariantMap classRecord(const QString& name, const QStringList& chain)
{
    return {{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), chain}};
}

QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

QVariantMap archiveOf(const QVariantList& objects, quint64 root = 1)
{
    return {{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
            {QStringLiteral("$version"), qint64(100000)},
            {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(root)}}},
            {QStringLiteral("$objects"), objects}};
}

QByteArray bytesOf(const QVariantMap& archive, PLPropertyListFormat format = PLPropertyListFormat::Binary)
{
    return PLPropertyList::write(archive, format);
}

// The layout the platform's archiver writes for a project's version record and a snapshot:
// mutable classes, numbers inline, one string shared by two entries.
QVariantList archiverLayout()
{
    const QStringList dictChain{QStringLiteral("NSMutableDictionary"), QStringLiteral("NSDictionary"), QStringLiteral("NSObject")};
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

    const QVariantMap raw = PLPropertyList::read(data).toMap();
    EXPECT_EQ(raw.value(QStringLiteral("$archiver")).toString(), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(raw.value(QStringLiteral("$version")), QVariant(qint64(100000)));
    const QVariantList objects = raw.value(QStringLiteral("$objects")).toList();
    ASSERT_FALSE(objects.isEmpty());
    EXPECT_EQ(objects.first(), QVariant(QStringLiteral("$null")));
    const QVariant root = raw.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
    ASSERT_TRUE(root.canConvert<PLPropertyListUID>());
    const QVariantMap rootObject = objects.value(qsizetype(root.value<PLPropertyListUID>().value)).toMap();
    const QVariantMap rootClass =
        objects.value(qsizetype(rootObject.value(QStringLiteral("$class")).value<PLPropertyListUID>().value)).toMap();
    EXPECT_EQ(rootClass.value(QStringLiteral("$classname")).toString(), QStringLiteral("NSDictionary"));

    const QVariant back = PLKeyedArchive::unarchiveObjectWithData(data, &error);
    ASSERT_TRUE(back.isValid()) << qPrintable(error.localizedDescription());
    QVariantMap expected = tree;
    expected.insert(QStringLiteral("texts"), QVariantList{QStringLiteral("ünï"), QString(QLatin1String(""))});
    EXPECT_EQ(back, QVariant(expected));
    EXPECT_EQ(back.toMap().value(QStringLiteral("ints")).toList().at(1).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.toMap().value(QStringLiteral("flags")).toList().at(0).metaType().id(), QMetaType::Bool);

    for (const QVariant& other : {QVariant(QStringLiteral("only text")), QVariant(qint64(7)),
                                  QVariant(QVariantList{QVariantList{QVariantList{}}})})
        EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(PLKeyedArchive::archivedDataWithRootObject(other)), other);
}

TEST(PLKeyedArchive, ReadsTheArchiversOwnLayoutInBothForms)
{
    for (auto format : {PLPropertyListFormat::Binary, PLPropertyListFormat::XML}) {
        PLError error;
        const QVariant v = PLKeyedArchive::unarchiveObjectWithData(bytesOf(archiveOf(archiverLayout()), format), &error);
        EXPECT_EQ(v, QVariant(kArchiverLayoutValue)) << qPrintable(error.localizedDescription());
    }
}

TEST(PLKeyedArchive, RefusesWhatIsNotPlainOrNotSound)
{
    const QVariantList layout = archiverLayout();
    auto with = [&](qsizetype index, const QVariant& replacement) {
        QVariantList o = layout;
        o[index] = replacement;
        return bytesOf(archiveOf(o));
    };
    const QByteArray notAllowed = [&] {
        QVariantList o = layout;
        o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
        o[13] = QVariantMap{{QStringLiteral("NSRGB"), QByteArray("1 0 0")}, {QStringLiteral("$class"), uid(19)}};
        return bytesOf(archiveOf(o));
    }();

    // Nested arrays, each holding the next: depth `n`.
    auto deep = [](int n) {
        QVariantList o{QStringLiteral("$null"), classRecord(QStringLiteral("NSArray"), {QStringLiteral("NSArray")})};
        for (int i = 0; i < n; ++i)
            o.append(QVariantMap{{QStringLiteral("NS.objects"), i + 1 < n ? QVariantList{uid(quint64(o.size() + 1))} : QVariantList{}},
                                 {QStringLiteral("$class"), uid(1)}});
        return bytesOf(archiveOf(o, 2));
    };
    // Each array holds the one after it twice: 2^n values from n objects.
    auto doubling = [](int n) {
        QVariantList o{QStringLiteral("$null"), classRecord(QStringLiteral("NSArray"), {QStringLiteral("NSArray")})};
        for (int i = 0; i < n; ++i) {
            const quint64 next = quint64(o.size() + 1);
            o.append(QVariantMap{{QStringLiteral("NS.objects"), i + 1 < n ? QVariantList{uid(next), uid(next)} : QVariantList{}},
                                 {QStringLiteral("$class"), uid(1)}});
        }
        return bytesOf(archiveOf(o, 2));
    };

    using E = PLKeyedArchive::ErrorCode;
    const struct {
        const char* name;
        QByteArray bytes;
        E code;
    } cases[] = {
        {"an object of a class not allowed", notAllowed, E::ErrorClassNotAllowed},
        {"reference past the object table",
         with(11, QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(999)}}, {QStringLiteral("$class"), uid(12)}}), E::ErrorBadReference},
        {"array that holds itself",
         with(11, QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(11)}}, {QStringLiteral("$class"), uid(12)}}), E::ErrorCycle},
        {"dictionary that holds its parent",
         with(11, QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(1)}}, {QStringLiteral("$class"), uid(12)}}), E::ErrorCycle},
        {"class reference to a string", with(12, QStringLiteral("NSMutableArray")), E::ErrorMalformed},
        {"nil inside an array",
         with(11, QVariantMap{{QStringLiteral("NS.objects"), QVariantList{uid(0)}}, {QStringLiteral("$class"), uid(12)}}), E::ErrorMalformed},
        {"dictionary key that is a number", with(2, qint64(5)), E::ErrorUnsupportedValue},
        {"keys and objects of different lengths",
         with(1, QVariantMap{{QStringLiteral("NS.keys"), QVariantList{uid(2)}}, {QStringLiteral("NS.objects"), QVariantList{}},
                             {QStringLiteral("$class"), uid(15)}}), E::ErrorMalformed},
        {"a plain property list", bytesOf(QVariantMap{{QStringLiteral("a"), 1}}), E::ErrorNotAnArchive},
        {"an archive without a root", [&] { QVariantMap a = archiveOf(layout); a.remove(QStringLiteral("$top")); return bytesOf(a); }(),
         E::ErrorNotAnArchive},
        {"nesting past the limit", deep(PLPropertyList::kMaxDepth + 5), E::ErrorTooDeep},
        {"shared references expanding to 2^40 values", doubling(40), E::ErrorTooManyObjects},
    };
    for (const auto& c : cases) {
        PLError error;
        EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(c.bytes, &error).isValid()) << c.name;
        EXPECT_EQ(error.domain, QStringLiteral("PLKeyedArchive")) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << qPrintable(error.localizedDescription());
        if (c.code == E::ErrorClassNotAllowed) {
            EXPECT_EQ(error.userInfo.value(QStringLiteral("className")).toString(), QStringLiteral("NSColor"));
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("NSColor")));
        }
    }
    EXPECT_TRUE(PLKeyedArchive::unarchiveObjectWithData(deep(PLPropertyList::kMaxDepth - 5)).isValid());

    PLError error;
    EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(QByteArray("not an archive"), &error).isValid());
    EXPECT_EQ(error.domain, QStringLiteral("PLPropertyList"));
}

TEST(PLKeyedArchive, AllowedClassesComeBackAsObjectsAndRoundTrip)
{
    QVariantList o = archiverLayout();
    o.append(classRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}));   // 19
    o.append(QStringLiteral("sRGB"));                                                                           // 20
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
    EXPECT_EQ(colour.fields, (QVariantMap{{QStringLiteral("NSRGB"), QByteArray("1 0 0.5")},
                                          {QStringLiteral("NSColorSpace"), qint64(2)},
                                          {QStringLiteral("NSName"), QStringLiteral("sRGB")},
                                          {QStringLiteral("NSCatalog"), QVariant()}}));

    const QByteArray again = PLKeyedArchive::archivedDataWithRootObject(v, &error);
    ASSERT_FALSE(again.isEmpty()) << qPrintable(error.localizedDescription());
    EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(again, &error, {QStringLiteral("NSColor")}), v);
    // Allowed for one reader is not allowed for the next.
    EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(again, &error).isValid());
    EXPECT_EQ(error.code, PLKeyedArchive::ErrorClassNotAllowed);
}

TEST(PLKeyedArchive, RefusesToArchiveWhatItCannotRead)
{
    for (const QVariant& bad : {QVariant(), QVariant(QVariantList{1, QVariant()}),
                                QVariant(QVariantMap{{QStringLiteral("p"), QPointF(1, 1)}}),
                                QVariant::fromValue(PLKeyedObject{QStringLiteral("X"), {}, {{QStringLiteral("$class"), 1}}})}) {
        PLError error;
        EXPECT_TRUE(PLKeyedArchive::archivedDataWithRootObject(bad, &error).isEmpty());
        EXPECT_EQ(error.domain, QStringLiteral("PLKeyedArchive"));
        EXPECT_EQ(error.code, PLKeyedArchive::ErrorUnsupportedValue);
    }
}
