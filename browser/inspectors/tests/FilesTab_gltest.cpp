#include "browser/inspectors/FilesTab.h"

#include "app/canvas/Canvas.h"
#include "app/services/TheApplication.h"
#include "browser/inspectors/FileInsp.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The file pane as the pages table fills it.
struct FakePane : ProjFilesFilePane {
    bool loadFile(const PLFilePtr& file) override
    {
        single = file;
        list.clear();
        return true;
    }
    void loadFiles(const PLFileArray& files) override
    {
        single.reset();
        list = files;
    }
    PLFilePtr single;
    PLFileArray list;
};

std::shared_ptr<PLPageController> newPageList()
{
    static int n = 0;
    return std::dynamic_pointer_cast<PLPageController>(
        PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/FilesTabPages%1").arg(++n), PLFile::typePageController));
}

PLFilePtr clip(const QString& name, const QString& description = {})
{
    auto c = PLFileClip::createFileClipWithFile(PLFile::createEmptyFile(), nullptr);
    c->setFileName(name);
    c->setFileDescription(description);
    return c;
}

QStringList names(const PLFileArray& files)
{
    QStringList out;
    for (const auto& f : files)
        out << f->fileName();
    return out;
}

class PagesTable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        Canvas::initialize();
    }
    void SetUp() override
    {
        list = newPageList();
        ASSERT_TRUE(list);
        first = std::dynamic_pointer_cast<PLMediaPage>(list->firstPage());
        second = list->addNewEmptyPage();
        first->insertClips({clip("intro"), clip("loop", "Intro fade"), clip("outro")}, 0);
        second->insertClips({clip("Intró b"), clip("drums")}, 0);
        table->setInWindowProbe([] { return true; });
        table->setDelegate(pane);
        table->loadFile(list);
    }

    std::shared_ptr<PLPageController> list;
    std::shared_ptr<PLMediaPage> first, second;
    std::shared_ptr<FakePane> pane = std::make_shared<FakePane>();
    std::shared_ptr<ProjFilesPagesTableViewController> table = std::make_shared<ProjFilesPagesTableViewController>();
};

TEST_F(PagesTable, SelectionAndFilterFillTheFilePane)
{
    table->setMediaTypeItems({{"Pages", -1}, {"All", 0}, {"Movies", PLFile::typeMovie}});
    // One page, no search, tag -1: the page itself.
    table->selectRows({0});
    EXPECT_EQ(pane->single, first);
    EXPECT_EQ(table->countText(), QString("3 files on '%1'").arg(first->fileName()));
    EXPECT_FALSE(table->isFilteringFiles());

    // Tag 0: the page's contents as a list.
    table->selectMediaTypeIndex(1);
    EXPECT_EQ(names(pane->list), QStringList({"intro", "loop", "outro"}));
    EXPECT_EQ(table->countText(), "3 results on 1 pages");

    // Two pages and a search: every match of both, in page order, name or description, any
    // case or accent; the search text is matched literally.
    table->selectRows({0, 1});
    table->setSearchText("intro");
    EXPECT_TRUE(table->isFilteringFiles());
    EXPECT_EQ(names(pane->list), QStringList({"intro", "loop", "Intró b"}));
    EXPECT_EQ(table->countText(), "3 results on 2 pages");
    table->setSearchText("\"*\\[");
    EXPECT_TRUE(pane->list.isEmpty());

    // A type filter: none of these clips plays a movie.
    table->setSearchText("");
    table->selectMediaTypeIndex(2);
    EXPECT_TRUE(pane->list.isEmpty());
    EXPECT_EQ(table->countText(), "0 results on 2 pages");

    table->selectRows({});
    EXPECT_TRUE(pane->list.isEmpty() && !pane->single);
    EXPECT_EQ(table->countText(), "No Page Selection");
}

// The windows' teardown at quit deletes the tab's view, table and model before the controller:
// a refresh after it reloads no freed model.
TEST_F(PagesTable, ARefreshAfterTheViewWasTornDownReadsNoFreedModel)
{
    table->awakeFromNib();
    ASSERT_TRUE(table->view());
    table->reloadData();
    delete table->view();
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInTableView(), 2);
}

TEST_F(PagesTable, DeletingAsksAndNeverLeavesTheListEmpty)
{
    QStringList asked;
    int answer = 1001;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked << r.title + ": " + r.message;
        PLAlertAnswer a;
        a.button = answer;
        return a;
    });
    table->selectRows({0, 1});
    table->deleteSelectedFiles();
    EXPECT_EQ(asked, QStringList({"Warning!: Are you sure you want to remove 2 pages?"}));
    EXPECT_EQ(list->contentsCount(), 2);   // cancelled

    answer = 1000;
    table->deleteSelectedFiles();
    ASSERT_EQ(list->contentsCount(), 1);   // a new empty page replaces the last one
    EXPECT_TRUE(table->selectedRows().isEmpty());
    EXPECT_NE(list->contents().first(), first);

    table->setClickedRow(0);
    table->deleteSelectedFiles();
    EXPECT_EQ(asked.last(), QString("Warning!: Are you sure you want to remove %1?").arg(list->contents().first()->fileName()));
    PLFoundationSeams::alertResponder.set(nullptr);
}

TEST_F(PagesTable, DescriptionAndSplitLimits)
{
    table->setUIItemDescription("Files");
    EXPECT_EQ(table->mediaTypeItemDescription(), "Files -> Media Type");
    QSplitter split;
    split.resize(600, 300);
    auto* pagesPane = new QWidget(&split);
    auto* filesPane = new QWidget(&split);
    split.addWidget(pagesPane);
    split.addWidget(filesPane);
    table->setSplitView(&split, pagesPane);
    EXPECT_TRUE(table->splitViewCanCollapseSubview(pagesPane));
    EXPECT_FALSE(table->splitViewCanCollapseSubview(filesPane));
    EXPECT_EQ(table->constrainMinCoordinate(), 100);
    EXPECT_EQ(table->constrainMaxCoordinate(), split.width() - 100);
}

class FilesTabTest : public PagesTable {
protected:
    void SetUp() override
    {
        PagesTable::SetUp();
        tab = ProjFiles::create();
        tab->pagesController()->setInWindowProbe([] { return true; });
        tab->pagesController()->loadFile(list);
    }
    void TearDown() override { FileInspector::uninspectAllFiles(); }
    std::shared_ptr<ProjFiles> tab;
};

TEST_F(FilesTabTest, InspectingFilesSelectsTheirPagesAndExactlyThoseFiles)
{
    EXPECT_EQ(ProjFiles::mainInstance(), tab);
    const auto a = first->contents().at(0), b = first->contents().at(1), c = second->contents().at(0);
    EXPECT_TRUE(tab->isInspectingExactlyTheseFiles({}));
    tab->inspectTheseFiles({a, b, a});
    EXPECT_EQ(tab->pagesController()->selectedRows(), QList<int>({0}));
    EXPECT_TRUE(tab->isInspectingExactlyTheseFiles({b, a}));
    EXPECT_FALSE(tab->isInspectingExactlyTheseFiles({}));

    // Clips of two pages: both pages; the file inspector holds exactly the new ones.
    tab->inspectTheseFiles({c, a});
    EXPECT_EQ(tab->pagesController()->selectedRows(), QList<int>({0, 1}));
    EXPECT_TRUE(tab->isInspectingExactlyTheseFiles({a, c}));

    // Empty slots only: nothing changes.
    tab->inspectTheseFiles({PLFileClip::createEmptyClip()});
    EXPECT_TRUE(tab->isInspectingExactlyTheseFiles({a, c}));
    tab->inspectTheseFiles({});
    EXPECT_TRUE(tab->isInspectingExactlyTheseFiles({a, c}));
}

TEST_F(FilesTabTest, InspectingPagesAndAddingPages)
{
    tab->inspectThesePages({second});
    EXPECT_EQ(tab->pagesController()->selectedRows(), QList<int>({1}));
    // The same page again still refreshes the clips pane.
    tab->pagesController()->selectMediaTypeIndex(1);
    tab->inspectThesePages({second});
    EXPECT_EQ(tab->pagesController()->countText(), "2 results on 1 pages");

    tab->addNewEmptyPage();
    ASSERT_EQ(list->contentsCount(), 3);
    EXPECT_EQ(tab->pagesController()->selectedRows(), QList<int>({2}));
}

// A second Files tab (set-up run again, a workspace reload) replaces the first; what a new
// project does to the page list afterwards reaches only the tab that is left.
TEST_F(PagesTable, AFilesTabThatWentIsNotCalledByTheNextNewProject)
{
    const auto pages = PLPageController::defaultController();
    ASSERT_TRUE(pages);
    auto gone = ProjFiles::create();
    std::weak_ptr<ProjFilesPagesTableViewController> gonePages = gone->pagesController();
    std::weak_ptr<FileBrowserTableViewController> goneClips = gone->browserController();
    const auto kept = ProjFiles::create();
    EXPECT_EQ(ProjFiles::mainInstance(), kept);
    gone.reset();
    // Nothing the page list or the library holds keeps the old tab's tables alive.
    EXPECT_TRUE(gonePages.expired());
    EXPECT_TRUE(goneClips.expired());
    EXPECT_EQ(ProjFiles::mainInstance(), kept);

    // A new project's steps on the pages: uninspect, empty the list, refresh what is left.
    TheApplication::uninspectFuckingEverything();
    pages->removeAllPages();
    pages->forceUpdateAllPageContentsSync();
    QCoreApplication::processEvents();
    kept->pagesController()->setInWindowProbe([] { return true; });
    kept->refresh();
    EXPECT_EQ(kept->pagesController()->numberOfRowsInTableView(), 1);
    EXPECT_EQ(kept->pagesController()->selectedRows(), QList<int>({0}));
}

} // namespace
