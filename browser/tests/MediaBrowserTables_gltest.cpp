// The media bin's tables: listing a folder-like node with its status rows, following it as its
// delegate, telling the grid about the selection, dragging rows out and dropping paths in, saving
// the selection as a collection, and the search field that lists a search node.
#include "browser/MediaBrowserSearchController.h"
#include "browser/MediaBrowserTableViewController.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLSearchFile.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for the grid: it stores what the table controller sends and loads nothing, so a test
// can check which of the two calls was made and with which files.
class RecordingTarget : public MediaBrowserTableTarget {
public:
    void setCurrentDirectoryFile(const PLFilePtr& file) override { shown.append(file); }
    void loadFiles(const PLFileArray& files) override { loaded.append(files); }
    // One entry per call, so the size counts the calls and a null file would show up as an entry
    // too.
    PLFileArray shown;
    // Each call keeps its own inner list, which tells two files sent together from two files sent
    // one after the other.
    QList<PLFileArray> loaded;
};

// A writable folder-like node that records what is dropped into it.
class RecordingFolder : public PLFileKind<PLFile::typeCollection, true, true> {
public:
    // Answers from a plain field so that a test can turn a folder read-only after it has been
    // listed.
    bool isReadOnly() const override { return readOnly; }
    // Copy and move just note the request. The contents stay as they were, so the row numbers a
    // test relies on do not shift after a drop.
    void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) override { ops.append({"copy", paths, toIndex}); }
    void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) override { ops.append({"move", paths, toIndex}); }
    // Appends to what is already there without clearing it first. The tests here fill a folder
    // before they list it.
    void setChildren(const PLFileArray& files)
    {
        for (const PLFilePtr& f : files)
            contentsArray()->lockAddObject(f);
    }
    struct Op {
        QString what;
        QStringList paths;
        // The insert position among the listed rows, or -1 when the drop landed on the folder's
        // own row and names no position.
        qint64 index;
    };
    bool readOnly = false;
    QList<Op> ops;
};

// The path is made up and nothing is created on disk. Each name gives another path, so "empty"
// becomes "mirx:/test folder/empty".
std::shared_ptr<RecordingFolder> makeFolder(const QString& name)
{
    auto f = std::make_shared<RecordingFolder>();
    f->setFilePath(QStringLiteral("mirx:/test folder/%1").arg(name));
    return f;
}

// The members are destroyed in reverse order, so the controller goes before the table it was given
// as a raw pointer, and the temporary directory goes last.
class MediaBrowserTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLFile::initialize();
        ASSERT_TRUE(dir.isValid());
        // The images are real files on disk, and their order fixes the indexes used below:
        // images[0] is a.png, images[1] is b.png and images[2] is c.png.
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(path));
            // The tests later compare these very pointers with what the controller lists, so the
            // array keeps the objects the manager returned.
            const PLFilePtr f = PLFileManager::defaultManager()->fileAtPath(path);
            ASSERT_TRUE(f) << name;
            images.append(f);
        }
        table = std::make_unique<PLNSTableView>();
        controller = MediaBrowserTableViewController::create();
        controller->setTableView(table.get());
        target = std::make_shared<RecordingTarget>();
        controller->setTarget(target);
    }
    void TearDown() override
    {
        // The alert responder and the save panel are set for the whole process, and one test
        // installs lambdas that refer to its locals. Left in place, they would be called with
        // dangling references by a later test.
        PLFoundationSeams::alertResponder.reset();
        MediaBrowserTableViewController::setSavePanelForTests({});
        controller->prepareToBeDeleted();
    }
    // Collects the rows into one selection and applies it in a single call, so the controller sees
    // {0, 2} as one change and not as two. The previous selection is replaced.
    void select(const QList<int>& rows)
    {
        QItemSelection s;
        for (int r : rows)
            s.select(table->model()->index(r, 0), table->model()->index(r, 0));
        table->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Asks the controller for the text and not the widget, so the checks do not depend on
    // painting.
    QString cell(int row) const { return controller->objectValue(QStringLiteral("fileName"), row).toString(); }

    QTemporaryDir dir;
    PLFileArray images;
    std::unique_ptr<PLNSTableView> table;
    std::shared_ptr<MediaBrowserTableViewController> controller;
    std::shared_ptr<RecordingTarget> target;
};

} // namespace

TEST_F(MediaBrowserTables, AnEmptyListShowsOneStatusRow)
{
    // With nothing to list there is still one row, which carries the message. A row count of 1
    // therefore does not mean that one file is listed.
    EXPECT_EQ(controller->numberOfRows(), 1);
    EXPECT_EQ(cell(0), "Not viewing a directory");

    const auto empty = makeFolder("empty");
    controller->setCurrentDirectoryFile(empty);
    EXPECT_EQ(controller->numberOfRows(), 1);
    EXPECT_EQ(cell(0), "No results.");
    // The status text belongs to the fileName column; asking the same row for a path gives a null
    // value.
    EXPECT_TRUE(controller->objectValue(QStringLiteral("filePath"), 0).isNull());

    // A node that is not folder-like is refused and nothing is listed.
    PLLogCapture log;
    // An image file is refused, and the refusal also drops the empty folder listed until now, so
    // the table returns to its first message.
    controller->setCurrentDirectoryFile(images.first());
    EXPECT_TRUE(log.hasLine("err: MB TableView set to non-directory file"));
    EXPECT_FALSE(controller->currentDirectoryFile());
    EXPECT_EQ(cell(0), "Not viewing a directory");
    // The refused file must not keep the controller as a delegate, or it would go on reporting to
    // a table that does not show it.
    EXPECT_FALSE(images.first()->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(controller)));
}

TEST_F(MediaBrowserTables, ListsTheNodesChildrenAndFollowsItAsItsDelegate)
{
    const auto folder = makeFolder("three");
    folder->setChildren(images);
    controller->setCurrentDirectoryFile(folder);
    EXPECT_EQ(controller->numberOfRows(), 3);
    EXPECT_EQ(cell(1), "b.png");
    EXPECT_EQ(controller->toolTip(QStringLiteral("fileName"), 2), images[2]->filePath());
    EXPECT_EQ(controller->currentPath(), folder->filePath());
    // The delegate list holds protocol pointers, so the controller is cast once to that type for
    // the lookups below.
    const auto asDelegate = std::static_pointer_cast<PLFileDelegateProtocol>(controller);
    EXPECT_TRUE(folder->liveDelegates().contains(asDelegate));
    EXPECT_EQ(controller->statusForFile(folder.get()), PLFile::statusIdle);

    // A filter keeps the rows that pass it.
    controller->setFilterPredicate(PLPredicate::comparison(QStringLiteral("fileName"), PLPredicate::Operator::BeginsWith, QStringLiteral("c")));
    // The predicate is set first and the rows are then rebuilt by this call. Of a.png, b.png and
    // c.png only the last begins with "c".
    controller->updateFilteredSortedArray();
    EXPECT_EQ(controller->filteredArray(), (PLFileArray{images[2]}));
    controller->setFilterPredicate(PLPredicate::truePredicate());
    controller->updateFilteredSortedArray();

    // The same node again keeps the registration; another one leaves it.
    controller->setCurrentDirectoryFile(folder);
    // Listing the same node again must not end with the controller unregistered, as could happen
    // if the old node were left after the new one was joined.
    EXPECT_TRUE(folder->liveDelegates().contains(asDelegate));
    const auto other = makeFolder("other");
    controller->setCurrentDirectoryFile(other);
    EXPECT_FALSE(folder->liveDelegates().contains(asDelegate));
    EXPECT_TRUE(other->liveDelegates().contains(asDelegate));

    // The listed node going away empties the table.
    const auto last = makeFolder("last");
    controller->setCurrentDirectoryFile(last);
    // Calls the delegate method directly, as the node would. The table may let go of it later, so
    // the loop runs the event queue until the current node is null.
    controller->fileWillBeDeleted(last.get());
    EXPECT_TRUE(PLWaitFor([&] {
        QCoreApplication::processEvents();
        return !controller->currentDirectoryFile();
    }));
    EXPECT_EQ(cell(0), "Not viewing a directory");
}

TEST_F(MediaBrowserTables, TheSelectionTellsTheTargetAFolderOrTheFilesTogether)
{
    const auto folder = makeFolder("sel");
    folder->setChildren(images);
    controller->setCurrentDirectoryFile(folder);
    // Lets anything queued by the listing arrive and then throws it away, so that the count of 1
    // below belongs to the selection alone.
    QCoreApplication::processEvents();
    target->shown.clear();

    select({1});
    ASSERT_EQ(target->shown.size(), 1);
    ASSERT_TRUE(target->shown.first());
    // Row 1 is b.png, and the target gets the directory that holds it. Both sides go through
    // QFileInfo so that two spellings of the path compare equal.
    EXPECT_EQ(QFileInfo(target->shown.first()->filePath()).absoluteFilePath(), QFileInfo(dir.path()).absoluteFilePath())
        << "a file stands for its folder";

    select({0, 2});
    // With two rows selected the files go out through loadFiles, in row order. Only the last call
    // is compared, so earlier ones do no harm.
    ASSERT_FALSE(target->loaded.isEmpty());
    EXPECT_EQ(target->loaded.last(), (PLFileArray{images[0], images[2]}));
}

TEST_F(MediaBrowserTables, RowsDragOutAsAPropertyListOfPaths)
{
    const auto folder = makeFolder("drag");
    folder->setChildren(images);
    controller->setCurrentDirectoryFile(folder);
    // The caller owns the returned mime data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(controller->writeRows({0, 2}));
    ASSERT_TRUE(data);
    const QVariant paths = PLPropertyList::read(data->data(QString::fromLatin1(MediaBrowserTableViewController::kFileDragType)));
    EXPECT_EQ(paths.toStringList(), (QStringList{images[0]->filePath(), images[2]->filePath()}));

    // An empty folder still shows its status row at index 0, so this asks to drag a row that
    // exists but stands for no file.
    controller->setCurrentDirectoryFile(makeFolder("none"));
    EXPECT_EQ(controller->writeRows({0}), nullptr) << "no rows, nothing to drag";
}

TEST_F(MediaBrowserTables, DropsCopyOrMoveByWhereAndWhatTheDragOffers)
{
    const auto listed = makeFolder("listed");
    const auto child = makeFolder("child");
    // Row 0 is a folder and row 1 a file; the cases and the refusals below depend on this order.
    listed->setChildren({child, images[0]});
    controller->setCurrentDirectoryFile(listed);
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(images[1]->filePath())});
    const QStringList dropped{images[1]->filePath()};
    // One drop and its expected outcome: the folder that must receive it, the operation and the
    // insert index.
    struct Case {
        const char* what;
        bool onRow;
        int row;
        bool inApp;
        int mask;
        RecordingFolder* into;
        const char* op;
        qint64 index;
    };
    const int copy = MediaBrowserTableViewController::kDragOperationCopy;
    const int move = MediaBrowserTableViewController::kDragOperationMove;
    // Between rows a move needs a drag from inside the app that offers both operations; a mask of
    // move alone still copies. On a folder row the mask decides: any mask with move in it moves,
    // even from outside.
    const QList<Case> cases = {
        {"from outside between rows", false, 1, false, 0, listed.get(), "copy", 1},
        {"inside, several operations, between rows", false, 2, true, copy | move, listed.get(), "move", 2},
        {"inside, move only, between rows", false, 0, true, move, listed.get(), "copy", 0},
        {"inside, copy only, between rows", false, 0, true, copy, listed.get(), "copy", 0},
        {"on a folder row, copy only", true, 0, true, copy, child.get(), "copy", -1},
        {"on a folder row, several operations", true, 0, true, copy | move, child.get(), "move", -1},
        {"on a folder row, move only", true, 0, false, move, child.get(), "move", -1},
    };
    for (const Case& c : cases) {
        // Both folders are emptied for each case, so the single entry checked below was made by
        // this drop.
        listed->ops.clear();
        child->ops.clear();
        EXPECT_TRUE(controller->validateDrop(c.row, c.onRow)) << c.what;
        ASSERT_TRUE(controller->acceptDrop(&urls, c.row, c.onRow, c.inApp, c.mask)) << c.what;
        ASSERT_EQ(c.into->ops.size(), 1) << c.what;
        EXPECT_EQ(c.into->ops.first().what, c.op) << c.what;
        EXPECT_EQ(c.into->ops.first().paths, dropped) << c.what;
        EXPECT_EQ(c.into->ops.first().index, c.index) << c.what;
    }

    // A drop onto a file row, a read-only node, or of nothing readable is refused.
    EXPECT_FALSE(controller->validateDrop(1, true));
    EXPECT_FALSE(controller->acceptDrop(&urls, 1, true, false, 0));
    QMimeData nothing;
    EXPECT_FALSE(controller->acceptDrop(&nothing, 0, false, false, 0));
    listed->readOnly = true;
    EXPECT_FALSE(controller->validateDrop(0, false));
    EXPECT_FALSE(controller->acceptDrop(&urls, 0, false, false, 0));
    // The last accepted case went into the child after this list was cleared, so an empty list
    // proves that none of the refused drops got through.
    EXPECT_TRUE(listed->ops.isEmpty());
}

TEST_F(MediaBrowserTables, SavingTheSelectionWritesAnFcolAndAsksBeforeOverwriting)
{
    const auto folder = makeFolder("save");
    folder->setChildren(images);
    controller->setCurrentDirectoryFile(folder);
    QCoreApplication::processEvents();
    select({0, 1});

    // The first save takes one answer. The second takes "clips" again, is told "No", and then
    // takes "other.fcol".
    QStringList answers{dir.filePath("clips"), dir.filePath("clips"), dir.filePath("other.fcol")};
    int asked = 0;
    MediaBrowserTableViewController::setSavePanelForTests([&](const QString&) {
        // Beyond the last answer the panel returns a null string, so an unexpected extra question
        // does not read past the list.
        return asked < answers.size() ? answers.at(asked++) : QString();
    });
    QStringList alerts;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        alerts.append(r.message);
        return PLAlertAnswer{1001};   // "No"
    });
    controller->writeSelectedFilesToDisk();
    EXPECT_EQ(asked, 1);
    // The name was given as "clips", so the suffix was added on writing.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("clips.fcol")));
    EXPECT_TRUE(alerts.isEmpty());

    // The same name again: "No" brings the panel back, which then gives another name.
    controller->writeSelectedFilesToDisk();
    // The count runs over both saves: 1 from the first and 2 from the second.
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), "A file already exists at that location- are you sure you want to erase it and save your project file over it?");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("other.fcol")));
    // A name that already ends in .fcol is kept as it is.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("other.fcol.fcol")));
}

// ---------------------------------------------------------------- search

TEST(MediaBrowserSearch, QueryStringsByKindWithTheTextTakenLiterally)
{
    struct Case {
        int kind;
        const char* text;
        const char* query;
    };
    // Kind 0 looks in two attributes joined by "or". An unknown kind such as 4, or an empty text,
    // gives an empty query. In the last case the quote, star, backslash and question mark each get
    // a backslash, while the bracket passes unchanged.
    const QList<Case> cases = {
        {0, "abc", R"((kMDItemDisplayName = "*abc*"cd)||(fileName = "*abc*"cd))"},
        {1, "abc", R"((kMDItemFinderComment = "*abc*"cd))"},
        {2, "abc", R"((kMDItemDescription = "*abc*"cd))"},
        {3, "abc", R"((* = "*abc*"cd))"},
        {4, "abc", ""},
        {3, "", ""},
        {3, R"(a"*\[?)", R"((* = "*a\"\*\\[\?*"cd))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaBrowserSearchController::queryStringForKeys(MediaBrowserSearchController::keysForSearchKind(c.kind),
                                                                   QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.query))
            << c.kind << " " << c.text;
}

TEST(MediaBrowserSearch, TheFieldListsASearchNodeOnceAndClearingEmptiesTheTable)
{
    // These tests do not use the fixture, so the file classes are set up here.
    PLFile::initialize();
    const auto table = MediaBrowserTableViewController::create();
    MediaBrowserSearchController search;
    search.setTarget(table);
    auto menu = PLMenuRep::create();
    // The order of the titles matters: an item's index is its search kind, so "Everything" is kind
    // 3.
    menu->addItemsWithTitles({"Name", "Comment", "Description", "Everything"});
    search.setSearchFieldMenu(menu);

    // The text holds a quote, a star, a backslash and a bracket, which would change the query or
    // the filter if they were not taken literally.
    const QString text = QString::fromUtf8(R"(x"*\[)");
    search.searchFieldUsed(text);
    const auto node = std::dynamic_pointer_cast<PLSearchFile>(table->currentDirectoryFile());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->fileName(), "search: " + text);
    // No kind has been chosen yet, so the search runs as kind 0, on the display name and the file
    // name.
    EXPECT_EQ(node->queryString(), MediaBrowserSearchController::queryStringForKeys({"kMDItemDisplayName", "fileName"}, text));
    // The node's own filter matches the text literally, ignoring case.
    ASSERT_TRUE(node->predicate());
    // Runs the filter on a made-up file that has a fileName and no other value.
    const auto named = [&](const QString& name) {
        return node->predicate()->evaluateWithValues([&](const QString& key) {
            return key == QLatin1String("fileName") ? QVariant(name) : QVariant();
        });
    };
    EXPECT_TRUE(named(QString::fromUtf8(R"(take X"*\[ 2)")));
    EXPECT_FALSE(named("x anything"));

    // The same text does not search again.
    search.searchFieldUsed(text);
    // Comparing the pointers shows that the node was kept and not replaced by an equal one.
    EXPECT_EQ(table->currentDirectoryFile(), node);

    // A new kind searches again; the menu checks only its item.
    search.searchKindChanged("Everything");
    // Only the kind is passed in; the query checked below shows that the last text is used again.
    EXPECT_EQ(search.searchKind(), 3);
    EXPECT_EQ(menu->itemAtIndex(3)->state(), 1);
    EXPECT_EQ(menu->itemAtIndex(0)->state(), 0);
    const auto everything = std::dynamic_pointer_cast<PLSearchFile>(table->currentDirectoryFile());
    ASSERT_TRUE(everything);
    EXPECT_EQ(everything->queryString(), MediaBrowserSearchController::queryStringForKeys({"*"}, text));

    search.searchFieldUsed(QString());
    EXPECT_FALSE(table->currentDirectoryFile());
    // The remembered text is dropped as well.
    EXPECT_TRUE(search.lastSearchString().isNull());
    table->prepareToBeDeleted();
}
