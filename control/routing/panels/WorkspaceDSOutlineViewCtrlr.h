#pragma once
// The workspace data-sources window: an outline of every address of the application-wide address
// space that something listens to, with one row per listener under it. While the window is shown
// the tree is looked at once a second: rebuilt from the address space when its nodes or delegates
// changed (their generations moved), else only its listeners' descriptions are read again; the
// outline reloads only when the new tree differs from the last one, so an idle workspace keeps its
// scroll position and selection and costs no rebuild. A search field filters rows by path or description; expand states the user chose
// without a filter are kept by path and restored after every reload.
//
// Cells (WorkspaceDSView) are made only for the rows in sight and made again as the outline
// scrolls, expands or reloads, so that a tree of thousands of rows costs only what is seen.
//
// One controller for the application (mainController), made at launch with the Window menu's
// item (installMenuItem). Main thread; beginDisplaying and endDisplaying called elsewhere queue
// themselves to main. propLock_ guards the trees, the filter and the expand states and is never
// held while a tree is built or filtered or the outline reloads.
#include "control/routing/panels/WorkspaceDSObject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class OSCNode;
class PLNSOutlineView;
class PLNSSearchField;
class QAction;
class QMenu;
class QTimer;
class QWidget;
class WorkspaceDSModel;
class WorkspaceDSView;

class WorkspaceDSOutlineViewCtrlr : public QObject {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 20;
    static constexpr int kRefreshIntervalMs = 1000;

    // The application's controller, made on first use (main thread).
    static WorkspaceDSOutlineViewCtrlr* mainController();

    WorkspaceDSOutlineViewCtrlr();
    ~WorkspaceDSOutlineViewCtrlr() override;

    // Adds the checkable "Data Sources" item to a menu and connects it to
    // dataSourceMappingsMenuItemUsed (the controller keeps it as its menu item).
    QAction* installMenuItem(QMenu* menu);
    void setDataSourceMappingsWindowMenuItem(QAction* item);
    QAction* dataSourceMappingsWindowMenuItem() const { return menuItem_; }
    // The menu command: closes the window while it is shown, else opens it; nothing while the
    // lock screen is on.
    void dataSourceMappingsMenuItemUsed();
    // Run after the inspect button of a row inspected its listener (brings the inspector up).
    void setShowInspector(std::function<void()> show) { showInspector_ = std::move(show); }
    // The tree's root; the application-wide address space when unset (tests and benchmarks).
    void setAddressSpaceRoot(const std::shared_ptr<OSCNode>& root) { root_ = root; }

    void beginDisplaying();
    void endDisplaying();
    bool isDisplaying() const;
    void resetOutlineExpandStates();
    // Null or empty: no filter.
    void setFilterString(const QString& filter);
    void searchFieldUsed();
    void windowWillClose();

    // One refresh: rebuild when something may have changed, compare, reload when changed.
    // Answers whether it reloaded.
    bool redrawWorkspaceDSTimer();

    // ---- outline data source and delegate (null item: the top level)
    int numberOfChildrenOfItem(const WorkspaceDSObject* item) const;
    WorkspaceDSObject::Ptr childOfItem(int index, const WorkspaceDSObject* item) const;
    bool isItemExpandable(const WorkspaceDSObject* item) const;
    void shouldExpandItem(const WorkspaceDSObject* item);
    void shouldCollapseItem(const WorkspaceDSObject* item);
    WorkspaceDSView* viewForItem(const WorkspaceDSObject::Ptr& item);

    // ---- for tests and the benchmark
    QWidget* window() const { return window_; }
    PLNSOutlineView* outlineView() const { return outlineView_; }
    PLNSSearchField* searchField() const { return searchField_; }
    WorkspaceDSObject::Ptr data() const;
    WorkspaceDSObject::Ptr filteredData() const;
    QString filterString() const;
    QHash<QString, bool> expandStates() const;
    int reloadCount() const { return reloadCount_; }
    // The row shown at an outline index, and the cell in sight for it (null when none).
    WorkspaceDSObject::Ptr itemAtIndex(const QModelIndex& index) const;
    WorkspaceDSView* cellAtIndex(const QModelIndex& index) const;
    // Places the cells for the rows in sight now (normally done at the next turn of the loop).
    void layoutVisibleCellsNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _makeWindow();
    void _reloadData();
    void _restoreExpandStates();
    void _updateMenuItem();
    void _scheduleCellLayout();

    mutable std::mutex monitorLock_;   // reloadTimer_
    QPointer<QTimer> reloadTimer_;

    mutable std::mutex propLock_;
    WorkspaceDSObject::Ptr data_;
    // What data_ was built from: the root and the node and delegate generations read before.
    std::weak_ptr<OSCNode> builtRoot_;
    std::uint64_t builtStructure_ = 0, builtDelegates_ = 0;
    QString filterString_;
    QStringList filterWords_;
    WorkspaceDSObject::Ptr filteredData_;
    QHash<QString, bool> expandStateDict_;

    std::shared_ptr<OSCNode> root_;
    QPointer<QAction> menuItem_;
    QPointer<QWidget> window_;
    PLNSSearchField* searchField_ = nullptr;
    PLNSOutlineView* outlineView_ = nullptr;
    WorkspaceDSModel* model_ = nullptr;
    std::function<void()> showInspector_;
    QList<QPersistentModelIndex> shownCells_;   // the rows that have a cell
    bool cellLayoutScheduled_ = false;
    bool restoring_ = false;
    int reloadCount_ = 0;
};
