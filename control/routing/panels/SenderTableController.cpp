/*
 * Drives a table of senders: a row for each holder, with its kind, output and enabled state. The
 * port lists of the OSC, MIDI and DMX managers become three cached menus, rebuilt when a port
 * notification arrives, and an output cell's value is an index into one of them. Edits of a cell
 * pass through editHolder(), which keeps a snapshot for undo, and the table is then reloaded.
 * Selecting a row has its holder inspected, so a change of kind or order must keep selection and
 * pane in step. The widgets are null until page() is first called.
 */
#include "control/routing/panels/SenderTableController.h"

#include "control/input/M5DMXManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/input/M5OSCOutPort.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "control/routing/panels/SenderDropPayload.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>

namespace {

// The table model whose drops the controller checks and whose enable check box follows only the
// row selected at mouse down.
class SenderTableModel : public CellInspTableModel {
public:
    SenderTableModel(SenderTableController& c, QStringList titles, Source source, QObject* parent)
        : CellInspTableModel(std::move(titles), std::move(source), parent), c_(c)
    {
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role == Qt::CheckStateRole && trackGate_ && !c_.shouldTrackCell(index.row()))
            return false;
        return CellInspTableModel::setData(index, value, role);
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override
    {
        return c_.validateDrop(data);
    }
    // Mouse toggles of the check box pass the gate; programmatic edits never see it.
    void setTrackGate(bool on) { trackGate_ = on; }

private:
    SenderTableController& c_;
    bool trackGate_ = false;
};

// The check box column: a mouse toggle only on the row that was selected at mouse down.
class EnabledCellDelegate : public QStyledItemDelegate {
public:
    EnabledCellDelegate(SenderTableModel& m, QObject* parent) : QStyledItemDelegate(parent), m_(m) {}
    // The gate is up just for the base call, in which Qt toggles the box through the model's
    // setData(). A key event leaves it down, so toggling with the space bar does not depend on the
    // row selected at mouse down.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        const bool mouse = event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick;
        m_.setTrackGate(mouse);
        const bool r = QStyledItemDelegate::editorEvent(event, model, option, index);
        m_.setTrackGate(false);
        return r;
    }

private:
    SenderTableModel& m_;
};

class MouseDownDelegate : public PLNSTableViewDelegate {
public:
    explicit MouseDownDelegate(SenderTableController& c) : c_(c) {}
    void tableViewMouseDown(PLNSTableView* table, QMouseEvent* event) override
    {
        c_.tableMouseDown(table->rowAt(int(event->position().y())));
    }

private:
    SenderTableController& c_;
};

// Keeps a menu from being empty: with no ports it holds one placeholder title, so a menu of size 1
// does not prove that a port exists.
QStringList orPlaceholder(QStringList titles, const char* placeholder)
{
    if (titles.isEmpty())
        titles << QString::fromLatin1(placeholder);
    return titles;
}

} // namespace

// ---------------------------------------------------------------- output lists

QStringList SenderTableController::dmxTitles(const QList<std::pair<int, int>>& subNetsAndUniverses)
{
    // The pair {0, 3} gives "ARTNET - 0 - 3". Two outputs may get equal titles; objectValue()
    // finds a DMX item by port number, not by title.
    QStringList out;
    for (const auto& [subNet, universe] : subNetsAndUniverses)
        out << QString::asprintf("ARTNET - %d - %d", subNet, universe);
    return out;
}

// Each function asks for its manager at every call, so one made later is picked up at the next
// reload. Without a manager the list is empty and the menu shows its placeholder.
SenderTableController::OutputLists SenderTableController::applicationOutputLists()
{
    OutputLists l;
    l.osc = [] {
        const auto& m = M5OSCManager::mainManager();
        return m ? m->outPortLabelArray() : QStringList();
    };
    l.midi = [] {
        const auto& m = M5MIDIManager::mainManager();
        return m ? m->destNodeFullNameArray() : QStringList();
    };
    l.dmx = [] {
        const auto& m = M5DMXManager::mainManager();
        QList<std::pair<int, int>> ports;
        if (m) {
            // A copy: the list may change while the titles are made.
            const auto outputs = m->dedicatedOutputs().lockCreateArrayCopy();
            for (const auto& p : outputs)
                if (p)
                    ports.append({p->subNet(), p->universe()});
        }
        return dmxTitles(ports);
    };
    return l;
}

SenderTableController::SenderTableController(OutputLists lists) : lists_(std::move(lists))
{
    // A caller may pass only some of the lists; each missing one is taken from the application.
    // This must come before the first reloads below, which call all three unchecked, and calling
    // an empty std::function throws.
    const OutputLists app = applicationOutputLists();
    if (!lists_.osc)
        lists_.osc = app.osc;
    if (!lists_.midi)
        lists_.midi = app.midi;
    if (!lists_.dmx)
        lists_.dmx = app.dmx;

    auto& center = NotificationCenter::defaultCenter();
    // The controller can end between the post of a notification and the run of its block on main.
    // The block therefore holds only a weak reference and tests it on main, right before it uses
    // this.
    const std::weak_ptr<void> life = life_;
    // Every menu is rebuilt on main, whoever posts: the table reads them there.
    const auto onMain = [life, this](void (SenderTableController::*reload)()) {
        return [life, this, reload](const PLNotification&) {
            runOnMain([life, this, reload] {
                if (!life.expired())
                    (this->*reload)();
            });
        };
    };
    observers_[0] = PLObserverToken(center.addObserver(QStringLiteral("OSCOutPortsChangedNotification"), nullptr,
                                                       onMain(&SenderTableController::reloadOSCMenu)));
    observers_[1] = PLObserverToken(center.addObserver(QStringLiteral("OSCInPortsChangedNotification"), nullptr,
                                                       onMain(&SenderTableController::reloadOSCMenu)));
    observers_[2] = PLObserverToken(center.addObserver(DIZAZOutPortDeletionNotification, nullptr, onMain(&SenderTableController::reloadOSCMenu)));
    observers_[3] = PLObserverToken(center.addObserver(MirxMIDISetupChangedNotification, nullptr, onMain(&SenderTableController::reloadMIDIMenu)));
    observers_[4] = PLObserverToken(center.addObserver(QStringLiteral("PLDMXSetupChangedNotification"), nullptr,
                                                       onMain(&SenderTableController::reloadDMXMenu)));
    reloadOSCMenu();
    reloadMIDIMenu();
    reloadDMXMenu();
}

SenderTableController::~SenderTableController()
{
    // Observers go first, so no new reload is queued; dropping life_ then turns the blocks still
    // waiting on main into no-ops.
    for (auto& o : observers_)
        o.reset();
    life_.reset();
}

void SenderTableController::_setMenu(Menu menu, QStringList titles)
{
    // Output cells are indexes into these menus, so a new list can change what a row shows even
    // when its sender did not change. Before the page is made there is no model and the menu is
    // just stored.
    menus_[menu] = std::move(titles);
    if (model_)
        model_->reload(tableView_);
}

void SenderTableController::reloadOSCMenu()
{
    _setMenu(Osc, orPlaceholder(lists_.osc(), kNoOSC));
}

void SenderTableController::reloadMIDIMenu()
{
    _setMenu(Midi, orPlaceholder(lists_.midi(), kNoMIDI));
}

void SenderTableController::reloadDMXMenu()
{
    // Moves itself to main when called directly from another thread, since menus_ and the table
    // are used there. Calls that come from the notifications are on main already.
    if (!isMainThread()) {
        const std::weak_ptr<void> life = life_;
        runOnMain([life, this] {
            if (!life.expired())
                reloadDMXMenu();
        });
        return;
    }
    _setMenu(Dmx, orPlaceholder(lists_.dmx(), kNoDMX));
}

// ---------------------------------------------------------------- page

QWidget* SenderTableController::page()
{
    if (!page_)
        _makePage();
    return page_;
}

void SenderTableController::_makePage()
{
    auto* page = new QWidget;
    page_ = page;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(2, 2, 2, 2);

    tableView_ = new PLNSTableView(page);
    tableView_->setObjectName(QStringLiteral("senderTable"));
    CellInspTableModel::Source source = CellInspTableModel::controllerSource(this, kDragType);
    // Rows travel under kDragType; this adds the OSC value payload as a second drop type, which
    // validateDrop() lets through only while acceptsOSCValueDrops() holds.
    source.dropTypes = {QString::fromLatin1(SenderDropPayload::kOSCSendDragType)};
    auto* model = new SenderTableModel(*this, {QStringLiteral("Type"), QStringLiteral("Output"), QStringLiteral("On")}, std::move(source),
                                       tableView_);
    model_ = model;
    tableView_->setModel(model_);
    model_->setEditableColumns({TypeColumn, OutputColumn, EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    model_->setMenuColumn(tableView_, TypeColumn, typeTitles());
    // Each row's menu is its holder's kind's.
    model_->setMenuColumn(tableView_, OutputColumn, [this](int row) { return outputTitlesForRow(row); });
    tableView_->setItemDelegateForColumn(EnabledColumn, new EnabledCellDelegate(*model, tableView_));
    auto* mouse = new MouseDownDelegate(*this);
    tableView_->setTableDelegate(mouse);
    // The delegate is freed with the table, so it lasts as long as the table may call it.
    QObject::connect(tableView_.data(), &QObject::destroyed, [mouse] { delete mouse; });
    // A click on the selected row opens its pop-up; the first click on another row only selects it.
    tableView_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setDragDropMode(QAbstractItemView::DragDrop);
    tableView_->setDragDropOverwriteMode(false);
    tableView_->setDefaultDropAction(Qt::MoveAction);
    tableView_->setAcceptDrops(true);
    tableView_->horizontalHeader()->setSectionResizeMode(OutputColumn, QHeaderView::Stretch);
    // The destructor does not delete the page, so the table's signals can come after the
    // controller's end; both handlers below test life first.
    const std::weak_ptr<void> life = life_;
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_, [this, life] {
        if (!life.expired())
            selectionDidChange();
    });
    auto* deleteShortcut = new QAction(tableView_);
    deleteShortcut->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Fires only while the table itself has the focus, so Backspace in another control of the
    // window does not delete a sender.
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    tableView_->addAction(deleteShortcut);
    QObject::connect(deleteShortcut, &QAction::triggered, tableView_, [this, life] {
        if (!life.expired())
            deleteButtonUsed();
    });

    addButton_ = new PLButton(page);
    addButton_->setTitle(QStringLiteral("+"));
    deleteButton_ = new PLButton(page);
    deleteButton_->setTitle(QStringLiteral("-"));
    for (PLButton* b : {addButton_.data(), deleteButton_.data()})
        b->setPreventClickInspect(true);
    addButton_->setAction(CellInsp::mainAction(life, [this] { newButtonUsed(); }));
    deleteButton_->setAction(CellInsp::mainAction(life, [this] { deleteButtonUsed(); }));

    grid->addWidget(tableView_, 0, 0, 1, 3);
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(deleteButton_, 1, 1);
    grid->setColumnStretch(2, 1);
}

void SenderTableController::setButtonsDescription(const QString& description)
{
    // The text is not kept: a call before page() has made the buttons has no effect.
    for (PLButton* b : {addButton_.data(), deleteButton_.data()})
        if (b)
            b->setUIItemDescription(description);
}

// ---------------------------------------------------------------- rows and cells

std::shared_ptr<DataSender> SenderTableController::holderAtRow(int row) const
{
    // What a row shows comes from rowHolders(), while setObjectValue() edits the holder found by
    // firstObjectHolderAtRow(). Both give null for a row outside their list, such as -1 for no
    // selection.
    const auto holders = rowHolders();
    return row >= 0 && row < holders.size() ? holders.at(row) : nullptr;
}

std::shared_ptr<DataSender> SenderTableController::firstObjectHolderAtRow(int row) const
{
    const auto holders = firstObjectHolders();
    return row >= 0 && row < holders.size() ? holders.at(row) : nullptr;
}

int SenderTableController::numberOfRows() const
{
    return int(rowHolders().size());
}

QStringList SenderTableController::typeTitles() const
{
    // This order is shared with typeItemForHolder() and with kinds in typeItemChosen(), where MIDI
    // is item 2 as well; change all three together.
    return {QStringLiteral("None"), QStringLiteral("OSC"), QStringLiteral("MIDI"), QStringLiteral("DMX")};
}

int SenderTableController::typeItemForHolder(const DataSender& holder) const
{
    switch (holder.dataSenderType()) {
    case DataSender::KindNone: return 0;
    case DataSender::KindOSC: return 1;
    case DataSender::KindMIDI: return 2;
    case DataSender::KindDMX: return 3;
    default: return -1;
    }
}

QStringList SenderTableController::outputTitlesForRow(int row) const
{
    const auto holder = holderAtRow(row);
    if (!holder)
        return {};
    switch (holder->dataSenderType()) {
    case DataSender::KindOSC: return menus_[Osc];
    case DataSender::KindMIDI: return menus_[Midi];
    case DataSender::KindDMX: return menus_[Dmx];
    default: return {};
    }
}

QVariant SenderTableController::objectValue(int column, int row) const
{
    const auto holder = holderAtRow(row);
    if (!holder)
        return {};
    switch (column) {
    case TypeColumn: {
        const int item = typeItemForHolder(*holder);
        return item >= 0 ? QVariant(item) : QVariant();
    }
    case OutputColumn: {
        QString label;
        switch (holder->dataSenderType()) {
        case DataSender::KindMIDI:
            if (const auto s = holder->midiSender())
                label = s->outputLabel();
            break;
        case DataSender::KindOSC:
            if (const auto s = holder->oscSender())
                label = s->outputLabel();
            break;
        case DataSender::KindDMX: {
            const auto s = holder->dmxSender();
            if (!s)
                return {};
            const qint64 port = s->portNumber();
            // A sender without a port shows no item.
            if (port < 0 || port > std::numeric_limits<int>::max())
                return {};
            // The port number itself is the menu index; the upper bound tested above keeps the
            // narrowing to int from wrapping.
            return int(port);
        }
        default: return {};
        }
        if (label.isEmpty())
            return {};
        // OSC and MIDI outputs are found by label: in a menu of A and B, a sender on B gives 1. If
        // its port has gone, indexOf() gives -1 and the cell stays blank, because 0 would name a
        // real item.
        const int index = int(outputTitlesForRow(row).indexOf(label));
        return index >= 0 ? QVariant(index) : QVariant();
    }
    case EnabledColumn: return holder->enabled() ? 1 : 0;
    default: return {};
    }
}

void SenderTableController::editHolder(const QString& name, const std::shared_ptr<DataSender>& holder,
                                       const std::function<void(DataSender&)>& edit)
{
    // Undo keeps the whole holder, since a change of type changes its output too. The snapshot
    // must be taken before edit runs; taken later, undo would restore the new state.
    const std::function<QVariantMap(DataSender&)> read = [](DataSender& h) { return h.createSnapshot(); };
    const std::function<void(DataSender&, const QVariantMap&)> write = [](DataSender& h, const QVariantMap& s) { h.loadSnapshot(s); };
    CellInsp::KeptValues<DataSender, QVariantMap> kept{{}, read, write};
    kept.values.emplace_back(holder, holder->createSnapshot());
    edit(*holder);
    CellInsp::registerRestore(name, std::move(kept));
}

void SenderTableController::switchKindAndOutput(const std::shared_ptr<DataSender>& holder, int kind)
{
    // Gives the holder its new kind first, then the output last chosen in this table for that
    // kind. None has no output, so it returns early, as does an unknown kind.
    Menu menu = Osc;
    switch (kind) {
    case DataSender::KindOSC: holder->useOSC(); menu = Osc; break;
    case DataSender::KindMIDI: holder->useMIDI(); menu = Midi; break;
    case DataSender::KindDMX: holder->useDMX(); menu = Dmx; break;
    default: holder->useNone(); return;
    }
    // The menu may have shrunk since the choice was made: with 4 remembered and two titles left,
    // item 4 is gone, hence the clamp. The size counts the placeholder, so it is at least 1.
    holder->switchToOutPortAtIndex(clampedOutputIndex(int(menus_[menu].size()), lastChosen_[menu]));
}

void SenderTableController::typeItemChosen(const std::shared_ptr<DataSender>& holder, int item)
{
    static constexpr int kinds[] = {DataSender::KindNone, DataSender::KindOSC, DataSender::KindMIDI, DataSender::KindDMX};
    if (item < 0 || item > 3)
        return;
    // Kind and output change inside one editHolder() call, so a single undo brings both back.
    editHolder(QStringLiteral("Sender Type"), holder, [this, item, holder](DataSender&) { switchKindAndOutput(holder, kinds[item]); });
}

void SenderTableController::outputChosen(const std::shared_ptr<DataSender>& holder, int index)
{
    // Remembered by kind for the next switchKindAndOutput(). Undo restores the holder's output but
    // not this memory.
    switch (holder->dataSenderType()) {
    case DataSender::KindOSC: lastChosen_[Osc] = index; break;
    case DataSender::KindMIDI: lastChosen_[Midi] = index; break;
    case DataSender::KindDMX: lastChosen_[Dmx] = index; break;
    default: break;
    }
    editHolder(QStringLiteral("Sender Output"), holder, [index](DataSender& h) { h.switchToOutPortAtIndex(index); });
}

void SenderTableController::setObjectValue(const QVariant& value, int column, int row)
{
    bool ok = false;
    // A missing value, or one that is no number, leaves ok false and changes nothing. The upper
    // bound protects the casts to int below.
    const qint64 v = value.isValid() && !value.isNull() ? value.toLongLong(&ok) : -1;
    if (!ok || v < 0 || v > std::numeric_limits<int>::max() || !hasFirstObject())
        return;
    const auto holder = firstObjectHolderAtRow(row);
    if (!holder)
        return;
    switch (column) {
    case TypeColumn: {
        // The selected row's pane belongs to its old kind: the pane of the new kind takes its place.
        const bool shown = row == selectedRow();
        // Order matters here: the old pane is let go while the holder still has its old kind, then
        // the kind changes and the table reloads, and only then is the row inspected again. For a
        // row that is not selected the pane is left alone.
        if (shown)
            inspectHolderAtIndex(-1);
        typeItemChosen(holder, int(v));
        reloadTable();
        if (shown)
            pushTableSelection();
        return;
    }
    case OutputColumn: outputChosen(holder, int(v)); break;
    case EnabledColumn:
        // The coding is that of objectValue(): 1 is on, and any other accepted value turns the
        // sender off.
        editHolder(QStringLiteral("Sender Enable"), holder, [v](DataSender& h) { h.setEnabled(v == 1); });
        break;
    default: return;
    }
    reloadTable();
}

// ---------------------------------------------------------------- selection

void SenderTableController::tableMouseDown(int rowUnderMouse)
{
    (void)rowUnderMouse;
    // Keeps the row selected at this moment, not the one pressed, so that a click on an unselected
    // row can be told from one on the row already selected.
    selectedRowOnMouseDown_ = selectedRow();
}

int SenderTableController::selectedRow() const
{
    return CellInspTableModel::selectedRow(tableView_);
}

void SenderTableController::selectRow(int row)
{
    if (!tableView_)
        return;
    // A negative row clears the selection. The call that follows has the holder inspected even if
    // the row was selected before, a case in which Qt reports no change.
    CellInspTableModel::selectRowsQuietly(tableView_, row >= 0 ? QList<int>{row} : QList<int>{});
    selectionDidChange();
}

void SenderTableController::reloadTable()
{
    if (model_)
        model_->reload(tableView_);
}

void SenderTableController::selectionDidChange()
{
    // Remembered so that popLatentTableSelection() can select the same row again later.
    latentTableSelectionIndex_ = selectedRow();
    pushTableSelection();
}

void SenderTableController::pushTableSelection()
{
    // With nothing selected this passes -1, the same value setObjectValue() uses to let a pane go.
    if (hasFirstObject())
        inspectHolderAtIndex(selectedRow());
}

void SenderTableController::popLatentTableSelection()
{
    // No remembered row (-1) falls back to row 0. This restores the table's selection but does not
    // itself call pushTableSelection().
    const int row = latentTableSelectionIndex_ > 0 ? latentTableSelectionIndex_ : 0;
    if (tableView_)
        CellInspTableModel::selectRowsQuietly(tableView_, {row});
}

// ---------------------------------------------------------------- add, delete

void SenderTableController::newButtonUsed()
{
    if (!hasFirstObject())
        return;
    const auto holder = createHolder();
    // Counted after createHolder(): with three senders and a fourth added, this is 3. It must be
    // set before tablesNeedRefresh(), as a refresh that restores the remembered row would
    // otherwise pick the old one.
    latentTableSelectionIndex_ = int(firstObjectHolders().size()) - 1;
    if (!holder)
        return;
    tablesNeedRefresh();
    // Found by identity, not taken to be the last row. It is -1 if the table's list lacks the
    // holder, and the model must have the row before it can be scrolled to.
    const int row = int(rowHolders().indexOf(holder));
    reloadTable();
    if (row >= 0 && tableView_ && model_ && row < model_->rowCount())
        tableView_->scrollTo(model_->index(row, 0));
}

void SenderTableController::deleteButtonUsed()
{
    // Serves the button and both keys; with no row selected nothing is deleted.
    const int row = selectedRow();
    if (row >= 0 && hasFirstObject())
        deleteHolderAtIndex(row);
}

// ---------------------------------------------------------------- drags

QMimeData* SenderTableController::writeRow(int row) const
{
    return CellInsp::rowDragData(QString::fromLatin1(kDragType), row);
}

bool SenderTableController::validateDrop(const QMimeData* data) const
{
    if (!data)
        return false;
    // The row format is tested first, here and in acceptDrop(): data that carries both formats
    // counts as a row move, and an unreadable row number is refused without trying the OSC
    // payload.
    if (data->hasFormat(QString::fromLatin1(kDragType)))
        return CellInsp::draggedRow(data, QString::fromLatin1(kDragType)) >= 0;
    return acceptsOSCValueDrops() && data->hasFormat(QString::fromLatin1(SenderDropPayload::kOSCSendDragType));
}

bool SenderTableController::acceptDrop(const QMimeData* data, int row)
{
    if (!data)
        return false;
    if (data->hasFormat(QString::fromLatin1(kDragType))) {
        const int from = CellInsp::draggedRow(data, QString::fromLatin1(kDragType));
        if (from < 0 || from == row || !hasFirstObject())
            return false;
        // The place of the drop is turned into the index the holder will have after the move; that
        // index, not row, is selected below.
        const int to = CellInsp::dropDestination(from, row, int(firstObjectHolders().size()));
        if (to < 0 || !moveHolder(from, to))
            return false;
        // Reload comes before the selection, so that the row is selected in the new order;
        // selectRow() then has the moved holder inspected.
        reloadTable();
        selectRow(to);
        return true;
    }
    // Asked again here and not left to validateDrop(), so a direct call is held to the same rule.
    if (!acceptsOSCValueDrops() || !hasFirstObject())
        return false;
    const auto dict = SenderDropPayload::decode(data->data(QString::fromLatin1(SenderDropPayload::kOSCSendDragType)));
    if (!dict)
        return false;
    return oscValueDropped(*dict);
}
