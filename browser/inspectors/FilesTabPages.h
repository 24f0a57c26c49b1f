#pragma once
// The pages pane of the workspace inspector's Files tab: a table of the pages of the project's
// page list "/Pages", with a search field and a media-type pop-up that filter what the file pane
// shows, a label that counts the result, the deletion of pages and the split view between the two
// panes. Selecting pages fills the file pane (one page without a filter: the page itself; else the
// matching files of every selected page as one flat list) and makes the single selected page the
// inspected page.
//
// Main thread; the media library's delegate calls (from its loading threads) are moved there
// first. The page list is held strongly while shown; the file pane weakly.
#include "media/library/PLFile.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QLabel>
#include <QSplitter>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAbstractTableModel;
class QWidget;

// The file pane the pages pane fills (the Files tab's clips table).
class ProjFilesFilePane {
public:
    virtual ~ProjFilesFilePane() = default;
    // Lists the node; answers whether the pane takes single nodes.
    virtual bool loadFile(const PLFilePtr& file) = 0;
    virtual void loadFiles(const PLFileArray& files) = 0;
};

class ProjFilesPagesTableViewController : public PLFileDelegateProtocol,
                                          public std::enable_shared_from_this<ProjFilesPagesTableViewController> {
public:
    // The media-type pop-up's items: title and media-file type tag (<= 0 filters no type).
    struct MediaTypeItem {
        QString title;
        qint64 tag;
    };
    static QList<MediaTypeItem> defaultMediaTypeItems();
    static constexpr int kSplitMargin = 100;

    ProjFilesPagesTableViewController();
    ~ProjFilesPagesTableViewController() override;

    // Builds the table, search field, pop-up and label (under parent) when a widget application
    // runs; the pop-up selects its item 0.
    void awakeFromNib(QWidget* parent = nullptr);
    QWidget* view() const;
    PLNSTableView* tableView() const { return tableView_.data(); }
    PLNSSearchField* searchField() const { return searchField_.data(); }
    PLPopUpButton* mediaTypePopUpButton() const { return mediaTypePopUpButton_.data(); }
    QLabel* searchResultCountField() const { return countField_.data(); }
    // The split view between pages and files: only the pages pane collapses, the divider stays
    // kSplitMargin from either end.
    void setSplitView(QSplitter* splitView, QWidget* pagesSubview);
    bool splitViewCanCollapseSubview(const QWidget* subview) const;
    int constrainMinCoordinate() const { return kSplitMargin; }
    int constrainMaxCoordinate() const;

    // ---- the page list and the pane
    // Lists the node (the page list); null lists nothing.
    void loadFile(const PLFilePtr& pageList);
    PLFilePtr currentFile() const { return currentFile_; }
    void setDelegate(const std::weak_ptr<ProjFilesFilePane>& pane) { delegate_ = pane; }
    void setSelfNavigation(bool on) { selfNavigation_ = on; }
    bool selfNavigation() const { return selfNavigation_; }
    int numberOfRowsInTableView() const;
    void reloadData();

    // ---- selection (rows in order; the table follows)
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);
    // Selects the rows of those files that the list holds; answers whether any was found.
    bool selectFiles(const PLFileArray& files);
    PLFileArray selectedPages() const;
    // The contextual click's row, -1 for none.
    void setClickedRow(int row) { clickedRow_ = row; }

    // ---- filter
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);   // runs the search field's action
    int selectedMediaTypeIndex() const { return mediaTypeIndex_; }
    void selectMediaTypeIndex(int index);   // runs the pop-up's action; -1 selects none
    void setMediaTypeItems(const QList<MediaTypeItem>& items);
    qint64 selectedMediaTypeTag() const;
    bool isFilteringFiles() const;
    QString countText() const { return countText_; }

    // Fills the file pane.
    void tableViewSelectionDidChange();
    void deleteSelectedFiles();
    void setUIItemDescription(const QString& description);
    QString mediaTypeItemDescription() const { return mediaTypeDescription_; }
    // Whether the table is in a window (nothing is filled otherwise); tests may answer it.
    void setInWindowProbe(std::function<bool()> probe) { inWindowProbe_ = std::move(probe); }

    // ---- PLFileDelegateProtocol
    qint64 statusForFile(PLFile* file) override { (void)file; return PLFile::statusIdle; }
    void fileWillBeDeleted(PLFile* file) override;
    void fileDidChange(PLFile* file) override;

private:
    bool _inWindow() const;
    void _setCountText(const QString& text);
    void _syncTableSelection();
    void _fileWillBeDeletedOnMain(const PLFilePtr& file);
    void _fileDidChangeOnMain(const PLFilePtr& file);

    PLFilePtr currentFile_;
    std::weak_ptr<ProjFilesFilePane> delegate_;
    bool selfNavigation_ = true;
    QList<int> selectedRows_;
    int clickedRow_ = -1;
    QString searchText_;
    QList<MediaTypeItem> mediaTypeItems_;
    int mediaTypeIndex_ = 0;
    QString countText_;
    QString mediaTypeDescription_;
    std::function<bool()> inWindowProbe_;
    bool syncingTable_ = false;

    QPointer<QWidget> view_;
    QPointer<PLNSTableView> tableView_;
    // Owned by the table, and gone with it: a view torn down (the windows' teardown at quit)
    // before this controller leaves no model for a late refresh to reload.
    QPointer<QAbstractTableModel> model_;
    QPointer<PLNSSearchField> searchField_;
    QPointer<PLPopUpButton> mediaTypePopUpButton_;
    QPointer<QLabel> countField_;
    QPointer<QSplitter> splitView_;
    QPointer<QWidget> splitViewPagesSubview_;
};
