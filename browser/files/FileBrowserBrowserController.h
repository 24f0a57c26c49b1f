#pragma once
// The hub of the file browser window: shows one media-library folder (the base folder) as the
// root of a QColumnView over a lazy model (FileBrowserColumnModel), keeps the folders on the
// selected path and the drawn rows that still lack a thumbnail loaded (it is their delegate and
// answers 11), tells the preview drawer and the sidebar what it shows, follows the zoom slider
// ("fbZoom"), drags and drops nodes, and runs the context menu (reveal, reveal error log, add to
// favourites, delete, new page, add to page).
//
// Threads: loadFile / threadedLoadFile run on the caller's thread (the window's controllers, the
// search); node callbacks arrive on the library's loading threads. displayHierarchy and
// visibleFilesArray are locked arrays copied before walks; the base and current folder and the
// paths are guarded by one small lock (a leaf: nothing is called while it is held). Everything
// that touches the view is sent to the main thread holding only a weak reference, so a closed
// window is never touched. Teardown: prepareToBeDeleted() leaves every node it is a delegate of.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <atomic>

class FileBrowserColumnModel;
class FileBrowserPreviewController;
class FileBrowserSidebarController;
class FBBrowserCell;
#include <QColumnView>
#include <QSlider>
class QMenu;
class QMimeData;

class FileBrowserBrowserController : public PLFileDelegateProtocol,
                                     public std::enable_shared_from_this<FileBrowserBrowserController> {
public:
    using IndexPath = QList<qint64>;
    // Told after currentPath changed, on the thread that changed it: (new path, old path).
    using PathObserver = std::function<void(const QString& newPath, const QString& oldPath)>;

    static std::shared_ptr<FileBrowserBrowserController> create();
    ~FileBrowserBrowserController() override;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- Outlets (main thread) ----
    void setBrowserView(QColumnView* view);
    QColumnView* browserView() const { return browserView_.data(); }
    FileBrowserColumnModel* columnModel() const { return model_.get(); }
    void setZoomSlider(QSlider* slider);
    void setPreviewController(const std::shared_ptr<FileBrowserPreviewController>& preview) { previewController_ = preview; }
    void setSidebarController(const std::shared_ptr<FileBrowserSidebarController>& sidebar) { sidebarController_ = sidebar; }
    // Drag types, column 0, the stored zoom, the add-to-page menu.
    void awakeFromNib();

    // ---- Loading and navigation ----
    void loadFile(const PLFilePtr& file);
    void loadFileWithPath(const QString& path);
    void threadedLoadFile(const PLFilePtr& file);
    void goToFile(const PLFilePtr& file);

    PLFilePtr baseFile() const;
    PLFilePtr currentFile() const;
    QString currentPath() const;
    void setCurrentPath(const QString& path);
    QString basePath() const;
    void setBasePath(const QString& path);
    PLFileArray displayHierarchy() const { return displayHierarchy_.lockCreateArrayCopy(); }
    PLFileArray visibleFilesArray() const { return visibleFilesArray_.lockCreateArrayCopy(); }
    void addFilesToVisibleFilesArray(const PLFileArray& files);
    void removeFilesFromVisibleFilesArray(const PLFileArray& files);

    int addCurrentPathObserver(PathObserver observer);
    void removeCurrentPathObserver(int token);

    // ---- Selection ----
    void updateToIndexPaths(const QList<IndexPath>& paths);
    void updateToIndexPath(const IndexPath& path);
    // The node at an index path below the base folder; null when there is none.
    PLFilePtr itemAtIndexPath(const IndexPath& path) const;
    // The nodes at the selected index paths, in order.
    PLFileArray selectedFiles() const;
    QList<IndexPath> selectedIndexPaths() const;
    // The row and column of the last click (-1 when none): the clicked node.
    void setClickedRowAndColumn(qint64 row, qint64 column);
    PLFilePtr clickedFile() const;

    // ---- Column data (the model asks) ----
    // The node at a row of a column (column i lists displayHierarchy element i).
    PLFilePtr fileAtRowInColumn(qint64 row, qint64 column) const;
    // How the row of a node is drawn: warning image, or its title and icon at the zoom size; a
    // node without a thumbnail is kept loaded until the next selection change.
    void willDisplayCell(const PLFilePtr& file, FBBrowserCell& cell);

    // ---- Drag and drop ----
    QMimeData* writeRowsWithIndexes(const QList<qint64>& rows, qint64 column);
    // A drop lands on `target` (the node of the row dropped on, or the folder of the column dropped
    // into) at `toIndex` (-1 appends, for drops on a row or below the last one).
    bool validateDrop(const PLFilePtr& target) const;
    bool acceptDrop(const QMimeData* data, const PLFilePtr& target, qint64 toIndex, Qt::DropActions sourceActions);

    // ---- Zoom ----
    void zoomSliderUsed();
    void updateRowHeight();
    qint64 zoomValue() const { return zoom_.load(); }
    int rowHeight() const;

    // ---- Context menu ----
    void revealInFinder();
    void revealErrorLogInFinder();
    void addToFavoritesUsed();
    void deleteSelectedFiles();
    void createNewPageUsed();
    void addFilesToPageUsed(const QString& pagePath);
    void prepareAddToPagesMenu();
    // The menu of the browser with each item enabled as the selection allows (main thread; the
    // caller owns it).
    QMenu* createContextMenu();
    struct MenuState {
        bool reveal = false, revealErrorLog = false, addToFavorites = false, deleteFiles = false, newPage = false;
    };
    // The items' enabled states for the selection and the clicked node; null without a current
    // folder (the items keep their state).
    std::optional<MenuState> menuState() const;

    // ---- Node delegate ----
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override { fileDidChange(file); }
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;

private:
    FileBrowserBrowserController();
    PLFileDelegatePtr selfDelegate();
    void setCurrentPathAndNotify(const QString& path);
    void reloadColumnOnMain(qint64 column);
    void reloadFileOnMain(const PLFilePtr& file);
    void resetViewOnMain();
    bool canChangePages(const char* what) const;

    std::atomic<bool> deleted_{false};
    QPointer<QColumnView> browserView_;
    QPointer<QSlider> zoomSlider_;
    std::unique_ptr<FileBrowserColumnModel> model_;
    std::weak_ptr<FileBrowserPreviewController> previewController_;
    std::weak_ptr<FileBrowserSidebarController> sidebarController_;

    mutable std::mutex fieldLock_;   // the fields below; a leaf
    PLFilePtr baseFile_;
    PLFilePtr currentFile_;
    QString basePath_;
    QString currentPath_;
    IndexPath clicked_{-1, -1};
    QList<IndexPath> selection_;
    PLFilePtr pageController_;
    int nextObserver_ = 1;
    std::map<int, PathObserver> pathObservers_;

    MutLockArray<PLFilePtr> displayHierarchy_;
    MutLockArray<PLFilePtr> visibleFilesArray_;
    std::atomic<qint64> zoom_{0};
    std::shared_ptr<QMenu> addToPageMenu_;
};
