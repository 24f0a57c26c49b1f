/*
 * Edits the bin's list of data senders in a table, and with two pop-ups the device kind and port
 * of the bin's state sender. Table rows are indexes into the bin's senderArray, fetched again for
 * each read or write, so no copy of the list is kept here. The port titles of each kind are cached
 * and refilled when a notification reports a setup change. Menus count the kinds as tab types 0 to
 * 3, translated from DataSender's own constants. Notification work is passed to the main thread
 * and runs only while life_ exists, which prepareToBeDeleted ends.
 */
#include "browser/inspectors/MBInspSenderController.h"

#include "app/services/TheApplication.h"
#include "browser/inspectors/MBInspAction.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "control/input/M5DMXManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/statesender/MBStateSender.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QThread>

namespace {

// Each of these becomes the single entry of an otherwise empty port list, so a port menu has some
// text to show. It then sits at index 0, where a real port title would be.
const QString kNoOSC = QStringLiteral("No OSC outputs- use the OSC prefs!");
const QString kNoMIDI = QStringLiteral("No MIDI Outputs available!");
const QString kNoDMX = QStringLiteral("No DMX Outputs available!");

QStringList oscLabels()
{
    // A manager that does not exist is treated like one without ports: both end in the
    // placeholder.
    const auto& osc = M5OSCManager::mainManager();
    const QStringList labels = osc ? osc->outPortLabelArray() : QStringList();
    return labels.isEmpty() ? QStringList{kNoOSC} : labels;
}

QStringList midiLabels()
{
    const auto& midi = M5MIDIManager::mainManager();
    const QStringList labels = midi ? midi->destNodeFullNameArray() : QStringList();
    return labels.isEmpty() ? QStringList{kNoMIDI} : labels;
}

QStringList dmxLabels()
{
    // Walks a copy of the output list. Subnet 0 with universe 3 gives "ARTNET - 0 - 3"; null
    // entries add no title.
    QStringList labels;
    if (const auto& dmx = M5DMXManager::mainManager())
        for (const auto& port : dmx->dedicatedOutputs().lockCreateArrayCopy())
            if (port)
                labels << QStringLiteral("ARTNET - %1 - %2").arg(port->subNet()).arg(port->universe());
    return labels.isEmpty() ? QStringList{kNoDMX} : labels;
}

// Covers MIDI and OSC only. DMX and None give an empty string, and the callers find a DMX port by
// its number instead.
QString outputLabelOf(const DataSender& sender)
{
    if (sender.dataSenderType() == DataSender::KindMIDI)
        if (const auto midi = sender.midiSender())
            return midi->outputLabel();
    if (sender.dataSenderType() == DataSender::KindOSC)
        if (const auto osc = sender.oscSender())
            return osc->outputLabel();
    return {};
}

bool onMain()
{
    // Also false while no application object exists, so the instance is tested before its thread
    // is asked for.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

int MBInspectorSenderController::tabTypeForSenderType(int senderType)
{
    // Unknown kinds give -1 so that they stay distinct from 0, "None". objectValue then leaves the
    // type cell without a value, while refresh turns -1 into 0.
    switch (senderType) {
    case DataSender::KindNone: return 0;
    case DataSender::KindOSC: return 1;
    case DataSender::KindMIDI: return 2;
    case DataSender::KindDMX: return 3;
    default: return -1;
    }
}

int MBInspectorSenderController::senderTypeForTabType(int tabType)
{
    // Inverse of tabTypeForSenderType for 0 to 3, with -1 for anything else.
    switch (tabType) {
    case 0: return DataSender::KindNone;
    case 1: return DataSender::KindOSC;
    case 2: return DataSender::KindMIDI;
    case 3: return DataSender::KindDMX;
    default: return -1;
    }
}

MBInspectorSenderController::MBInspectorSenderController(MediaBrowserInspector* inspector) : inspector_(inspector)
{
    // Filled before any panel exists, because objectValue needs the titles to turn a port label
    // into an index. The DMX titles are read directly here, since reloadDMXMenu would hand the
    // work over when called on another thread.
    reloadOSCMenu();
    reloadMIDIMenu();
    dmxTitles_ = dmxLabels();
}

MBInspectorSenderController::~MBInspectorSenderController()
{
    prepareToBeDeleted();
}

void MBInspectorSenderController::prepareToBeDeleted()
{
    // May run early and then again from the destructor: the second pass clears an empty list and
    // resets an empty pointer. Resetting life_ makes blocks still waiting for the main thread find
    // an expired token and do nothing.
    deleted_ = true;
    observers_.clear();
    life_.reset();
}

QWidget* MBInspectorSenderController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    tableView_ = new PLNSTableView(panel);
    tableView_->setObjectName(QStringLiteral("senderTable"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    source.dragType = QString::fromLatin1(kDragType);
    source.reportDrop = true;
    source.writeRows = [this](const QList<int>& rows) { return writeRows(rows); };
    source.acceptDrop = [this](const QMimeData* data, int row) { return acceptDrop(data, row); };
    model_ = new CellInspTableModel({QStringLiteral("Type"), QStringLiteral("Output"), QStringLiteral("On")}, std::move(source), tableView_);
    // Type and Output are not listed because they get their choices from setMenuColumn below.
    model_->setEditableColumns({EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    tableView_->setModel(model_);
    // The order has to match the tab types: picking "MIDI" hands setObjectValue a 2, which calls
    // useMIDI.
    model_->setMenuColumn(tableView_, TypeColumn, [](int) {
        return QStringList{QStringLiteral("None"), QStringLiteral("OSC"), QStringLiteral("MIDI"), QStringLiteral("DMX")};
    });
    // Each kind's ports; a row that sends nothing has no port cell.
    model_->setMenuColumn(tableView_, OutputColumn, [this](int row) {
        const auto sender = _senderAtRow(row);
        return sender ? portTitlesForTabType(tabTypeForSenderType(sender->dataSenderType())) : QStringList();
    });
    // A cell reacts only in the row that was selected already: the first click selects.
    tableView_->setEditTriggers(QAbstractItemView::SelectedClicked);
    // The widget context limits both keys to the time when the table itself has focus, so erasing
    // text in another field does not delete a sender.
    auto* deleteKey = new QAction(tableView_);
    deleteKey->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(deleteKey, &QAction::triggered, tableView_, [this] { deleteButtonUsed(); });
    tableView_->addAction(deleteKey);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setDragDropMode(QAbstractItemView::InternalMove);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // Connected after setModel, because that call replaces the view's selection model.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_,
                     [this] { selectionDidChange(selectedRow()); });

    addButton_ = new PLButton(panel);
    addButton_->setTitle(QStringLiteral("+"));
    deleteButton_ = new PLButton(panel);
    deleteButton_->setTitle(QStringLiteral("-"));
    syncDeviceTypeMenu_ = new PLPopUpButton(panel);
    syncDeviceTypeMenu_->addItemsWithTitles({QStringLiteral("None"), QStringLiteral("OSC"), QStringLiteral("MIDI"), QStringLiteral("DMX")});
    syncDeviceMenu_ = new PLPopUpButton(panel);
    // The element type is written out because the list mixes two kinds of control, from which the
    // compiler could not deduce a common type.
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{addButton_, deleteButton_, syncDeviceTypeMenu_, syncDeviceMenu_})
        c->setPreventClickInspect(true);
    addButton_->setAction(mbInspAction(inspector_, [this] { newButtonUsed(); }));
    deleteButton_->setAction(mbInspAction(inspector_, [this] { deleteButtonUsed(); }));
    syncDeviceTypeMenu_->setAction(mbInspAction(inspector_, [this] { syncDeviceTypeMenuUsed(); }));
    syncDeviceMenu_->setAction(mbInspAction(inspector_, [this] { syncDeviceMenuUsed(); }));
    grid->addWidget(tableView_, 0, 0, 1, 4);
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(deleteButton_, 1, 1);
    grid->addWidget(syncDeviceTypeMenu_, 1, 2);
    grid->addWidget(syncDeviceMenu_, 1, 3);

    // Observers capture a weak token and test it inside the main-thread block, not before it: the
    // controller may go away between the notification and the moment the block runs. The functions
    // passed in hold a plain this and rely on that test.
    std::weak_ptr<bool> life = life_;
    const auto on = [this, life](const QString& name, std::function<void()> fn) {
        observers_.emplace_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, [life, fn](const PLNotification&) {
            runOnMain([life, fn] {
                if (life.lock())
                    fn();
            }, true);
        }));
    };
    // The three OSC notifications share one reaction. The cached titles are refilled for the
    // table's Output column, then the device pop-up is rebuilt with its choice kept by title.
    const auto osc = [this] { reloadOSCMenu(); updateSyncDeviceMenu(); };
    on(QStringLiteral("OSCOutPortsChangedNotification"), osc);
    on(QStringLiteral("OSCInPortsChangedNotification"), osc);
    on(QStringLiteral("DIZAZOutPortDeletionNotification"), osc);
    on(QStringLiteral("MirxMIDISetupChangedNotification"), [this] { reloadMIDIMenu(); updateSyncDeviceMenu(); });
    on(QStringLiteral("PLDMXSetupChangedNotification"), [this] { reloadDMXMenu(); });
    on(QStringLiteral("PLRedrawTablesNotification"), [this] { tableRedrawNotification(); });
    // Reads the DMX outputs again, since a change between construction and the registration above
    // was not reported.
    reloadDMXMenu();
    return panel;
}

void MBInspectorSenderController::setUIItemDescription(const QString& description)
{
    if (addButton_)
        addButton_->setUIItemDescription(description);
    if (deleteButton_)
        deleteButton_->setUIItemDescription(description);
    if (syncDeviceTypeMenu_)
        syncDeviceTypeMenu_->setUIItemDescription(QStringLiteral("%1 -> Sync Device Type").arg(description));
    if (syncDeviceMenu_)
        syncDeviceMenu_->setUIItemDescription(QStringLiteral("%1 -> Sync Device").arg(description));
}

void MBInspectorSenderController::reloadOSCMenu() { oscTitles_ = oscLabels(); }

void MBInspectorSenderController::reloadMIDIMenu() { midiTitles_ = midiLabels(); }

void MBInspectorSenderController::reloadDMXMenu()
{
    // On another thread the method passes itself to the main thread and returns, so dmxTitles_ is
    // not written here off the main thread. The weak token keeps the later call from reaching a
    // controller that has been torn down.
    if (!onMain()) {
        std::weak_ptr<bool> life = life_;
        runOnMain([this, life] {
            if (life.lock())
                reloadDMXMenu();
        });
        return;
    }
    dmxTitles_ = dmxLabels();
}

QStringList MBInspectorSenderController::portTitlesForTabType(int tabType) const
{
    // Tab type 0 and the -1 of an unknown kind both give an empty list, which leaves the Output
    // cell without choices.
    switch (tabType) {
    case 1: return oscTitles_;
    case 2: return midiTitles_;
    case 3: return dmxTitles_;
    default: return {};
    }
}

void MBInspectorSenderController::tableRedrawNotification()
{
    // The model pointer is null before awakeFromNib and again once the table has been destroyed;
    // the redraw is then skipped.
    if (model_)
        model_->reload(tableView_);
}

std::shared_ptr<MediaBrowserTriggerViewModel> MBInspectorSenderController::_bin() const
{
    return inspector_->singleInspectedBin();
}

std::shared_ptr<DataSender> MBInspectorSenderController::_senderAtRow(int row) const
{
    const auto bin = _bin();
    const auto senders = bin && bin->rows() ? bin->rows()->senderArray() : QList<std::shared_ptr<DataSender>>();
    // The range check covers a row that was valid when the caller got it but has since been
    // deleted, and the empty list used when there is no bin.
    return row >= 0 && row < senders.size() ? senders.at(row) : nullptr;
}

int MBInspectorSenderController::numberOfRows() const
{
    const auto bin = _bin();
    return bin && bin->rows() ? int(bin->rows()->senderArray().size()) : 0;
}

QVariant MBInspectorSenderController::objectValue(int column, int row) const
{
    const auto sender = _senderAtRow(row);
    if (!sender)
        return {};
    const int tabType = tabTypeForSenderType(sender->dataSenderType());
    switch (column) {
    case TypeColumn: return tabType < 0 ? QVariant() : QVariant(tabType);
    case OutputColumn:
        // OSC and MIDI cells hold the port's place in the title list, not its text. With titles
        // "A" and "B", a sender labelled "B" gives 1. A label that is no longer listed gives no
        // value, so the cell does not point at some other port.
        if (tabType == 1 || tabType == 2) {
            const QString label = outputLabelOf(*sender);
            const qsizetype index = label.isEmpty() ? -1 : portTitlesForTabType(tabType).indexOf(label);
            return index < 0 ? QVariant() : QVariant(int(index));
        }
        // DMX needs no label lookup, as the sender's port number is itself the value of the cell.
        if (tabType == 3)
            if (const auto dmx = sender->dmxSender())
                return QVariant(qint64(dmx->portNumber()));
        return {};
    case EnabledColumn: return sender->enabled() ? 1 : 0;
    default: return {};
    }
}

void MBInspectorSenderController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto sender = _senderAtRow(row);
    bool ok = false;
    // Text that is not a number and negative values are dropped before any column is looked at, so
    // the switches below see only 0 and up. A type above 3 changes nothing.
    const qint64 v = value.toLongLong(&ok);
    if (!sender || !value.isValid() || !ok || v < 0)
        return;
    switch (column) {
    case TypeColumn:
        switch (v) {
        case 0: sender->useNone(); break;
        case 1: sender->useOSC(); break;
        case 2: sender->useMIDI(); break;
        case 3: sender->useDMX(); break;
        default: break;
        }
        break;
    case OutputColumn: sender->switchToOutPortAtIndex(v); break;
    // Only 1 switches the sender on; a 2 switches it off just as 0 does.
    case EnabledColumn: sender->setEnabled(v == 1); break;
    default: break;
    }
}

int MBInspectorSenderController::selectedRow() const
{
    return CellInspTableModel::selectedRow(tableView_, selectedRow_);
}

void MBInspectorSenderController::selectRow(int row)
{
    // Kept in the field as well, which is the only record of the row when there is no table.
    selectedRow_ = row;
    CellInspTableModel::selectRowQuietly(tableView_, row);
    selectionDidChange(selectedRow());
}

void MBInspectorSenderController::selectionDidChange(int row)
{
    selectedRow_ = row;
    // Remembered separately so that popLatentTableSelectionIndex can bring the row back later.
    // Losing the selection is remembered too, as -1.
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

void MBInspectorSenderController::pushTableSelectionToInspector()
{
    // Runs even when there is no bin, so that a sender inspected earlier is let go in that case
    // too.
    TheApplication::uninspectLowLevelUIItems();
    const auto bin = inspector_->inspectedBin();
    if (!bin || !bin->rows())
        return;
    const int row = selectedRow();
    bin->rows()->inspectSenderAtIndex(row < 0 ? MBTriggerRows::kNotFound : row);
}

void MBInspectorSenderController::popLatentTableSelectionIndex()
{
    // Restores the row exactly as remembered, -1 included. The remembered index is not cleared, so
    // a second call selects the same row again.
    selectedRow_ = latentTableSelectionIndex_;
    CellInspTableModel::selectRowQuietly(tableView_, latentTableSelectionIndex_);
}

QMimeData* MBInspectorSenderController::writeRows(const QList<int>& rows) const
{
    // The table allows a single selected row, so the first one is enough; an empty list is passed
    // on as -1.
    return CellInsp::rowDragData(QString::fromLatin1(kDragType), rows.isEmpty() ? -1 : rows.constFirst());
}

bool MBInspectorSenderController::acceptDrop(const QMimeData* data, int row)
{
    // A negative source row ends the drop here, before the bin is touched.
    const int from = CellInsp::draggedRow(data, QString::fromLatin1(kDragType));
    return from >= 0 && moveRow(from, row);
}

bool MBInspectorSenderController::moveRow(int from, int to)
{
    const auto bin = _bin();
    const auto rows = bin ? bin->rows() : nullptr;
    if (!rows)
        return false;
    const auto senders = rows->senderArray();
    // The result is the index the row will have after the move, and a negative one refuses the
    // drop.
    const int target = CellInsp::dropDestination(from, to, int(senders.size()));
    if (target < 0)
        return false;
    QVariantList snapshots;
    // Reordering goes through snapshots: with senders A, B, C, moving 0 to 2 gives B, C, A, and
    // that list is loaded back under the "senderArray" key alone. A null sender contributes an
    // empty map so that the positions still match the rows.
    for (const auto& sender : senders)
        snapshots << (sender ? sender->createSnapshot() : QVariantMap());
    snapshots.move(from, target);
    rows->loadSnapshotKeys({{QStringLiteral("senderArray"), snapshots}});
    tableRedrawNotification();
    // Set after the redraw, because a selection change during the redraw would overwrite it
    // through selectionDidChange.
    latentTableSelectionIndex_ = target;
    popLatentTableSelectionIndex();
    return true;
}

void MBInspectorSenderController::newButtonUsed()
{
    const auto bin = _bin();
    if (!bin || !bin->rows() || !bin->rows()->createNewSender())
        return;
    // Points at the last row: with three senders after the addition it is 2. The table is not
    // redrawn here; the inspector is only told that its tables need it.
    latentTableSelectionIndex_ = int(bin->rows()->senderArray().size()) - 1;
    inspector_->setTablesNeedRefresh(true);
}

void MBInspectorSenderController::deleteButtonUsed()
{
    // Hands itself to the main thread, and the row is read only there, so the deletion applies to
    // the selection at that moment.
    if (!onMain()) {
        std::weak_ptr<bool> life = life_;
        runOnMain([this, life] {
            if (life.lock())
                deleteButtonUsed();
        });
        return;
    }
    const auto bin = _bin();
    const int row = selectedRow();
    // The stored row can lie past the end of a list that has become shorter, so it is checked
    // against the current count before deleting.
    if (!bin || !bin->rows() || row < 0 || row >= bin->rows()->senderArray().size())
        return;
    bin->rows()->deleteSenderAtIndex(row);
    tableRedrawNotification();
}

void MBInspectorSenderController::updateSyncDeviceMenu()
{
    if (!syncDeviceMenu_ || !syncDeviceTypeMenu_)
        return;
    // Must be read before the items are removed. The title is kept rather than the index, as ports
    // may have changed places in the new list.
    const QString remembered = syncDeviceMenu_->titleOfSelectedItem();
    syncDeviceMenu_->removeAllItems();
    const qint64 type = syncDeviceTypeMenu_->indexOfSelectedItem();
    // Titles are read fresh from the managers here, not from the cached lists. "None" and a type
    // pop-up without a valid choice leave the device menu empty.
    if (type >= 1 && type <= 3)
        syncDeviceMenu_->addItemsWithTitles(type == 1 ? oscLabels() : type == 2 ? midiLabels() : dmxLabels());
    if (!remembered.isEmpty())
        syncDeviceMenu_->selectItemWithTitle(remembered, false);
}

void MBInspectorSenderController::_showStateSender(const std::shared_ptr<MediaBrowserTriggerViewModel>& bin) const
{
    const auto state = bin && bin->rows() ? bin->rows()->stateSender() : nullptr;
    const auto data = state ? state->dataSender() : nullptr;
    // The state sender is inspected only while it has a kind other than None. A missing bin or
    // state sender takes the other branch, so nothing from an earlier bin stays inspected.
    if (data && data->dataSenderType() != DataSender::KindNone)
        MBStateSender::inspectThisObject(state);
    else
        MBStateSender::uninspectAll();
}

void MBInspectorSenderController::syncDeviceTypeMenuUsed()
{
    const auto bin = _bin();
    const auto state = bin && bin->rows() ? bin->rows()->stateSender() : nullptr;
    const auto data = state ? state->dataSender() : nullptr;
    if (!data || !syncDeviceTypeMenu_)
        return;
    switch (syncDeviceTypeMenu_->indexOfSelectedItem()) {
    case 0: data->useNone(); break;
    case 1: data->useOSC(); break;
    case 2: data->useMIDI(); break;
    case 3: data->useDMX(); break;
    // An index outside the four kinds leaves before the reset, so the state sender keeps its
    // settings.
    default: return;
    }
    // Comes after the kind has been switched, so the reset works on the new kind. The receiver
    // states are updated last, once the kind, the inspection and the device menu agree.
    state->resetToDefault();
    _showStateSender(bin);
    updateSyncDeviceMenu();
    bin->rows()->updateAllReceiverStates();
}

void MBInspectorSenderController::syncDeviceMenuUsed()
{
    const auto bin = _bin();
    const auto state = bin && bin->rows() ? bin->rows()->stateSender() : nullptr;
    const auto data = state ? state->dataSender() : nullptr;
    if (!data || !syncDeviceMenu_)
        return;
    const qint64 index = syncDeviceMenu_->indexOfSelectedItem();
    // No selection, whether reported as a negative index or as NotFound, counts as the first port.
    data->switchToOutPortAtIndex(index < 0 || index == PLPopUpButton::NotFound ? 0 : index);
    if (data->dataSenderType() != DataSender::KindNone) {
        MBStateSender::inspectThisObject(state);
        state->resetToDefault();
    } else {
        MBStateSender::uninspectAll();
    }
    bin->rows()->updateAllReceiverStates();
}

void MBInspectorSenderController::refresh()
{
    tableRedrawNotification();
    const auto bin = _bin();
    const auto state = bin && bin->rows() ? bin->rows()->stateSender() : nullptr;
    const auto data = state ? state->dataSender() : nullptr;
    if (!syncDeviceTypeMenu_ || !syncDeviceMenu_) {
        // Without the pop-ups there is nothing to select, but the inspected state sender still has
        // to follow the bin.
        _showStateSender(bin);
        return;
    }
    if (!data) {
        syncDeviceTypeMenu_->selectItemAtIndex(0, false);
        updateSyncDeviceMenu();
        MBStateSender::uninspectAll();
        return;
    }
    // An unknown kind arrives as -1 and is shown as "None".
    const int tabType = std::max(0, tabTypeForSenderType(data->dataSenderType()));
    syncDeviceTypeMenu_->selectItemAtIndex(tabType, false);
    // Has to stand between the two selections: it fills the device menu according to the type just
    // selected, and the port chosen below can only be found in the new list.
    updateSyncDeviceMenu();
    // OSC and MIDI ports are found by label, DMX by number, so port number 2 selects the third
    // item. A negative DMX port number leaves the menu as updateSyncDeviceMenu set it.
    if (tabType == 1 || tabType == 2)
        syncDeviceMenu_->selectItemWithTitle(outputLabelOf(*data), false);
    else if (tabType == 3)
        if (const auto dmx = data->dmxSender(); dmx && dmx->portNumber() >= 0)
            syncDeviceMenu_->selectItemAtIndex(dmx->portNumber(), false);
    _showStateSender(bin);
}
