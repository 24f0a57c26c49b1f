// The file browser's controllers on their widgets: the sidebar following the browser, the search
// field's steps through the history, the folder table's selection, double click and delete, the
// column view over the lazy model, and the window toggle.
#include "browser/files/FileBrowser.h"
#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserColumnModel.h"
#include "browser/files/FileBrowserMenuController.h"
#include "browser/files/FileBrowserSearchController.h"
#include "browser/files/FileBrowserSidebarController.h"
#include "browser/files/FileBrowserTableViewController.h"
#include "browser/files/tests/FileBrowserTestSupport.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"

#include <QColumnView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Gives the first row with this title, or -1 when there is none. Looking rows up by title keeps
// the tests independent of the order of the places.
int rowTitled(const FileBrowserSidebarController& sidebar, const QString& title)
{
    const auto rows = sidebar.locationsArray();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(QStringLiteral("title")).toString() == title)
            return i;
    return -1;
}

// Keeps the nodes handed over, in order, repeats included. The table tests use it both as the
// delegate, which hears of selections, and as the target, which takes double clicks.
class RecordingBrowserDelegate : public PLFileBrowserDelegateProtocol {
public:
    void loadFile(const PLFilePtr& file) override { loaded.append(file); }
    PLFileArray loaded;
};

} // namespace

TEST(FileBrowserSidebarView, FollowsTheBrowserAndNeverSelectsAHeader)
{
    QListView view;
    const auto sidebar = FileBrowserSidebarController::create();
    sidebar->setSidebarTV(&view);
    sidebar->awakeFromNib();
    ASSERT_EQ(view.model()->rowCount(), int(sidebar->locationsArray().size()));
    const int syphon = rowTitled(*sidebar, QStringLiteral("Syphon"));

    // The row is selected once from nothing and once when it is already current. The second call
    // must neither clear it nor move it.
    sidebar->updateSelectionToFilePath(QStringLiteral("/Syphon"));
    EXPECT_EQ(sidebar->selectedRow(), syphon);
    sidebar->updateSelectionToFilePath(QStringLiteral("/Syphon"));
    EXPECT_EQ(sidebar->selectedRow(), syphon) << "the selected place again changes nothing";
    sidebar->updateSelectionToFilePath(QStringLiteral("/no/such/place"));
    EXPECT_EQ(sidebar->selectedRow(), -1);
    // The unknown path before has already left the selection at -1. Going to a real place first
    // means that the null path has something to clear.
    sidebar->updateSelectionToFilePath(QStringLiteral("/Layers"));
    sidebar->updateSelectionToFilePath(QString());
    EXPECT_EQ(sidebar->selectedRow(), -1) << "no path clears the selection";
    sidebar->selectRow(rowTitled(*sidebar, QStringLiteral("Disk")));
    EXPECT_EQ(sidebar->selectedRow(), -1) << "headers are not selectable";
    // Row 0 is a header too. Without the selectable flag the view itself refuses it, so a click
    // cannot select what selectRow() turns down.
    EXPECT_FALSE(view.model()->flags(view.model()->index(0, 0)) & Qt::ItemIsSelectable);

    // From another thread the call is sent to main.
    std::thread([sidebar] { sidebar->updateSelectionToFilePath(QStringLiteral("/Text")); }).join();
    // The thread is joined by now, but it only queued the update for main. The selection therefore
    // changes while the wait lets main work through its queue.
    EXPECT_TRUE(PLWaitFor([&] { return sidebar->selectedRow() == rowTitled(*sidebar, QStringLiteral("Text")); }));
}

class FileBrowserSearchFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        // The scope mode outlives a controller in the user defaults. It is removed before
        // awakeFromNib() reads it, so a mode stored by another test cannot leak into this one.
        UserDefaults::standardUserDefaults().removeObjectForKey(FileBrowserSearchController::kScopeDefaultsKey);
        // Each item carries its mode as item data. The tests find items with findData() and so do
        // not depend on a mode being equal to its position.
        for (int tag = 0; tag <= 6; ++tag)
            scope.addItem(QString::number(tag), tag);
        browser = FileBrowserBrowserController::create();
        menu = FileBrowserMenuController::create();
        menu->setBrowserController(browser);
        menu->awakeFromNib();
        // The field, the scope box, the target and the menu controller are all connected before
        // awakeFromNib(), which restores the stored mode and selects its item in the box.
        search = FileBrowserSearchController::create();
        search->setTarget(browser);
        search->setMenuController(menu);
        search->setSearchField(&field);
        search->setScopePUB(&scope);
        search->awakeFromNib();
        // This folder is the first step of the history, the place to which clearing a single
        // search returns.
        folder = PLFakeFolder::make(QStringLiteral("Before"));
        browser->loadFile(folder);
    }
    void TearDown() override
    {
        // The search controller lets go while the browser, the menu controller and both widgets
        // still exist. The stored mode is removed again for the tests that follow.
        search->prepareToBeDeleted();
        UserDefaults::standardUserDefaults().removeObjectForKey(FileBrowserSearchController::kScopeDefaultsKey);
    }
    // QLineEdit::setText() does not emit textEdited or returnPressed, so the controller's handler
    // is called by hand after the text is set.
    void type(const QString& text)
    {
        field.setText(text);
        search->searchFieldUsed();
    }
    // Members are destroyed in reverse order, so the widgets declared first outlive the
    // controllers that were given their addresses.
    QLineEdit field;
    QComboBox scope;
    std::shared_ptr<FileBrowserBrowserController> browser;
    std::shared_ptr<FileBrowserMenuController> menu;
    std::shared_ptr<FileBrowserSearchController> search;
    PLFilePtr folder;
};

// The quote and the asterisk have to come through unchanged in the search node's name and in the
// field. Typing the same text again must keep the very same node, which is compared by identity
// and not by name.
TEST_F(FileBrowserSearchFieldTest, ATextShowsASearchOnceAndClearingGoesBack)
{
    type(QStringLiteral("take \"1*"));
    const auto first = search->lastSearchFile();
    ASSERT_TRUE(first);
    EXPECT_EQ(browser->currentFile(), first);
    EXPECT_EQ(first->fileName(), QStringLiteral("search: take \"1*"));
    EXPECT_EQ(browser->currentPath(), search->lastSearchPath());
    EXPECT_EQ(field.text(), QStringLiteral("take \"1*")) << "showing the results keeps the text";
    type(QStringLiteral("take \"1*"));
    EXPECT_EQ(search->lastSearchFile(), first) << "the same text runs no second search";

    type(QString(""));
    EXPECT_EQ(browser->currentFile(), folder);
    // isNull() is stricter than isEmpty(): going back forgets the last search altogether, which
    // differs from leaving for another folder, where the text is kept.
    EXPECT_TRUE(search->lastSearchString().isNull());
    EXPECT_TRUE(search->lastSearchPath().isNull());
}

// The history here is Before, "one", "two". Clearing takes one step back, to the node of "one",
// and not all the way to the folder.
TEST_F(FileBrowserSearchFieldTest, AfterTwoSearchesClearingShowsTheFirstAndLeavingEmptiesTheField)
{
    type(QStringLiteral("one"));
    const auto first = search->lastSearchFile();
    type(QStringLiteral("two"));
    ASSERT_NE(search->lastSearchFile(), first);
    type(QString(""));
    EXPECT_EQ(browser->currentFile(), first);

    type(QStringLiteral("three"));
    // Loading an unrelated folder leaves the search from the browser's side. The field may be
    // emptied later than the load returns, so the test waits for it.
    browser->loadFile(PLFakeFolder::make(QStringLiteral("Elsewhere")));
    EXPECT_TRUE(PLWaitFor([&] { return field.text().isEmpty(); }));
    EXPECT_EQ(search->lastSearchString(), QStringLiteral("three")) << "leaving keeps the last text";
}

// Kinds are chosen by menu title and kept as a position: "second" is kind 1, and the check marks
// of the three actions become false, true, false. Choosing the kind that is already set must not
// replace the search node.
TEST_F(FileBrowserSearchFieldTest, ASearchKindMovesTheCheckMarkAndSearchesAgain)
{
    QMenu kinds;
    for (const char* title : {"first", "second", "third"})
        kinds.addAction(QString::fromLatin1(title));
    search->setSearchFieldMenu(&kinds);
    type(QStringLiteral("glow"));
    const auto before = search->lastSearchFile();
    search->searchKindChanged(QStringLiteral("second"));
    EXPECT_EQ(search->searchKind(), 1);
    QList<bool> checks;
    for (QAction* a : kinds.actions())
        checks.append(a->isChecked());
    EXPECT_EQ(checks, (QList<bool>{false, true, false}));
    const auto after = search->lastSearchFile();
    EXPECT_NE(after, before) << "a new kind searches again";
    search->searchKindChanged(QStringLiteral("second"));
    EXPECT_EQ(search->lastSearchFile(), after) << "the same kind again does not";
}

TEST_F(FileBrowserSearchFieldTest, AScopeChangeIsStoredAndSearchesAgainOnlyWithText)
{
    scope.setCurrentIndex(scope.findData(4));
    // The handler is called by hand after the box has changed. With no text it still stores mode
    // 4, but it makes no search node.
    search->searchScopeChanged();
    EXPECT_EQ(search->fileBrowserSearchScopeMode(), 4);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(FileBrowserSearchController::kScopeDefaultsKey), 4);
    EXPECT_FALSE(search->lastSearchFile()) << "no text, no search";

    type(QStringLiteral("glow"));
    const auto before = search->lastSearchFile();
    ASSERT_TRUE(before);
    // Mode 4 was set before any text was typed, yet the first search already uses it as the
    // library scope. Mode 2 then makes a new node, whose scopes must equal those that
    // searchScopesForMode(2) gives.
    EXPECT_EQ(before->searchFileScope(), PLSearchFile::scopeLibrary);
    scope.setCurrentIndex(scope.findData(2));
    search->searchScopeChanged();
    const auto after = search->lastSearchFile();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->searchScopes(), FileBrowserSearchController::searchScopesForMode(2));

    // A second controller with a box of its own, but no field and no browser, shows that mode 2
    // comes from the user defaults and not from the first controller. The box is filled and set
    // before awakeFromNib(), which selects the item.
    auto restored = FileBrowserSearchController::create();
    QComboBox other;
    for (int tag = 0; tag <= 6; ++tag)
        other.addItem(QString::number(tag), tag);
    restored->setScopePUB(&other);
    restored->awakeFromNib();
    EXPECT_EQ(restored->fileBrowserSearchScopeMode(), 2);
    EXPECT_EQ(other.currentData().toInt(), 2) << "the stored mode selects its item";
}

// Shows a recording folder with five rows: 0 to 3 are the files "leaf 0" to "leaf 3", and 4 is the
// folder "Sub" that the double click tests open. Deletions are only recorded by the folder, so its
// rows stay.
class FileBrowserTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        shown = PLRecordingFolder::make(QStringLiteral("Shown"));
        for (int i = 0; i < 5; ++i) {
            // Both branches are turned into PLFilePtr because the conditional operator needs one
            // common type. Only the files are named below, as the folder got its name from make().
            auto leaf = i == 4 ? PLFilePtr(PLFakeFolder::make(QStringLiteral("Sub"))) : PLFilePtr(PLFakeFile::make());
            if (i < 4)
                leaf->setFileName(QStringLiteral("leaf %1").arg(i));
            shown->add(leaf);
        }
        table = FileBrowserTableViewController::create();
        table->setTableView(&view);
        table->loadFile(shown);
        view.show();
        // Answers each alert without a dialog and records its message. The answer is read when the
        // alert comes, so a test can change it midway. The function captures the fixture, so
        // TearDown() has to reset it before the fixture is gone.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.message);
            return PLAlertAnswer{answer, false};
        });
    }
    void TearDown() override { PLFoundationSeams::alertResponder.reset(); }
    // Builds one selection over the full width of the rows and applies it in a single call. The
    // view then reports one change, where selecting row by row would hand intermediate selections
    // to the delegate.
    void selectRows(const QList<int>& rows)
    {
        QItemSelection s;
        for (int r : rows)
            s.select(view.model()->index(r, 0), view.model()->index(r, view.model()->columnCount() - 1));
        view.selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
    }
    QTableView view;
    std::shared_ptr<PLRecordingFolder> shown;
    std::shared_ptr<FileBrowserTableViewController> table;
    QStringList alerts;
    // With 1000 the deletion goes ahead; the delete test sets 1001 to cancel it.
    int answer = 1000;
};

// The selected rows 0 and 1 and the clicked row 3 are joined, so one question speaks of 3 files
// and the folder gets exactly those three, in row order.
TEST_F(FileBrowserTableTest, DeletingTakesTheSelectedAndTheClickedRowsAfterOneQuestion)
{
    ASSERT_EQ(view.model()->rowCount(), 5);
    selectRows({0, 1});
    table->setClickedRow(3);
    table->deleteSelectedFiles();
    ASSERT_EQ(alerts, QStringList{QStringLiteral("Are you sure you want to remove 3 files?")});
    EXPECT_EQ(shown->deleted, shown->filesAtIndexes({0, 1, 3}));

    alerts.clear();
    shown->deleted.clear();
    answer = 1001;
    selectRows({2});
    // With -1 no clicked row is added, so just row 2 is left. For a single file the question names
    // the file and the folder it is in.
    table->setClickedRow(-1);
    // The question has been asked and answered by the time the call returns, so the alert can be
    // checked without waiting. Returning false keeps the key from starting a type-select.
    EXPECT_FALSE(table->shouldTypeSelectForKey(Qt::Key_Delete)) << "the Delete key asks instead of searching";
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Are you sure you want to remove 'leaf 2' from 'Shown'?")});
    EXPECT_TRUE(shown->deleted.isEmpty()) << "Cancel removes nothing";
    EXPECT_TRUE(table->shouldTypeSelectForKey(Qt::Key_A));
}

// Goes through who receives a node: first a delegate alone, then a target with self navigation on,
// and last the table itself with the target removed.
TEST_F(FileBrowserTableTest, SelectionGoesToTheDelegateUnlessATargetNavigates)
{
    const auto delegate = std::make_shared<RecordingBrowserDelegate>();
    table->setDelegate(delegate);
    selectRows({1});
    EXPECT_EQ(table->singleSelectedFile(), shown->fileAtIndex(1));
    EXPECT_EQ(delegate->loaded, PLFileArray{shown->fileAtIndex(1)});
    selectRows({1, 2});
    // Two selected rows leave no single file, so the one remembered for row 1 must be forgotten.
    EXPECT_FALSE(table->singleSelectedFile());

    const auto target = std::make_shared<RecordingBrowserDelegate>();
    table->setTarget(target);
    delegate->loaded.clear();
    selectRows({0});
    EXPECT_TRUE(delegate->loaded.isEmpty()) << "with a target and self navigation the selection is not handed on";

    selectRows({4});
    // The signal is emitted by hand with row 4, the folder. The table has to have connected itself
    // to the view in setTableView() for this to reach the target.
    emit view.doubleClicked(view.model()->index(4, 0));
    EXPECT_EQ(target->loaded, PLFileArray{shown->fileAtIndex(4)}) << "the target takes the double-clicked node";

    // With the target gone, self navigation alone decides whether a double click opens the folder
    // in this table.
    table->setTarget(nullptr);
    table->setSelfNavigation(false);
    emit view.doubleClicked(view.model()->index(4, 0));
    EXPECT_EQ(table->currentFile(), shown) << "without self navigation a double click does nothing";
    table->setSelfNavigation(true);
    // Taken before: the folder left may unload its listing once it is no longer shown.
    const PLFilePtr opened = shown->fileAtIndex(4);
    emit view.doubleClicked(view.model()->index(4, 0));
    EXPECT_EQ(table->currentFile(), opened) << "the table opens the folder itself";
}

// The notice is sent by hand while the test still holds the node, so the table has to drop it
// because of the notice and not because the node is gone. Rows and path are checked once the
// current file is empty.
TEST_F(FileBrowserTableTest, ADeletedShownNodeLeavesTheTable)
{
    table->fileWillBeDeleted(shown.get());
    EXPECT_TRUE(PLWaitFor([&] { return !table->currentFile(); }));
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_TRUE(table->currentPath().isNull());
}

TEST(FileBrowserColumns, TheColumnViewListsFoldersLazilyAndFollowsTheirChanges)
{
    ensureFakeKinds();
    QColumnView view;
    const auto browser = FileBrowserBrowserController::create();
    browser->setBrowserView(&view);
    auto base = fakeFolderWithLeaves(QStringLiteral("Base"), 2);
    auto sub = fakeFolderWithLeaves(QStringLiteral("Sub"), 3);
    // The parent is set as well as the child, as fakeFolderWithLeaves() does for its leaves. Base
    // then has its two leaves in rows 0 and 1 and Sub in row 2, which gives the 3 rows expected
    // below.
    sub->setParent(base);
    base->add(sub);
    browser->loadFile(base);
    FileBrowserColumnModel* model = browser->columnModel();
    ASSERT_TRUE(PLWaitFor([&] { return model->rootFile() == base; }));
    view.show();
    EXPECT_EQ(model->rowCount(), 3);
    const QModelIndex subIndex = model->index(2, 0);
    EXPECT_EQ(model->fileForIndex(subIndex), sub);
    EXPECT_EQ(model->rowCount(subIndex), 3);
    EXPECT_EQ(model->data(model->index(1, 0, subIndex)).toString(), QStringLiteral("Sub 1"));
    // The path lists the row at each level from the root down: row 2 of Base is Sub, and row 1 of
    // Sub is "Sub 1".
    EXPECT_EQ(FileBrowserColumnModel::indexPathForIndex(model->index(1, 0, subIndex)), (QList<qint64>{2, 1}));

    view.selectionModel()->setCurrentIndex(model->index(1, 0, subIndex), QItemSelectionModel::ClearAndSelect);
    // Selecting a leaf makes its folder the current file, while the hierarchy runs on to the leaf
    // itself: Base, Sub, "Sub 1".
    EXPECT_EQ(browser->currentFile(), sub);
    EXPECT_EQ(browser->displayHierarchy(), (PLFileArray{base, sub, sub->fileAtIndex(1)}));

    auto extra = PLFakeFile::make();
    extra->setFileName(QStringLiteral("Sub new"));
    sub->add(extra);
    // The change notice is sent by hand after the fourth child is added. The model may read the
    // folder again later, so the count going from 3 to 4 is waited for.
    browser->fileDidChange(sub.get());
    EXPECT_TRUE(PLWaitFor([&] { return model->rowCount(subIndex) == 4; })) << "a changed folder on the path is read again";

    // mimeData() hands its result to the caller, who has to delete it, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(model->mimeData({model->index(0, 0), model->index(1, 0)}));
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->hasFormat(QStringLiteral("com.palund.PLFileDragType")));
}

// The same command shows the window, hides it and shows it again. Comparing the pointer after the
// third call proves that the window was hidden and kept, not made anew.
TEST(FileBrowserWindowToggle, TheCommandOpensAndClosesTheOneWindow)
{
    FileBrowser::openFileBrowser();
    FileBrowser* window = FileBrowser::existingInstance();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(window->browserController());
    FileBrowser::openFileBrowser();
    EXPECT_FALSE(window->isVisible());
    FileBrowser::openFileBrowser();
    EXPECT_EQ(FileBrowser::existingInstance(), window) << "made once";
    EXPECT_TRUE(window->isVisible());
    window->close();
}

TEST(FileBrowserSidebarView, FilesDroppedOnFavoritesJoinItsEndInNameOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QUrl> urls;
    // The names are dropped in the order b, A, c and expected as A, b, c, so merely keeping the
    // drop order would fail. Real small images are written so that the paths lead to readable
    // files.
    for (const char* name : {"b.png", "A.png", "c.png"}) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(path));
        urls.append(QUrl::fromLocalFile(path));
    }
    const PLFilePtr favorites = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("mirx:/Favorites"));
    ASSERT_TRUE(favorites);
    // The favorites are loaded before they are counted, as entries may already be there. With 2 of
    // them, the test waits for 5 and looks only at those from position 2 on.
    favorites->loadIfNeeded();
    const qint64 before = favorites->contentsCount();

    const auto sidebar = FileBrowserSidebarController::create();
    QMimeData data;
    data.setUrls(urls);
    const int row = rowTitled(*sidebar, QStringLiteral("Favorites"));
    // The Volumes row must refuse the same data, so acceptance depends on the row and not just on
    // what is dropped.
    EXPECT_FALSE(sidebar->acceptDrop(&data, rowTitled(*sidebar, QStringLiteral("Volumes")), true, Qt::MoveAction));
    ASSERT_TRUE(sidebar->acceptDrop(&data, row, true, Qt::MoveAction | Qt::CopyAction));
    ASSERT_TRUE(PLWaitFor([&] { return favorites->contentsCount() == before + 3; }));
    QStringList names;
    for (const PLFilePtr& f : favorites->contents().mid(before))
        names.append(f->fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("A.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}));
    // Favorites belongs to the shared default manager and outlives this test, so the added
    // entries, and only those, are taken out again.
    favorites->removeFilesFromArray(favorites->contents().mid(before));
}
