// The media bin's pages list: the table of the project's pages kept in step with the pages pop-up
// and the grid, adding, deleting (confirmed), inspecting and selecting pages by their IDs.
#include "browser/BrowserSeams.h"
#include "browser/MediaBrowserPagesController.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/ControlsMenuSeams.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/PLSystemMenus.h"

#include <QAction>
#include <QCoreApplication>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The grid as the pages list sees it: its pop-up lists the pages active in it.
class FakeGrid : public MediaBrowserPagesTarget {
public:
    // The calls are recorded, not acted on: a single page lands in shown, a set of pages in
    // loaded, so a test can tell which of the two ways the controller took.
    void setCurrentDirectoryFile(const PLFilePtr& file) override { shown.append(file); }
    void loadFiles(const PLFileArray& files) override { loaded.append(files); }
    bool presetLoading() const override { return loadingPreset; }
    PLFilePtr currentDirectoryFile() const override { return shown.isEmpty() ? nullptr : shown.last(); }
    // Stands for the grid rebuilding its pop-up. With autoAdd on, every page is listed in
    // page-list order, so a pop-up index equals the page's index; the deletion test depends on
    // that. With it off, only names in active get an entry.
    void updatePageItems() override
    {
        ++updates;
        if (!popUp)
            return;
        // Read before removeAllItems, since the entries are about to go. The choice is carried
        // over by title because indices shift when pages come or go.
        const QString chosen = popUp->titleOfSelectedItem();
        popUp->removeAllItems();
        for (const PLFilePtr& page : PLPageController::defaultController()->contents())
            if (page && (autoAdd || active.contains(page->fileName())))
                popUp->addItemWithTitle(page->fileName());
        // Passes false, where the tests that play a user's choice pass true, so that a rebuild is
        // not taken for a new choice.
        popUp->selectItemWithTitle(chosen, false);
    }
    // Asks the page list, not the pop-up: a page that is inactive here, and so has no pop-up
    // entry, still counts as present.
    bool hasPageItemNamed(const QString& name) const override { return PLPageController::defaultController()->fileForName(name) != nullptr; }
    bool pageItemIsActive(const QString& name) const override { return autoAdd || active.contains(name); }
    // Changes the set alone. The pop-up follows at the next updatePageItems, and while autoAdd is
    // on the set has no effect on what is listed.
    void setPageItemActive(const QString& name, bool on) override
    {
        if (on)
            active.insert(name);
        else
            active.remove(name);
    }

    std::shared_ptr<PopUpButtonUIObject> popUp;
    PLFileArray shown;
    QList<PLFileArray> loaded;
    QSet<QString> active;
    bool autoAdd = true;
    bool loadingPreset = false;
    // Counted even when there is no pop-up to fill, so a test can compare the number before and
    // after a step to prove that no rebuild was asked for.
    int updates = 0;
};

class MediaBrowserPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLFile::initialize();
        // The same shared list that FakeGrid reads through defaultController, so pages added here
        // show up in the grid's pop-up. Being shared, it has to be emptied before each test.
        pages = PLPageController::defaultController();
        ASSERT_TRUE(pages);
        pages->removeAllPages();   // leaves one empty page
        grid = std::make_shared<FakeGrid>();
        // One pop-up object serves both sides: the grid refills it and the controller listens to
        // it. It is made before the wiring below, which hands it to the controller ahead of
        // awakeFromNib.
        grid->popUp = PopUpButtonUIObject::create();
        table = std::make_unique<PLNSTableView>();
        controller = MediaBrowserPagesController::create();
        controller->setTableView(table.get());
        controller->setPagesPopUpButton(grid->popUp);
        controller->setPagesTarget(grid);
        controller->awakeFromNib();
        settle();
    }
    void TearDown() override
    {
        // The responder captures this fixture, and the inspect hook captures a test's local list
        // by reference. Both are dropped here so that neither can be called once what it refers to
        // is gone.
        PLFoundationSeams::alertResponder.reset();
        BrowserSeams::inspectPages.reset();
        controller->prepareToBeDeleted();
    }
    // Runs a fixed number of event passes, so that work queued by one handler gets its turn too.
    // It does not wait for time to pass; a test that must wait for a result uses PLWaitFor.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Adds straight to the page list, past the controller under test, then has the grid refill its
    // pop-up. No name is made active, so the new pages are listed only while autoAdd is on.
    void addPages(int count)
    {
        for (int i = 0; i < count; ++i)
            pages->addNewEmptyPage();
        grid->updatePageItems();
        settle();
    }
    QStringList names() const
    {
        QStringList out;
        for (const PLFilePtr& p : pages->contents())
            out.append(p->fileName());
        return out;
    }
    // Answers each alert at once with the given button and keeps its text. In these tests 1000
    // lets the deletion go ahead and 1001 leaves the pages as they were. The texts pile up, so a
    // test clears alerts before comparing them.
    void answerAlerts(int button)
    {
        PLFoundationSeams::alertResponder.set([this, button](const PLAlertRequest& r) {
            alerts.append(r.message);
            return PLAlertAnswer{button};
        });
    }

    std::shared_ptr<PLPageController> pages;
    std::shared_ptr<FakeGrid> grid;
    std::unique_ptr<PLNSTableView> table;
    std::shared_ptr<MediaBrowserPagesController> controller;
    QStringList alerts;
};

} // namespace

TEST_F(MediaBrowserPages, ListsThePageListWithAnInspectColumn)
{
    EXPECT_EQ(controller->currentDirectoryFile(), pages);
    ASSERT_TRUE(controller->columnIdentifiers().contains("inspectPage"));
    EXPECT_EQ(controller->objectValue("inspectPage", 0).toString(), "");
    EXPECT_EQ(controller->toolTip("inspectPage", 0), "Inspect this page");
    EXPECT_EQ(controller->objectValue("fileName", 0).toString(), names().first());
    EXPECT_EQ(controller->toolTip("fileName", 0), pages->fileAtIndex(0)->filePath());
    // Two units come off each side: 14 - 2 * 2 = 10. In the next check a width of 4 would leave 4
    // - 4 = 0, so the rectangle comes back unchanged, though its height had room.
    EXPECT_EQ(MBPagesInspectButtonCell::insetImageRect(QRectF(0, 0, 14, 14)), QRectF(2, 2, 10, 10));
    EXPECT_EQ(MBPagesInspectButtonCell::insetImageRect(QRectF(0, 0, 4, 14)), QRectF(0, 0, 4, 14));
}

TEST_F(MediaBrowserPages, AddPageFromThePopUpShowsItInThisBinEvenWithoutAutoAdd)
{
    grid->autoAdd = false;
    grid->active.insert(names().first());
    grid->updatePageItems();
    const QStringList before = names();
    controller->addPageFromPagesMenu();
    // The page need not exist when the call returns, so the condition itself pumps events until
    // the list has grown by one.
    ASSERT_TRUE(PLWaitFor([&] {
        QCoreApplication::processEvents();
        return names().size() == before.size() + 1;
    }));
    settle();
    const QString added = names().last();
    EXPECT_FALSE(before.contains(added));
    EXPECT_TRUE(grid->active.contains(added));
    EXPECT_EQ(grid->popUp->titleOfSelectedItem(), added);
    ASSERT_FALSE(grid->shown.isEmpty());
    EXPECT_EQ(grid->shown.last(), pages->fileForName(added)) << "choosing it in the pop-up shows it";

    // The plain add leaves a bin that does not add pages by itself alone.
    controller->addPage();
    settle();
    EXPECT_FALSE(grid->active.contains(names().last()));
    ASSERT_TRUE(controller->pagesPopUpExtraItems());
    EXPECT_EQ(controller->pagesPopUpExtraItems()->itemAtIndex(1)->title(), "Add Page");
}

// The performer's way in: the pop-up's shown menu, not a call.
TEST_F(MediaBrowserPages, ThePopUpsMenuEndsWithAddPageWhichAddsAndChoosesAPage)
{
    ControlsSeams::menuFromMenuRep.set([](const PLMenuRep& menu) { return PLSystemMenus::createNSMenuFromMe(menu); });
    grid->autoAdd = false;
    grid->active.insert(names().first());
    grid->updatePageItems();
    grid->popUp->selectItemAtIndex(0, true);
    settle();
    PLPopUpButton view;
    grid->popUp->addView(&view);
    view.resize(120, 20);
    // Opens the menu anew on each call and leaves it open, so the caller can reach its actions and
    // has to close it. No menu gives an empty list.
    const auto shownTitles = [&] {
        view.showMenu();
        QStringList titles;
        if (view.shownMenu())
            for (QAction* a : view.shownMenu()->actions())
                titles.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return titles;
    };

    const QString first = names().first();
    ASSERT_EQ(shownTitles(), (QStringList{first, "-", "Add Page"}));
    QAction* add = view.shownMenu()->actions().at(2);
    EXPECT_EQ(add->toolTip(), "Adds an empty page and shows it in this Media Bin.");
    // Taken before the trigger and compared before any events are pumped, so it covers what the
    // trigger does at once; the page itself is awaited afterwards.
    const int updates = grid->updates;
    add->trigger();
    EXPECT_EQ(grid->popUp->titleOfSelectedItem(), first) << "the item is no entry of the pop-up";
    EXPECT_EQ(grid->updates, updates) << "nor does it run the pop-up's action";
    ASSERT_TRUE(PLWaitFor([&] {
        QCoreApplication::processEvents();
        return names().size() == 2;
    }));
    settle();
    EXPECT_FALSE(view.isTrackingMenu()) << "the choice closes the menu";
    const QString added = names().last();
    EXPECT_EQ(grid->popUp->titleOfSelectedItem(), added);
    EXPECT_EQ(grid->shown.last(), pages->fileForName(added));
    // Made afresh at each opening: the new page is there, "Add Page" once.
    ASSERT_EQ(shownTitles(), (QStringList{first, added, "-", "Add Page"}));
    view.shownMenu()->close();
    settle();

    // A bin gone adds nothing to its pop-up's menu.
    controller->prepareToBeDeleted();
    // The page entries belong to the pop-up and stay; just the separator and "Add Page" go.
    // TearDown calls prepareToBeDeleted again, so the controller must bear a second call.
    EXPECT_EQ(shownTitles(), (QStringList{first, added}));
    if (view.shownMenu())
        view.shownMenu()->close();
    // TearDown resets the alert and inspect hooks but not this one, so the test puts it back
    // itself.
    ControlsSeams::menuFromMenuRep.reset();
}

TEST_F(MediaBrowserPages, DeletingChoosesThePreviousItemAndIsConfirmed)
{
    // The pop-up's chosen item before deleting the page chosen there, and the one chosen after.
    struct Case {
        qint64 chosen;
        qint64 after;
    };
    // The choice moves to chosen - 1 but not below 0: 3 gives 2, 1 gives 0, and 0 stays 0, where
    // the following page has moved up.
    for (const Case& c : QList<Case>{{3, 2}, {1, 0}, {0, 0}}) {
        // Tops the list up to five pages: four are added in the first round (5 - 1), then one in
        // each later round to replace the page just deleted.
        addPages(5 - int(names().size()));
        controller->selectPagesWithUniqueIDs({pages->fileAtIndex(c.chosen)->uniqueFileID()});
        settle();
        ASSERT_EQ(grid->popUp->indexOfSelectedItem(), c.chosen);
        alerts.clear();
        answerAlerts(1000);
        // The name is kept now, because after the deletion the same index holds another page.
        const QString doomed = names().at(int(c.chosen));
        controller->deleteSelectedPages();
        settle();
        EXPECT_EQ(alerts, QStringList{QStringLiteral("Are you sure you want to remove %1?").arg(doomed)});
        EXPECT_FALSE(names().contains(doomed));
        EXPECT_EQ(grid->popUp->indexOfSelectedItem(), c.after) << "chosen " << c.chosen;
    }

    // "Cancel" changes nothing; several rows are counted in the question.
    if (names().size() < 3)
        addPages(3);
    const QStringList before = names();
    controller->selectPagesWithUniqueIDs({pages->fileAtIndex(0)->uniqueFileID(), pages->fileAtIndex(1)->uniqueFileID()});
    settle();
    alerts.clear();
    answerAlerts(1001);
    // No settle before the checks: the question is asked and answered within this call.
    controller->deleteSelectedPages();
    EXPECT_EQ(alerts, QStringList{"Are you sure you want to remove 2 pages?"});
    EXPECT_EQ(names(), before);
}

TEST_F(MediaBrowserPages, DeletingTheOnlyPageLeavesOneEmptyPage)
{
    // SetUp leaves exactly one page, which is what makes this the case where the list would run
    // empty.
    ASSERT_EQ(names().size(), 1);
    controller->selectPagesWithUniqueIDs({pages->fileAtIndex(0)->uniqueFileID()});
    settle();
    answerAlerts(1000);
    controller->deleteSelectedPages();
    settle();
    EXPECT_EQ(names().size(), 1) << names().join(", ").toStdString();
    EXPECT_EQ(pages->fileAtIndex(0)->contentsCount(), 0) << "the new page is empty";
}

TEST_F(MediaBrowserPages, ThePopUpTheTableAndTheGridNameTheSamePage)
{
    addPages(2);
    const QStringList all = names();
    // Cleared so that the last entry checked below can only come from this choice in the pop-up.
    grid->shown.clear();
    grid->popUp->selectItemWithTitle(all.at(1), true);
    settle();
    EXPECT_EQ(controller->selectedPages(), (PLFileArray{pages->fileAtIndex(1)}));
    ASSERT_FALSE(grid->shown.isEmpty());
    EXPECT_EQ(grid->shown.last(), pages->fileAtIndex(1));

    // Two selected pages: the pop-up shows none, the grid shows them together.
    controller->selectPagesWithUniqueIDs({pages->fileAtIndex(0)->uniqueFileID(), pages->fileAtIndex(2)->uniqueFileID()});
    settle();
    EXPECT_EQ(grid->popUp->indexOfSelectedItem(), -1);
    ASSERT_FALSE(grid->loaded.isEmpty());
    // Both pages arrive in a single loadFiles call, not as two separate ones.
    EXPECT_EQ(grid->loaded.last(), (PLFileArray{pages->fileAtIndex(0), pages->fileAtIndex(2)}));
    controller->selectPagesWithUniqueIDs({pages->fileAtIndex(2)->uniqueFileID()});
    settle();
    EXPECT_EQ(grid->popUp->titleOfSelectedItem(), all.at(2));

    // The pop-up is ignored while the grid recalls a preset.
    grid->loadingPreset = true;
    grid->shown.clear();
    grid->popUp->selectItemWithTitle(all.at(0), true);
    settle();
    EXPECT_TRUE(grid->shown.isEmpty());
    // The pop-up now names the first page, yet the table keeps the third: during a recall the
    // choice reaches neither the grid nor the selection.
    EXPECT_EQ(controller->selectedPages(), (PLFileArray{pages->fileAtIndex(2)}));
}

TEST_F(MediaBrowserPages, SelectingByIDsSkipsWhatNamesNoPage)
{
    addPages(2);
    // Mixes two real IDs with a NaN, a text that is no number and a large integer no page has. The
    // cast to qint64 comes before the shift, as shifting a plain int by 60 would be undefined.
    const QVariantList ids{pages->fileAtIndex(0)->uniqueFileID(), std::nan(""), QStringLiteral("x"), qint64(1) << 60,
                           pages->fileAtIndex(2)->uniqueFileID()};
    controller->selectPagesWithUniqueIDs(ids);
    settle();
    EXPECT_EQ(controller->selectedPages(), (PLFileArray{pages->fileAtIndex(0), pages->fileAtIndex(2)}));
    controller->selectPagesWithUniqueIDs({QStringLiteral("y"), qint64(-5)});
    settle();
    EXPECT_EQ(controller->selectedPages().size(), 2) << "nothing found: the selection stays";
}

// Two pages shown together leave the pop-up with no chosen page; a change to one of them (a clip added,
// a file loaded) must rebuild the combined view, not fall back to the first page alone.
TEST_F(MediaBrowserPages, AChangedPageKeepsTwoSelectedPagesTogether)
{
    addPages(2);
    const PLFileArray both{pages->fileAtIndex(0), pages->fileAtIndex(2)};
    controller->selectPagesWithUniqueIDs({both.at(0)->uniqueFileID(), both.at(1)->uniqueFileID()});
    settle();
    ASSERT_EQ(controller->selectedPages(), both);
    ASSERT_EQ(grid->popUp->indexOfSelectedItem(), -1);
    // Both records are emptied after the selection has settled, so whatever they hold later was
    // caused by the change notice alone.
    grid->loaded.clear();
    grid->shown.clear();
    both.at(1)->notifyDelegatesFileDidChange();
    settle();
    EXPECT_EQ(controller->selectedPages(), both);
    EXPECT_TRUE(grid->shown.isEmpty()) << "the grid was sent to one page";
    ASSERT_FALSE(grid->loaded.isEmpty());
    EXPECT_EQ(grid->loaded.last(), both);
}

TEST_F(MediaBrowserPages, ASingleClickOnTheMagnifyingGlassInspectsThatPage)
{
    addPages(1);
    QList<PLFileArray> inspected;
    BrowserSeams::inspectPages.set([&](const PLFileArray& p) { inspected.append(p); });
    struct Case {
        const char* what;
        int row;
        const char* column;
        int clicks;
        bool control;
        bool inspects;
    };
    // A double click arrives as a press with count 1, then one with count 2. Ignoring the second
    // makes it inspect once. Two pages exist, so row 7 lies below the last row.
    const QList<Case> cases = {
        {"single click", 1, "inspectPage", 1, false, true},
        {"control-click", 1, "inspectPage", 1, true, false},
        {"second click of a double click", 1, "inspectPage", 2, false, false},
        {"name column", 1, "fileName", 1, false, false},
        {"below the rows", 7, "inspectPage", 1, false, false},
    };
    for (const Case& c : cases) {
        inspected.clear();
        controller->mouseDownAt(c.row, QString::fromLatin1(c.column), c.clicks, c.control);
        settle();
        EXPECT_EQ(inspected.size(), c.inspects ? 1 : 0) << c.what;
        // The guard keeps first() off an empty list when the count check above has already failed,
        // since EXPECT lets the test run on.
        if (c.inspects && !inspected.isEmpty()) {
            EXPECT_EQ(inspected.first(), (PLFileArray{pages->fileAtIndex(c.row)})) << c.what;
        }
    }
    // The menu command takes the selection.
    inspected.clear();
    controller->selectPagesWithUniqueIDs({pages->fileAtIndex(0)->uniqueFileID(), pages->fileAtIndex(1)->uniqueFileID()});
    settle();
    EXPECT_TRUE(controller->validateInspectSelectedPages());
    controller->inspectSelectedPages();
    // One call carries both selected pages, unlike a click, which passes just the page of its row.
    ASSERT_EQ(inspected.size(), 1);
    EXPECT_EQ(inspected.first().size(), 2);
}
