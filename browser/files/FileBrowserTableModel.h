#pragma once
// The Qt model of a media-library table: rows, columns, cells, editing, drags and drops, each
// answered by its FileBrowserTableViewController, which it holds weakly. The column identifiers
// the table knows apart are here. Main thread; owned by the table view.
#include <QAbstractTableModel>
#include <QString>

#include <memory>

class FileBrowserTableViewController;

class FileBrowserTableModel : public QAbstractTableModel {
public:
    inline static const QString kFileName = QStringLiteral("fileName");
    inline static const QString kIcon = QStringLiteral("copyLockRetainedIcon");
    inline static const QString kReveal = QStringLiteral("revealInFinder");

    FileBrowserTableModel(std::weak_ptr<FileBrowserTableViewController> controller, QObject* parent);
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::LinkAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    std::weak_ptr<FileBrowserTableViewController> controller_;
};
