// The Synopsis node and its metadata reader, which cannot read anything here: the kind registers
// on first use, the node collects the paths its search reports and stays empty.
#include "media/library/PLSynopsisFileManager.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLSynopsisMetadataItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace PLMetadataKeys;

TEST(Synopsis, TheKindJoinsOnFirstUseAndItsNodeStaysEmpty)
{
    // Must come before any other call that registers the kind in this process: once initialize()
    // has run the lookup succeeds, so an earlier use elsewhere in the same run would make this
    // check fail.
    EXPECT_FALSE(PLFile::classForFileType(PLFile::typeSynopsisManager));
    PLSynopsisFileManager::initialize();
    const PLFileClass* k = PLFile::classForFileType(PLFile::typeSynopsisManager);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->kind, "Synopsis");
    EXPECT_FALSE(k->allowTypeCheck);
    // The node is made from its bare name rather than a file path, so the same word with a leading
    // slash is refused.
    EXPECT_TRUE(k->canInitWithPath("Synopsis"));
    EXPECT_FALSE(k->canInitWithPath("/Synopsis"));

    auto node = std::dynamic_pointer_cast<PLSynopsisFileManager>(PLSynopsisFileManager::fileClass().createWithPath("Synopsis"));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->fileName(), "Synopsis");
    EXPECT_EQ(node->type(), PLFile::typeSynopsisManager);
    EXPECT_TRUE(node->isDirectory());
    EXPECT_TRUE(node->isReadOnly());
    EXPECT_TRUE(node->wantsUniquePages());
    EXPECT_FALSE(node->isDiskBased());
    EXPECT_EQ(node->emptyDirectoryString(), "No Synposis files detected");
    EXPECT_EQ(node->statusForFile(nullptr), PLFile::statusLoaded);
    EXPECT_FALSE(node->copyLockRetainedIcon().isNull());

    // What the search reports is collected once per path; the contents stay empty.
    const QVariantList added = {QVariantMap{{"kMDItemPath", "/m/a.mov"}}, QVariantMap{{"kMDItemPath", "/m/b.mov"}},
                                QVariantMap{{"kMDItemPath", "/m/a.mov"}}, QVariantMap{}};
    // The batch has four entries but only two distinct paths: a.mov comes twice and the last entry
    // carries no path. Sending it again checks that repeats are dropped across notifications as
    // well as within one.
    node->queryNote({NSMetadataQueryDidUpdateNotification, nullptr, {{kMDQueryUpdateAddedItems, added}}});
    node->queryNote({NSMetadataQueryDidUpdateNotification, nullptr, {{kMDQueryUpdateAddedItems, added}}});
    // A notification without a name is ignored even though it carries an added item, so c.mov is
    // missing from the list below.
    node->queryNote({QString(), nullptr, {{kMDQueryUpdateAddedItems, QVariantList{QVariantMap{{"kMDItemPath", "/m/c.mov"}}}}}});
    EXPECT_EQ(node->foundFilePaths(), (QStringList{"/m/a.mov", "/m/b.mov"}));
    node->queryNote({NSMetadataQueryDidFinishGatheringNotification, nullptr, {{kMDQueryUpdateAddedItems, QVariantList{}}}});
    EXPECT_EQ(node->status(), PLFile::statusLoaded);
    EXPECT_EQ(node->contentsCount(), 0);

    node->prepareToBeDeleted();
    // An update that arrives after teardown must change nothing: d.mov is not added and the count
    // stays at two.
    node->queryNote({NSMetadataQueryDidUpdateNotification, nullptr,
                     {{kMDQueryUpdateAddedItems, QVariantList{QVariantMap{{"kMDItemPath", "/m/d.mov"}}}}}});
    EXPECT_EQ(node->foundFilePaths().size(), 2);
}

TEST(Synopsis, TheSearchTextAsksForAnalysedFilesOfKnownKinds)
{
    const QString text = PLSynopsisFileManager::searchQueryString();
    EXPECT_TRUE(text.startsWith("(video_synopsis_version >= 0) || (video_synopsis_descriptors = \"**\"cd) && "
                                "(kMDItemSupportFileType != 'MDSystemFile') && (kMDItemContentType != "
                                "'com.apple.mail.emlx') && (kMDItemContentType != 'public.vcard') && "))
        << qPrintable(text);
    // The ending is compared with what the library builds from its own kinds, so adding a kind
    // does not break this test; the fixed clauses above are spelled out.
    EXPECT_TRUE(text.endsWith(PLFile::searchStringForKinds(PLFile::supportedKinds())));
    EXPECT_TRUE(PLMetadataQuery::predicateForQueryString(text)) << "a search that can start";
}

TEST(Synopsis, MetadataItemsCannotBeReadAndAnswerTheirVocabularyOnly)
{
    // The capture has to exist before create() runs, or the line it logs would be missed.
    PLLogCapture log;
    EXPECT_EQ(PLSynopsisMetadataItem::create("/m/analysed.mov"), nullptr);
    EXPECT_TRUE(log.hasLine("PLSynopsisMetadataItem : Unable to load metadata - bailing on init"));
    EXPECT_FALSE(PLSynopsisMetadataItem::canBeLoaded());

    const QStringList& labels = PLSynopsisMetadataItem::cinemaNetClassLabelStringsArray();
    // Size, first and last entry together catch a label lost, added or moved at either end.
    EXPECT_EQ(labels.size(), 231);
    EXPECT_EQ(labels.first(), "color.key.blue");
    EXPECT_EQ(labels.last(), "texture.zigzagged");
    EXPECT_TRUE(labels.contains("shot.angle.eyelevel."));
    EXPECT_TRUE(labels.contains("shot.location.exterior.structure.bridge"));
    EXPECT_TRUE(labels.contains("shot.location.interior.structure.vehicle.truck"));
    // These two checks pin the seams where the location labels begin and end: a parent label
    // follows the previous group directly, and "na" closes the whole location block.
    EXPECT_EQ(labels.indexOf("shot.location.exterior"), labels.indexOf("shot.lighting.na") + 1);
    EXPECT_EQ(labels.indexOf("shot.location.na"), labels.indexOf("shot.location.interior.structure.vehicle.truck") + 1);
}

} // namespace
