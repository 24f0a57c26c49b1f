/*
 * Checks the media page inspector: its folder sync controls, its clip table and the clips it
 * passes on to the file inspector. The fixture builds a page of four slots, one of them empty, and
 * inspect() shows it and refreshes, since the table follows a page change at the refresh. The file
 * inspector is found through the chain manager and shared with other tests of the program, so
 * teardown empties it. Folder choices come from a replaceable chooser function instead of a
 * dialog.
 */
#include "browser/inspectors/MediaPageInsp.h"

#include "browser/models/tests/MBGridFixtures.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLMediaPage.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/InspChainManager.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Has to be global for GoogleTest to find it for QString. Being inline, it may be defined the same
// way in several source files of one program.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Stands in for the file inspector: records what it is asked to show.
class RecordingFileInspector : public InspectorObject {
public:
    RecordingFileInspector() : InspectorObject(QStringLiteral("File Inspector")) {}
    // The lookup uses this name, written without the space that the constructor's string has.
    QString className() const override { return QStringLiteral("FileInspector"); }
};

class MediaPageInspFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        // The page inspector reaches the file inspector by its class name: the one it finds is
        // the one to read back, a real one when another test of this program made it first.
        if (!InspectorChainManager::inspectorNamed(QStringLiteral("FileInspector")))
            InspectorChainManager::registerInspectorObject(std::make_shared<RecordingFileInspector>());
        fileInspector = InspectorChainManager::inspectorNamed(QStringLiteral("FileInspector"));
        ASSERT_TRUE(fileInspector);
        inspector = std::make_shared<MediaPageInspector>();
        inspector->awakeFromNib();
        page = pageWithClips(QStringLiteral("Drums"), {"kick", "snare", "", "hat"});
    }
    void TearDown() override
    {
        // The browse test installs a chooser that refers to its local variables. They are gone by
        // now, so the function must not stay installed.
        MediaPageInspectorSyncFolderController::setFolderChooser({});
        // This inspector outlives the fixture, and clips left in it would be seen by the next
        // test.
        fileInspector->uninspectAll();
        inspector->prepareToBeDeleted();
    }
    std::shared_ptr<PLMediaPage> pageWithClips(const QString& name, const QStringList& names)
    {
        auto p = PLMediaPage::createWithName(name);
        PLFileArray clips;
        // An empty name makes an empty clip, which still takes a slot. "kick", "snare", "", "hat"
        // gives four slots with "hat" at index 3.
        for (const QString& n : names)
            clips << (n.isEmpty() ? PLFilePtr(PLFileClip::createEmptyClip()) : PLFilePtr(PLFileClip::createFileClipWithFile(mbTestClip(n), p)));
        p->insertClips(clips, 0);
        pages << p;
        return p;
    }
    void inspect(const std::shared_ptr<PLMediaPage>& p)
    {
        inspector->inspectThisObject(p);
        inspector->refresh();
    }

    std::shared_ptr<InspectorObject> fileInspector;
    std::shared_ptr<MediaPageInspector> inspector;
    std::shared_ptr<PLMediaPage> page;
    QList<std::shared_ptr<PLMediaPage>> pages;
};

// The index is twice the mode, plus one for descending: mode 2 descending is 2 x 2 + 1 = 5. Both
// functions are static, so no fixture is needed, and checking both directions keeps them inverse
// to each other.
TEST(MediaPageInspSort, indexStandsForModeAndDirection)
{
    struct Case {
        int index, mode;
        bool ascending;
    };
    const QList<Case> cases = {{0, 0, true}, {1, 0, false}, {2, 1, true}, {3, 1, false},
                               {4, 2, true}, {5, 2, false}, {6, 3, true}, {7, 3, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(MediaPageInspectorSyncFolderController::sortModeForIndex(c.index), std::make_pair(c.mode, c.ascending)) << c.index;
        EXPECT_EQ(MediaPageInspectorSyncFolderController::indexForSortMode(c.mode, c.ascending), c.index) << c.index;
    }
}

TEST_F(MediaPageInspFixture, sortPopUpShowsAndSetsThePageOrder)
{
    page->setSortMode(2);
    page->setSortDirection(false);
    inspect(page);
    auto& sync = inspector->folderSyncController();
    EXPECT_EQ(sync.fileSortPopUpButton()->indexOfSelectedItem(), 5);
    // The pop-up is changed with false and its handler is called by hand, so the page changes
    // through that one call. Index 6 is mode 3, ascending.
    sync.fileSortPopUpButton()->selectItemAtIndex(6, false);
    sync.fileSortPopUpButtonUsed();
    EXPECT_EQ(page->sortMode(), 3);
    EXPECT_TRUE(page->sortDirection());
}

TEST_F(MediaPageInspFixture, addNewFilesEnablesTheFolderControls)
{
    inspect(page);
    auto& sync = inspector->folderSyncController();
    for (bool on : {false, true}) {
        sync.autoAddButton()->setChecked(on);
        sync.autoAddButtonUsed();
        EXPECT_EQ(page->autoLoadOnSyncFileChange(), on);
        for (QWidget* w : std::initializer_list<QWidget*>{sync.autoDeleteButton(), sync.fileTypePopUpButton(), sync.folderPathField(),
                                                          sync.fileSortPopUpButton()})
            EXPECT_EQ(w->isEnabled(), on);
        // Browsing and refreshing stay possible with the option off; browsing is also a way to
        // turn it on, as the next test shows.
        EXPECT_TRUE(sync.browseButton()->isEnabled());
        EXPECT_TRUE(sync.refreshButton()->isEnabled());
    }
}

TEST_F(MediaPageInspFixture, browsingChoosesOrClearsTheSyncFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(dir.filePath(QStringLiteral("a.png"))).open(QIODevice::WriteOnly);
    inspect(page);
    auto& sync = inspector->folderSyncController();
    QString asked;
    QString answer = dir.path();
    // The captures are by reference, so changing answer below steers the next browse.
    MediaPageInspectorSyncFolderController::setFolderChooser([&](const QString& message) {
        asked = message;
        return answer;
    });
    const qint64 clips = page->contentsCount();
    sync.doFolderBrowse();
    EXPECT_EQ(asked, "Choose a sync folder for page Drums");
    ASSERT_TRUE(page->syncFile());
    // Canonical paths are compared because the temporary directory can be reached through a
    // symbolic link on some systems.
    EXPECT_EQ(QDir(page->syncFile()->filePath()).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_TRUE(page->autoLoadOnSyncFileChange());
    EXPECT_EQ(page->contentsCount(), clips);   // nothing loaded before the next refresh
    EXPECT_EQ(sync.folderPathField()->text(), page->syncFile()->filePath());

    // A file chosen: its folder.
    answer = dir.filePath(QStringLiteral("a.png"));
    sync.doFolderBrowse();
    ASSERT_TRUE(page->syncFile());
    EXPECT_EQ(QDir(page->syncFile()->filePath()).canonicalPath(), QDir(dir.path()).canonicalPath());

    answer.clear();   // cancelled
    sync.doFolderBrowse();
    // An empty answer clears the folder that was set before instead of keeping it, and turns
    // automatic loading off with it.
    EXPECT_FALSE(page->syncFile());
    EXPECT_FALSE(page->autoLoadOnSyncFileChange());
}

TEST_F(MediaPageInspFixture, aSecondPageReplacesTheFirst)
{
    inspect(page);
    EXPECT_EQ(inspector->clipController().numberOfRows(), 4);
    const auto other = pageWithClips(QStringLiteral("Loops"), {"one", "two"});
    // The inspector holds one page at a time, so the table goes from four rows to two and not to
    // six.
    inspector->inspectThisObjectToo(other);
    inspector->refresh();
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(inspector->title(), "Loops");
    EXPECT_EQ(inspector->clipController().numberOfRows(), 2);
    EXPECT_EQ(inspector->clipController().objectValue(MediaPageInspectorTableViewController::NameColumn, 1).toString(), "two");

    inspector->uninspectAll();
    // Without a page the table has to be empty, with no rows left over from "Loops".
    inspector->refresh();
    EXPECT_EQ(inspector->clipController().numberOfRows(), 0);
}

TEST_F(MediaPageInspFixture, selectedClipsGoToTheFileInspector)
{
    inspect(page);
    auto& clips = inspector->clipController();
    // The rows arrive out of order, yet the clips are passed on in page order: 0, 1, 3. The empty
    // slot is left out.
    clips.selectionDidChange({3, 0, 1, 2});   // row 2 is an empty slot
    QStringList shown;
    for (const auto& o : fileInspector->inspectedObjects())
        shown << std::static_pointer_cast<PLFile>(o)->fileName();
    EXPECT_EQ(shown, (QStringList{"kick", "snare", "hat"}));
    // An empty selection clears the file inspector instead of leaving the last clips showing.
    clips.selectionDidChange({});
    EXPECT_TRUE(fileInspector->inspectedObjects().isEmpty());

    // Editing the name column changes the clip in the page itself, not just the text in the table.
    clips.setObjectValue(QStringLiteral("Kick 2"), MediaPageInspectorTableViewController::NameColumn, 0);
    EXPECT_EQ(page->fileAtIndex(0)->fileName(), "Kick 2");
}

} // namespace
