#pragma once
// The file browser window: the sidebar of places, the path pop-up with back and forward, the
// search field with its scope pop-up, the column browser, the folder table and the preview drawer
// with its zoom slider, wired together as one window. Made once by openFileBrowser, which
// afterwards toggles it (closes it when visible, shows it otherwise). On first showing the
// favourites are shown, seeded with four default places when empty.
//
// Main thread only. The controllers live as long as the window.
#include "media/library/PLFile.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class FileBrowserBrowserController;
class FileBrowserDirectoryController;
class FileBrowserMenuController;
class FileBrowserPreviewController;
class FileBrowserSearchController;
class FileBrowserSidebarController;
class QColumnView;
class QComboBox;
class QLineEdit;
class QListView;
class QMenu;
class QSlider;
class QTableView;
class QToolButton;

class FileBrowser : public QWidget {
public:
    // The one window, made on first use (null before).
    static FileBrowser* existingInstance();
    static FileBrowser* mainInstance();
    // Closes the window when it is visible, else makes it on first use and shows it.
    static void openFileBrowser();

    explicit FileBrowser(QWidget* parent = nullptr);
    ~FileBrowser() override;

    void awakeFromNib();
    void reloadRootDirectory();
    // The four places an empty favourites node gets, in order.
    static QStringList defaultFavoritePaths();
    static void seedFavoritesIfEmpty(const PLFilePtr& favorites);

    std::shared_ptr<FileBrowserBrowserController> browserController() const { return browserController_; }
    std::shared_ptr<FileBrowserMenuController> menuController() const { return menuController_; }
    std::shared_ptr<FileBrowserSearchController> searchController() const { return searchController_; }
    std::shared_ptr<FileBrowserSidebarController> sidebarController() const { return sidebarController_; }
    std::shared_ptr<FileBrowserPreviewController> previewController() const { return previewController_; }
    std::shared_ptr<FileBrowserDirectoryController> directoryController() const { return directoryController_; }

    QColumnView* browserView() const { return browserView_; }
    QComboBox* pathPopUp() const { return pathPopUp_; }
    QLineEdit* searchField() const { return searchField_; }
    QComboBox* scopePopUp() const { return scopePopUp_; }
    QListView* sidebarView() const { return sidebarView_; }
    QTableView* folderTable() const { return folderTable_; }
    QSlider* zoomSlider() const { return zoomSlider_; }

private:
    void buildWindow();
    // On its first showing: a spot off the other windows, or at least off the output windows and
    // the workspace and inspector windows, which float over it.
    void placeApart();
    bool placed_ = false;

    std::shared_ptr<FileBrowserBrowserController> browserController_;
    std::shared_ptr<FileBrowserMenuController> menuController_;
    std::shared_ptr<FileBrowserSearchController> searchController_;
    std::shared_ptr<FileBrowserSidebarController> sidebarController_;
    std::shared_ptr<FileBrowserPreviewController> previewController_;
    std::shared_ptr<FileBrowserDirectoryController> directoryController_;

    QColumnView* browserView_ = nullptr;
    QComboBox* pathPopUp_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QComboBox* scopePopUp_ = nullptr;
    QListView* sidebarView_ = nullptr;
    QTableView* folderTable_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QMenu* searchMenu_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    std::shared_ptr<class PLFileBrowserDelegateProtocol> target_;
};
