#pragma once
// The lazy model of the column browser: the base folder's children at the top, each folder's
// children below it, fetched from the nodes only when the view asks for them and kept as a copy
// per folder until the browser reloads that folder. Rows are drawn through the browser
// controller (title, fitted icon, no branch arrow), so thumbnails are asked for only for drawn
// rows. Drags carry the node drag type; drops go to the browser controller.
//
// Main thread only. The model holds the folders whose rows it lists strongly until it is reset,
// so an index never outlives its node.
#include "media/library/PLFile.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>

class FileBrowserBrowserController;

class FileBrowserColumnModel : public QAbstractItemModel {
public:
    explicit FileBrowserColumnModel(std::weak_ptr<FileBrowserBrowserController> controller);
    ~FileBrowserColumnModel() override;

    // A new root (null empties the model).
    void setRootFile(const PLFilePtr& root);
    PLFilePtr rootFile() const { return root_; }
    // The node of an index; the root for the invalid index.
    PLFilePtr fileForIndex(const QModelIndex& index) const;
    QModelIndex indexForFile(const PLFilePtr& parent, qint64 row) const;
    // Reads the folder's children again, keeping what is still there.
    void reloadFolder(const PLFilePtr& folder);
    // Redraws the row of a node wherever it is listed.
    void reloadFile(const PLFilePtr& file);
    // Index path (rows from the root) of an index.
    static QList<qint64> indexPathForIndex(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    struct Folder {
        PLFilePtr node;
        PLFileArray children;
        PLFile* parent = nullptr;   // the folder that lists this one (null for the root)
        int row = -1;               // its row there
        bool fetched = false;
    };
    Folder* folderFor(const PLFile* node) const;
    Folder* ensureFolder(const PLFilePtr& node, PLFile* parent, int row) const;
    const PLFileArray& childrenOf(const PLFile* node) const;

    std::weak_ptr<FileBrowserBrowserController> controller_;
    PLFilePtr root_;
    mutable QHash<const PLFile*, std::shared_ptr<Folder>> folders_;
};
