// Media pages: the grid's slots, moving clips, the preload rule and the page snapshot.
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/PLFakeFileKinds.h"

#include <gtest/gtest.h>

namespace {

// Agrees to being preloaded, so in the test that uses it the outcome depends on the slot's type
// and the limit, not on the medium refusing.
class PreloadableFile : public PLFakeFile {
public:
    bool canBePreloaded() const override { return true; }
};

// The static counter gives each call a path of its own, /TestPages1, then /TestPages2, so tests in
// one process don't find each other's pages in the list. The cast answers null when the manager
// returns another kind, which SetUp() checks.
std::shared_ptr<PLPageController> newPageList()
{
    static std::atomic<int> n{0};
    return std::dynamic_pointer_cast<PLPageController>(
        PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/TestPages%1").arg(++n), PLFile::typePageController));
}

// Gives each test a fresh page list and its first page, with the queues held for the whole test.
class PLMediaPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        list = newPageList();
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests use list and
        // page without checking them again.
        ASSERT_TRUE(list);
        page = list->firstPage();
        ASSERT_TRUE(page);
    }
    // Wraps a new fake medium on each call, so two clips of the same name still have different
    // media. The name is set on the medium; grid() reads it back through the clip.
    PLFilePtr clipOf(const QString& name, qint64 type = PLFile::typeMovie)
    {
        auto m = PLFakeFile::make();
        m->setType(type);
        m->setFileName(name);
        return PLFileClip::createFileClipWithFile(m, nullptr);
    }
    // The grid as names, "-" for an empty slot.
    static QStringList grid(const PLFilePtr& p)
    {
        QStringList out;
        for (const PLFilePtr& f : p->contents())
            out << (f->isEmptyFile() ? QStringLiteral("-") : f->fileName());
        return out;
    }
    // Declared first so that it is destroyed last: members go in reverse order, and the page and
    // the list are let go while the queues are still held.
    PLQueuesHeld held;
    std::shared_ptr<PLPageController> list;
    std::shared_ptr<PLMediaPage> page;
};

} // namespace

TEST_F(PLMediaPageTest, InsertingPlacesClipsInSlots)
{
    struct Case {
        const char* what;
        QStringList before;   // "-" for an empty slot
        qint64 index;
        QStringList expected;
    };
    // With A and B in slots 0 and 1, index 5 makes slots 2, 3 and 4 holes and puts N in slot 5. An
    // index of 2 to the 40th must not make that many holes: on an empty page N lands right after
    // kMaxHolesPastEnd of them.
    const QList<Case> cases = {
        {"beyond the end: holes up to it", {"A", "B"}, 5, {"A", "B", "-", "-", "-", "N"}},
        {"onto a hole: replaces it", {"A", "-", "B"}, 1, {"A", "N", "B"}},
        {"onto a clip: pushes the rest right", {"A", "B"}, 0, {"N", "A", "B"}},
        {"at the end", {"A"}, 1, {"A", "N"}},
        {"below zero: at the end", {"A"}, -1, {"A", "N"}},
        {"far past the end: brought near it", {}, qint64(1) << 40,
         QStringList(PLMediaPage::kMaxHolesPastEnd, "-") << "N"},
    };
    for (const Case& c : cases) {
        auto p = list->addNewEmptyPage();
        PLFileArray start;
        for (const QString& name : c.before)
            start << (name == "-" ? PLFilePtr(PLFileClip::createEmptyClip()) : clipOf(name));
        p->insertClips(start, 0);
        // The insertion must also make the page the clip's parent and one of its delegates,
        // whichever slot the clip ends up in.
        const PLFilePtr added = clipOf("N");
        p->insertClips({added}, c.index);
        EXPECT_EQ(grid(p), c.expected) << c.what;
        EXPECT_EQ(added->parent(), p) << c.what;
        EXPECT_TRUE(added->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(p))) << c.what;
    }
}

TEST_F(PLMediaPageTest, MovingAClipLeavesAHoleWhereItWas)
{
    const PLFilePtr a = clipOf("A"), b = clipOf("B"), c = clipOf("C"), d = clipOf("D");
    page->insertClips({a, b, c, d}, 0);
    // A leaves slot 0 as a hole, so the later slots keep their numbers and index 3 is still D's. A
    // goes in there and pushes D to slot 4. Had the gap closed first, the row would read B, C, D,
    // A.
    page->insertClips({a}, 3);
    EXPECT_EQ(grid(page), (QStringList{"-", "B", "C", "A", "D"}));

    auto other = list->addNewEmptyPage();
    // D sat in the last slot, so its hole would end the first page's grid and is dropped, while
    // the hole in slot 0 stays because clips follow it.
    other->insertClips({d}, 0);
    EXPECT_EQ(grid(other), QStringList{"D"});
    EXPECT_EQ(grid(page), (QStringList{"-", "B", "C", "A"}));   // the trailing hole is trimmed
    EXPECT_EQ(d->parent(), other);
    EXPECT_FALSE(d->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(page)));
    // Changing pages takes the clip from its old page without deleting it.
    EXPECT_FALSE(d->deleted());
}

TEST_F(PLMediaPageTest, RemovingAndDeletingClips)
{
    struct Case {
        const char* what;
        // Gets the clips as well as the page, so a case can name its victims by pointer or by
        // slot.
        std::function<void(PLMediaPage&, const PLFileArray&)> act;
        QStringList expected;
    };
    // Removing from the middle leaves a hole. For deletion the flag decides: true leaves a hole,
    // false closes the gap. The indexes 0 and 2 both count in the grid as it was before the call;
    // taken one after the other, 2 would miss C once A had gone.
    const QList<Case> cases = {
        {"remove the last: no trailing hole", [](PLMediaPage& p, const PLFileArray& c) { p.removeFilesFromArray({c[2]}); },
         {"A", "B"}},
        {"remove the middle by index: a hole", [](PLMediaPage& p, const PLFileArray&) { p.removeFilesAtIndexes({1}); },
         {"A", "-", "C"}},
        {"remove a stranger: nothing", [](PLMediaPage& p, const PLFileArray&) { p.removeFilesFromArray({PLFileClip::createEmptyClip()}); },
         {"A", "B", "C"}},
        {"delete closing the gap", [](PLMediaPage& p, const PLFileArray& c) { p.deleteFilesFromArray({c[0]}, false); },
         {"B", "C"}},
        {"delete leaving a hole", [](PLMediaPage& p, const PLFileArray& c) { p.deleteFilesFromArray({c[1]}, true); },
         {"A", "-", "C"}},
        {"delete by index", [](PLMediaPage& p, const PLFileArray&) { p.deleteFilesAtIndexes({0, 2}, false); }, {"B"}},
    };
    for (const Case& c : cases) {
        auto p = list->addNewEmptyPage();
        const PLFileArray clips = {clipOf("A"), clipOf("B"), clipOf("C")};
        p->insertClips(clips, 0);
        c.act(*p, clips);
        EXPECT_EQ(grid(p), c.expected) << c.what;
    }
    // A deleted clip lets go of its media.
    auto p = list->addNewEmptyPage();
    const auto clip = std::dynamic_pointer_cast<PLFileClip>(clipOf("X"));
    // Fetched before the deletion, since the clip answers no medium afterwards. The count of zero
    // below shows that the clip was the medium's last delegate and has unregistered itself.
    const PLFilePtr movie = clip->mediaFile();
    p->insertClips({clip}, 0);
    p->deleteFilesFromArray({clip}, false);
    EXPECT_TRUE(clip->deleted());
    EXPECT_FALSE(clip->mediaFile());
    EXPECT_EQ(movie->delegateCount(), 0);
}

TEST_F(PLMediaPageTest, APreloadedPageCachesItsFirstMoviesAndImagesUpToTheLimit)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A limit of two is less than the three media put on the page, so the last one must fall
    // outside it.
    defaults.setObject(2, "MaxFilePreloadPerPage");
    PLFileArray clips;
    // The -1 stands for an empty slot, which gives movie, hole, movie, image.
    for (qint64 type : QList<qint64>{PLFile::typeMovie, -1, PLFile::typeMovie, PLFile::typeImage}) {
        if (type < 0) {
            clips << PLFilePtr(PLFileClip::createEmptyClip());
            continue;
        }
        auto m = std::make_shared<PreloadableFile>();
        m->setType(type);
        clips << PLFilePtr(PLFileClip::createFileClipWithFile(m, nullptr));
    }
    page->insertClips(clips, 0);
    const QList<qint64> loadedOnly = {11, 11, 11, 11};
    // The movies in slots 0 and 2 use up the limit of two, so the image in slot 3 stays at 11. The
    // hole between them doesn't count. The entry for slot 1 is only a filler, as the loop skips
    // it.
    const QList<qint64> preloaded = {12, 12, 12, 11};
    for (qint64 own : {PLFile::statusLoaded, PLFile::statusCached}) {
        // The same clips are asked about under both page statuses: what a page wants for a clip
        // follows from its own status, and preloading starts only when that is cached.
        page->setStatus(own);
        for (int i = 0; i < clips.size(); ++i) {
            if (i == 1)
                continue;
            EXPECT_EQ(page->statusForFile(clips[i].get()), (own == PLFile::statusCached ? preloaded : loadedOnly)[i])
                << "slot " << i << " page " << own;
        }
    }
    // A page outside a page list wants nothing.
    auto loose = PLMediaPage::createWithName("Loose");
    loose->setStatus(PLFile::statusCached);
    EXPECT_EQ(loose->statusForFile(clips[0].get()), PLFile::statusIdle);
    // The defaults are shared by the process, so the limit must not outlive this test. The checks
    // above are EXPECTs, which carry on after a failure, so this line is still reached.
    defaults.removeObjectForKey("MaxFilePreloadPerPage");
}

TEST_F(PLMediaPageTest, TheSnapshotRestoresSettingsAndSlotsAndSkipsBadValues)
{
    page->setSortMode(2);
    page->setSortDirection(false);
    page->setAutoDeleteOnSyncFileChange(false);
    page->setAutoLoadOnSyncFileChange(true);
    page->setAutoLoadFileType(3);
    // Slot 2 of an empty page puts two holes before A, so the snapshot has to hold three slots,
    // holes included.
    page->insertClips({clipOf("A")}, 2);
    const QVariantMap snap = page->createSnapshot();
    EXPECT_EQ(snap.value("kPLMediaPageName").toString(), "Page 1");
    EXPECT_EQ(snap.value("contents").toList().size(), 3);

    struct Case {
        const char* what;
        std::function<void(QVariantMap&)> edit;
        qint64 sortMode;
        QStringList savedSlots;
    };
    // Each bad value costs only itself. A sort mode of 99 falls back to 0 and the other settings
    // survive. The stray 7 at the front is dropped rather than read as a hole, so A stays in slot
    // 2 instead of moving to 3. Contents that are no list leave the page empty.
    const QList<Case> cases = {
        {"as written", [](QVariantMap&) {}, 2, {"-", "-", "A"}},
        {"sort mode out of range", [](QVariantMap& s) { s["sortMode"] = 99; }, 0, {"-", "-", "A"}},
        {"a slot of the wrong type",
         [](QVariantMap& s) { QVariantList c = s["contents"].toList(); c.insert(0, 7); s["contents"] = c; }, 2,
         {"-", "-", "A"}},
        {"contents of the wrong type", [](QVariantMap& s) { s["contents"] = "x"; }, 2, {}},
    };
    for (const Case& c : cases) {
        QVariantMap s = snap;
        // The page that wrote the snapshot still lives in the same list, so its identity is taken
        // out before another page loads the rest.
        s.remove("uniqueID");
        s.remove("path");
        c.edit(s);
        auto back = list->addNewEmptyPage();
        back->loadSnapshot(s);
        EXPECT_EQ(back->sortMode(), c.sortMode) << c.what;
        EXPECT_FALSE(back->sortDirection()) << c.what;
        EXPECT_FALSE(back->autoDeleteOnSyncFileChange()) << c.what;
        EXPECT_TRUE(back->autoLoadOnSyncFileChange()) << c.what;
        EXPECT_EQ(back->autoLoadFileType(), 0) << c.what;   // not stored: every kind
        EXPECT_EQ(grid(back), c.savedSlots) << c.what;
    }
}

TEST_F(PLMediaPageTest, NamingIsUniqueInTheListAndAnnounced)
{
    QList<QVariantMap> seen;
    // Listens to the first page only, so renaming the second adds nothing and exactly one
    // notification is expected.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        PLMediaPageNameChangedNotification, page.get(), [&](const auto& n) { seen << n.userInfo; });
    page->setFileName("Drums");
    auto second = list->addNewEmptyPage();
    // The name is taken by now, so the second page gets a number added and the first keeps its
    // own.
    second->setFileName("Drums");
    EXPECT_EQ(page->fileName(), "Drums");
    EXPECT_EQ(page->filePath(), list->filePath() + "/Drums");
    EXPECT_EQ(second->fileName(), "Drums 1");
    // The observer writes to a local list, so it goes before the ASSERT below, which may leave the
    // test early.
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].value("oldName").toString(), "Page 1");
    EXPECT_EQ(seen[0].value("newName").toString(), "Drums");
    EXPECT_EQ(page->clipsWithUniqueIDs({}), PLFileArray());
}

TEST_F(PLMediaPageTest, SavedSlotsComeBackAsClipsTheNewPageKeepsLoadedAndHolesStayHoles)
{
    // A clip made from a media path has no virtual path of its own; older files have such slots too.
    auto loose = PLFakeFile::make();
    const auto fromPath = PLFileClip::createFileClipWithPath(loose->filePath());
    ASSERT_TRUE(fromPath->filePath().isNull());
    const QStringList names = {"-", fromPath->fileName(), "Made"};
    const PLFilePtr made = clipOf("Made");
    const auto madeMedia = std::dynamic_pointer_cast<PLFileClip>(made)->mediaFile();
    // Starting at slot 1 leaves slot 0 as the hole the test follows through saving and loading.
    page->insertClips({fromPath}, 1);
    page->insertClips({made}, 2);
    ASSERT_EQ(grid(page), names);
    const QVariantList saved = page->createSnapshot().value("contents").toList();

    // Taken off the first page, as a project's close does, so that only the new page wants them;
    // a user without demand keeps the media nodes registered, as a close's queued unloads do.
    const auto keeper = PLFakeDelegate::make();
    loose->addDelegate(keeper);
    madeMedia->addDelegate(keeper);
    page->removeFilesFromArray({fromPath, made});
    // Both media must be unwanted at this point; otherwise the queued status checked below could
    // be left over from the first page.
    ASSERT_EQ(loose->status(), PLFile::statusIdle);
    auto back = list->addNewEmptyPage();
    back->loadSnapshot({{"contents", saved}});
    EXPECT_EQ(grid(back), names);
    struct Slot {
        const char* what;
        qint64 index;
        PLFilePtr media;
    };
    for (const Slot& s : {Slot{"made from a path", 1, loose}, Slot{"made by a page", 2, madeMedia}}) {
        const auto clip = std::dynamic_pointer_cast<PLFileClip>(back->fileAtIndex(s.index));
        ASSERT_TRUE(clip) << s.what;
        EXPECT_FALSE(clip->isEmptyFile()) << s.what;
        // Compares pointers: the slot has to find the node that is still registered, not make a
        // second one for the same path.
        EXPECT_EQ(clip->mediaFile(), s.media) << s.what;
        EXPECT_EQ(clip->parent(), back) << s.what;
        // The page wants its clips: the media waits on the (held) loading queue.
        EXPECT_EQ(s.media->status(), PLFile::statusLoadQueued) << s.what;
        EXPECT_TRUE(queueHolds(PLFileManager::defaultManager()->fileLoadingQueue(), s.media.get())) << s.what;
    }
    // A hole comes back as a clip object with no medium, not as a null entry.
    const auto hole = std::dynamic_pointer_cast<PLFileClip>(back->fileAtIndex(0));
    ASSERT_TRUE(hole);
    EXPECT_FALSE(hole->mediaFile());
    // Saved again, the slots are the ones read.
    EXPECT_EQ(back->createSnapshot().value("contents").toList(), saved);
}
