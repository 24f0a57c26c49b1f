/*
 * Exercises asset references in the two forms they are stored in, and their comparison. The
 * snapshot is a variant map without the id; the archive is CBOR that keeps the id but drops the
 * effect description, and it travels as drag data. fullAsset supplies the filled asset that the
 * copy, snapshot and archive tests start from. Ids come from a counter shared by the whole
 * process, so expected ids are taken from live assets or written into hand-made archives.
 */
#include "assets/AssetRef.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Sets missing and compilerErr to true so that a copy or a loaded snapshot that wrongly carried
// them would be noticed. The snap dictionary nests a map in a list in a map, so round trips must
// keep nested values too.
AssetRefVidFXChain::Ptr fullAsset()
{
    auto a = AssetRefVidFXChain::createWithType(AssetRef::ISF);
    a->setName(QStringLiteral("Blur.fs"));
    a->setDeletable(true);
    a->setFxDescription(QStringLiteral("soft"));
    a->setEnabled(false);
    a->addCategories({QStringLiteral("ISF"), QStringLiteral("Blur")});
    a->setAssetSnapDict({{QStringLiteral("itemArray"), QVariantList{QVariantMap{{QStringLiteral("className"), QStringLiteral("ISFFXObject")}}}}});
    a->setResourceName(QStringLiteral("/fx/Blur.fs"));
    a->setMissing(true);
    a->setCompilerErr(true);
    return a;
}

} // namespace

TEST(AssetRef, IdsCountUpAndCopiesKeepTheirs)
{
    const auto a = AssetRef::createWithType(1);
    const auto b = AssetRef::createWithType(1);
    // Holds only while nothing creates an asset between the two calls above.
    EXPECT_EQ(b->uniqueID(), a->uniqueID() + 1);
    const auto full = fullAsset();
    const auto c = full->copy();
    EXPECT_EQ(c->uniqueID(), full->uniqueID());
    EXPECT_EQ(c->kindName(), QStringLiteral("AssetRefVidFXChain"));
    EXPECT_EQ(c->createSnapshot(), full->createSnapshot());
    // These two need checks of their own: the snapshot holds neither flag, so the equality above
    // cannot show whether they were copied.
    EXPECT_FALSE(c->missing());
    EXPECT_FALSE(c->compilerErr());
}

TEST(AssetRef, SnapshotRoundTripCarriesStoredFieldsOnly)
{
    const auto full = fullAsset();
    const QVariantMap snap = full->createSnapshot();
    EXPECT_FALSE(snap.contains(QStringLiteral("uniqueID")));
    const auto fresh = AssetRefVidFXChain::createWithType(0);
    fresh->loadSnapshot(snap);
    EXPECT_EQ(fresh->createSnapshot(), snap);
    EXPECT_NE(fresh->uniqueID(), full->uniqueID());
    EXPECT_FALSE(fresh->missing());
    EXPECT_FALSE(fresh->compilerErr());

    // Saved categories merge; addCategory keeps duplicates.
    const auto merged = AssetRef::createWithType(12);
    merged->addCategory(QStringLiteral("ISF"));
    merged->loadSnapshot(snap);
    // The list starts as ISF and the snapshot brings ISF and Blur: the known one is skipped and
    // Blur is appended. The plain addCategory below then makes it ISF, Blur, ISF, hence the count
    // of 2.
    EXPECT_EQ(merged->categories(), (QStringList{QStringLiteral("ISF"), QStringLiteral("Blur")}));
    merged->addCategory(QStringLiteral("ISF"));
    EXPECT_EQ(merged->categories().count(QStringLiteral("ISF")), 2);

    // Absent and mistyped keys leave fields alone.
    const auto kept = AssetRef::createWithType(2);
    kept->setName(QStringLiteral("Keep"));
    // A QVariant would readily turn 5 into the text "5", so the name staying "Keep" shows that the
    // stored type is checked, not converted.
    kept->loadSnapshot({{QStringLiteral("name"), 5}, {QStringLiteral("enabled"), QStringLiteral("no")}});
    EXPECT_EQ(kept->name(), QStringLiteral("Keep"));
    EXPECT_TRUE(kept->enabled());
    EXPECT_EQ(kept->type(), 2);
}

TEST(AssetRef, ArchiveRoundTripThroughDragData)
{
    const auto full = fullAsset();
    const auto other = AssetRef::createWithType(1);
    // createMimeData hands over a raw pointer, which the test must delete itself.
    std::unique_ptr<QMimeData> data(AssetRef::createMimeData({full, other}));
    const auto back = AssetRef::assetFromMimeData(data.get());   // an array gives its first
    ASSERT_TRUE(back);
    // Decoding is called on the base class, so the derived kind has to come from the archive
    // itself.
    EXPECT_EQ(back->kindName(), QStringLiteral("AssetRefVidFXChain"));
    EXPECT_EQ(back->uniqueID(), full->uniqueID());
    // Taking the one unarchived key out of the full snapshot makes the comparison fail if another
    // stored field gets lost on the way.
    QVariantMap expected = full->createSnapshot();
    expected.remove(QStringLiteral("fxDescription"));   // not archived
    EXPECT_EQ(back->createSnapshot(), expected);
    EXPECT_TRUE(back->fxDescription().isNull());

    const auto single = AssetRef::decodeArchive(other->encodeArchive());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->kindName(), QStringLiteral("AssetRef"));
    EXPECT_EQ(single->type(), 1);
}

TEST(AssetRef, BadArchivesGiveNoAssetOrDefaults)
{
    QMimeData none;
    QCborMap wrongTypes;
    wrongTypes.insert(QStringLiteral("type"), QStringLiteral("five"));
    wrongTypes.insert(QStringLiteral("name"), 7);
    // An integer is not a CBOR boolean, and QCborValue::toBool() would give false for it. The
    // asset must stay enabled, which is the default.
    wrongTypes.insert(QStringLiteral("enabled"), 1);
    wrongTypes.insert(QStringLiteral("categories"), QStringLiteral("ISF"));
    // The garbage bytes are given with their length, 2 + 7 = 9, because the second is a zero that
    // would end a C string early.
    const struct {
        const char* what;
        QByteArray bytes;
        bool asset;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"garbage", QByteArray("\xff\x00garbage", 9), false},
        {"a number", QCborValue(12).toCbor(), false},
        {"an empty array", QCborValue(QCborArray()).toCbor(), false},
        {"a map of wrong types", QCborValue(wrongTypes).toCbor(), true},
    };
    for (const auto& c : cases) {
        const auto a = AssetRef::decodeArchive(c.bytes);
        EXPECT_EQ(bool(a), c.asset) << c.what;
        // A map counts as an asset even when none of its values can be used; each bad value then
        // leaves its field at the default.
        if (a) {
            EXPECT_EQ(a->type(), 0) << c.what;
            EXPECT_TRUE(a->name().isNull()) << c.what;
            EXPECT_TRUE(a->enabled()) << c.what;
            EXPECT_FALSE(a->hasCategoryList()) << c.what;
        }
    }
    EXPECT_FALSE(AssetRef::assetFromMimeData(&none));
    EXPECT_FALSE(AssetRef::assetFromMimeData(nullptr));
}

TEST(AssetRef, EqualityAndOrdering)
{
    // A null name skips setName, which gives an asset whose name was never set.
    auto make = [](qint64 type, const char* name) {
        auto a = AssetRefVidFXChain::createWithType(type);
        if (name)
            a->setName(QString::fromLatin1(name));
        return a;
    };
    // Equality needs the same type and the same name, case included. Two unnamed assets of one
    // type are unequal.
    const struct {
        AssetRef::Ptr a, b;
        bool equal;
    } eq[] = {
        {make(1, "Blur"), make(1, "Blur"), true},
        {make(1, "Blur"), make(2, "Blur"), false},
        {make(1, "Blur"), make(1, "blur"), false},
        {make(1, nullptr), make(1, nullptr), false},
        {AssetRef::createWithType(1), AssetRef::createWithType(1), false},   // no names
    };
    for (const auto& c : eq)
        EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal);
    auto base = AssetRef::createWithType(1);
    base->setName(QStringLiteral("Blur"));
    EXPECT_TRUE(base->isEqual(make(1, "Blur").get()));    // a derived kind is of the base's class
    EXPECT_FALSE(make(1, "Blur")->isEqual(base.get()));   // the base is not of the kind's

    // Ordering ignores case where equality does not: "Blur" and "blur" tie here but are unequal in
    // the table above.
    EXPECT_EQ(make(1, "Blur")->nameCompare(make(1, "blur").get()), 0);
    EXPECT_LT(make(1, nullptr)->nameCompare(make(1, "A").get()), 0);
    EXPECT_GT(make(1, "A")->nameCompare(nullptr), 0);
    // The type decides first, so Zed of type 1 comes before Alpha of type 2.
    EXPECT_LT(make(1, "Zed")->typeAndNameCompare(make(2, "Alpha").get()), 0);
    // Within one type the name decides. By character code "B" (66) would precede "a" (97), so this
    // also shows that case is ignored.
    EXPECT_LT(make(2, "alpha")->typeAndNameCompare(make(2, "Beta").get()), 0);

    // Lock arrays sort the other way round from assets: the unnamed one goes last.
    NamedMutLockArray named, unnamed;
    named.setName(QStringLiteral("Faves"));
    EXPECT_GT(unnamed.nameCompare(&named), 0);
    EXPECT_LT(named.nameCompare(&unnamed), 0);
}

TEST(AssetRef, ArchiveIdsComeInOrderOnlyFromIntegerIdsAndNoFurtherThanTheBound)
{
    QCborMap textId;
    textId.insert(QStringLiteral("uniqueID"), QStringLiteral("7"));
    QCborMap id9;
    id9.insert(QStringLiteral("uniqueID"), 9);
    QCborArray many;
    // Ten maps more than the bound, with ids counting from 0, so the expected list ends at
    // kMaxArchiveIds - 1.
    for (int i = 0; i < AssetRef::kMaxArchiveIds + 10; ++i) {
        QCborMap m;
        m.insert(QStringLiteral("uniqueID"), i);
        many.append(m);
    }
    QList<quint64> firstBound;
    for (int i = 0; i < AssetRef::kMaxArchiveIds; ++i)
        firstBound << quint64(i);
    const auto a = AssetRef::createWithType(AssetRef::ISF);
    const auto b = AssetRef::createWithType(AssetRef::ISF);
    const struct {
        const char* what;
        QByteArray bytes;
        QList<quint64> ids;
    } cases[] = {
        {"empty", QByteArray(), {}},
        {"garbage", QByteArray("\xff\x00garbage", 9), {}},
        {"a number", QCborValue(12).toCbor(), {}},
        {"a text id", QCborValue(textId).toCbor(), {}},
        {"one map", QCborValue(id9).toCbor(), {9}},
        {"mixed array", QCborValue(QCborArray{1, textId, id9}).toCbor(), {9}},
        {"an encoded drag", AssetRef::encodeArchive({a, b}), {a->uniqueID(), b->uniqueID()}},
        {"more than the bound", QCborValue(many).toCbor(), firstBound},
    };
    // In the mixed array the plain number and the text id are skipped without ending the scan,
    // which still reaches 9.
    for (const auto& c : cases)
        EXPECT_EQ(AssetRef::idsFromArchive(c.bytes), c.ids) << c.what;
}
