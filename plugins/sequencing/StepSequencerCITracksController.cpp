/*
 * Keeps a four-column table in step with the tracks of the inspected controller. Edits, menu
 * choices and buttons change the controller first, then refresh() rebuilds the rows from it, so
 * the table never holds a value of its own for long. A row number is used directly as a track
 * index. The user's selection goes out to the track inspector and the controller, while refresh()
 * takes the selected row back from the controller. reloading_ mutes the cell and selection
 * handlers while the code itself changes the table.
 */
#include "plugins/sequencing/StepSequencerCITracksController.h"

#include "control/routing/panels/CellInspSupport.h"
#include "plugins/sequencing/StepSequencerControllerInsp.h"
#include "plugins/sequencing/StepSequencerTrackInsp.h"
#include "plugins/sequencing/models/StepSequencerController.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

StepSequencerCITracksController::StepSequencerCITracksController(StepSequencerControllerInsp* inspector, QWidget* parent)
    : inspector_(inspector)
{
    view_ = new QWidget(parent);
    auto* grid = new QGridLayout(view_);
    grid->setContentsMargins(2, 2, 2, 2);
    table_ = new QTableWidget(0, 4, view_);
    table_->setObjectName(QStringLiteral("trackTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Rows"), QStringLiteral("Fade")});
    table_->horizontalHeader()->setSectionResizeMode(NodeNameColumn, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected for duplicate and delete; the track inspector and the
    // controller's viewed track take just the first.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The widgets belong to the parent's widget tree and can outlive this object, while the
    // lambdas hold a plain this. life_ dies with the object, so a late signal finds the weak
    // pointer expired and does nothing. A new connection that uses this needs the same test.
    const std::weak_ptr<void> life = life_;
    QObject::connect(table_.data(), &QTableWidget::cellChanged, view_, [this, life](int row, int column) {
        if (!life.expired())
            cellEdited(row, column);
    });
    QObject::connect(table_.data(), &QTableWidget::itemSelectionChanged, view_, [this, life] {
        if (!life.expired())
            tableViewSelectionDidChange();
    });

    auto* add = new QToolButton(view_);
    add->setObjectName(QStringLiteral("addTrackMenu"));
    add->setText(QStringLiteral("Add Track"));
    add->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(add);
    const char* titles[] = {"Number", "Index", "Boolean", "Color"};
    // The tag is a type index, turned into a track type by typeForTypeColumnIndex(). The titles
    // must therefore stay in the same order as that function's cases and the combo box entries in
    // refresh().
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = menu->addAction(QString::fromLatin1(titles[tag]));
        QObject::connect(a, &QAction::triggered, view_, [this, life, tag] {
            if (!life.expired())
                addTrackMenuUsed(tag);
        });
    }
    add->setMenu(menu);
    auto* duplicate = new QPushButton(QStringLiteral("Duplicate"), view_);
    duplicate->setObjectName(QStringLiteral("duplicateButton"));
    QObject::connect(duplicate, &QPushButton::clicked, view_, [this, life] {
        if (!life.expired())
            duplicateSelectedTracks();
    });
    auto* remove = new QPushButton(QStringLiteral("-"), view_);
    remove->setObjectName(QStringLiteral("deleteButton"));
    QObject::connect(remove, &QPushButton::clicked, view_, [this, life] {
        if (!life.expired())
            deleteSelectedTracks();
    });
    grid->addWidget(table_, 0, 0, 1, 3);
    grid->addWidget(add, 1, 0);
    grid->addWidget(duplicate, 1, 1);
    grid->addWidget(remove, 1, 2);
}

std::shared_ptr<StepSequencerController> StepSequencerCITracksController::controller() const
{
    return inspector_ ? inspector_->controller() : nullptr;
}

// An unknown type gives -1, which leaves the row's combo box without a chosen entry instead of
// showing a wrong type.
int StepSequencerCITracksController::typeColumnIndexForType(std::int64_t type)
{
    switch (type) {
    case StepSequencerTypes::Number: return 0;
    case StepSequencerTypes::Index: return 1;
    case StepSequencerTypes::Boolean: return 2;
    case StepSequencerTypes::Color: return 3;
    default: return -1;
    }
}

// Not a full inverse of the function above: 0 and every index outside 1 to 3 give Number, so an
// unknown type that became -1 would come back as Number.
std::int64_t StepSequencerCITracksController::typeForTypeColumnIndex(int index)
{
    switch (index) {
    case 1: return StepSequencerTypes::Index;
    case 2: return StepSequencerTypes::Boolean;
    case 3: return StepSequencerTypes::Color;
    default: return StepSequencerTypes::Number;
    }
}

void StepSequencerCITracksController::refresh()
{
    if (!table_)
        return;
    const auto c = controller();
    // Filling cells and clearing the selection emit the same signals as the user's actions.
    // Without the flag, each setItem() would reach cellEdited(), which itself ends in refresh().
    reloading_ = true;
    const QList<StepSequencerController::TrackPtr> tracks = c ? c->tracksCopy() : QList<StepSequencerController::TrackPtr>();
    table_->clearSelection();
    table_->setRowCount(int(tracks.size()));
    const std::weak_ptr<void> life = life_;
    for (int k = 0; k < tracks.size(); ++k) {
        const auto& t = tracks[k];
        // A null track still gets a row, with an empty name and zeros, so that row numbers and
        // track indexes stay equal.
        auto* name = new QTableWidgetItem(t ? t->nodeName() : QString());
        table_->setItem(k, NodeNameColumn, name);
        auto* type = new QComboBox(table_);
        type->addItems({QStringLiteral("Number"), QStringLiteral("Index"), QStringLiteral("Boolean"), QStringLiteral("Color")});
        type->setCurrentIndex(t ? typeColumnIndexForType(t->trackType()) : -1);
        // activated is emitted for the user's choice but not for setCurrentIndex(), so filling the
        // box does not change the track. The row is captured by value, which holds because each
        // refresh makes new boxes for the current order of tracks.
        QObject::connect(type, &QComboBox::activated, view_, [this, life, k](int index) {
            if (!life.expired())
                typeChosen(k, index);
        });
        table_->setCellWidget(k, TrackTypeColumn, type);
        table_->setItem(k, NumberOfRowsColumn, new QTableWidgetItem(QString::number(t ? t->numberOfRows() : 0)));
        table_->setItem(k, FadeTimeColumn, new QTableWidgetItem(QString::number(t ? t->fadeTime() : 0.0)));
    }
    reloading_ = false;
    // The controller's viewed track decides the selected row: if track 2 is viewed, row 2 is
    // selected and track 2 inspected. The push is explicit because popLatentTableSelectionIndex()
    // mutes the selection handler that would otherwise do it. With no controller the table is left
    // empty.
    if (c) {
        latentTableSelectionIndex_ = c->indexOfViewedTrack();
        popLatentTableSelectionIndex();
        pushTableSelectionToInspector();
    }
}

// An index outside the table clears the selection: with 3 rows, 0 to 2 select and -1 or 3 clear.
// It ends by setting reloading_ to false, so calling it within another muted stretch would end
// that stretch early.
void StepSequencerCITracksController::popLatentTableSelectionIndex()
{
    if (!table_)
        return;
    reloading_ = true;
    if (latentTableSelectionIndex_ < 0 || latentTableSelectionIndex_ >= table_->rowCount())
        table_->clearSelection();
    else
        table_->selectRow(latentTableSelectionIndex_);
    reloading_ = false;
}

void StepSequencerCITracksController::pushTableSelectionToInspector()
{
    const auto c = controller();
    if (!c || !table_)
        return;
    // An empty selection, or a row for which the controller has no track, empties the track
    // inspector so that it does not go on showing the previous one.
    const auto rows = table_->selectionModel()->selectedRows();
    const auto track = rows.isEmpty() ? nullptr : c->trackAtIndex(rows.first().row());
    if (track)
        StepSequencerTrackInsp::inspectTrack(track);
    else
        StepSequencerTrackInsp::uninspectAllTracks();
}

void StepSequencerCITracksController::tableViewSelectionDidChange()
{
    if (reloading_ || !table_)
        return;
    const auto rows = table_->selectionModel()->selectedRows();
    // The index is stored before anything else is told of it; -1 stands for no selection and is
    // passed on to the controller as such.
    latentTableSelectionIndex_ = rows.isEmpty() ? -1 : rows.first().row();
    pushTableSelectionToInspector();
    if (const auto c = controller())
        c->selectTrackAtIndexIfNeeded(latentTableSelectionIndex_, true);
}

// Falls back to the current row when nothing is selected, and gives an empty list when there is
// none. The rows come back in ascending order, whatever order they were selected in.
QList<int> StepSequencerCITracksController::selectedOrClickedRows() const
{
    QList<int> rows;
    if (!table_)
        return rows;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows())
        rows.append(i.row());
    if (rows.isEmpty() && table_->currentRow() >= 0)
        rows.append(table_->currentRow());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void StepSequencerCITracksController::addTrackMenuUsed(int tag)
{
    if (const auto c = controller())
        c->addTrackOfType(typeForTypeColumnIndex(tag), true);
    refresh();
}

void StepSequencerCITracksController::duplicateSelectedTracks()
{
    const auto c = controller();
    if (!c)
        return;
    // The row list is computed once, before the first copy is added, so new tracks are not
    // themselves duplicated in this loop.
    for (const int row : selectedOrClickedRows()) {
        const auto track = c->trackAtIndex(row);
        if (!track)
            continue;
        QVariantMap snapshot = track->createSnapshot();
        const auto copy = c->addTrackOfType(track->trackType(), true);
        if (!copy)
            continue;
        copy->loadSnapshot(snapshot);
        // Name and colour mode are set after the snapshot is loaded, so they win over what it may
        // carry: the copy gets a unique name based on the source's, and the controller's default
        // colour mode instead of the source's.
        c->renameTrack(copy, c->nextUniqueTrackNameForBaseString(track->nodeName()));
        copy->setColorMode(c->defaultColorMode());
    }
    refresh();
}

void StepSequencerCITracksController::deleteSelectedTracks()
{
    const auto c = controller();
    const QList<int> rows = selectedOrClickedRows();
    if (!c || rows.isEmpty())
        return;
    // All rows go in one call, since removing them singly would shift the later ones: with rows 1
    // and 3, once 1 is gone the track from row 3 sits at 2.
    c->removeTracksAtIndexes(rows);
    refresh();
}

void StepSequencerCITracksController::cellEdited(int row, int column)
{
    // Ignores the changes refresh() makes while it fills the table, so what follows handles edits
    // only.
    if (reloading_ || !table_)
        return;
    const auto c = controller();
    const auto track = c ? c->trackAtIndex(row) : nullptr;
    const QTableWidgetItem* item = table_->item(row, column);
    if (!track || !item)
        return;
    const QString text = item->text();
    if (column == NodeNameColumn) {
        // A name with "/" is refused; a taken one gets the next free number.
        if (!text.contains(QLatin1Char('/')) && !text.isEmpty() && c->renameTrack(track, text))
            track->setUIItemDescription(track->uiItemDescription());
    } else if (column == NumberOfRowsColumn) {
        // The range, 0 to kMaxRows inclusive, is tested before the cast to int, so a huge number
        // is refused instead of overflowing.
        if (const auto n = CellInsp::numberForTypedText(text); n && *n >= 0 && *n <= StepSequencerTypes::kMaxRows)
            track->setNumberOfRows(int(*n));
    } else if (column == FadeTimeColumn) {
        if (const auto f = CellInsp::numberForTypedText(text))
            track->setFadeTime(*f);
    }
    // Reached after refused input too: typing "a/b" as a name leaves the track as it was, and this
    // puts the old name back in the cell.
    refresh();
}

void StepSequencerCITracksController::typeChosen(int row, int index)
{
    const auto c = controller();
    const auto track = c ? c->trackAtIndex(row) : nullptr;
    if (!track)
        return;
    // The type is switched first and the colour mode set after it, so the track ends with the
    // controller's default mode whatever the switch did.
    track->switchToTrackType(typeForTypeColumnIndex(index));
    track->setColorMode(c->defaultColorMode());
    refresh();
}
