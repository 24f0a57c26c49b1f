/*
 * Holds what an asset library window shows: a list of source rows, the assets of the selected row,
 * and the part of those that passes the text filter. Edits go to the library first and are then
 * read back, through reloadRows() when the rows themselves may have changed and through populate()
 * when just the asset lists may have. reloadRows() ends in populate(), so one call is enough.
 * Without a library the fixed rows remain, the asset lists are empty and the editing methods do
 * nothing.
 */
#include "assets/AssetLibBrowser.h"

#include <QSet>

#include <algorithm>

namespace {

bool byName(const AssetRef::Ptr& x, const AssetRef::Ptr& y)
{
    return x->nameCompare(y.get()) < 0;
}

bool contains(const QString& hay, const QString& needle)
{
    return hay.contains(needle, Qt::CaseInsensitive);
}

} // namespace

AssetLibBrowser::AssetLibBrowser(AssetTypeController* library) : library_(library)
{
    reloadRows();
}

// Rebuilds the rows in a fixed order: four built-in rows, a divider, the favourites, a divider,
// the categories. With two favourites these are rows 5 and 6, the second divider is 7 and the
// categories start at 8.
void AssetLibBrowser::reloadRows()
{
    const bool none = selected_ < 0;
    // A copy, because the rows are cleared next and the old index means nothing in the new list.
    const Row before = !none && selected_ < rows_.size() ? rows_.at(selected_) : Row{};
    rows_.clear();
    rows_ << Row{Everything, QStringLiteral("Everything"), nullptr} << Row{AllFX, QStringLiteral("All FX"), nullptr}
          << Row{AllChains, QStringLiteral("All Chains"), nullptr}
          << Row{AllEnabled, QStringLiteral("All Enabled"), nullptr} << Row{};
    if (library_)
        for (const auto& f : library_->favorites())
            rows_ << Row{Favorite, f->name(), f};
    rows_ << Row{};
    QStringList categories;
    if (library_)
        for (const auto& a : library_->assets())
            for (const QString& c : a->categories())
                if (!c.isEmpty() && !categories.contains(c))
                    categories << c;
    // The duplicate check above is case-sensitive, so "Blur" and "blur" both get a row; this order
    // puts them side by side.
    std::sort(categories.begin(), categories.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    for (const QString& c : categories)
        rows_ << Row{Category, c, nullptr};

    // The same list or text keeps the selection; a gone one falls back to "Everything".
    int keep = none ? -1 : 0;
    for (int r = 0; !none && before.kind != Divider && r < rows_.size(); ++r) {
        const Row& row = rows_.at(r);
        if (row.kind != before.kind)
            continue;
        // Favourites are matched by identity, so one that was renamed or has moved stays selected;
        // the other rows are matched by their text.
        if ((row.kind == Favorite && row.favorite == before.favorite) || (row.kind != Favorite && row.text == before.text)) {
            keep = r;
            break;
        }
    }
    selected_ = keep;
    populate();
}

// A row of -1 clears the selection and counts as success. A divider or an index out of range is
// refused and leaves the selection and lists untouched.
bool AssetLibBrowser::selectRow(int row)
{
    if (row == -1) {
        selected_ = -1;
        populate();
        return true;
    }
    if (row < 0 || row >= rows_.size() || !selectable(rows_.at(row).kind))
        return false;
    selected_ = row;
    populate();
    return true;
}

NamedMutLockArray::Ptr AssetLibBrowser::selectedFavorite() const
{
    if (selected_ < 0 || selected_ >= rows_.size())
        return nullptr;
    return rows_.at(selected_).kind == Favorite ? rows_.at(selected_).favorite : nullptr;
}

void AssetLibBrowser::setFilter(const QString& text, int mode)
{
    filterText_ = text;
    filterMode_ = mode;
    populate();
}

// Works in two stages: the selected row gives assetsInCat_, sorted by name, and the filter then
// picks filtered_ from it in the same order. With no selection both end up empty.
void AssetLibBrowser::populate()
{
    assetsInCat_.clear();
    if (library_ && selected_ >= 0 && selected_ < rows_.size()) {
        const Row& row = rows_.at(selected_);
        if (row.kind == Favorite) {
            if (row.favorite)
                assetsInCat_ = row.favorite->lockCreateArrayCopy();
        } else if (row.kind != Divider) {
            for (const auto& a : library_->assets()) {
                // Whether an asset can be deleted is what separates the two kinds here: those that
                // can't are listed under "All FX", those that can under "All Chains".
                const bool in = row.kind == Everything || (row.kind == AllFX && !a->deletable()) ||
                                (row.kind == AllChains && a->deletable()) || (row.kind == AllEnabled && a->enabled()) ||
                                (row.kind == Category && a->hasCategory(row.text));
                if (in)
                    assetsInCat_ << a;
            }
        }
    }
    // Stable, so assets with equal names keep the order they had in their source and don't swap
    // places on a refresh.
    std::stable_sort(assetsInCat_.begin(), assetsInCat_.end(), byName);
    filtered_.clear();
    if (filterText_.isEmpty()) {
        filtered_ = assetsInCat_;
        return;
    }
    for (const auto& a : assetsInCat_) {
        // Either hit is enough in the combined mode. The match ignores case and may lie anywhere,
        // so "glow" finds "Soft Glow".
        const bool byNameHit = (filterMode_ == NameOrDescription || filterMode_ == NameOnly) && contains(a->name(), filterText_);
        const bool byDescHit = (filterMode_ == NameOrDescription || filterMode_ == DescriptionOnly) &&
                               contains(a->fxDescription(), filterText_);
        if (byNameHit || byDescHit)
            filtered_ << a;
    }
}

// The new list is returned but not selected: reloadRows() keeps the earlier selection. Null means
// there is no library.
NamedMutLockArray::Ptr AssetLibBrowser::createNewFavorite()
{
    if (!library_)
        return nullptr;
    const auto list = library_->addFavorite();
    library_->announceEdit();
    reloadRows();
    return list;
}

void AssetLibBrowser::deleteSelectedFavorite()
{
    // Holds the list while the library drops it. Its row is then gone, so the reload falls back to
    // row 0.
    const auto list = selectedFavorite();
    if (!library_ || !list)
        return;
    library_->removeFavorite(list);
    reloadRows();
}

QList<AssetRef::Ptr> AssetLibBrowser::duplicate(const QList<AssetRef::Ptr>& assets)
{
    QList<AssetRef::Ptr> made;
    if (!library_)
        return made;
    for (const auto& a : assets) {
        if (!a)
            continue;
        // "<name>.copy", numbered when that name is taken (asked before the copy takes it).
        const QString name = library_->getUniqueChainNameBasedOnString(QStringLiteral("%1.copy").arg(a->name()));
        made << library_->duplicateAsset(a, name);
    }
    // An input of nothing but nulls makes no copies and so announces no edit, though the rows are
    // still rebuilt.
    if (!made.isEmpty())
        library_->announceEdit();
    reloadRows();
    return made;
}

// Assets that can't be deleted are passed over silently, so a mixed selection loses just its
// deletable part.
void AssetLibBrowser::deleteAssets(const QList<AssetRef::Ptr>& assets)
{
    if (!library_)
        return;
    for (const auto& a : assets)
        if (a && a->deletable())
            library_->removeAsset(a);
    reloadRows();
}

// Takes the assets out of the favourite list alone; they stay in the library. No row changes, so
// populate() is enough.
void AssetLibBrowser::removeFromSelectedFavorite(const QList<AssetRef::Ptr>& assets)
{
    const auto list = selectedFavorite();
    if (!library_ || !list)
        return;
    for (const auto& a : assets)
        list->lockRemoveIdenticalPtr(a);
    library_->announceEdit();
    populate();
}

void AssetLibBrowser::cleanMissing()
{
    if (!library_)
        return;
    library_->cleanMissingAssets();
    reloadRows();
}

void AssetLibBrowser::setShownEnabled(bool enabled)
{
    if (!library_)
        return;
    // Acts on what passes the filter, not on the whole row: with ten assets in a category and
    // three matching, three change. The lists are refilled after the loop, because under "All
    // Enabled" a disabled asset drops out of them.
    for (const auto& a : filtered_)
        a->setEnabled(enabled);
    library_->announceEdit();
    populate();
}

void AssetLibBrowser::setAssetEnabled(const AssetRef::Ptr& asset, bool enabled)
{
    // An unchanged state returns early, so no edit is announced for it.
    if (!library_ || !asset || asset->enabled() == enabled)
        return;
    asset->setEnabled(enabled);
    library_->announceEdit();
    populate();
}

// Refuses blank, unchanged and taken names, and assets that can't be deleted. Trimming serves the
// blank test alone: the name is stored with its outer spaces. Rows don't show asset names, so
// populate() is enough to sort again.
bool AssetLibBrowser::renameAsset(const AssetRef::Ptr& asset, const QString& name)
{
    if (!library_ || !asset || !asset->deletable() || name.trimmed().isEmpty() || name == asset->name() ||
        library_->assetNameInUse(name))
        return false;
    asset->setName(name);
    library_->announceEdit();
    populate();
    return true;
}

bool AssetLibBrowser::renameFavorite(const NamedMutLockArray::Ptr& list, const QString& name)
{
    if (!library_ || !list || name.trimmed().isEmpty() || library_->favoriteNameInUse(name))
        return false;
    list->setName(name);
    library_->announceEdit();
    // Rows hold a copy of the favourite's name, so they must be rebuilt; the match by identity
    // keeps this one selected.
    reloadRows();
    return true;
}

bool AssetLibBrowser::acceptsDropOnRow(int row) const
{
    return row >= 0 && row < rows_.size() && rows_.at(row).kind == Favorite && rows_.at(row).favorite;
}

// Keeps the order of the archive, drops ids the library doesn't know and takes repeats once: ids
// 7, 9, 7 with 9 unknown give one asset.
QList<AssetRef::Ptr> AssetLibBrowser::resolveArchive(const QByteArray& archive) const
{
    QList<AssetRef::Ptr> found;
    if (!library_)
        return found;
    QSet<const AssetRef*> seen;
    for (const quint64 id : AssetRef::idsFromArchive(archive)) {
        const AssetRef::Ptr a = library_->assetWithID(id);
        if (a && !seen.contains(a.get())) {
            seen.insert(a.get());
            found << a;
        }
    }
    return found;
}

// False means that nothing was added, which covers both a row that takes no drop and assets that
// were already there. In the second case the list is still sorted and an edit announced.
bool AssetLibBrowser::dropOnRow(int row, const QByteArray& archive)
{
    if (!acceptsDropOnRow(row))
        return false;
    const auto list = rows_.at(row).favorite;
    bool added = false;
    for (const auto& a : resolveArchive(archive)) {
        if (list->lockContainsIdenticalPtr(a))
            continue;
        list->lockAddObject(a);
        added = true;
    }
    list->lockSortUsing(byName);
    library_->announceEdit();
    populate();
    return added;
}
