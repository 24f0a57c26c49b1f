#pragma once
// The sidebar of the file browser window: a fixed list of places under headers (favourites, the
// disk, installed generators and sources, video streams, internal feeds). A click shows the place
// in the browser; the favourites row takes dropped files; when the browser goes somewhere by
// other means the matching place is highlighted, or none. The rows are built once and never
// change; the favourites themselves are the library's favourites node.
//
// Main thread, except updateSelectionToFilePath, which re-sends itself there.
#include "media/library/PLFile.h"

#include <QImage>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class FileBrowserBrowserController;
#include <QListView>
class QMimeData;

class FileBrowserSidebarController : public std::enable_shared_from_this<FileBrowserSidebarController> {
public:
    // A row: "title", "isGroup", "acceptsDrop", and for places "path" and "image" (a QImage,
    // null when missing).
    using Row = QVariantMap;

    static std::shared_ptr<FileBrowserSidebarController> create();
    ~FileBrowserSidebarController();

    void setSidebarTV(QListView* view);
    QListView* sidebarTV() const { return sidebarTV_.data(); }
    void setBrowserController(const std::shared_ptr<FileBrowserBrowserController>& browser) { browserController_ = browser; }
    // Drop types, then the table is filled.
    void awakeFromNib();

    static QList<Row> prepareStubsArray();
    QList<Row> locationsArray() const;
    void setLocationsArray(const QList<Row>& rows);

    void updateSelectionToFilePath(const QString& path);
    // The selected row (-1 for none).
    int selectedRow() const;
    void selectRow(int row);   // as a click: the place is shown
    bool shouldSelectRow(int row) const;
    void selectionDidChange();

    bool validateDrop(int row, bool onRow) const;
    bool acceptDrop(const QMimeData* data, int row, bool onRow, Qt::DropActions sourceActions);

    // The image of a row: the application image when present, else the desktop's symbol, else
    // none.
    static QImage imageNamed(const QString& applicationImage, const QString& symbolName);

private:
    FileBrowserSidebarController();
    void reloadTable();
    int currentRow() const;

    QPointer<QListView> sidebarTV_;
    std::weak_ptr<FileBrowserBrowserController> browserController_;
    mutable std::mutex rowsLock_;
    QList<Row> locationsArray_;
    QStandardItemModel* model_ = nullptr;   // owned by the view once set
    int clickedRow_ = -1;
    bool updatingSelection_ = false;
};
