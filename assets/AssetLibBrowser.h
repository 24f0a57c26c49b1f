#pragma once
// What a library's page shows and does, without its widgets: the category rows (the fixed
// groupings, a divider, the favourite lists, a divider, the categories the assets name), the
// assets of the selected row that pass the search, and the page's commands. The page (in
// assets/panels) draws these lists and calls these commands; every edit is saved and announced
// by the library.
//
// Drops onto a favourite row carry drag data from anywhere: an asset joins the list only when the
// library holds one with the dragged id, so foreign data adds nothing.
//
// Main thread.
#include "assets/AssetRef.h"
#include "assets/AssetTypeController.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class AssetLibBrowser {
public:
    enum RowKind { Everything, AllFX, AllChains, AllEnabled, Divider, Favorite, Category };
    enum FilterMode { NameOrDescription = 0, NameOnly = 1, DescriptionOnly = 2 };
    struct Row {
        RowKind kind = Divider;
        QString text;                       // empty for a divider
        NamedMutLockArray::Ptr favorite;    // Favorite rows
    };

    explicit AssetLibBrowser(AssetTypeController* library);

    AssetTypeController* library() const { return library_; }

    // Rebuilds the rows from the library (after a load or a change of its lists); the selection
    // stays on the same favourite or text where it still exists, else on "Everything".
    void reloadRows();
    const QList<Row>& rows() const { return rows_; }
    static bool selectable(RowKind kind) { return kind != Divider; }
    int selectedRow() const { return selected_; }
    // False (nothing changes) for a divider or a row outside the table; -1 selects nothing.
    bool selectRow(int row);
    NamedMutLockArray::Ptr selectedFavorite() const;

    // The assets of the selected row by name, then those passing the filter.
    QList<AssetRef::Ptr> assetsInCat() const { return assetsInCat_; }
    QList<AssetRef::Ptr> filteredAssets() const { return filtered_; }
    // Empty text shows every asset of the row; an unknown mode shows none.
    void setFilter(const QString& text, int mode);
    QString filterText() const { return filterText_; }
    int filterMode() const { return filterMode_; }
    // Rebuilds assetsInCat and filteredAssets for the selected row.
    void populate();

    // ---- commands (each saved and announced by the library; the lists repopulated)
    NamedMutLockArray::Ptr createNewFavorite();
    void deleteSelectedFavorite();
    QList<AssetRef::Ptr> duplicate(const QList<AssetRef::Ptr>& assets);
    // Deletable assets only.
    void deleteAssets(const QList<AssetRef::Ptr>& assets);
    void removeFromSelectedFavorite(const QList<AssetRef::Ptr>& assets);
    void cleanMissing();
    // Every shown asset; hidden ones keep their flag.
    void setShownEnabled(bool enabled);
    void setAssetEnabled(const AssetRef::Ptr& asset, bool enabled);
    // Refused (false) for a name in use, an empty name or an asset that is not deletable.
    bool renameAsset(const AssetRef::Ptr& asset, const QString& name);
    bool renameFavorite(const NamedMutLockArray::Ptr& list, const QString& name);

    // ---- drags
    static QByteArray dragArchive(const QList<AssetRef::Ptr>& assets) { return AssetRef::encodeArchive(assets); }
    // Whether a drop at the row is taken at all: onto a favourite row.
    bool acceptsDropOnRow(int row) const;
    // The library's own assets for the archive's ids (in the archive's order, each once); none for
    // anything that is not such an archive.
    QList<AssetRef::Ptr> resolveArchive(const QByteArray& archive) const;
    // Adds the resolved assets the list does not hold yet; false when the row takes no drop.
    bool dropOnRow(int row, const QByteArray& archive);

private:
    AssetTypeController* library_;
    QList<Row> rows_;
    int selected_ = 0;
    QList<AssetRef::Ptr> assetsInCat_;
    QList<AssetRef::Ptr> filtered_;
    QString filterText_;
    int filterMode_ = NameOrDescription;
};
