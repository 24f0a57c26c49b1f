#pragma once
// A table of the children of one media-library node (a folder, collection, page, the page list,
// a search): one row per child, columns told apart by identifier ("fileName",
// "copyLockRetainedIcon", "revealInFinder", or any node key). It keeps the shown node loaded and
// follows its changes, drags and drops nodes, opens or hands on a node on double click, inspects
// the selection or hands it to a delegate, and has the context menu of FBTableMenu.
// FileBrowserDirectoryController and the Files tab's pages table derive from it.
//
// Threads: showing a node, deletion notices and menu building run on main (other threads re-send
// them); node callbacks arrive on the library's threads and only queue work on main through a weak
// reference. The shown node is guarded by a small lock (a leaf). Teardown: prepareToBeDeleted()
// leaves every node it is a delegate of and purges the shown node.
#include "browser/files/FBTableMenu.h"
#include "media/library/PLFile.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QMenu>
#include <QTableView>
class QMimeData;
class FileBrowserTableModel;

// What an owner may answer for the table's selection.
class PLFileBrowserDelegateProtocol {
public:
    virtual ~PLFileBrowserDelegateProtocol() = default;
    virtual void loadFile(const PLFilePtr& file) = 0;
};

class FileBrowserTableViewController : public PLFileDelegateProtocol,
                                       public FBTableMenuHost,
                                       public std::enable_shared_from_this<FileBrowserTableViewController> {
public:
    static std::shared_ptr<FileBrowserTableViewController> create();
    ~FileBrowserTableViewController() override;
    virtual void prepareToBeDeleted();
    bool deleted() const override { return deleted_.load(); }

    // ---- Outlets and set-up (main thread) ----
    void setTableView(QTableView* table);
    QTableView* tableView() const override { return tableView_.data(); }
    void setColumnIdentifiers(const QStringList& identifiers);
    QStringList columnIdentifiers() const;
    void setDelegate(const std::shared_ptr<PLFileBrowserDelegateProtocol>& delegate) { delegate_ = delegate; }
    void setTarget(const std::shared_ptr<PLFileBrowserDelegateProtocol>& target) { target_ = target; }
    virtual void awakeFromNib();

    // ---- Showing nodes ----
    virtual void loadFile(const PLFilePtr& file);
    void loadFiles(const PLFileArray& files);
    virtual void threadedLoadFile(const PLFilePtr& file);
    PLFilePtr currentFile() const override;
    QString currentPath() const;
    void setCurrentPath(const QString& path);
    QString tableViewPath() const;
    void setTableViewPath(const QString& path);
    bool selfNavigation() const { return selfNavigation_.load(); }
    void setSelfNavigation(bool on);
    bool showItemCount() const { return showItemCount_.load(); }
    void setShowItemCount(bool on) { showItemCount_.store(on); }
    PLFilePtr singleSelectedFile() const { return singleSelectedFile_.lock(); }
    void refresh();
    void selectFirstRow();
    void selectFiles(const PLFileArray& files);

    // ---- Table answers ----
    qint64 numberOfRows() const;
    QVariant objectValue(const QString& column, qint64 row) const;
    bool setObjectValue(const QVariant& value, const QString& column, qint64 row);
    QString toolTip(const QString& column, qint64 row) const;
    bool rowIsRevealable(qint64 row) const;
    // The Delete key starts the delete question instead of a type-select.
    bool shouldTypeSelectForKey(int key);
    void tableViewSelectionDidChange();
    void tableViewDoubleClicked();

    // ---- Drag and drop ----
    QMimeData* writeRowsWithIndexes(const QList<qint64>& rows) const;
    bool validateDrop(qint64 row, bool onRow) const;
    bool acceptDrop(const QMimeData* data, qint64 row, bool onRow, Qt::DropActions sourceActions);

    // ---- Context menu (FBTableMenu) ----
    FBTableMenu& contextMenu() { return menu_; }
    void setClickedRow(qint64 row) { clickedRow_.store(row); }
    qint64 clickedRow() const override { return clickedRow_.load(); }
    QList<qint64> selectedRows() const override;
    void addFilesToDirectoryMenuUsed(const QString& path) override { menu_.addFilesToDirectory(path); }
    void addFilesToPageUsed(const QString& pagePath) override { (void)pagePath; }
    void deleteSelectedFiles() { menu_.deleteSelectedFiles(); }
    static QString collectionPathForChosenPath(const QString& chosen) { return FBTableMenu::collectionPathForChosenPath(chosen); }
    QMenu* createContextMenu();

    // Submenus (main thread; other threads re-send).
    void prepareFavoritesMenu();
    void prepareSourcesMenu();
    void prepareRecentFilesMenu();
    void prepareRecentPlacesMenu();
    void prepareAddToPagesMenu();

    // ---- Node delegate ----
    qint64 statusForFile(PLFile* file) override { (void)file; return PLFile::statusLoaded; }
    void fileDidLoad(PLFile* file) override { fileDidChange(file); }
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

protected:
    FileBrowserTableViewController();
    virtual void generalInit();
    PLFileDelegatePtr selfDelegate();
    // Work on main through a weak reference (at once when on main and `inlineIfMain`).
    void onMain(std::function<void(FileBrowserTableViewController&)> fn, bool inlineIfMain = true);
    void reloadTable();

private:
    PLFilePtr fileAtRow(qint64 row) const;

    std::atomic<bool> deleted_{false};
    QPointer<QTableView> tableView_;
    QPointer<FileBrowserTableModel> model_;   // owned by the table view, which may go first
    std::weak_ptr<PLFileBrowserDelegateProtocol> delegate_;
    std::weak_ptr<PLFileBrowserDelegateProtocol> target_;
    std::weak_ptr<PLFile> singleSelectedFile_;
    std::atomic<bool> selfNavigation_{true};
    std::atomic<bool> showItemCount_{false};
    std::atomic<qint64> clickedRow_{-1};

    mutable std::mutex fieldLock_;   // the fields below; a leaf
    PLFilePtr currentFile_;
    QString currentPath_;
    QString tableViewPath_;
    QStringList columns_;

    FBTableMenu menu_{*this};
};
