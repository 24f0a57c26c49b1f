/*
 * Checks which source a PLMetadataItem answers from in each case: the path, the file, the index's
 * record or a raw result. The tests make items through the factories and read attributes back by
 * name. Files live in a temporary folder per test, while volume marks, the main index and the
 * type-tree cache outlast a test, so tests undo their marks and index root or allow for what is
 * already there.
 */
#include "platform/metadata/PLMetadataItem.h"

#include "platform/files/PLVolumeGuard.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/testing/PLLogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PLMetadataKeys;

namespace {

const QByteArray kPNG = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// A failed ASSERT_TRUE leaves only this helper, not the test that called it; the failure is still
// recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Matches on the type tree, not the exact type, so a public.png item passes because its tree holds
// public.image. Built once and shared by the tests.
const PLPredicatePtr& acceptsImages()
{
    static const PLPredicatePtr p = PLPredicate::predicateWithFormat("%K CONTAINS[cd] %@", {kMDItemContentTypeTree, "public.image"});
    return p;
}

class PLMetadataItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may lie behind a symbolic link; the canonical path gives the index
        // and the items the same spelling.
        folder = QDir(dir.path()).canonicalPath();
    }
    // Marks would otherwise stay for the tests that follow in the process.
    void TearDown() override { PLVolumeGuard::clearAllDegradedVolumes(); }
    QTemporaryDir dir;
    QString folder;
};

TEST_F(PLMetadataItemTest, ADegradedVolumeGivesAttributesFromThePathAlone)
{
    const QString path = "/mnt/mirx-unanswering-share/clips/Beach.PNG";
    // Marked before the item is made, as the volume is tested inside createWithPath.
    PLVolumeGuard::markVolumeDegradedForPath(path);
    PLLogCapture log;
    const auto item = PLMetadataItem::createWithPath(path);
    ASSERT_TRUE(item);
    EXPECT_TRUE(log.has("note: PLMetadataItem using extension-based attributes for degraded path"));
    EXPECT_FALSE(item->hasRecord());
    EXPECT_EQ(item->path(), path);
    EXPECT_EQ(item->valueForAttribute(kMDItemFSName).toString(), QStringLiteral("Beach.PNG"));
    EXPECT_EQ(item->displayName(), QStringLiteral("Beach.PNG"));
    EXPECT_EQ(item->valueForAttribute(kMDItemContentType).toString(), QStringLiteral("public.png"));
    EXPECT_TRUE(acceptsImages()->evaluateWithObject(*item));
}

TEST_F(PLMetadataItemTest, AMissingFileHasPathOnlyAttributes)
{
    PLLogCapture log;
    // A missing file is an ordinary case: the item is still made, typed by its .mov ending, and
    // nothing is logged. Only an empty path gives null.
    const auto item = PLMetadataItem::createWithPath(folder + "/gone.mov");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->hasRecord());
    EXPECT_TRUE(item->hasFallbackAttributes());
    EXPECT_EQ(item->valueForAttribute(kMDItemContentType).toString(), QStringLiteral("com.apple.quicktime-movie"));
    EXPECT_EQ(log.total(), 0);
    EXPECT_FALSE(PLMetadataItem::createWithPath(QString()));
}

TEST_F(PLMetadataItemTest, AFileTheIndexDoesNotHoldIsReadItself)
{
    writeFile(folder + "/still", kPNG);   // no extension: the bytes say PNG
    const auto item = PLMetadataItem::createWithPath(folder + "/still");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->hasRecord());
    EXPECT_EQ(item->valueForAttribute(kMDItemContentType).toString(), QStringLiteral("public.png"));
    EXPECT_TRUE(acceptsImages()->evaluateWithObject(*item));
    // The whole tree, also for an item made off the main thread.
    EXPECT_TRUE(item->valueForAttribute(kMDItemContentTypeTree).toStringList().contains("public.data"));
    // A name the item does not hold still gets an entry, with a null value, so a caller can tell
    // it from a name not asked for.
    const QVariantMap values = item->valuesForAttributes({kMDItemFSName, "kMDItemNoSuchThing"});
    EXPECT_EQ(values.value(kMDItemFSName).toString(), QStringLiteral("still"));
    EXPECT_EQ(values.value("kMDItemNoSuchThing").typeId(), QMetaType::Nullptr);
    EXPECT_TRUE(item->attributes().contains(kMDItemContentTypeTree));
}

TEST_F(PLMetadataItemTest, AnIndexedFileAnswersFromItsRecordUntilDegraded)
{
    writeFile(folder + "/shot.jpg", "jpg");
    const auto index = PLMetadataIndex::mainIndex();
    ASSERT_TRUE(index);
    ASSERT_GT(index->indexFolder(folder), 0);
    // Set after indexing, on a record that exists by then. Fallback attributes have no width, so
    // reading 640 shows that the record answered.
    ASSERT_TRUE(index->setValuesForPath(folder + "/shot.jpg", {{kMDItemPixelWidth, 640}}));

    const auto item = PLMetadataItem::createWithPath(folder + "/shot.jpg");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasRecord());
    EXPECT_FALSE(item->hasFallbackAttributes());
    EXPECT_EQ(item->valueForAttribute(kMDItemPixelWidth).toInt(), 640);
    EXPECT_EQ(item->valueForAttribute(kMDItemKind).toString(), QStringLiteral("JPEG image"));

    PLLogCapture log;
    item->degradeToFallbackAttributes();
    EXPECT_TRUE(log.has("note: PLMetadataItem degraded to extension-based attributes for path"));
    EXPECT_FALSE(item->hasRecord());
    EXPECT_FALSE(item->valueForAttribute(kMDItemPixelWidth).isValid());
    EXPECT_EQ(item->valueForAttribute(kMDItemContentType).toString(), QStringLiteral("public.jpeg"));
    // The main index is shared, and the folder is deleted with the fixture.
    index->removeRoot(folder);
}

TEST_F(PLMetadataItemTest, AnItemOfARawResultKnowsOnlyItsRecord)
{
    const QVariantMap record{{kMDItemPath, "/x/a.mov"}, {kMDItemContentType, "com.apple.quicktime-movie"}};
    const auto item = PLMetadataItem::createWithRecord(record);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path(), QStringLiteral("/x/a.mov"));
    EXPECT_FALSE(item->valueForAttribute(kMDItemFSName).isValid());
    EXPECT_EQ(item->valuesForAttributes({kMDItemFSName}).value(kMDItemFSName).typeId(), QMetaType::Nullptr);
    // Its path once read becomes its own, so degrading keeps the path-only attributes...
    item->degradeToFallbackAttributes();
    EXPECT_EQ(item->valueForAttribute(kMDItemFSName).toString(), QStringLiteral("a.mov"));
    // ...while one whose path was never read is left with nothing.
    const auto unread = PLMetadataItem::createWithRecord(record);
    unread->degradeToFallbackAttributes();
    EXPECT_FALSE(unread->valueForAttribute(kMDItemPath).isValid());
    EXPECT_FALSE(PLMetadataItem::createWithRecord({}));

    const PLMetadataItem empty;
    EXPECT_TRUE(empty.valuesForAttributes({kMDItemPath}).isEmpty());
    EXPECT_TRUE(empty.attributes().isEmpty());
    EXPECT_FALSE(empty.valueForAttribute(QString()).isValid());
}

TEST_F(PLMetadataItemTest, TypeTreesAreCachedPerType)
{
    // The cache belongs to the process, so an earlier test may have added this type; both states
    // are accepted.
    EXPECT_TRUE(PLMetadataItem::cachedTypeTreeForUTI("org.xiph.flac").isEmpty() ||
                PLMetadataItem::cachedTypeTreeForUTI("org.xiph.flac").first() == "org.xiph.flac");
    PLMetadataItem::addTypeTreeForUTI("org.xiph.flac");
    EXPECT_EQ(PLMetadataItem::cachedTypeTreeForUTI("org.xiph.flac").mid(0, 2), (QStringList{"org.xiph.flac", "public.audio"}));
    // An unknown type gets a tree of itself alone, so it can be told from one never added, whose
    // tree is empty.
    PLMetadataItem::addTypeTreeForUTI("not.a.known.type");
    EXPECT_EQ(PLMetadataItem::cachedTypeTreeForUTI("not.a.known.type"), QStringList{"not.a.known.type"});
}

} // namespace
