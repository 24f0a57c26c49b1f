#pragma once
// The workspace inspector's "Files" tab: the project's pages beside the clips of the selected
// page (or pages), with the media page inspector and the file inspector below. It is also the one
// place through which the rest of the system asks for clips or pages to be inspected (the clip
// grid on every selection change, the pages list): it selects their pages and rows in its two
// tables and puts exactly those clips into the file inspector.
//
// Main thread only. One instance (mainInstance), made by the shell's tab wiring.
#include "browser/files/FileBrowserTableViewController.h"
#include "browser/inspectors/FilesTabPages.h"
#include "media/library/PLFile.h"
#include "ui/workspace/InspWorkspace.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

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
    std::shared_ptr<FileBrowserTableViewController> browserController() const { return browserController_; }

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
    std::shared_ptr<FileBrowserTableViewController> browserController_;
    std::shared_ptr<ProjFilesFilePane> browserPane_;   // the clips table as the pages table's pane
    QPointer<QWidget> view_;
};
