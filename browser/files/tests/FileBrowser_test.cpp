// The file browser's controllers without widgets: zoom and icon fitting, the search's query and
// scopes, the history, loading and selection in the browser, drags and drops, the preview drawer
// and the folder table's texts.
#include "browser/MediaBrowserTriggerView.h"
#include "browser/files/FBBrowserCell.h"
#include "browser/files/FileBrowser.h"
#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserDirectoryController.h"
#include "browser/files/FileBrowserMenuController.h"
#include "browser/files/FileBrowserPasteboard.h"
#include "browser/files/FileBrowserPreviewController.h"
#include "browser/files/FileBrowserSearchController.h"
#include "browser/files/FileBrowserSidebarController.h"
#include "browser/files/tests/FileBrowserTestSupport.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PLMetadataKeys;

namespace {

// Passing a derived shared_ptr makes a temporary shared_ptr to the base, and the raw pointer
// returned outlives that temporary. It stays valid because the caller still holds its own
// reference. The tests use it only to ask whether a node lists this object as a delegate.
PLFileDelegateProtocol* asDelegate(const std::shared_ptr<PLFileDelegateProtocol>& d)
{
    return d.get();
}

} // namespace

// Steps 0 to 2 grow the row, while 3 and -1, on either side of that range, both give the smallest
// height, 12.
TEST(FileBrowserZoom, StepsGiveRowHeightsIconsAndIconColumns)
{
    struct Case { qint64 step; int row, icon, column; };
    for (const Case c : {Case{0, 17, 16, 26}, Case{1, 25, 24, 34}, Case{2, 33, 32, 42}, Case{3, 12, 11, 21}, Case{-1, 12, 11, 21}}) {
        const int h = FBBrowserCell::zoomHeight(c.step);
        EXPECT_EQ(h, c.row) << c.step;
        // Icon size and column width both follow from the row height: step 2 gives 33, so the icon
        // is 33 - 1 = 32 and the column 33 + 9 = 42.
        EXPECT_EQ(h - 1, c.icon) << c.step;
        EXPECT_EQ(h + 9, c.column) << c.step;
    }
}

TEST(FileBrowserZoom, ImagesAreFittedKeepingTheirProportions)
{
    struct Case { QSize image; QSizeF target, want; };
    for (const Case& c : {Case{{400, 100}, {24, 24}, {24, 6}}, Case{{50, 100}, {24, 24}, {12, 24}},
                          Case{{10, 10}, {32, 16}, {16, 16}}}) {
        FBBrowserCell cell;
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::red);
        cell.setImageWithUnsizedImage(image, c.target);
        EXPECT_EQ(QSizeF(cell.image().size()), c.want) << c.image.width() << "x" << c.image.height();
    }
    FBBrowserCell cell;
    QImage image(8, 8, QImage::Format_ARGB32);
    cell.setImageWithUnsizedImage(image, {16, 16});
    // The cell must hold an image first, or the null check after the next call would pass without
    // anything having been cleared.
    ASSERT_FALSE(cell.image().isNull());
    cell.setImageWithUnsizedImage(QImage(), {16, 16});
    EXPECT_TRUE(cell.image().isNull()) << "a missing image clears the cell";
    cell.setImageWithUnsizedImage(image, {0, 16});
    EXPECT_TRUE(cell.image().isNull()) << "an empty size clears the cell";
}

TEST(FileBrowserSearch, QueryMatchesTheTypedTextLiterallyInAnyAttribute)
{
    // The text is wrapped in wildcards and tried against three attributes, any of which may match.
    // The trailing c and d make the comparison ignore case and diacritics, which is why "Cafe"
    // finds "café" below.
    EXPECT_EQ(FileBrowserSearchController::queryStringForText(QStringLiteral("clip")),
              QStringLiteral("(kMDItemDisplayName = \"*clip*\"cd)||(kMDItemKeywords = \"*clip*\"cd)||(fileName = \"*clip*\"cd)"));
    // Empty text gives an empty query rather than one that matches everything. The local predicate
    // does the opposite, as the last check of this test shows.
    EXPECT_TRUE(FileBrowserSearchController::queryStringForText(QString("")).isEmpty());

    struct Case { QString text, name; bool found; };
    // Quotes, asterisks and backslashes have a meaning inside the query string, and brackets and
    // question marks are wildcards in many matchers. Each has to count as an ordinary character:
    // "a*b" finds "a*b.mov" but not "aXXb.mov", and "a?c" does not find "abc".
    const QList<Case> cases{
        {QStringLiteral("clip"), QStringLiteral("My CLIP.mov"), true},
        {QStringLiteral("Cafe"), QStringLiteral("café loop.mov"), true},
        {QStringLiteral("a\"b"), QStringLiteral("xa\"by"), true},
        {QStringLiteral("a*b"), QStringLiteral("a*b.mov"), true},
        {QStringLiteral("a*b"), QStringLiteral("aXXb.mov"), false},
        {QStringLiteral("a\\b"), QStringLiteral("a\\b.mov"), true},
        {QStringLiteral("[x]"), QStringLiteral("take [x] 1"), true},
        {QStringLiteral("[x]"), QStringLiteral("take x 1"), false},
        {QStringLiteral("\"*\\["), QStringLiteral("odd \"*\\[ name"), true},
        {QStringLiteral("\"*\\["), QStringLiteral("odd name"), false},
        {QStringLiteral("a?c"), QStringLiteral("abc"), false},
    };
    for (const Case& c : cases) {
        const QString query = FileBrowserSearchController::queryStringForText(c.text);
        // The query goes through the real parser, so escaping and parsing are checked as a pair.
        // Changing the escaping on one side alone makes the odd names fail here.
        const PLPredicatePtr disk = PLMetadataQuery::predicateForQueryString(query);
        ASSERT_TRUE(disk) << qPrintable(query);
        // The record has only a display name, so the keyword and file name clauses find no value.
        // A match must come from the one remaining alternative.
        const QVariantMap record{{kMDItemDisplayName, c.name}};
        EXPECT_EQ(disk->evaluateWithObject(record), c.found) << qPrintable(c.text) << " in " << qPrintable(c.name);
        const PLPredicatePtr local = FileBrowserSearchController::localPredicateForText(c.text);
        // The library predicate reads the fileName key instead of the metadata key, but has to
        // give the same answer for the same text, so that one search behaves alike on disk and in
        // the library.
        EXPECT_EQ(local->evaluateWithObject(QVariantMap{{QStringLiteral("fileName"), c.name}}), c.found)
            << "library search: " << qPrintable(c.text) << " in " << qPrintable(c.name);
    }
    // With no text typed, even a record without a single field passes, so an empty search box
    // hides nothing in the library.
    EXPECT_TRUE(FileBrowserSearchController::localPredicateForText(QString(""))->evaluateWithObject(QVariantMap{}));
}

// Each mode from 0 to 6 picks both where to search (disk, library or both) and the list of scopes.
// Numbers outside that range, tried here with 7 and -1, give the same result as mode 0.
TEST(FileBrowserSearch, ScopeModesPickWhatIsSearched)
{
    // The lists are compared element by element, so the order of the sources counts as well as
    // their presence. Mode 4 is exactly this list, and mode 3 is this list with six more entries
    // behind it.
    const QStringList sources{QStringLiteral("/ISFSources"), QStringLiteral("/QCSources"), QStringLiteral("/VuoSources"),
                              QStringLiteral("/TouchDesignerSources"), QStringLiteral("/CISources"), QStringLiteral("/Text")};
    const QString live = FileBrowserSearchController::liveInputFolderPath();
    struct Case { int mode; qint32 fileScope; QStringList scopes; };
    const QList<Case> cases{
        {0, PLSearchFile::scopeDiskAndLibrary, {kMDQueryScopeComputer}},
        {1, PLSearchFile::scopeDisk, {kMDQueryScopeComputer}},
        {2, PLSearchFile::scopeDisk, {QDir::homePath()}},
        {3, PLSearchFile::scopeLibrary, sources + QStringList{QStringLiteral("/Syphon"), QStringLiteral("/NDI\u00AE"),
                                                              QStringLiteral("/DisplayInputs"), QStringLiteral("/kWindowsInputs"),
                                                              QStringLiteral("/Layers"), QStringLiteral("/Plugins")}},
        {4, PLSearchFile::scopeLibrary, sources},
        {5, PLSearchFile::scopeLibrary, {live, QStringLiteral("/Syphon"), QStringLiteral("/NDI\u00AE"),
                                         QStringLiteral("/DisplayInputs"), QStringLiteral("/kWindowsInputs")}},
        {6, PLSearchFile::scopeLibrary, {live, QStringLiteral("/Layers"), QStringLiteral("/Plugins")}},
        {7, PLSearchFile::scopeDiskAndLibrary, {kMDQueryScopeComputer}},
        {-1, PLSearchFile::scopeDiskAndLibrary, {kMDQueryScopeComputer}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileBrowserSearchController::searchFileScopeForMode(c.mode), c.fileScope) << c.mode;
        EXPECT_EQ(FileBrowserSearchController::searchScopesForMode(c.mode), c.scopes) << c.mode;
    }
}

TEST(FileBrowserSearch, AStoredModeOutsideTheRangeGivesModeZero)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const auto& [stored, want] : QList<std::pair<QVariant, int>>{{qint64(7), 0}, {qint64(-1), 0}, {qint64(4), 4},
                                                                       {QStringLiteral("x"), 0}}) {
        // The value has to be stored before awakeFromNib runs, and a new controller is made for
        // each value so that no mode carries over from the round before.
        defaults.setObject(stored, FileBrowserSearchController::kScopeDefaultsKey);
        const auto search = FileBrowserSearchController::create();
        search->awakeFromNib();
        EXPECT_EQ(search->fileBrowserSearchScopeMode(), want) << qPrintable(stored.toString());
    }
    // The standard defaults are shared by the whole process, so the key is removed to keep the
    // last stored value, "x", from reaching other tests.
    defaults.removeObjectForKey(FileBrowserSearchController::kScopeDefaultsKey);
}

// The browser and its menu are wired as a pair: loading a folder in the browser is what adds an
// entry to the menu's history. The tests therefore drive the history through visit and never write
// to it directly.
class FileBrowserHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        browser = FileBrowserBrowserController::create();
        menu = FileBrowserMenuController::create();
        menu->setBrowserController(browser);
        menu->awakeFromNib();
    }
    // The folder is returned so that the test keeps it alive. Its delegates can then still be
    // examined after the history has dropped it.
    PLFilePtr visit(const QString& name)
    {
        auto folder = PLFakeFolder::make(name);
        browser->loadFile(folder);
        return folder;
    }
    std::shared_ptr<FileBrowserBrowserController> browser;
    std::shared_ptr<FileBrowserMenuController> menu;
};

// F0 to F50 are 51 visits for 50 places, so F0 falls out, F1 becomes the first entry and F50 sits
// at index 49.
TEST_F(FileBrowserHistoryTest, KeepsTheFiftyMostRecentFolders)
{
    PLFileArray visited;
    for (int i = 0; i < 51; ++i)
        visited.append(visit(QStringLiteral("F%1").arg(i)));
    const PLFileArray history = menu->historyArray();
    // A wrong size ends the test here, before first() and last() are called on a list that might
    // be empty.
    ASSERT_EQ(history.size(), FileBrowserMenuController::kMaxHistory);
    EXPECT_EQ(history.first(), visited.at(1));
    EXPECT_EQ(history.last(), visited.at(50));
    EXPECT_EQ(menu->historyIndex(), 49);
    EXPECT_FALSE(hasDelegate(visited.first(), asDelegate(menu))) << "the dropped folder is let go";
    // The menu stays a delegate of the folders in its history and asks for them to be kept loaded,
    // so dropping an entry must also end that registration.
    EXPECT_TRUE(hasDelegate(visited.at(1), asDelegate(menu)));
    EXPECT_EQ(menu->statusForFile(visited.at(1).get()), PLFile::statusLoaded);
}

TEST_F(FileBrowserHistoryTest, BackAndForwardWalkTheHistoryAndANewFolderDropsTheForwardEntries)
{
    const PLFilePtr a = visit(QStringLiteral("A")), b = visit(QStringLiteral("B")), c = visit(QStringLiteral("C"));
    // Going back loads B in the browser, the same route by which a visit is recorded. The menu has
    // to tell the two apart, or each step back would add an entry and cut off the way forward.
    menu->goBack();
    EXPECT_EQ(browser->currentFile(), b);
    EXPECT_EQ(menu->historyArray().size(), 3) << "going back records nothing";
    menu->goBack();
    EXPECT_EQ(browser->currentFile(), a);
    menu->goBack();
    EXPECT_EQ(browser->currentFile(), a) << "at the first entry back stays there";
    EXPECT_EQ(menu->historyIndex(), 0);
    EXPECT_FALSE(menu->canBrowseBack());
    menu->goForward();
    EXPECT_EQ(browser->currentFile(), b);
    EXPECT_TRUE(menu->canBrowseForward());
    // This returns to index 0, with B and C still ahead. Visiting D from here removes both and
    // leaves A, D.
    menu->goBack();
    const PLFilePtr d = visit(QStringLiteral("D"));
    EXPECT_EQ(menu->historyArray(), (PLFileArray{a, d}));
    EXPECT_FALSE(menu->canBrowseForward());
    // Entries cut off by a new visit are released just like those pushed out by the size limit.
    EXPECT_FALSE(hasDelegate(c, asDelegate(menu)));
    // D is the last entry, so there is nothing to step to and the index must not run past the end
    // of the list.
    menu->goForward();
    EXPECT_EQ(browser->currentFile(), d) << "past the end nothing new is shown";
}

TEST_F(FileBrowserHistoryTest, EmptyHistoryAndFoldersThatGoAway)
{
    // This menu has recorded no folder, so back and forward meet an empty list and must leave the
    // index at 0 instead of reaching for an entry.
    auto fresh = FileBrowserMenuController::create();
    fresh->setBrowserController(browser);
    fresh->goBack();
    fresh->goForward();
    EXPECT_EQ(fresh->historyIndex(), 0);
    const PLFilePtr a = visit(QStringLiteral("A")), b = visit(QStringLiteral("B"));
    // The notice is given by hand while the test still holds A. The entry therefore disappears
    // because of the call, not because the folder was destroyed.
    menu->fileWillBeDeleted(a.get());
    EXPECT_EQ(menu->historyArray(), PLFileArray{b});
}

// The list starts at the shown folder and climbs through its parents: Tonight, then Shows. Volume,
// the top of the chain, is left out unless it is itself the folder shown.
TEST_F(FileBrowserHistoryTest, PopUpListsTheFolderItsParentsAndTheTopLevelSources)
{
    auto outer = PLFakeFolder::make(QStringLiteral("Volume"));
    auto middle = PLFakeFolder::make(QStringLiteral("Shows"));
    auto inner = PLFakeFolder::make(QStringLiteral("Tonight"));
    middle->setParent(outer);
    inner->setParent(middle);
    browser->loadFile(inner);
    PLFileArray files = menu->menuFiles();
    // A null entry marks the separator between the folder's path and what follows it. Without one
    // indexOf gives -1, and the whole list is taken as the path.
    const qsizetype separator = files.indexOf(nullptr);
    const PLFileArray path = separator < 0 ? files : files.mid(0, separator);
    EXPECT_EQ(path, (PLFileArray{inner, middle})) << "the outermost node is left out";
    browser->loadFile(outer);
    files = menu->menuFiles();
    EXPECT_EQ(files.first(), outer) << "a top node alone still lists itself";
}

TEST(FileBrowserBrowser, LoadingShowsFoldersAndKeepsTheShownNodesLoaded)
{
    ensureFakeKinds();
    const auto browser = FileBrowserBrowserController::create();
    const auto preview = FileBrowserPreviewController::create();
    browser->setPreviewController(preview);
    const auto self = asDelegate(browser);

    auto folder = fakeFolderWithLeaves(QStringLiteral("Clips"), 2);
    const PLFilePtr leaf = folder->fileAtIndex(0);
    // A leaf cannot be the base of the browser, so its parent folder is loaded instead, and the
    // leaf itself is not kept loaded.
    browser->loadFile(leaf);
    EXPECT_EQ(browser->baseFile(), folder) << "a plain file shows its folder";
    EXPECT_EQ(browser->currentPath(), folder->filePath());
    EXPECT_EQ(browser->displayHierarchy(), PLFileArray{folder});
    EXPECT_EQ(browser->statusForFile(folder.get()), PLFile::statusLoaded);
    EXPECT_EQ(browser->statusForFile(leaf.get()), PLFile::statusIdle);
    EXPECT_EQ(preview->currentFile(), folder);

    // The old base and the new one are the same node here. Registering first and then releasing
    // the old base would remove the registration just made.
    browser->loadFile(folder);
    EXPECT_TRUE(hasDelegate(folder, self)) << "the same folder again keeps its registration";

    // A null file empties the browser: base, path and hierarchy go, the old folder is released,
    // and the preview falls back to its placeholder.
    browser->loadFile(nullptr);
    EXPECT_FALSE(browser->baseFile());
    EXPECT_TRUE(browser->currentPath().isNull());
    EXPECT_TRUE(browser->displayHierarchy().isEmpty());
    EXPECT_FALSE(hasDelegate(folder, self));
    EXPECT_EQ(preview->shown().title, QStringLiteral("No File Selected"));
}

TEST(FileBrowserBrowser, SelectionBuildsTheHierarchyAndFeedsThePreview)
{
    ensureFakeKinds();
    const auto browser = FileBrowserBrowserController::create();
    const auto preview = FileBrowserPreviewController::create();
    browser->setPreviewController(preview);
    QStringList paths;
    // The lambda holds a reference to the local list, so the list is declared before anything that
    // could report a path.
    browser->addCurrentPathObserver([&paths](const QString& now, const QString&) { paths.append(now); });

    auto base = fakeFolderWithLeaves(QStringLiteral("Base"), 2);
    auto sub = fakeFolderWithLeaves(QStringLiteral("Sub"), 3);
    sub->setParent(base);
    base->add(sub);   // row 2
    browser->loadFile(base);
    // The list is emptied after the base has loaded, so that it holds only what the selection
    // below reports: one change, to the path of Sub.
    paths.clear();

    // An index path gives one row per level: row 2 of Base is Sub, and row 1 of Sub is the leaf.
    // The hierarchy gets all three nodes, the current file stops at the last folder, and the
    // preview takes the leaf.
    browser->updateToIndexPath({2, 1});
    const PLFilePtr leaf = sub->fileAtIndex(1);
    EXPECT_EQ(browser->displayHierarchy(), (PLFileArray{base, sub, leaf}));
    EXPECT_EQ(browser->currentFile(), sub) << "the deepest folder on the path";
    EXPECT_EQ(paths, QStringList{sub->filePath()});
    EXPECT_EQ(preview->currentFile(), leaf);
    EXPECT_EQ(browser->statusForFile(sub.get()), PLFile::statusLoaded);

    // With more than one path selected the preview shows a count of the paths instead of an item.
    browser->updateToIndexPaths({{2, 0}, {2, 2}});
    EXPECT_EQ(preview->shown().title, QStringLiteral("Multiple Paths"));
    EXPECT_EQ(preview->shown().description, QStringLiteral("Selected: 2 Items"));

    // Clearing the selection shortens the hierarchy to the base, which stays loaded, while Sub is
    // no longer asked for.
    browser->updateToIndexPaths({});
    EXPECT_EQ(browser->displayHierarchy(), PLFileArray{base});
    EXPECT_EQ(browser->currentFile(), base);
    EXPECT_EQ(browser->statusForFile(sub.get()), PLFile::statusIdle) << "the folder left the path";
}

TEST(FileBrowserPasteboard, DragsCarryPathsAndDropsHandThemOnInOrder)
{
    ensureFakeKinds();
    auto folder = fakeFolderWithLeaves(QStringLiteral("Drag"), 4);
    // The call hands over a new object that the caller must delete, hence the unique_ptr. Index 2
    // is skipped, so the drag should carry three paths and not the whole folder.
    std::unique_ptr<QMimeData> drag(FileBrowserPasteboard::mimeDataForFiles(folder->filesAtIndexes({0, 1, 3})));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->formats(), QStringList{QStringLiteral("com.palund.PLFileDragType")});
    const QVariantList stored = PLPropertyList::read(drag->data(QStringLiteral("com.palund.PLFileDragType"))).toList();
    EXPECT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.first().toString(), folder->fileAtIndex(0)->filePath());
    EXPECT_FALSE(FileBrowserPasteboard::mimeDataForFiles({})) << "nothing to drag is no drag";

    struct Case { QString what; std::function<void(QMimeData&)> fill; QStringList want; };
    // Paths come out sorted by their last component, ignoring case. "/y/alpha" precedes "/x/Zed",
    // although comparing whole paths would put "/x" first and a case-sensitive order would put "Z"
    // before "a". Plain text gives no paths, even when it looks like one.
    const QList<Case> cases{
        {QStringLiteral("file URLs"), [](QMimeData& d) {
             d.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/b.mov")), QUrl::fromLocalFile(QStringLiteral("/m/A.mov")),
                        QUrl::fromLocalFile(QStringLiteral("/m/c.mov"))});
         }, {QStringLiteral("/m/A.mov"), QStringLiteral("/m/b.mov"), QStringLiteral("/m/c.mov")}},
        {QStringLiteral("node paths"), [](QMimeData& d) {
             d.setData(QStringLiteral("com.palund.PLFileDragType"),
                       PLPropertyList::write(QVariantList{QStringLiteral("/x/Zed"), QStringLiteral("/y/alpha")},
                                             PLPropertyListFormat::XML));
         }, {QStringLiteral("/y/alpha"), QStringLiteral("/x/Zed")}},
        {QStringLiteral("a web URL"), [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.org/a b"))}); },
         {QStringLiteral("https://example.org/a b")}},
        {QStringLiteral("plain text"), [](QMimeData& d) { d.setText(QStringLiteral("/m/a.mov")); }, {}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(FileBrowserPasteboard::pathsFromMimeData(&data), c.want) << qPrintable(c.what);
    }

    struct Drop { Qt::DropActions offered; bool copies; };
    // Only an offer of copy and nothing else copies. Copy together with link moves, and so does
    // move alone.
    for (const Drop d : {Drop{Qt::CopyAction, true}, Drop{Qt::CopyAction | Qt::LinkAction, false}, Drop{Qt::MoveAction, false}}) {
        // A new target for each offer keeps the counts from adding up across rounds.
        auto target = PLRecordingFolder::make();
        ASSERT_TRUE(FileBrowserPasteboard::dropPathsOnFile(target, {QStringLiteral("/a")}, -1, d.offered));
        EXPECT_EQ(target->copied.size(), d.copies ? 1 : 0) << int(d.offered);
        EXPECT_EQ(target->moved.size(), d.copies ? 0 : 1) << int(d.offered);
    }
}

TEST(FileBrowserBrowser, DropsGoOnlyToWritableFolders)
{
    ensureFakeKinds();
    const auto browser = FileBrowserBrowserController::create();
    auto base = PLRecordingFolder::make(QStringLiteral("Base"));
    auto readOnly = PLFakeFile::make();
    browser->loadFile(base);
    EXPECT_TRUE(browser->validateDrop(base));
    EXPECT_FALSE(browser->validateDrop(readOnly)) << "not a folder";
    EXPECT_FALSE(browser->validateDrop(nullptr));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/two.mov")), QUrl::fromLocalFile(QStringLiteral("/m/One.mov"))});
    // The drag lists "two" before "One", but the folder receives them sorted by name, so the order
    // of the URLs does not decide the order in the folder.
    EXPECT_TRUE(browser->acceptDrop(&data, base, -1, Qt::MoveAction | Qt::LinkAction));
    EXPECT_EQ(base->moved, (QStringList{QStringLiteral("/m/One.mov"), QStringLiteral("/m/two.mov")}));
    EXPECT_EQ(base->lastIndex, -1) << "below the last row appends";
    // Accepting a drop checks the target again and does not rely on validateDrop having been asked
    // first.
    EXPECT_FALSE(browser->acceptDrop(&data, readOnly, -1, Qt::MoveAction));
}

TEST(FileBrowserSidebar, RowsHeadersAndDrops)
{
    const auto rows = FileBrowserSidebarController::prepareStubsArray();
    QStringList titles, headers;
    for (const auto& r : rows) {
        // The title is added for each row, headers included, before anything else. That lets a
        // failure name its row, and it makes a position in titles equal to the row number used
        // further down.
        titles.append(r.value(QStringLiteral("title")).toString());
        if (r.value(QStringLiteral("isGroup")).toBool())
            headers.append(r.value(QStringLiteral("title")).toString());
        else
            EXPECT_TRUE(r.contains(QStringLiteral("path")) && r.contains(QStringLiteral("image")))
                << qPrintable(titles.last());
    }
    EXPECT_EQ(headers, (QStringList{QStringLiteral("General"), QStringLiteral("Disk"), QStringLiteral("Installed"),
                                    QStringLiteral("Video Streams"), QStringLiteral("Internal Feeds")}));
    // The 23 rows include the five headers, which leaves 18 places. Row 0 is a header, so
    // Favorites is row 1.
    EXPECT_EQ(titles.size(), 23);
    EXPECT_EQ(rows.at(1).value(QStringLiteral("path")).toString(), QStringLiteral("mirx:/Favorites"));

    const auto sidebar = FileBrowserSidebarController::create();
    const int favorites = int(titles.indexOf(QStringLiteral("Favorites")));
    const int volumes = int(titles.indexOf(QStringLiteral("Volumes")));
    struct Case { int row; bool onRow, allowed; };
    // Only a drop directly on Favorites is allowed. Between rows, on another place, on a header,
    // or on a row outside the list (-1 or 99) it is refused.
    for (const Case c : {Case{favorites, true, true}, Case{favorites, false, false}, Case{volumes, true, false},
                         Case{0, true, false}, Case{-1, true, false}, Case{99, true, false}})
        EXPECT_EQ(sidebar->validateDrop(c.row, c.onRow), c.allowed) << c.row << " " << c.onRow;
    EXPECT_FALSE(sidebar->shouldSelectRow(0)) << "a header is never selected";
    EXPECT_TRUE(sidebar->shouldSelectRow(favorites));
}

// A home folder whose name holds a byte that is no UTF-8 is the Home Directory place by its real name.
TEST(FileBrowserSidebar, AHomeWhoseNameIsNoUtf8IsThePlacesPath)
{
    const QByteArray before = qgetenv("HOME");
    qputenv("HOME", "/home/caf\xe9");
    const auto rows = FileBrowserSidebarController::prepareStubsArray();
    // HOME is put back before the first assertion, because a failing ASSERT leaves the function at
    // once and would pass the altered home on to later tests.
    qputenv("HOME", before);
    const auto home = std::find_if(rows.begin(), rows.end(), [](const auto& r) {
        return r.value(QStringLiteral("title")).toString() == QStringLiteral("Home Directory");
    });
    ASSERT_NE(home, rows.end());
    // The path is compared as bytes, since an ordinary UTF-8 decoding would have replaced the lone
    // byte E9 and lost it. The place's path also ends in a slash.
    EXPECT_EQ(PLNativeFileName::encode(home->value(QStringLiteral("path")).toString()), QByteArray("/home/caf\xe9/"));
}

TEST(FileBrowserPreview, ShowsOneItemASummaryOrNothing)
{
    ensureFakeKinds();
    const auto preview = FileBrowserPreviewController::create();
    auto folder = fakeFolderWithLeaves(QStringLiteral("Prev"), 3);
    const PLFilePtr item = folder->fileAtIndex(0);
    preview->loadFile(item);
    EXPECT_EQ(preview->currentFile(), item);
    EXPECT_TRUE(hasDelegate(item, asDelegate(preview)));
    // The count is taken after the first load, so the next check sees only whether the second load
    // of the same path redraws.
    const int redraws = preview->refreshCount();
    preview->loadFile(item);
    EXPECT_EQ(preview->refreshCount(), redraws) << "the same path again is not redrawn";

    // A list of several files replaces the single item: there is no current file any more, the
    // preview stops being the item's delegate, and only the number of files is shown.
    preview->loadFiles(folder->contents());
    EXPECT_FALSE(preview->currentFile());
    EXPECT_FALSE(hasDelegate(item, asDelegate(preview)));
    EXPECT_EQ(preview->shown().title, QStringLiteral("Multiple Paths"));
    EXPECT_EQ(preview->shown().description, QStringLiteral("Selected: 3 Items"));
    // A list with one entry is no summary and is not shown as an item either. A single item is
    // shown through loadFile.
    preview->loadFiles({item});
    EXPECT_EQ(preview->shown().title, QStringLiteral("No File Selected"));

    preview->loadFile(folder);
    EXPECT_EQ(preview->shown().title, QStringLiteral("Prev")) << "a folder that is not on disk shows its name";
    EXPECT_EQ(preview->statusForFile(folder.get()), PLFile::statusIdle) << "folders are not kept loaded";
    preview->loadFile(item);
    EXPECT_EQ(preview->shown().title, QStringLiteral("Fake: Prev 0"));
    EXPECT_EQ(preview->shown().description, QStringLiteral(" "));
    // The item is still alive in the test, so it is the notice that makes the preview forget it.
    preview->fileWillBeDeleted(item.get());
    EXPECT_FALSE(preview->currentFile());
}

TEST(FileBrowserTable, ItemCountsAndCollectionNames)
{
    // Only 1 takes the singular, so zero reads "0 items".
    for (const auto& [count, text] : QList<std::pair<qint64, QString>>{
             {1, QStringLiteral("1 item")}, {0, QStringLiteral("0 items")}, {12, QStringLiteral("12 items")}})
        EXPECT_EQ(FileBrowserDirectoryController::itemCountText(count), text);

    const auto table = FileBrowserDirectoryController::create();
    EXPECT_TRUE(table->showItemCount());
    EXPECT_TRUE(table->selfNavigation());
    // Before a folder is loaded, asking for row 0 gives a placeholder text instead of reading past
    // an empty list.
    EXPECT_EQ(table->objectValue(QStringLiteral("fileName"), 0).toString(), QStringLiteral("No File"));
    auto shown = PLFakeFolder::make(QStringLiteral("Shown"));
    auto loaded = fakeFolderWithLeaves(QStringLiteral("Loaded"), 12);
    auto waiting = fakeFolderWithLeaves(QStringLiteral("Waiting"), 2);
    auto leaf = PLFakeFile::make();
    leaf->setFileName(QStringLiteral("clip.mov"));
    for (const PLFilePtr& f : PLFileArray{loaded, waiting, leaf})
        shown->add(f);
    // The count is added to the name only for a loaded folder: Loaded shows "(12 items)", while
    // Waiting has two leaves but is idle and shows its bare name.
    loaded->setStatus(PLFile::statusLoaded);
    waiting->setStatus(PLFile::statusIdle);
    table->loadFile(shown);
    ASSERT_EQ(table->currentFile(), shown);
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->objectValue(QStringLiteral("fileName"), 0).toString(), QStringLiteral("Loaded (12 items)"));
    EXPECT_EQ(table->objectValue(QStringLiteral("fileName"), 1).toString(), QStringLiteral("Waiting"));
    EXPECT_EQ(table->objectValue(QStringLiteral("fileName"), 2).toString(), QStringLiteral("clip.mov"));
    EXPECT_FALSE(table->objectValue(QStringLiteral("revealInFinder"), 2).isValid());
    EXPECT_EQ(table->objectValue(QStringLiteral("kind"), 2).toString(), QStringLiteral("Fake"));

    // The extension is added unless it is already there, and another ending is kept: "set.v2"
    // becomes "set.v2.fcol", not "set.fcol".
    for (const auto& [chosen, path] : QList<std::pair<QString, QString>>{
             {QStringLiteral("/t/set"), QStringLiteral("/t/set.fcol")},
             {QStringLiteral("/t/set.fcol"), QStringLiteral("/t/set.fcol")},
             {QStringLiteral("/t/set.v2"), QStringLiteral("/t/set.v2.fcol")}})
        EXPECT_EQ(FileBrowserTableViewController::collectionPathForChosenPath(chosen), path);
}

TEST(FileBrowserWindow, EmptyFavoritesGetTheFourDefaultPlacesOnce)
{
    auto favorites = PLRecordingFolder::make(QStringLiteral("Favorites"));
    FileBrowser::seedFavoritesIfEmpty(favorites);
    const QStringList defaults = FileBrowser::defaultFavoritePaths();
    // The size is asserted first because the lines below read positions up to 3.
    ASSERT_EQ(defaults.size(), 4);
    EXPECT_EQ(defaults.first(), QStringLiteral("/Library/Graphics/ISF/Checkerboard.fs"));
    EXPECT_TRUE(defaults.at(1).endsWith(QStringLiteral("/Documents/Mirx Media")));
    EXPECT_TRUE(defaults.at(2).endsWith(QStringLiteral("/Movies")));
    EXPECT_TRUE(defaults.at(3).endsWith(QStringLiteral("/Pictures")));
    // The default paths reach the folder in the order of the list, and the index recorded with
    // them is 0, the front of the folder.
    EXPECT_EQ(favorites->moved, defaults);
    EXPECT_EQ(favorites->lastIndex, 0);
    auto filled = PLRecordingFolder::make(QStringLiteral("Favorites"));
    // One entry of whatever kind is enough for the folder to count as filled, and then nothing is
    // added.
    filled->add(PLFakeFile::make());
    FileBrowser::seedFavoritesIfEmpty(filled);
    EXPECT_TRUE(filled->moved.isEmpty());
}

// Drops and dialog answers naming a file whose name holds a byte that is no UTF-8 (Latin-1 "é")
// reach that file, whoever made the drag.
TEST(FileBrowserPasteboard, DropsAndDialogNamesOfNamesThatAreNoUtf8NameTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names are built as bytes and the folder and file are made with system calls, because a name
    // passed through Qt's own conversion could not keep the lone byte.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray real = folder + "/caf\xe9.mov";
    const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // This decoding can be turned back into the same bytes, so the string can stand for the file
    // in the comparisons below.
    const QString path = PLNativeFileName::decode(real);

    std::unique_ptr<QMimeData> ours(MediaBrowserTriggerView::mimeDataForPaths({path}));
    ASSERT_EQ(ours->urls().size(), 1) << "a real file goes to other programs as a URL";
    // The lone byte appears as %E9. Had the name been converted to UTF-8 on the way, the same
    // letter would read %C3%A9 and name a different file.
    EXPECT_TRUE(ours->urls().first().toEncoded().endsWith("/d%E9/caf%E9.mov")) << "by its real bytes";
    QMimeData fileManager;
    // This builds the URL another program would send, with the raw bytes percent-encoded. The
    // slash is exempted so that the path keeps its separators.
    fileManager.setUrls({QUrl::fromEncoded("file://" + real.toPercentEncoding("/"))});
    QMimeData nodes;
    nodes.setData(QStringLiteral("com.palund.PLFileDragType"), PLPropertyList::write(QVariantList{path}, PLPropertyListFormat::XML));
    const std::pair<const char*, const QMimeData*> drags[] = {
        {"the media bin's", ours.get()}, {"a file manager's", &fileManager}, {"node paths", &nodes}};
    for (const auto& [what, mime] : drags) {
        SCOPED_TRACE(what);
        // It starts as false, so the check below passes only if the call itself sets it.
        bool ok = false;
        EXPECT_EQ(MediaBrowserTriggerView::pathsFromMimeData(mime, &ok), QStringList{path});
        EXPECT_TRUE(ok);
        // Both readers are given the same three drags and must agree on the path, so a change to
        // one has to be matched in the other.
        EXPECT_EQ(FileBrowserPasteboard::pathsFromMimeData(mime), QStringList{path});
    }
    EXPECT_TRUE(PLNativeFileName::isFile(path));

    // A save dialog answers by Qt's decoding, which lost the byte.
    const QString chosen = QFile::decodeName(folder + "/set");
    // The folder part of the answer has lost its byte, yet the result must name the real folder,
    // with the extension added to "set". The folder is removed only after this check.
    EXPECT_EQ(FileBrowserTableViewController::collectionPathForChosenPath(chosen), PLNativeFileName::decode(folder) + "/set.fcol");
    ::unlink(real.constData());
    ::rmdir(folder.constData());
}
