/*
 * Builds the table and its learn controls, and ties them to receivers that the owner supplies
 * through callbacks. No receiver is kept here: reload() fills the rows from the callbacks, and an
 * edit looks its receiver up by row, changes it and reloads. A flag tells the table's own filling
 * from the user's edits, and a lifetime token silences callbacks that arrive after this object is
 * gone.
 */
#include "plugins/sequencing/StepSequencerReceiverTable.h"

#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspSupport.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

namespace {
enum Column { StepNameColumn = 0, PathColumn = 1, EnabledColumn = 2 };
} // namespace

StepSequencerReceiverTable::StepSequencerReceiverTable(QWidget* parent, const QString& tableName, Calls calls)
    : calls_(std::move(calls))
{
    view_ = new QWidget(parent);
    auto* grid = new QGridLayout(view_);
    grid->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableWidget(0, 3, view_);
    table_->setObjectName(tableName);
    table_->setHorizontalHeaderLabels({QStringLiteral("Step"), QStringLiteral("Source"), QStringLiteral("On")});
    table_->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The view belongs to its Qt parent and can outlive this object, so the lambdas hold a weak
    // pointer to life_ and return once it has expired. Without that check they would use a
    // dangling this.
    const std::weak_ptr<void> life = life_;
    auto* cell = CellInsp::makeSourceAddressCell(table_, [this, life](const PLTextImageCell::ImageClick& click) {
        if (life.expired())
            return;
        const int row = click.index.row();
        // The menu's answer may come later, so only the row number is captured and the receiver is
        // looked up again when an address is chosen.
        CellInsp::popUpReceiverMenu(table_, click.globalPosition.toPoint(), [this, life, row](const QString& address) {
            if (!life.expired())
                oscNodeChosen(row, address);
        });
    });
    table_->setItemDelegateForColumn(PathColumn, cell);
    QObject::connect(table_.data(), &QTableWidget::cellChanged, view_, [this, life](int row, int column) {
        if (!life.expired())
            cellEdited(row, column);
    });
    QObject::connect(table_.data(), &QTableWidget::itemSelectionChanged, view_, [this, life] {
        if (!life.expired())
            selectionChanged();
    });
    detectKind_ = new PLPopUpButton(view_);
    detectKind_->setObjectName(QStringLiteral("detectKindPUB"));
    detectKind_->addItemsWithTitles(CellInsp::detectKindTitles());
    detectKind_->setPreventClickInspect(true);
    detectKind_->selectItemAtIndex(0, false);
    detect_ = new PLButton(view_);
    detect_->setObjectName(QStringLiteral("detectButton"));
    detect_->setTitle(QStringLiteral("Learn"));
    detect_->setPreventClickInspect(true);
    detect_->setAction(CellInsp::mainAction(life, [this] { detectButtonUsed(); }));
    grid->addWidget(table_, 0, 0, 1, 2);
    grid->addWidget(detectKind_, 1, 0);
    grid->addWidget(detect_, 1, 1);
}

// Both limits count: with rows() at 4 and three receivers, row 3 passes the first test but gives
// null at the second. A list entry may itself be null, so callers check the result either way.
std::shared_ptr<PLNodeReceiver> StepSequencerReceiverTable::receiverAt(int row) const
{
    if (row < 0 || !calls_.receivers || !calls_.rows || row >= calls_.rows())
        return nullptr;
    const auto all = calls_.receivers();
    return row < all.size() ? all[row] : nullptr;
}

void StepSequencerReceiverTable::reload()
{
    if (!table_)
        return;
    // Filling the cells emits cellChanged. While this is set, cellEdited() and selectionChanged()
    // return at once; otherwise the fill would write back into the receivers and start another
    // reload.
    reloading_ = true;
    const auto all = calls_.receivers ? calls_.receivers() : QList<std::shared_ptr<PLNodeReceiver>>();
    // The shorter of the two decides: 8 rows with 5 receivers shows 5, so all[k] below stays in
    // range.
    const int rows = std::min<int>(calls_.rows ? calls_.rows() : 0, int(all.size()));
    const int selected = selectedRow();
    table_->setRowCount(rows);
    for (int k = 0; k < rows; ++k) {
        auto* name = new QTableWidgetItem(QString::asprintf("%d", k + 1));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(k, StepNameColumn, name);
        // A null receiver still takes its row, with an empty address and an unticked box, so the
        // row numbers keep matching the owner's list.
        const auto& r = all[k];
        auto* path = new QTableWidgetItem(r ? r->srcString() : QString());
        path->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        table_->setItem(k, PathColumn, path);
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        on->setCheckState(r && r->enabled() ? Qt::Checked : Qt::Unchecked);
        table_->setItem(k, EnabledColumn, on);
    }
    // Done before the flag drops, so restoring the selection does not call the owner's selected
    // callback.
    if (selected >= 0 && selected < rows)
        table_->selectRow(selected);
    reloading_ = false;
}

int StepSequencerReceiverTable::selectedRow() const
{
    if (!table_)
        return -1;
    // selectedRows() counts only rows selected across all columns, which the SelectRows behaviour
    // set in the constructor provides.
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void StepSequencerReceiverTable::selectRow(int row)
{
    if (!table_)
        return;
    if (row < 0 || row >= table_->rowCount())
        table_->clearSelection();
    else
        table_->selectRow(row);
}

void StepSequencerReceiverTable::cellEdited(int row, int column)
{
    if (reloading_ || !table_)
        return;
    const auto r = receiverAt(row);
    const QTableWidgetItem* item = table_->item(row, column);
    if (!r || !item)
        return;
    if (column == PathColumn) {
        // A typed address also switches the receiver on, even if its box was clear.
        r->setSrcString(item->text());
        r->setEnabled(true);
    } else if (column == EnabledColumn) {
        r->setEnabled(item->checkState() == Qt::Checked);
    }
    // Shows what the receiver now holds, including the box changed by a typed address. The reload
    // replaces the table's items, so item must not be used after it.
    reload();
}

void StepSequencerReceiverTable::oscNodeChosen(int row, const QString& address)
{
    if (const auto r = receiverAt(row)) {
        CellInsp::applyChosenNode(*r, address);
        reload();
    }
}

void StepSequencerReceiverTable::detectButtonUsed()
{
    // With nothing selected the row is -1, receiverAt() gives null and the click does nothing. The
    // pop-up's index is passed on as the kind, so the order of its titles matters.
    const auto r = receiverAt(selectedRow());
    if (r && detectKind_)
        startDetectOfKind(*r, int(detectKind_->indexOfSelectedItem()));
}

void StepSequencerReceiverTable::selectionChanged()
{
    if (reloading_ || !calls_.selected)
        return;
    // Passes null when the selection is empty, which lets the owner clear what it shows elsewhere.
    calls_.selected(receiverAt(selectedRow()));
}
