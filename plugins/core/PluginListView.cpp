/*
 * Shows the project's plugin list as a two-column table above a bar with a plus menu, a minus
 * button and a per-plugin menu. User actions go to the list through a weak pointer and do nothing
 * once it is gone; the list answers by calling reloadData, reloadRow or syncSelection. Selection
 * travels both ways, and the syncing_ flag stops one direction from setting off the other. The
 * system menus are rebuilt from menu descriptions and owned here.
 */
#include "plugins/core/PluginListView.h"

#include "platform/sprites/PLSprite.h"
#include "plugins/core/PLPlugin.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLTextImageCell.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/workspace/windows/BottomBarPlusMinusSprocket.h"

#include <QAbstractTableModel>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

// Serves the table from its own copy of the plugin list, so row numbers stay steady between resets
// even while the list changes. Names are read live from the plugins, which is why a rename needs
// only rowChanged, but an added, removed or moved plugin needs reset.
class PluginListView::Model : public QAbstractTableModel {
public:
    explicit Model(std::weak_ptr<ProjPlugins> list, QObject* parent) : QAbstractTableModel(parent), list_(std::move(list)) {}

    void reset()
    {
        beginResetModel();
        const auto list = list_.lock();
        // A list that is gone empties the table.
        plugins_ = list ? list->plugins() : QList<std::shared_ptr<PLPlugin>>();
        endResetModel();
    }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(plugins_.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // value() gives null for a row outside the copy, so such an index yields an empty variant.
        const auto plugin = plugins_.value(index.row());
        if (!plugin || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return index.column() == NameColumn ? plugin->pluginName() : plugin->basePluginName();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const auto list = list_.lock();
        if (!list || role != Qt::EditRole || index.column() != NameColumn)
            return false;
        // The edit is passed to the list with its row, and the list's answer tells the table
        // whether it was accepted.
        return list->tableViewSetObjectValue(value.toString(), index.row());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.column() == NameColumn)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return section == NameColumn ? QStringLiteral("Name") : QStringLiteral("Type");
    }
    std::shared_ptr<PLPlugin> pluginAt(int row) const { return plugins_.value(row); }

private:
    std::weak_ptr<ProjPlugins> list_;
    QList<std::shared_ptr<PLPlugin>> plugins_;
};

// Passes the minus button's click to the list along with the sprite's last action type. It holds
// the list weakly, so the bar does not keep it alive.
class PluginListView::BarDelegate : public BottomBarDelegateProtocol {
public:
    explicit BarDelegate(std::weak_ptr<ProjPlugins> list) : list_(std::move(list)) {}
    void barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) override
    {
        (void)bar;
        if (const auto list = list_.lock())
            list->barMinusSpriteAction(sprite.lastActionType());
    }

private:
    std::weak_ptr<ProjPlugins> list_;
};

PluginListView::PluginListView(const std::shared_ptr<ProjPlugins>& list, QWidget* parent)
    : QWidget(parent), list_(list)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    model_ = new Model(list_, this);
    table_ = new PLNSTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow until a header is clicked. It is set before the signal is
    // connected below, so it does not reach the list as a sort request.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    // The name column: an editable cell whose image shows and flashes the plugin's window tab.
    auto* cell = PLTextImageCell::create(table_);
    cell->setFont(QFont(QStringLiteral("Lucida Grande"), 9));
    cell->setEditable(true);
    cell->setControlSize(PLControlSize::Mini);
    cell->setImage(style()->standardIcon(QStyle::SP_ArrowForward).pixmap(12, 12).toImage());
    // The row is looked up in the model's copy at click time, and a row that no longer exists
    // gives null and is ignored.
    cell->setImageAction([this](const PLTextImageCell::ImageClick& click) {
        if (const auto plugin = model_->pluginAt(click.index.row()))
            plugin->setNeedsFlashRedraw();
    });
    table_->setItemDelegateForColumn(NameColumn, cell);
    layout->addWidget(table_, 1);

    bar_ = new BottomBarPlusMinusSprocket(this);
    bar_->setFixedHeight(20);
    barDelegate_ = std::make_shared<BarDelegate>(list_);
    bar_->setDelegate(barDelegate_);
    layout->addWidget(bar_);

    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        if (const auto l = list_.lock())
            l->setSortDescriptor(section == NameColumn ? QStringLiteral("pluginName") : QStringLiteral("basePluginName"),
                                 order == Qt::AscendingOrder);
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_)
            return;
        const auto l = list_.lock();
        if (!l)
            return;
        QList<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows())
            rows.append(index.row());
        // Storing the rows may make the list call syncSelection, which would rewrite the table's
        // selection while it is still being handled; the flag turns that call away. It is lowered
        // before the list is told of the change, so a sync asked for from there goes through.
        syncing_ = true;
        l->setSelectedRows(rows);
        syncing_ = false;
        l->tableViewSelectionDidChange();
    });

    // The per-plugin menu.
    sprocketMenu_ = new QMenu(this);
    // Adds an item that runs a list method on the list as it is when triggered. Items that need a
    // selected plugin are also remembered in listItems_, for menuNeedsUpdate to switch on and off.
    const auto add = [this](const QString& title, void (ProjPlugins::*op)(), bool needsSelection) {
        QAction* a = sprocketMenu_->addAction(title);
        connect(a, &QAction::triggered, this, [this, op] {
            if (const auto l = list_.lock())
                (l.get()->*op)();
        });
        if (needsSelection)
            listItems_.append(a);
        return a;
    };
    add(QStringLiteral("Copy"), &ProjPlugins::copyPluginUsed, true);
    add(QStringLiteral("Paste into Selected Plugin"), &ProjPlugins::pasteIntoSelectedPlugin, true);
    pasteNewItem_ = add(QStringLiteral("Paste into New Plugin"), &ProjPlugins::pasteIntoNewPlugin, false);
    add(QStringLiteral("Duplicate"), &ProjPlugins::duplicateSelectedPlugin, true);
    sprocketMenu_->addSeparator();
    add(QStringLiteral("Save as Template..."), &ProjPlugins::createPluginTemplateUsed, true);
    loadTemplateItem_ = sprocketMenu_->addAction(QStringLiteral("Load Template"));
    sprocketMenu_->addSeparator();
    add(QStringLiteral("Delete"), &ProjPlugins::deleteSelectedPluginsUsed, true);
    connect(sprocketMenu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
    bar_->setSprocketMenu(sprocketMenu_);
}

PluginListView::~PluginListView()
{
    // Both menus are held by QPointer, so one already deleted elsewhere reads as null and the
    // delete does nothing.
    delete plusMenu_.data();
    delete templateMenu_.data();
}

void PluginListView::reloadData()
{
    // Selection changes signalled during the reset must not reach the list, or they could
    // overwrite its rows. With the flag lowered again, syncSelection puts the list's rows back
    // into the table.
    syncing_ = true;
    model_->reset();
    syncing_ = false;
    syncSelection();
}

void PluginListView::reloadRow(int row)
{
    // The row is checked against the model's copy, which may be shorter or longer than the list
    // until the next reload.
    if (row >= 0 && row < model_->rowCount(QModelIndex()))
        model_->rowChanged(row);
}

void PluginListView::syncSelection()
{
    const auto l = list_.lock();
    if (!l || syncing_)
        return;
    syncing_ = true;
    QItemSelection selection;
    // Each row is selected across all its columns, and the whole set replaces the old selection in
    // one call, so rows the list has dropped are deselected too.
    for (int row : l->selectedRows())
        selection.select(model_->index(row, 0), model_->index(row, ColumnCount - 1));
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void PluginListView::endEditing()
{
    table_->abortEditing();
}

void PluginListView::setPlusMenu(const std::shared_ptr<PLMenuRep>& menu)
{
    QMenu* made = menu ? PLSystemMenus::createNSMenuFromMe(*menu) : nullptr;
    // The bar gets the new menu, or null, before the old one is deleted, so it is never left
    // pointing at a deleted menu.
    bar_->setPlusMenu(made);
    delete plusMenu_.data();
    plusMenu_ = made;
}

// Runs each time the per-plugin menu is about to show. It enables the items that need a selection
// and builds the template submenu afresh, so both match the list at that moment.
void PluginListView::menuNeedsUpdate()
{
    const auto l = list_.lock();
    const bool selected = l && l->validateMenuItemTargetingList();
    for (QAction* a : listItems_)
        a->setEnabled(selected);
    pasteNewItem_->setEnabled(true);
    const auto menu = l ? l->perPluginTemplateMenu() : nullptr;
    // The old submenu is detached before it is deleted. If the list is gone or offers no template
    // menu, the item stays without a submenu and is disabled.
    loadTemplateItem_->setMenu(nullptr);
    delete templateMenu_.data();
    templateMenu_ = menu ? PLSystemMenus::createNSMenuFromMe(*menu) : nullptr;
    loadTemplateItem_->setMenu(templateMenu_);
    loadTemplateItem_->setEnabled(templateMenu_ != nullptr);
}

std::optional<QString> PluginListView::runTemplateSavePanel(const QString& folder, const QString& suggestedName)
{
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), folder + QLatin1Char('/') + suggestedName,
                                                        QStringLiteral("*.plist"));
    // A cancelled dialog returns an empty string, which becomes nullopt so that the caller can
    // tell it from a chosen path.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
