// The node itself: kind typing and the registry, unique numbers, snapshots, names and fields.
#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a failed
// open ends the helper but not the calling test.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    // The length is passed because the first byte is zero: built from the bare literal, the array
    // would end there and the file would be empty.
    f.write(QByteArray("\x00\x01\x02", 3));   // not text: content sniffing must not make it one
}

// Googletest builds a new fixture object for each test, so a test gets its own temporary
// directory, removed with its files when the fixture is destroyed.
class PLFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs before each test in the same process, while the registry refuses a name or
        // number it already has, so the call must bear repetition.
        ensureFakeKinds();
        ASSERT_TRUE(dir.isValid());
    }
    // Joins a name to the directory without creating anything, so a test can also use it for a
    // path that is meant to be absent.
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// Checks a subsequence, not the whole list: other kinds may stand between the expected ones as
// long as the relative order holds.
TEST_F(PLFileTest, RegistryHoldsEveryKindOfTheTableInPriorityOrder)
{
    QStringList names;
    for (const PLFileClass* c : PLFile::registeredFileClasses())
        names << c->className;
    // The rows this node core registers itself, in their relative order.
    // (The generator source folders are the generator hosts' and register there.)
    const QStringList expected = {"PLFolder", "PLDrivesManager", "PLMediaPage", "PLFileClip", "PLISFGeneratorFile",
                                  "PLNDIClientFile", "PLVuoGeneratorFile", "PLTDGeneratorFile",
                                  "PLPluginReceiverFile", "PLCIGeneratorFile", "PLLiveInputDevice", "PLLiveInputManager",
                                  "PLCIGeneratorManager", "PLFileCollection", "PLReceiverFile", "PLReceiverFileManager",
                                  "PLPageController", "PLWindowInputFile",
                                  "PLWindowInputFileManager", "PLBlackMagicInputFile", "PLDisplayInputFile",
                                  "PLDisplayInputFileManager", "PLNDIClientFileManager",
                                  "PLSyphonServerFile", "PLSyphonFileManager",
                                  "PLPluginReceiverFileManager", "PLRootFile"};
    // Starting at -1 lets the first expected name sit at index 0. Positions 0, 1, 4 pass; 0, 4, 1
    // fail at the third name.
    qsizetype last = -1;
    for (const QString& name : expected) {
        const qsizetype i = names.indexOf(name);
        // Has to stop the test: a missing name gives -1, and storing that in last would let the
        // next name pass wherever it stands.
        ASSERT_GE(i, 0) << qPrintable(name);
        EXPECT_GT(i, last) << qPrintable(name) << " is out of order";
        last = i;
    }
    // Later kinds of other work sit at their rows too when they are there.
    for (const auto& [before, after] : QList<QPair<QString, QString>>{{"PLFileClip", "PLAVFFile"},
                                                                       {"PLGIFFile", "PLImageFile"},
                                                                       {"PLPDFFile", "PLImageFile"},
                                                                       {"PLImageFile", "PLTextFile"},
                                                                       {"PLFileCollection", "PLSearchFile"},
                                                                       {"PLSearchFile", "PLReceiverFile"}})
        if (names.contains(before) && names.contains(after)) {
            // Both names must be present for this to mean anything, since indexOf gives -1 for an
            // absent one and that would count as earlier than any real position.
            EXPECT_LT(names.indexOf(before), names.indexOf(after)) << qPrintable(before + " / " + after);
        }
    // The Synopsis manager is not in the table: it registers only when it is first used.
    for (const PLFileClass* c : PLFileKindTable())
        EXPECT_NE(c->className, "PLSynopsisFileManager");
}

TEST_F(PLFileTest, RegisterRefusesIncompleteAndDuplicateKinds)
{
    // Taken before the refused registrations and compared at the end, so a refusal that still left
    // an entry behind would show.
    const qsizetype before = PLFile::registeredFileClasses().size();
    PLFileClass noAllocate;
    // Name and number are filled in and the rest stays at its defaults, so the refusal is about
    // the incomplete kind and not about a clash with a registered one.
    noAllocate.className = "PLNoAllocate";
    noAllocate.type = 950;
    EXPECT_FALSE(PLFile::registerFileClass(noAllocate));
    PLFileClass sameName = PLFakeFile::fileClass();
    // A fresh number leaves the name as the clash; the next case turns this round, with a fresh
    // name on the number already taken.
    sameName.type = 951;
    EXPECT_FALSE(PLFile::registerFileClass(sameName));
    PLFileClass sameType = PLFileClass::make<PLFakeFile>("PLOtherFake", PLFakeFile::kType, "Other");
    EXPECT_FALSE(PLFile::registerFileClass(sameType));
    EXPECT_FALSE(PLFile::registerFileClass(PLFakeFile::fileClass()));
    EXPECT_EQ(PLFile::registeredFileClasses().size(), before);
}

TEST_F(PLFileTest, PathsTypeToTheFirstAcceptingKind)
{
    QDir(dir.path()).mkdir("sub.fake");
    for (const char* name : {"clip.plfc", "a.fake", "a.FAKE", "nothing.zzz"})
        touch(at(name));
    struct Case {
        QString path;
        QString className;   // empty: no kind
    };
    const QList<Case> cases = {
        {at("sub.fake"), "PLFolder"},   // a directory is a folder before any extension is asked
        {at("clip.plfc"), "PLFileClip"},
        {at("a.fake"), "PLFakeFile"},
        {at("a.FAKE"), "PLFakeFile"},   // lists compare without case
        {at("nothing.zzz"), ""},
        {"/Root", ""},                  // made only by type
        {QString(), ""},
    };
    for (const Case& c : cases) {
        // No kind turns into a null QString, which Qt compares equal to an empty one, so a single
        // comparison serves both the typed and the untyped rows.
        const PLFileClass* kind = PLFile::classForFileAtPath(c.path);
        EXPECT_EQ(kind ? kind->className : QString(), c.className) << qPrintable(c.path);
    }
}

TEST_F(PLFileTest, ByPathAloneTheClipExtensionComparesExactly)
{
    // Asks the clip kind directly, with no files created, so the answers rest on the path text.
    // Unlike the extension lists, where a.FAKE matches, c.PLFC is refused, and a bare "plfc" has
    // no dot and so no extension.
    const PLFileClass& clip = PLFileClip::fileClass();
    EXPECT_TRUE(clip.canInitWithPath(at("c.plfc")));
    EXPECT_FALSE(clip.canInitWithPath(at("c.PLFC")));
    EXPECT_FALSE(clip.canInitWithPath(at("plfc")));
}

TEST_F(PLFileTest, UnknownTypeNumberIsLoggedAndMakesNothing)
{
    // The capture has to exist before the lookup whose error line it is to catch.
    PLLogCapture log;
    EXPECT_EQ(PLFile::classForFileType(27), nullptr);   // a gap in the stored numbers
    EXPECT_TRUE(log.has("err: could not find class 27"));
    // Giving an explicit number does not fall back to typing by path: with no kind behind 27 the
    // manager returns null.
    EXPECT_EQ(PLFileManager::defaultManager()->fileAtPath("mirx:/nowhere", 27), nullptr);
    EXPECT_EQ(PLFile::classForFileType(6), nullptr);   // retired
}

TEST_F(PLFileTest, UniqueNumbersFollowOneAnotherAndSkipRestoredOnes)
{
    // Nobody else makes nodes meanwhile: the registry and its root are made, their loads done.
    auto manager = PLFileManager::defaultManager();
    // A node made in the background would take a number between a and b and break the +1 below.
    // The four counts are summed, so zero means that all four queues are empty.
    ASSERT_TRUE(PLWaitFor([&] {
        return manager->builtInQueue().operationCount() + manager->highPriorityQueue().operationCount()
            + manager->fileLoadingQueue().operationCount() + manager->directoryLoadingQueue().operationCount() == 0;
    }));
    auto a = PLFakeFile::make();
    auto b = PLFakeFile::make();
    EXPECT_EQ(b->uniqueFileID(), a->uniqueFileID() + 1);
    // Far enough ahead that ordinary counting would not reach it here. If a is 40 and b is 41,
    // restored is 541; c is made as 42, becomes 541 on loading, and the next node must be above
    // 541.
    const qint64 restored = b->uniqueFileID() + 500;
    auto c = PLFakeFile::make();
    c->loadSnapshot({{"uniqueID", restored}});
    EXPECT_EQ(c->uniqueFileID(), restored);
    EXPECT_GT(PLFakeFile::make()->uniqueFileID(), restored);
    // A smaller restored number does not lower the counter.
    auto d = PLFakeFile::make();
    // The number d had before it was restored to 3. The next node must still exceed it, or numbers
    // already given out would come round again.
    const qint64 next = d->uniqueFileID();
    d->loadSnapshot({{"uniqueID", 3}});
    EXPECT_GT(PLFakeFile::make()->uniqueFileID(), next);
}

TEST_F(PLFileTest, InitialisersNameAndClassifyNodes)
{
    touch(at("movie one.fake"));
    // Goes straight to the kind's own factory, so no path typing takes part in the result.
    auto disk = PLFakeFile::fileClass().createWithPath(at("movie one.fake"));
    ASSERT_TRUE(disk);
    EXPECT_TRUE(disk->isDiskBased());
    EXPECT_EQ(disk->fileType(), "fake");
    EXPECT_NE(disk->status(), PLFile::statusMissing);

    auto missing = PLFakeFile::fileClass().createWithPath(at("gone.fake"));
    EXPECT_EQ(missing->status(), PLFile::statusMissing);
    // The answer concerns nodes the manager knows, not files on disk: gone.fake was not created,
    // yet its path counts as existing because a node was made for it.
    EXPECT_TRUE(PLFileManager::defaultManager()->fileExistsAtPath(at("gone.fake")));   // still relinkable

    auto virt = PLFakeFile::fileClass().createWithPath("mirx:/Things/My Text.txt");
    EXPECT_FALSE(virt->isDiskBased());
    // The name comes from the last path component without its extension, also for a path that is
    // not on disk.
    EXPECT_EQ(virt->fileName(), "My Text");

    auto empty = PLFile::createEmptyFile();
    EXPECT_TRUE(empty->isEmptyFile());
    // An empty node has no path of its own, so one is formed from its unique number: node 57 gets
    // "PLFile:/57". The lookup below shows that the node is registered under it.
    EXPECT_EQ(empty->filePath(), QStringLiteral("PLFile:/%1").arg(empty->uniqueFileID()));
    EXPECT_EQ(PLFileManager::defaultManager()->fileAtPath(empty->filePath()), empty);
}

TEST_F(PLFileTest, SnapshotRoundTripKeepsTheBaseKeys)
{
    auto node = PLFakeFile::make();
    node->setFileName("Named");
    node->setFileDescription("a description");
    node->setIsLocked(true);
    node->setRevertOnEject(false);
    node->setAttribute(QVariantMap{{"start", 0.25}}, "movRange");
    node->setAttribute(QString("x"), "text");
    node->setRelinkHint(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    node->addLocalizedPath(QStringLiteral("Fake:/%1").arg(node->uniqueFileID()));

    const QVariantMap snap = node->createSnapshot();
    for (const char* key : {"uniqueID", "path", "lPaths", "name", "relinkHint", "type", "lock", "rvt", "description", "attribs"})
        EXPECT_TRUE(snap.contains(key)) << key;
    EXPECT_FALSE(snap.contains("contents"));   // a leaf
    // Attributes are stored serialized, not as a nested map, so the comparison of attributesCopy
    // below covers both encoding and decoding.
    EXPECT_EQ(snap.value("attribs").typeId(), QMetaType::QByteArray);

    auto copy = PLFakeFile::make();
    copy->writable = true;   // a read-only node keeps its own description
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->fileName(), "Named");
    EXPECT_TRUE(copy->isLocked());
    EXPECT_FALSE(copy->revertOnEject());
    EXPECT_EQ(copy->attributesCopy(), node->attributesCopy());
    EXPECT_EQ(copy->relinkHint(), node->relinkHint());
    // Saved again, the same values (apart from identity: path and localized paths).
    QVariantMap again = copy->createSnapshot();
    QVariantMap first = snap;
    for (const char* key : {"path", "lPaths"}) {
        again.remove(key);
        first.remove(key);
    }
    // uniqueID stays in the comparison on purpose: loading gives the copy the number of the
    // original, so the two live nodes share it from then on.
    EXPECT_EQ(again, first);
}

TEST_F(PLFileTest, LoadSnapshotDefaultsAndRefusals)
{
    struct Case {
        const char* what;
        QVariantMap snapshot;
        QSizeF size;
        bool revert;
    };
    // A side that is missing, NaN, negative or not a number falls back to the 4 by 3 default. For
    // rvt the integer 1 counts as true, while the string "yes" is ignored and leaves false.
    const QList<Case> cases = {
        {"no size, no rvt", {}, QSizeF(4, 3), false},
        {"size given", {{"sizeWidth", 100.0}, {"sizeHeight", 50.0}, {"rvt", true}}, QSizeF(100, 50), true},
        {"NaN and negative sides", {{"sizeWidth", qQNaN()}, {"sizeHeight", -5.0}, {"rvt", 1}}, QSizeF(4, 3), true},
        {"wrong types", {{"sizeWidth", "wide"}, {"rvt", "yes"}, {"attribs", 12}, {"lock", QVariantList{}}}, QSizeF(4, 3), false},
    };
    for (const Case& c : cases) {
        auto node = PLFakeFile::make();
        // Set before loading, so that a load which cleared the attributes without usable
        // replacements would be noticed.
        node->setAttribute(1, "kept");
        node->loadSnapshot(c.snapshot);
        EXPECT_EQ(node->size(), c.size) << c.what;
        EXPECT_EQ(node->revertOnEject(), c.revert) << c.what;
        EXPECT_EQ(node->attributeForKey("kept"), QVariant(1)) << c.what;   // no usable "attribs": kept
    }
}

TEST_F(PLFileTest, DiskNodesKeepTheirOwnNameAndNoParentIsStored)
{
    touch(at("real.fake"));
    auto disk = PLFakeFile::fileClass().createWithPath(at("real.fake"));
    const QString name = disk->fileName();
    // A virtual node takes its name from the snapshot, as in the round trip test; a disk node
    // ignores it and keeps the one derived from its file.
    disk->loadSnapshot({{"name", "Other"}});
    EXPECT_EQ(disk->fileName(), name);

    auto parent = PLFakeFolder::make();
    disk->setParent(parent);   // disk node: its parent is its folder
    EXPECT_NE(disk->parent(), PLFilePtr(parent));
    // The parent of a disk node is worked out from its path, so setParent has no effect on it.
    EXPECT_EQ(disk->parent()->filePath(), dir.path());

    // Not being on disk is not enough: a read-only node refuses the parent too and stays without
    // one. The last case is both writable and virtual, and there the parent is kept.
    auto readOnly = PLFakeFile::make();   // the base kind is read-only
    readOnly->setParent(parent);
    EXPECT_EQ(readOnly->parent(), nullptr);

    auto child = PLFakeFolder::make();   // writable and virtual
    child->setParent(parent);
    EXPECT_EQ(child->parent(), PLFilePtr(parent));
}

TEST_F(PLFileTest, AttributeLookupFallsBackToAFreshSnapshot)
{
    auto node = PLFakeFile::make();
    // No attribute of this name was stored, so the lookup builds a snapshot on the spot. A stored
    // value takes precedence, as the second half shows, and other unknown keys give an invalid
    // variant.
    const QVariant snap = node->attributeForKey("createSnapshot");
    ASSERT_EQ(snap.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(snap.toMap().value("uniqueID").toLongLong(), node->uniqueFileID());
    node->setAttribute(QString("own"), "createSnapshot");
    EXPECT_EQ(node->attributeForKey("createSnapshot"), QVariant(QString("own")));
    EXPECT_FALSE(node->attributeForKey("absent").isValid());
    EXPECT_FALSE(node->attributeForKey(QString()).isValid());
}

TEST_F(PLFileTest, ContainerSnapshotsListChildrenOnlyWhenVirtualAndAsked)
{
    auto folder = PLFakeFolder::make("Box");
    auto child = PLFakeFile::make();
    child->setFileName("Kid");
    folder->add(child);
    EXPECT_EQ(folder->createSnapshot().value("contents").toList().size(), 1);
    // The flag drops the key altogether instead of writing an empty list, so a reader can tell
    // "not stored" from "no children".
    folder->setShouldStoreContentsInSnapshot(false);
    EXPECT_FALSE(folder->createSnapshot().contains("contents"));

    QDir(dir.path()).mkdir("disk");
    auto disk = PLFileManager::defaultManager()->fileAtPath(at("disk"));
    ASSERT_TRUE(disk && disk->isDirectory());
    EXPECT_FALSE(disk->createSnapshot().contains("contents"));
}

TEST_F(PLFileTest, DescriptionNamesTheNode)
{
    auto node = PLFakeFile::make();
    node->setFileName("N");
    // The type is written as a literal 900, the number of the fake kind, so changing that number
    // means changing this text as well.
    EXPECT_EQ(node->description(), QStringLiteral("PLFile Name: N, Path: %1, Type: 900, ID: %2")
                                       .arg(node->filePath())
                                       .arg(node->uniqueFileID()));
    node->prepareToBeDeleted();
    EXPECT_EQ(node->description(), "Deleted file");
}

TEST_F(PLFileTest, DeletedNodesAnswerNothing)
{
    auto folder = PLFakeFolder::make("Gone");
    folder->add(PLFakeFile::make());
    auto watcher = PLFakeDelegate::make();
    // Added while the folder is alive, because a deleted node refuses new delegates, as checked
    // below.
    folder->addDelegate(watcher, false);
    folder->prepareToBeDeleted();
    EXPECT_EQ(watcher->willBeDeleted.load(), 1);
    EXPECT_TRUE(folder->deleted());
    EXPECT_EQ(folder->contentsCount(), 0);
    EXPECT_TRUE(folder->contents().isEmpty());
    // For a live node this key would be answered with a fresh snapshot, so an invalid result shows
    // that deletion also shuts off that fallback.
    EXPECT_FALSE(folder->attributeForKey("createSnapshot").isValid());
    EXPECT_FALSE(folder->addDelegate(PLFakeDelegate::make()));
    EXPECT_FALSE(folder->loadIfNeeded());
    EXPECT_TRUE(folder->copyLockRetainedIcon().isNull());
    folder->prepareToBeDeleted();   // twice: told once
    EXPECT_EQ(watcher->willBeDeleted.load(), 1);
}

TEST_F(PLFileTest, KindDescriptionsForSearches)
{
    // With no kinds the query is still well formed but matches nothing. A kind that cannot be
    // searched for contributes the same term, so asking for two of them gives two false terms
    // joined by "||".
    EXPECT_EQ(PLFile::searchStringForKinds({}), "(false)");
    EXPECT_EQ(PLFile::searchStringForKinds({"Folder"}), "(kMDItemContentType = \"public.folder\"cd)");
    EXPECT_EQ(PLFile::searchStringForKinds({"Volumes", "Root"}), "(false)||(false)");
    EXPECT_EQ(PLFileClass::mdSearchString("k", {"a", "b"}), "((k = \"a\"cd)||(k = \"b\"cd))");
    EXPECT_EQ(PLFile::searchPredicateForKinds({})->kind(), PLPredicate::Kind::False);
    const auto folder = PLFile::searchPredicateForKinds({"Folder"});
    // The differing case is deliberate: the predicate must ignore case just as the "c" modifier
    // does in the query string, so that both forms select the same files.
    EXPECT_TRUE(folder->evaluateWithObject(QVariantMap{{"kMDItemContentType", "PUBLIC.folder"}}));
    EXPECT_FALSE(folder->evaluateWithObject(QVariantMap{{"kMDItemContentType", "public.image"}}));
    const auto volumes = PLFile::searchPredicateForKinds({"Volumes"});
    EXPECT_FALSE(volumes->evaluateWithObject(QVariantMap{{"kMDItemPath", "/Volumes"}}));
    EXPECT_TRUE(PLFile::supportedKinds().contains("NDI\u00AE Client"));
    EXPECT_TRUE(PLFile::allSupportedUTIs().contains("public.folder"));
}

TEST_F(PLFileTest, PathMatchSortPutsTheMatchingFileLast)
{
    auto a = PLFakeFile::make();
    auto b = PLFakeFile::make();
    auto c = PLFakeFile::make();
    PLFileArray files = {b, a, c};
    const auto order = PLFile::filePathMatchesSortDescriptor(a->filePath());
    ASSERT_TRUE(order);
    // The order ranks the matching file after the others and treats those as equal. From b, a, c a
    // stable sort moves a to the end and keeps b before c; std::sort would not promise the latter.
    std::stable_sort(files.begin(), files.end(), order);
    EXPECT_EQ(files, (PLFileArray{b, c, a}));
    // A null path gives an empty function, which must be tested before use because
    // std::stable_sort cannot call it.
    EXPECT_FALSE(PLFile::filePathMatchesSortDescriptor(QString()));
}

TEST_F(PLFileTest, SnapshotIconsAreBoundedBeforeDecoding)
{
    // Encodes a plain picture in memory. The buffer writes into bytes and must be open for writing
    // before save is called.
    auto png = [](const QSize& size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    auto node = PLFakeFile::make();
    node->loadSnapshot({{"icon", png(QSize(16, 16))}});
    EXPECT_EQ(node->copyLockRetainedIcon().size(), QSize(16, 16));
    // A picture of 3000 by 1 is small in bytes and in area, so it is the length of a side that
    // gets it refused. The 16 by 16 icon loaded before does not survive the refusal.
    node->loadSnapshot({{"icon", png(QSize(3000, 1))}});   // larger than any icon: dropped
    EXPECT_TRUE(node->copyLockRetainedIcon().isNull());
    node->loadSnapshot({{"icon", QByteArray("not an image")}});
    EXPECT_TRUE(node->copyLockRetainedIcon().isNull());
}

TEST_F(PLFileTest, ANodeOnADegradedVolumeIsMissingAtOnce)
{
    const QString path = "/mnt/mirx-degraded-test/clip.fake";
    // The mark must be set before the node is made, since its status is settled at creation. It is
    // cleared before any assertion, because a failed ASSERT would return early and leave the path
    // marked for later tests.
    PLVolumeGuard::markVolumeDegradedForPath(path);
    auto node = PLFakeFile::fileClass().createWithPath(path);
    PLVolumeGuard::clearVolumeDegradedForPath(path);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->status(), PLFile::statusMissing);
    EXPECT_EQ(node->metaData(), nullptr);
    // Name and type are still known, as both can be taken from the path without touching the
    // volume.
    EXPECT_EQ(node->fileName(), "clip");
    EXPECT_EQ(node->fileType(), "fake");
    EXPECT_FALSE(PLFileManager::defaultManager()->isWatchingFile(node.get()));
}

TEST_F(PLFileTest, PreviewPicturesAreScaledAndBounded)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(at("p.png")));
    const QImage preview = PLFileManager::imageWithPreviewOfFileAtPath(at("p.png"), QSizeF(100, 100));
    // The picture is fitted inside the box with its proportions kept: 400 by 200 into 100 by 100
    // scales by the smaller factor, 0.25, and gives 100 by 50.
    EXPECT_EQ(preview.size(), QSize(100, 50));
    PLLogCapture log;
    EXPECT_TRUE(PLFileManager::imageWithPreviewOfFileAtPath(QString(), QSizeF(10, 10)).isNull());
    EXPECT_TRUE(log.has("URL or path was nil"));
    // The extension promises a picture but the three bytes are none, so the result is a null image
    // and not a placeholder.
    touch(at("junk.png"));
    EXPECT_TRUE(PLFileManager::imageWithPreviewOfFileAtPath(at("junk.png"), QSizeF(10, 10)).isNull());
}
