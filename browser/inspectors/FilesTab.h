#pragma once
// The workspace inspector's "Files" tab: the project's pages beside the clips of the selected
// page (or pages), with the media page inspector and the file inspector below. It is also the one
// place through which the rest of the system asks for clips or pages to be inspected (the clip
// grid on every selection change, the pages list): it selects their pages and rows in its two
// tables and puts exactly those clips into the file inspector.
//
// Main thread only. One instance (mainInstance), made by the shell's tab wiring.
#include "browser/inspectors/FilesTabPages.h"
#include "media/library/PLFile.h"
#include "ui/workspace/InspWorkspace.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractTableModel;
class QWidget;

// The clips table of the tab: one node's contents (a page), or a flat list of nodes together.
class ProjFilesClipsTable : public ProjFilesFilePane, public PLFileDelegateProtocol,
                            public std::enable_shared_from_this<ProjFilesClipsTable> {
public:
    ProjFilesClipsTable();
    ~ProjFilesClipsTable() override;
    void awakeFromNib(QWidget* parent = nullptr);
    PLNSTableView* tableView() const { return tableView_.data(); }

    bool loadFile(const PLFilePtr& file) override;
    void loadFiles(const PLFileArray& files) override;
    // The node listed (a page), null while a flat list is shown.
    PLFilePtr currentFile() const { return currentFile_; }
    PLFileArray rows() const;
    void setTableViewPath(const QString& path) { tableViewPath_ = path; }
    QString tableViewPath() const { return tableViewPath_; }
    void setSelfNavigation(bool on) { selfNavigation_ = on; }
    bool selfNavigation() const { return selfNavigation_; }

    QList<int> selectedRows() const { return selectedRows_; }
    // Selects the rows of those files; answers whether any was listed.
    bool selectFiles(const PLFileArray& files);
    void deselectAll();
    // The performer's selection: the selected clips go to the file inspector.
    void selectRows(const QList<int>& rows);
    void tableViewSelectionDidChange();

    qint64 statusForFile(PLFile* file) override { (void)file; return PLFile::statusIdle; }
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

private:
    void _reload();
    void _syncTableSelection();

    PLFilePtr currentFile_;
    PLFileArray files_;
    QString tableViewPath_;
    bool selfNavigation_ = true;
    QList<int> selectedRows_;
    bool syncingTable_ = false;
    QPointer<PLNSTableView> tableView_;
    QAbstractTableModel* model_ = nullptr;   // owned by the table
};

class ProjFiles : public WorkspaceTabList, public std::enable_shared_from_this<ProjFiles> {
public:
    static constexpr const char* kCombinedCollectionPath = "mirx:/kPLFileInspectorRight";

    // The shared instance (null before the first create).
    static std::shared_ptr<ProjFiles> mainInstance();
    // Makes the tab and makes it the shared instance (awakeFromNib runs).
    static std::shared_ptr<ProjFiles> create();

    ProjFiles();
    ~ProjFiles() override;

    // Wires the two tables and lists "/Pages" when the page list exists.
    void awakeFromNib();
    std::shared_ptr<ProjFilesPagesTableViewController> pagesController() const { return pagesController_; }
    std::shared_ptr<ProjFilesClipsTable> browserController() const { return browserController_; }

    // ---- WorkspaceTabList
    QWidget* listView() override;
    void refreshForTab() override { refresh(); }
    void setUIItemDescription(const QString& description) override;
    void refresh();

    // ---- inspection requests
    void inspectTheseFiles(const PLFileArray& files);
    bool isInspectingExactlyTheseFiles(const PLFileArray& files) const;
    void inspectThesePages(const PLFileArray& pages);
    void deselectBrowserTableView();

    // ---- the bottom bar
    void addNewEmptyPage();
    void minusPressed();

private:
    std::shared_ptr<ProjFilesPagesTableViewController> pagesController_;
    std::shared_ptr<ProjFilesClipsTable> browserController_;
    QPointer<QWidget> view_;
};
