#pragma once
// The media bin's pages list: a table of every page of the project (the page list "/Pages"),
// beside the bin's clip grid, and the bin's pages pop-up above it. It adds, deletes (confirmed),
// renames and inspects pages and keeps the table selection, the pop-up's chosen item and the page
// the grid shows naming the same page (several selected rows: the pop-up shows no item and the
// grid shows the pages together). Listing, renaming in place, drag and drop and the file
// callbacks are the table controller's.
//
// The inspect column ("inspectPage", 14 points, a magnifying glass) opens the page on the Files
// tab of the workspace inspector (BrowserSeams::inspectPages).
//
// Threads: main; selections asked for from other threads and the library's file callbacks hop to
// main holding the controller weakly.
#include "browser/MediaBrowserTableViewController.h"
#include "ui/controls/views/PLTextImageCell.h"

#include <QPointer>

class PLMenuRep;
class PLNSTabView;
class PopUpButtonUIObjectProtocol;
class QMouseEvent;

// What the pages list needs of the clip grid beyond a table target.
class MediaBrowserPagesTarget : public MediaBrowserTableTarget {
public:
    virtual bool presetLoading() const = 0;
    virtual PLFilePtr currentDirectoryFile() const = 0;
    virtual void updatePageItems() = 0;
    virtual bool hasPageItemNamed(const QString& name) const = 0;
    virtual bool pageItemIsActive(const QString& name) const = 0;
    virtual void setPageItemActive(const QString& name, bool active) = 0;
};

// The inspect column's cell: its image inset by 2 points on every side when it is larger than
// 4 x 4; never editable. Main thread.
class MBPagesInspectButtonCell : public PLTextImageCell {
public:
    explicit MBPagesInspectButtonCell(QObject* parent = nullptr);
    // The inset rule over the base class's rectangle.
    static QRectF insetImageRect(const QRectF& baseRect);
    PLTextImageCell* copy(QObject* parent = nullptr) const override;

protected:
    QRectF imageDstRectForSourceRect(const QRectF& srcRect, const QRectF& cellFrame) const override;
};

class MediaBrowserPagesController : public MediaBrowserTableViewController {
public:
    static constexpr const char* kInspectColumn = "inspectPage";

    static std::shared_ptr<MediaBrowserPagesController> create();
    MediaBrowserPagesController();
    ~MediaBrowserPagesController() override;

    // The table's set-up: the page list listed, the inspect column, the first selection handling.
    void awakeFromNib();
    void setTableView(PLNSTableView* table) override;
    // The pages pop-up's item (the grid's; the pop-up view binds to it). Its action is menuUsed;
    // its shown menu gets pagesPopUpExtraItems below the pages.
    void setPagesPopUpButton(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp);
    std::shared_ptr<PopUpButtonUIObjectProtocol> pagesPopUpButton() const { return pagesPopUpButton_; }
    void setBrowserTabView(PLNSTabView* tabView);
    std::shared_ptr<MediaBrowserPagesTarget> pagesTarget() const { return pagesTarget_.lock(); }
    void setPagesTarget(const std::shared_ptr<MediaBrowserPagesTarget>& target);

    void setUIItemDescription(const QString& description);

    // ---- actions
    void addPage();
    void addPageFromPagesMenu();
    void deleteSelectedPages();
    void refreshPageSync();
    void inspectSelectedPages();
    bool validateInspectSelectedPages() const;
    void menuUsed();
    // Bottom bar: action type 1 is the press.
    void barPlusSpriteAction(int lastActionType);
    void barMinusSpriteAction(int lastActionType);
    // The pop-up's extra items: a separator and "Add Page"; null once deleted.
    std::shared_ptr<PLMenuRep> pagesPopUpExtraItems();

    // ---- queries and commands
    PLFileArray selectedPages() const;
    void selectPagesWithUniqueIDs(const QVariantList& ids);
    void updateSelectionToPage();
    PLFileArray _pagesForMenuAction() const;
    void _inspectPages(const PLFileArray& pages);
    void _addPageShowingItInThisBin(bool show);
    void _addInspectButtonColumn();

    // ---- table overrides
    void tableViewSelectionDidChange() override;
    QVariant objectValue(const QString& column, int row) const override;
    QString toolTip(const QString& column, int row) const override;
    void tableViewMouseDown(PLNSTableView* table, QMouseEvent* event) override;
    // The click of tableViewMouseDown: at (row, column) with a click count and the Control key.
    void mouseDownAt(int row, const QString& column, int clickCount, bool control);

protected:
    void handleFileDidChange(const PLFilePtr& file) override;
    void handleFileWillBeDeleted(const PLFilePtr& file) override;

private:
    PLFilePtr pageList() const;
    // On main: selects exactly the row of the page (none clears), then the grid shows it.
    void _selectPageRowAndShow(int row, const PLFilePtr& page, bool show);

    std::shared_ptr<PopUpButtonUIObjectProtocol> pagesPopUpButton_;
    QPointer<PLNSTabView> browserTabView_;
    std::weak_ptr<MediaBrowserPagesTarget> pagesTarget_;
};
