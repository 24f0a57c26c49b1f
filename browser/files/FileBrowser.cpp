/*
 * Builds the file browser window and joins its widgets to six controllers that do the actual work.
 * One window exists at a time; closing it only hides it, so it comes back with its state and
 * place. Construction has a fixed order: create the controllers, build and connect the widgets,
 * wake the controllers, then load the favourites folder. From there a path change in the column
 * browser is passed to the folder table, and a node opened in the table is passed back to the
 * column browser. Callbacks hold the controllers weakly, so a connection does not prolong their
 * life.
 */
#include "browser/files/FileBrowser.h"

#include "browser/files/FileBrowserBrowserController.h"
#include "browser/files/FileBrowserDirectoryController.h"
#include "browser/files/FileBrowserMenuController.h"
#include "browser/files/FileBrowserPreviewController.h"
#include "browser/files/FileBrowserSearchController.h"
#include "browser/files/FileBrowserSidebarController.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <QApplication>
#include <QColumnView>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when the window is destroyed, so existingInstance() never returns a
// dangling pointer and mainInstance() can make a new window.
QPointer<FileBrowser>& instanceSlot()
{
    static QPointer<FileBrowser> instance;
    return instance;
}

// Hands double-clicked nodes of the folder table to the browser.
class BrowserTarget : public PLFileBrowserDelegateProtocol {
public:
    // Held weakly, so the table's target does not keep the column browser's controller alive; once
    // that is gone, loadFile() does nothing.
    explicit BrowserTarget(std::weak_ptr<FileBrowserBrowserController> browser) : browser_(std::move(browser)) {}
    void loadFile(const PLFilePtr& file) override
    {
        if (auto b = browser_.lock())
            b->goToFile(file);
    }

private:
    std::weak_ptr<FileBrowserBrowserController> browser_;
};

} // namespace

FileBrowser* FileBrowser::existingInstance()
{
    return instanceSlot().data();
}

FileBrowser* FileBrowser::mainInstance()
{
    if (!instanceSlot())
        instanceSlot() = new FileBrowser();
    return instanceSlot().data();
}

// Works as a toggle: a visible window is closed, otherwise the window is made if needed, shown and
// brought to the front.
void FileBrowser::openFileBrowser()
{
    FileBrowser* existing = existingInstance();
    if (existing && existing->isVisible()) {
        existing->close();
        return;
    }
    FileBrowser* window = mainInstance();
    // Only the first opening chooses a place. Later ones leave the window where it was last.
    if (!window->placed_) {
        window->placed_ = true;
        window->placeApart();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// Picks a spot for the first showing that keeps clear of the windows already up. When no search
// finds one, or there is no screen, the geometry is left as it is.
void FileBrowser::placeApart()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window manager frames it as it frames the windows up already.
    QMargins m;
    // This window has not been shown yet, so its own frame is unknown and is borrowed from another
    // visible window. A frameless one gives zero margins and the search goes on; if none has a
    // frame, the margins stay zero.
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible())
            continue;
        const QRect f = w->frameGeometry(), g = w->geometry();
        m = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
        if (!m.isNull())
            break;
    }
    // The searches work with the outer frame: 1100x640 with margins of 1 left, 30 top, 1 right and
    // 1 bottom needs 1102x671.
    const QSize frame = size().grownBy(m);
    constexpr int margin = DragTabViewController::kWindowMargin;
    std::optional<QPoint> at = DragTabViewController::freeSpotBesideOpenWindows(frame, area, this);
    if (!at) {
        // Second attempt, which also keeps off the workspace and inspector chain windows when they
        // are visible.
        QList<QRect> keepOff = DragTabViewController::windowFramesUp(area, this, true);
        auto& chains = InspectorChainManager::mainManager();
        for (const QWidget* w : {chains.workspaceChainWindow(), chains.inspectorChainWindow()})
            if (w && w->isVisible())
                keepOff.append(w->frameGeometry());
        at = ModWinGeometry::firstFreeSpot(frame, area, keepOff, margin / 4);
    }
    // Last attempt, without those two windows in the list, so it accepts a spot that covers them.
    if (!at)
        at = ModWinGeometry::firstFreeSpot(frame, area, DragTabViewController::windowFramesUp(area, this, true), margin / 4);
    // The spot found is for the frame, while setGeometry() takes the area inside it. With the
    // margins above, a spot at 10, 10 puts the content at 11, 40.
    if (at)
        setGeometry(QRect(*at + QPoint(m.left(), m.top()), size()));
}

FileBrowser::FileBrowser(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FileBrowser"));
    setWindowTitle(QStringLiteral("File Browser"));
    // Closing must only hide the window, because openFileBrowser() shows the same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The controllers must exist before buildWindow(), which hands them their widgets and each
    // other, and they are woken only after that.
    browserController_ = FileBrowserBrowserController::create();
    menuController_ = FileBrowserMenuController::create();
    searchController_ = FileBrowserSearchController::create();
    sidebarController_ = FileBrowserSidebarController::create();
    previewController_ = FileBrowserPreviewController::create();
    directoryController_ = FileBrowserDirectoryController::create();
    buildWindow();
    awakeFromNib();
}

FileBrowser::~FileBrowser()
{
    // Done in the destructor body, while the child widgets still exist: Qt deletes the children
    // later, in the base class destructor, so the controllers can still reach their views here.
    searchController_->prepareToBeDeleted();
    menuController_->prepareToBeDeleted();
    browserController_->prepareToBeDeleted();
    previewController_->prepareToBeDeleted();
    directoryController_->prepareToBeDeleted();
}

// Lays out the toolbar on top and, below it, a splitter with the sidebar, the column browser above
// the folder table, and the preview drawer. The second half gives the controllers their widgets
// and connects the signals.
void FileBrowser::buildWindow()
{
    resize(1100, 640);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    auto* bar = new QHBoxLayout;
    backButton_ = new QToolButton(this);
    backButton_->setArrowType(Qt::LeftArrow);
    backButton_->setToolTip(QStringLiteral("Back"));
    forwardButton_ = new QToolButton(this);
    forwardButton_->setArrowType(Qt::RightArrow);
    forwardButton_->setToolTip(QStringLiteral("Forward"));
    pathPopUp_ = new QComboBox(this);
    pathPopUp_->setObjectName(QStringLiteral("pathPopUp"));
    pathPopUp_->setMinimumWidth(220);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setClearButtonEnabled(true);
    scopePopUp_ = new QComboBox(this);
    scopePopUp_->setObjectName(QStringLiteral("scopePopUp"));
    const QStringList scopes{QStringLiteral("Everywhere"), QStringLiteral("This Computer"), QStringLiteral("Home Folder"),
                             QStringLiteral("All Sources"), QStringLiteral("Generators"), QStringLiteral("Video Streams"),
                             QStringLiteral("Internal Feeds")};
    // Each item carries its position in the list as data, so "Home Folder" carries 2. Changing the
    // order of the names changes these numbers.
    for (int tag = 0; tag < scopes.size(); ++tag)
        scopePopUp_->addItem(scopes.at(tag), tag);
    bar->addWidget(backButton_);
    bar->addWidget(forwardButton_);
    bar->addWidget(pathPopUp_, 1);
    bar->addStretch();
    // The search kinds: each re-runs the search with its check mark.
    searchMenu_ = new QMenu(this);
    for (const QString& kind : {QStringLiteral("Any Name"), QStringLiteral("Name or Keyword"), QStringLiteral("Media Files")}) {
        QAction* item = searchMenu_->addAction(kind);
        item->setCheckable(true);
        // The action has just been added, so the size is 1 only for the first one: "Any Name"
        // starts checked. The actions are in no exclusive group, so Qt does not uncheck one when
        // another is chosen.
        item->setChecked(searchMenu_->actions().size() == 1);
    }
    auto* kindButton = new QToolButton(this);
    kindButton->setText(QStringLiteral("Search Kind"));
    kindButton->setMenu(searchMenu_);
    kindButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(kindButton);
    bar->addWidget(searchField_, 1);
    bar->addWidget(scopePopUp_);
    root->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    sidebarView_ = new QListView(split);
    sidebarView_->setObjectName(QStringLiteral("sidebar"));
    sidebarView_->setMinimumWidth(150);

    auto* middle = new QSplitter(Qt::Vertical, split);
    auto* browserPane = new QWidget(middle);
    auto* browserLayout = new QVBoxLayout(browserPane);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browserView_ = new QColumnView(browserPane);
    browserView_->setObjectName(QStringLiteral("browserView"));
    zoomSlider_ = new QSlider(Qt::Horizontal, browserPane);
    zoomSlider_->setObjectName(QStringLiteral("browserZoom"));
    zoomSlider_->setMaximumWidth(120);
    browserLayout->addWidget(browserView_, 1);
    browserLayout->addWidget(zoomSlider_, 0, Qt::AlignRight);
    auto* tablePane = new QWidget(middle);
    auto* tableLayout = new QVBoxLayout(tablePane);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    folderTable_ = new QTableView(tablePane);
    folderTable_->setObjectName(QStringLiteral("folderTable"));
    auto* countLabel = new QLabel(tablePane);
    countLabel->setObjectName(QStringLiteral("itemCount"));
    tableLayout->addWidget(folderTable_, 1);
    tableLayout->addWidget(countLabel);
    // The column browser gets three parts of the extra height for each one the table gets.
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 1);

    auto* drawer = new QWidget(split);
    drawer->setMinimumWidth(200);
    auto* drawerLayout = new QVBoxLayout(drawer);
    auto* image = new QLabel(drawer);
    image->setObjectName(QStringLiteral("previewImage"));
    image->setMinimumSize(160, 120);
    image->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(drawer);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setWordWrap(true);
    auto* description = new QLabel(drawer);
    description->setObjectName(QStringLiteral("previewDescription"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), drawer);
    auto* previewZoom = new QSlider(Qt::Horizontal, drawer);
    previewZoom->setObjectName(QStringLiteral("previewZoom"));
    // Three steps, 0 to 2, the same range for which FBBrowserCell::zoomHeight() has its formula.
    previewZoom->setRange(0, 2);
    drawerLayout->addWidget(image);
    drawerLayout->addWidget(title);
    drawerLayout->addWidget(description, 1);
    drawerLayout->addWidget(reveal);
    drawerLayout->addWidget(previewZoom);
    // Extra width goes to the middle pane; the sidebar and the drawer keep theirs when the window
    // grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    root->addWidget(split, 1);

    // The fixed connections of the window.
    browserController_->setBrowserView(browserView_);
    browserController_->setZoomSlider(zoomSlider_);
    browserController_->setPreviewController(previewController_);
    browserController_->setSidebarController(sidebarController_);

    menuController_->setBrowserController(browserController_);
    menuController_->setPopUpButton(pathPopUp_);
    menuController_->setSideBarTableView(sidebarView_);

    searchController_->setTarget(browserController_);
    searchController_->setMenuController(menuController_);
    searchController_->setSearchField(searchField_);
    searchController_->setScopePUB(scopePopUp_);
    searchController_->setSearchFieldMenu(searchMenu_);
    searchController_->setSideBarTableView(sidebarView_);

    sidebarController_->setSidebarTV(sidebarView_);
    sidebarController_->setBrowserController(browserController_);

    previewController_->setSideBarTableView(sidebarView_);
    previewController_->setMiddleTableView(folderTable_);
    previewController_->setZoomSlider(previewZoom);
    previewController_->setImageView(image);
    previewController_->setTextField(title);
    previewController_->setDescriptionTextField(description);

    directoryController_->setTableView(folderTable_);
    directoryController_->setBottomTextLabel(countLabel);
    directoryController_->setColumnIdentifiers({QStringLiteral("copyLockRetainedIcon"), QStringLiteral("fileName"),
                                                QStringLiteral("kind")});
    // Nodes opened in the folder table go through this object to goToFile() on the column browser.
    // The window holds it in target_ for as long as it lives.
    target_ = std::make_shared<BrowserTarget>(browserController_);
    directoryController_->setTarget(target_);

    std::weak_ptr<FileBrowserMenuController> menu = menuController_;
    // `this` is the context object, so Qt drops the connection with the window; the weak pointer
    // covers the case where the controller goes first. The connections below follow the same
    // pattern.
    connect(backButton_, &QToolButton::clicked, this, [menu] {
        if (auto m = menu.lock())
            m->goBackButtonUsed();
    });
    connect(forwardButton_, &QToolButton::clicked, this, [menu] {
        if (auto m = menu.lock())
            m->goFwdButtonUsed();
    });
    std::weak_ptr<FileBrowserSearchController> search = searchController_;
    connect(searchField_, &QLineEdit::returnPressed, this, [search] {
        if (auto s = search.lock())
            s->searchFieldUsed();
    });
    // Sent for every change, including text set from code, so deleting the last character by hand
    // ends the search just as the clear button does. A search is started only by Return.
    connect(searchField_, &QLineEdit::textChanged, this, [search](const QString& text) {
        // The clear button empties the field: that ends the search.
        if (text.isEmpty())
            if (auto s = search.lock())
                s->searchFieldDidEndSearching();
    });
    connect(searchMenu_, &QMenu::triggered, this, [search](QAction* item) {
        if (auto s = search.lock())
            s->searchKindChanged(item->text());
    });
    // activated() is sent for a choice by the user, not when code sets the index, so setting the
    // scope from a controller does not start this handler.
    connect(scopePopUp_, &QComboBox::activated, this, [search] {
        if (auto s = search.lock())
            s->searchScopeChanged();
    });
    std::weak_ptr<FileBrowserPreviewController> preview = previewController_;
    connect(reveal, &QPushButton::clicked, this, [preview] {
        if (auto p = preview.lock())
            p->revealInFinder();
    });
    // The folder table shows the folder the browser is in.
    std::weak_ptr<FileBrowserDirectoryController> directory = directoryController_;
    std::weak_ptr<FileBrowserBrowserController> browser = browserController_;
    // The observer is handed to the browser controller itself, so a strong pointer to it in the
    // capture could keep it alive through its own observer.
    browserController_->addCurrentPathObserver([directory, browser](const QString&, const QString&) {
        // Path changes are passed on through the main thread, where the table is loaded. The two
        // paths are ignored: currentFile() is read when the block runs, so the table gets the
        // folder that is current then. Both controllers must still exist.
        runOnMain([directory, browser] {
            auto d = directory.lock();
            auto b = browser.lock();
            if (d && b)
                d->loadFile(b->currentFile());
        }, true);
    });
}

void FileBrowser::awakeFromNib()
{
    browserController_->awakeFromNib();
    menuController_->awakeFromNib();
    searchController_->awakeFromNib();
    sidebarController_->awakeFromNib();
    previewController_->awakeFromNib();
    directoryController_->awakeFromNib();
    // Comes last, so the controllers are awake before the first folder is loaded and its path
    // change reaches the folder table.
    reloadRootDirectory();
}

// One fixed path and three below the home folder. Nothing here checks that they exist.
QStringList FileBrowser::defaultFavoritePaths()
{
    const QString home = QDir::homePath();
    return {QStringLiteral("/Library/Graphics/ISF/Checkerboard.fs"), home + QStringLiteral("/Documents/Mirx Media"),
            home + QStringLiteral("/Movies"), home + QStringLiteral("/Pictures")};
}

// Inserts the default paths at row 0 when the folder is empty; a folder with even one entry is
// left alone. Favourites the user has emptied count as empty too and are filled again at the next
// reloadRootDirectory().
void FileBrowser::seedFavoritesIfEmpty(const PLFilePtr& favorites)
{
    if (favorites && favorites->contentsCount() == 0)
        favorites->moveFilesAtPaths(defaultFavoritePaths(), 0);
}

void FileBrowser::reloadRootDirectory()
{
    // Without a favourites node nothing is seeded, and the column browser is not given a folder.
    const PLFilePtr favorites = PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/Favorites"));
    if (!favorites)
        return;
    // The stored favourites are read before deciding they are empty.
    favorites->loadIfNeeded();
    seedFavoritesIfEmpty(favorites);
    // Loaded after seeding, so the first folder shown already has the default entries.
    browserController_->loadFile(favorites);
}
