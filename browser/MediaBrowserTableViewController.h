#pragma once
// The controller of a media bin table: it lists the children of one folder-like media-library
// node (a page, a search, a collection, the page list) that pass its filter, follows the node as
// its delegate, renames rows in place, drags rows out as "com.palund.PLFileDragType" (a property
// list array of paths), takes drops of file URLs, URLs and that type, saves the selection as a
// ".fcol" collection, and tells its target which folder (or which files together) to show when
// the selection changes.
//
// The table (a PLNSTableView, held weakly) gets the controller's item model; columns are named by
// file properties ("fileName" first). Once prepareToBeDeleted has run every call does nothing.
//
// Threads: main. The file delegate callbacks may come on the library's loading threads; they hop
// to main with the file kept alive. redraw and reloadData may be called from any thread.
#include "media/library/PLFile.h"
#include "platform/metadata/PLPredicate.h"
#include "ui/controls/views/PLNSTableViewDelegate.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLNSTableView;
class QMimeData;

// What a table tells about its selection (the media bin's clip grid).
class MediaBrowserTableTarget {
public:
    virtual ~MediaBrowserTableTarget() = default;
    virtual void setCurrentDirectoryFile(const PLFilePtr& file) = 0;
    virtual void loadFiles(const PLFileArray& files) = 0;
};

class MediaBrowserTableViewController : public PLFileDelegateProtocol,
                                        public PLNSTableViewDelegate,
                                        public std::enable_shared_from_this<MediaBrowserTableViewController> {
public:
    static constexpr const char* kFileDragType = "com.palund.PLFileDragType";
    static constexpr int kDragOperationCopy = 1;
    static constexpr int kDragOperationMove = 16;

    static std::shared_ptr<MediaBrowserTableViewController> create();
    MediaBrowserTableViewController();
    ~MediaBrowserTableViewController() override;

    // Gives the table this controller's model and registers the drag types.
    virtual void setTableView(PLNSTableView* table);
    PLNSTableView* tableView() const;
    QAbstractTableModel* model() const;
    // Columns by file property name; "fileName" when never set.
    void setColumnIdentifiers(const QStringList& identifiers);
    QStringList columnIdentifiers() const;

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    void redraw();
    void reloadData();

    // ---- the listed node
    virtual void setCurrentDirectoryFile(const PLFilePtr& file);
    PLFilePtr currentDirectoryFile() const;
    QString currentPath() const;
    PLPredicatePtr filterPredicate() const;
    void setFilterPredicate(const PLPredicatePtr& predicate);
    PLFileArray filteredArray() const;
    void updateFilteredSortedArray();
    std::shared_ptr<MediaBrowserTableTarget> target() const { return target_.lock(); }
    void setTarget(const std::weak_ptr<MediaBrowserTableTarget>& target) { target_ = target; }

    // ---- file delegate
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;
    QString fileDelegateDisplayName(PLFile* file) override;

    // ---- table data source and delegate
    int numberOfRows() const;
    virtual QVariant objectValue(const QString& column, int row) const;
    void setObjectValue(const QVariant& value, const QString& column, int row);
    bool isCellEditable(int row) const;
    // The in-use colour for files a layer shows; invalid when the theme gives none.
    QColor textColorForRow(int row) const;
    virtual QString toolTip(const QString& column, int row) const;
    // The table's selection as rows, in row order.
    QList<int> selectedRows() const;
    int clickedRow() const { return clickedRow_; }
    void setClickedRow(int row) { clickedRow_ = row; }
    virtual void tableViewSelectionDidChange();

    // ---- drag and drop
    // The paths of the rows, as the one drag type; null when refused.
    QMimeData* writeRows(const QList<int>& rows) const;
    // A drop on `row` (onRow) or between rows before `row`.
    bool validateDrop(int row, bool onRow) const;
    // sourceOperationMask: 0 when the drag comes from outside the program.
    bool acceptDrop(const QMimeData* data, int row, bool onRow, bool sourceInApp, int sourceOperationMask);

    // ---- save selection as collection
    // Asks for a path (the save panel, overwrite confirmed) and writes the selection there.
    void writeSelectedFilesToDisk();
    // The selected rows' files, else the clicked row's.
    PLFileArray filesForSaving() const;
    // The save panel's stand-in for tests and headless runs: answers a path or null (cancel).
    static void setSavePanelForTests(std::function<QString(const QString& startFolder)> panel);

protected:
    // On main; `file` kept alive by the caller.
    virtual void handleFileDidChange(const PLFilePtr& file);
    virtual void handleFileWillBeDeleted(const PLFilePtr& file);
    void deselectAll();
    void selectRows(const QList<int>& rows);
    // Runs fn on main with this controller, at once when on main; skipped once it is gone.
    void onMain(std::function<void(MediaBrowserTableViewController&)> fn);

private:
    class Model;

    std::atomic<bool> deleted_{false};
    QPointer<PLNSTableView> tableView_;
    QPointer<Model> model_;
    std::weak_ptr<MediaBrowserTableTarget> target_;
    mutable std::mutex lock_;   // a leaf: the fields below
    PLFilePtr currentDirectoryFile_;
    QString currentPath_;
    PLPredicatePtr filterPredicate_;
    PLFileArray filteredArray_;
    QStringList columns_{QStringLiteral("fileName")};
    int clickedRow_ = -1;
    bool reloading_ = false;   // main only: selection changes of a reload are not the user's
};
