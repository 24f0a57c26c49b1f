/*
 * Shows a model of dedicated sources as an editable, searchable table and carries edits back to
 * it. The table is a picture of rows_, which refresh() takes from the model under the current
 * search text; a row number means something only until the next refresh. A finished cell edit goes
 * through cellEdited() to the model and a queued refresh. Detection starts on the posting thread,
 * where a key is worked out, and ends on main in detected(). Code that changes the model first
 * settles or discards an open cell edit, since the rebuild would otherwise meet a half-typed cell.
 */
#include "prefs/M6DedicatedSourcesBox.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "ui/controls/ViewAdditions.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& title)
{
    auto* b = new QPushButton(title, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

M6DedicatedSourcesBox::M6DedicatedSourcesBox(PrefsDedicatedSources::Kind kind,
                                             std::shared_ptr<M5DedicatedSourcesOwner> owner, QWidget* parent)
    : QWidget(parent), model_(kind, std::move(owner))
{
    const bool midi = kind == PrefsDedicatedSources::Kind::MIDI;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("dedicatedSearchField"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    QStringList columns{QStringLiteral("Data Source Name"), QStringLiteral("Source"), QStringLiteral("Note")};
    // The fourth column exists for MIDI alone, and its header stays blank. The later tests of
    // columnCount() > editColumn() rest on this: 4 > 3 holds for MIDI, 3 > 3 fails for OSC.
    if (midi)
        columns << QString();
    table_ = new QTableWidget(0, int(columns.size()), this);
    table_->setObjectName(QStringLiteral("dedicatedTableView"));
    table_->setHorizontalHeaderLabels(columns);
    // For OSC the note is the last column and takes the spare width. For MIDI the note stretches
    // instead, so the edit column after it can stay 28 pixels wide.
    table_->horizontalHeader()->setStretchLastSection(!midi);
    if (midi) {
        table_->horizontalHeader()->setSectionResizeMode(noteColumn(), QHeaderView::Stretch);
        table_->horizontalHeader()->setSectionResizeMode(editColumn(), QHeaderView::Fixed);
        table_->setColumnWidth(editColumn(), 28);
    }
    table_->setColumnWidth(nameColumn(), 180);
    table_->setColumnWidth(sourceColumn(), 180);
    table_->verticalHeader()->hide();
    // A few rows stay in sight however much the pane around it holds.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height()
                             + 5 * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    detectButton_ = button(this, "detectNewButton", QStringLiteral("Detect New"));
    detectStatus_ = new QLabel(this);
    detectStatus_->setObjectName(QStringLiteral("detectStatusField"));
    addButton_ = button(this, "addDedicatedButton", QStringLiteral("+"));
    removeButton_ = button(this, "removeDedicatedButton", QStringLiteral("−"));
    sprocket_ = button(this, "dedicatedSprocketButton", QStringLiteral("⚙"));
    for (QPushButton* b : {addButton_, removeButton_, sprocket_})
        b->setFixedWidth(32);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(midi ? QStringLiteral("Dedicated MIDI sources") : QStringLiteral("Dedicated OSC sources"), this));
    top->addStretch(1);
    top->addWidget(search_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(addButton_);
    bottom->addWidget(removeButton_);
    bottom->addWidget(sprocket_);
    bottom->addWidget(detectButton_);
    bottom->addWidget(detectStatus_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);

    // Fires for a programmatic clear() as well, which is how clearSearch() gets its refresh.
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(detectButton_, &QPushButton::clicked, this, [this] { createNewPressed(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { addDedicatedPressed(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { deleteSelectedPressed(); });
    connect(sprocket_, &QPushButton::clicked, this, [this] { sprocketPressed(); });
    // itemChanged is emitted for items set by code too, so cellEdited() relies on reloading_ to
    // tell a rebuild from typing.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) { cellEdited(i); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { updateRemoveButton(); });
    // The rectangle from visualItemRect() is in viewport coordinates, so the viewport goes along
    // as its anchor. The row is checked against rows_ because the handler gets the model's row,
    // not the cell.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (editHandler && column == editColumn() && table_->columnCount() > editColumn() && row >= 0
            && row < rows_.size())
            editHandler(rows_.at(row), table_->viewport(), table_->visualItemRect(table_->item(row, column)));
    });
    updateDetectUI();
    refresh();
}

M6DedicatedSourcesBox::~M6DedicatedSourcesBox() = default;

void M6DedicatedSourcesBox::hideEvent(QHideEvent* event)
{
    // Detection ends with the box out of sight, so keys are not dedicated while nobody can see the
    // status.
    stopDetecting();
    QWidget::hideEvent(event);
}

// --- the table

void M6DedicatedSourcesBox::refresh()
{
    // Raised for the whole rebuild: without it each setItem() below would reach cellEdited() and
    // be written back to the model as an edit.
    reloading_ = true;
    // rows_ is replaced before the cells, and table row r always shows rows_.at(r); clicks, edits
    // and deletions look their row up by that number.
    rows_ = model_.rows(search_->text());
    table_->clearContents();
    table_->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const PrefsDedicatedSources::Row& row = rows_.at(r);
        table_->setItem(r, nameColumn(), new QTableWidgetItem(row.name));
        table_->setItem(r, sourceColumn(), new QTableWidgetItem(row.key));
        table_->setItem(r, noteColumn(), new QTableWidgetItem(row.note));
        if (table_->columnCount() > editColumn()) {
            auto* edit = new QTableWidgetItem(QStringLiteral("…"));
            // Leaves out ItemIsEditable, so a double click on the "…" opens no text editor.
            edit->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            edit->setToolTip(QStringLiteral("Edit this source…"));
            table_->setItem(r, editColumn(), edit);
        }
    }
    reloading_ = false;
    // A rebuild can take the selection with it, so the button's state is worked out again here.
    updateRemoveButton();
}

void M6DedicatedSourcesBox::clearSearch()
{
    if (!search_->text().isEmpty())
        search_->clear();   // refreshes
}

// The leading :: picks the free function of the same name; without it the method would call itself
// forever. The commit comes back through itemChanged into cellEdited().
void M6DedicatedSourcesBox::settleOpenCellEdit()
{
    ::settleOpenCellEdit(table_);
}

// Closes the editor by committing it while reloading_ is up, so cellEdited() returns before the
// model hears of the text. The refresh then draws the model's own values over what was typed.
void M6DedicatedSourcesBox::discardOpenCellEdit()
{
    const bool was = reloading_;
    reloading_ = true;
    ::settleOpenCellEdit(table_);
    reloading_ = was;
    refresh();
}

void M6DedicatedSourcesBox::updateRemoveButton()
{
    removeButton_->setEnabled(table_->selectionModel() && !table_->selectionModel()->selectedRows().isEmpty());
}

void M6DedicatedSourcesBox::cellEdited(QTableWidgetItem* item)
{
    if (reloading_)
        return;
    const int r = item->row();
    if (r < 0 || r >= rows_.size())
        return;
    // A copy, so the row's old key and texts hold through the setters whatever becomes of rows_.
    const PrefsDedicatedSources::Row row = rows_.at(r);
    const QString text = item->text();
    // Source and name can be refused by the model, the note cannot. After a refusal the beep is
    // followed by the same refresh, which shows the old value again.
    bool ok = true;
    if (item->column() == sourceColumn())
        ok = model_.setSourceText(row, text);
    else if (item->column() == nameColumn())
        ok = model_.setNameText(row, text);
    else if (item->column() == noteColumn())
        model_.setNoteText(row, text);
    if (!ok)
        QApplication::beep();
    // Deferred: the edit's own commit is still under way in the view.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void M6DedicatedSourcesBox::deleteSelectedPressed()
{
    // Taken before the open edit is discarded, because that refresh rebuilds the table and can
    // drop the selection.
    const QModelIndexList selected = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList();
    if (selected.isEmpty())
        return;
    discardOpenCellEdit();
    // The discarded edit changed nothing in the model, so the row numbers still fit rows_. Keys
    // are gathered before anything is removed: with rows 1 and 3 selected, removing row 1 first
    // would turn row 3 into row 2.
    QStringList keys;
    for (const QModelIndex& i : selected)
        if (i.row() < rows_.size())
            keys << rows_.at(i.row()).key;
    model_.remove(keys);
    refresh();
}

void M6DedicatedSourcesBox::addDedicatedPressed()
{
    // A handler takes over completely; the rest of the method is the way without one.
    if (addHandler) {
        addHandler(addButton_);
        return;
    }
    // Typed text is committed before the rows change, and the search is emptied because a filter
    // could hide the new row that is to be edited.
    settleOpenCellEdit();
    clearSearch();
    const QString key = model_.addNewSource();
    // A null key means that no source was added.
    if (key.isNull()) {
        QApplication::beep();
        return;
    }
    refresh();
    // The model decides where the new row stands, so it is found by its key rather than taken to
    // be the last one.
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_.at(r).key == key) {
            table_->clearSelection();
            table_->selectRow(r);
            QTableWidgetItem* cell = table_->item(r, sourceColumn());
            table_->setCurrentItem(cell);
            table_->editItem(cell);
            break;
        }
}

// --- detection

void M6DedicatedSourcesBox::createNewPressed()
{
    if (model_.detecting())
        stopDetecting();
    else
        startDetecting();
}

void M6DedicatedSourcesBox::startDetecting()
{
    // Also keeps a second call from registering the observer again.
    if (model_.detecting() || !model_.hasOwner())
        return;
    // The model is started before the observer is registered, so the first notification finds it
    // detecting.
    model_.startDetecting();
    const bool midi = model_.kind() == PrefsDedicatedSources::Kind::MIDI;
    QPointer<M6DedicatedSourcesBox> self(this);
    // Points into this box. Members are destroyed in reverse order of declaration, so
    // detectObserver_ goes before model_; keep them declared in that order.
    const PrefsDedicatedSources* model = &model_;
    // On the input thread: only the node's address and the lock-free registry copy are read
    // there; the rest waits for main.
    detectObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        midi ? PLMIDIDetectNotification : DIZAZDetectNotification, nullptr, [self, model, midi](const PLNotification& n) {
            const OSCNode::Ptr node = midi ? M5MIDIManager::nodeFromDetectNotification(n)
                                           : M5OSCManager::nodeFromDetectNotification(n);
            if (!node)
                return;
            // A null key means there is nothing to dedicate, and main is not bothered. Otherwise
            // the key string is what crosses the threads, not the node.
            const QString key = model->detectedKeyOnPostingThread(node->fullName());
            if (key.isNull())
                return;
            // The box lives on main, so whether it still exists is asked there and not on the
            // input thread.
            runOnMain([self, key] {
                if (self)
                    self->detected(key);
            });
        }));
    updateDetectUI();
}

void M6DedicatedSourcesBox::stopDetecting()
{
    if (!model_.detecting())
        return;
    model_.stopDetecting();
    detectObserver_.reset();
    updateDetectUI();
}

void M6DedicatedSourcesBox::detected(const QString& key)
{
    // A key may already be queued for main when detection is stopped; it is dropped here.
    if (!model_.detecting())
        return;
    // Comes before the refresh below, so a name being typed while a control is moved is kept.
    settleOpenCellEdit();
    // A key the model turns down leaves the table and the status as they are.
    if (model_.takeDetectedKey(key)) {
        updateDetectUI();
        refresh();
    }
}

void M6DedicatedSourcesBox::updateDetectUI()
{
    detectButton_->setText(model_.detectButtonTitle());
    detectStatus_->setText(model_.detectStatusText());
}

// --- the gear menu and files

void M6DedicatedSourcesBox::sprocketPressed()
{
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. It is
    // built anew each time, which keeps the enabled states in step with the model's count.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dedicatedSprocketMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool any = model_.count() > 0;
    menu->addAction(QStringLiteral("Import CSV…"), this, [this] { importCSVPressed(); });
    menu->addAction(QStringLiteral("Export CSV…"), this, [this] { exportCSVPressed(); })->setEnabled(any);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Clear All Dedicated Sources…"), this, [this] { clearAllDedicatedPressed(); })->setEnabled(any);
    menu->popup(sprocket_->mapToGlobal(QPoint(0, sprocket_->height() + 4)));
}

void M6DedicatedSourcesBox::clearAllDedicatedPressed()
{
    if (model_.count() == 0)
        return;
    // 1000 is the first button, "Clear All". The open edit is discarded only after that answer, so
    // cancelling leaves it alone.
    if (PLRunAlertPanel(model_.clearAllMessage(), model_.clearAllInfo(), QStringLiteral("Clear All"),
                        QStringLiteral("Cancel"))
        != 1000)
        return;
    discardOpenCellEdit();
    model_.clearAll();
    refresh();
}

void M6DedicatedSourcesBox::presentCSVAlert(const QString& message, const QString& info)
{
    // Queued: the panel or menu that led here has closed first.
    QTimer::singleShot(0, this, [message, info] { PLRunAlertPanel(message, info, QStringLiteral("OK")); });
}

void M6DedicatedSourcesBox::importCSVPressed()
{
    auto* panel = new QFileDialog(window(), model_.importPanelMessage(), QDir::homePath(), QStringLiteral("CSV (*.csv)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    QPointer<M6DedicatedSourcesBox> self(this);
    // Response 1 is an accepted panel. The path is read in the handler while the panel still
    // exists, and the import is queued so that its own question opens after the sheet has closed.
    beginModalSheetWithCompletionHandler(panel, [panel, self](int response) {
        const QStringList files = panel->selectedFiles();
        if (response != 1 || files.isEmpty() || !self)
            return;
        const QString path = files.first();
        QTimer::singleShot(0, self, [self, path] {
            if (self)
                self->importFromPath(path);
        });
    });
}

void M6DedicatedSourcesBox::importFromPath(const QString& path)
{
    PLError error;
    // Reading changes nothing yet; the model is touched only after the answer to the question
    // below.
    const std::optional<PrefsDedicatedSources::Import> file = model_.readImport(path, &error);
    if (!file) {
        presentCSVAlert(QStringLiteral("Couldn't import the CSV file"), error.localizedDescription());
        return;
    }
    const int answer = PLRunAlertPanel(file->message, file->info, QStringLiteral("Replace All"), QStringLiteral("Merge"),
                                       QStringLiteral("Cancel"));
    // Buttons answer 1000 and up from the first: 1000 replaces, 1001 merges, and any other answer
    // leaves the model unchanged. An open edit is settled first, so the import works on the
    // sources as last typed.
    if (answer == 1000) {
        settleOpenCellEdit();
        model_.replaceAll(*file);
        refresh();
    } else if (answer == 1001) {
        settleOpenCellEdit();
        if (!model_.merge(*file))
            presentCSVAlert(PrefsDedicatedSources::mergeConflictMessage(), PrefsDedicatedSources::mergeConflictInfo());
        refresh();
    }
}

void M6DedicatedSourcesBox::exportCSVPressed()
{
    // Fetched before the panel opens and carried into its handler: the file gets the sources as
    // they were when Export was chosen, even if some change meanwhile.
    const QVariantMap mappings = model_.mappings();
    if (mappings.isEmpty())
        return;
    auto* panel = new QFileDialog(window(), QStringLiteral("Export CSV"), QDir::homePath(), QStringLiteral("CSV (*.csv)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("csv"));
    panel->selectFile(model_.exportFileName());
    QPointer<M6DedicatedSourcesBox> self(this);
    beginModalSheetWithCompletionHandler(panel, [panel, self, mappings](int response) {
        const QStringList files = panel->selectedFiles();
        if (response != 1 || files.isEmpty() || !self)
            return;
        PLError error;
        if (!self->model().exportTo(files.first(), mappings, &error))
            self->presentCSVAlert(QStringLiteral("Couldn't export the CSV file"), error.localizedDescription());
    });
}
