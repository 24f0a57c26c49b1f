/*
 * Edits the trigger receivers of the inspected bin in a table and learns new ones from incoming
 * input. Table callbacks read and write the bin's rows directly; what is kept here is the latent
 * selection, the layer titles and the learning state. detectButtonUsed arms either a separate
 * learner receiver (continuous, range) or the selected row. A detection arrives at
 * boolReceiverEnableFlagChanged, is copied into a record under detectLock_, and
 * applyDetectionOnMain turns it into rows. The lock guards the learner, the two mode flags and the
 * remembered addresses. The controller must be owned by a shared_ptr, since queued work and the
 * learner's delegate hold it weakly.
 */
#include "browser/inspectors/MBInspTriggerItemController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasLayerNode.h"
#include "app/services/TheApplication.h"
#include "browser/inspectors/MBInspAddressMenu.h"
#include "browser/inspectors/MBInspAction.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/models/MBTriggerReceiver.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/DataSender.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/statesender/MBStateSender.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

namespace {

// A range this long is only made when the performer says so.
constexpr qsizetype kRangeAskAbove = 512;

// The pane is looked up by the class name the receiver itself gives; without a receiver or a
// matching pane nothing happens.
void showInReceiverInspector(const std::shared_ptr<PLNodeReceiver>& receiver)
{
    if (!receiver)
        return;
    if (const auto pane = PLNodeReceiver::inspectorNamed(receiver->inspectorClassName()))
        pane->inspectThisObject(receiver);
}

// The kind is the item index of the Detect Kind pop-up, so the cases must stay in the order of the
// titles added in awakeFromNib: 1 is MIDI, 2 MIDI Notes, and so on to 6, Buttons.
void startDetectOfKind(PLNodeReceiver& rxr, int kind)
{
    auto* trigger = dynamic_cast<MBTriggerReceiver*>(&rxr);
    switch (kind) {
    case 1: trigger ? trigger->startMIDIDetect() : rxr.startMIDIDetect(); break;
    case 2:
        // The notes-only detect is called on MBTriggerReceiver alone; another receiver type falls
        // back to learning all MIDI.
        if (trigger)
            trigger->startMIDIDetectNotesOnly();
        else
            rxr.startMIDIDetect();
        break;
    case 3: rxr.startOSCDetect(); break;
    case 4: rxr.startDMXDetect(); break;
    case 5: rxr.startKeyDetect(); break;
    case 6: rxr.startButtonDetect(); break;
    // Takes 0 (Any), and also an index outside the list, such as -1 for no selected item.
    default: rxr.startAllDetects(); break;
    }
}

// Flattens the layer tree in order: a group adds its children's names but not its own, and unnamed
// layers are left out. The depth limit ends the recursion on extremely deep nesting; the top call
// starts at 0.
void appendLayerNames(const std::shared_ptr<CanvasLayerArray>& layers, QStringList& names, int depth)
{
    if (!layers || depth > 64)
        return;
    for (const auto& layer : layers->lockCreateArrayCopy()) {
        if (!layer)
            continue;
        if (layer->groupFlag()) {
            appendLayerNames(layer->layerArray(), names, depth + 1);
            continue;
        }
        const QString name = layer->layerName();
        if (!name.isEmpty())
            names << name;
    }
}

QString cellTriggerDescription(const std::shared_ptr<MediaBrowserTriggerViewModel>& bin)
{
    return QStringLiteral("%1 -> Cell Trigger").arg(bin ? bin->uiItemDescription() : QString());
}

} // namespace

MBInspectorTriggerItemController::MBInspectorTriggerItemController(MediaBrowserInspector* inspector) : inspector_(inspector)
{
}

MBInspectorTriggerItemController::~MBInspectorTriggerItemController()
{
    // Harmless after an explicit call, because deleted_ makes the second run return at once.
    prepareToBeDeleted();
}

void MBInspectorTriggerItemController::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Set before the teardown, so a detection already queued for main finds it and is ignored by
    // applyDetectionOnMain.
    deleted_ = true;
    observers_.clear();
    std::shared_ptr<MBTriggerReceiver> rxr;
    {
        // The learner is taken out under the lock but torn down after it is released. A callback
        // from the teardown into boolReceiverEnableFlagChanged would otherwise need a lock that is
        // already held.
        std::lock_guard lock(detectLock_);
        rxr = std::move(detectRxr_);
        detectingCont_ = detectingRange_ = false;
    }
    if (rxr)
        rxr->prepareToBeDeleted();
}

QWidget* MBInspectorTriggerItemController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    tableView_ = new PLNSTableView(panel);
    tableView_->setObjectName(QStringLiteral("itemTable"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    source.dragType = QString::fromLatin1(kDragType);
    source.reportDrop = true;
    source.writeRows = [this](const QList<int>& rows) { return writeRows(rows); };
    source.acceptDrop = [this](const QMimeData* data, int row) { return acceptDrop(data, row); };
    model_ = new CellInspTableModel({QStringLiteral("#"), QStringLiteral("Address"), QStringLiteral("Layer"), QStringLiteral("On")},
                                  std::move(source), tableView_);
    model_->setEditableColumns({PathColumn, EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    tableView_->setModel(model_);
    // "<Default>", then the layers; the separator is no choice.
    model_->setMenuColumn(tableView_, LayerColumn, [this](int row) {
        // During a range learn the last row is a prompt without a receiver, so it gets no titles.
        // With 3 receivers numberOfRows() is 4, and row 3 is the prompt.
        return row < numberOfRows() && !(detectingRange() && row == numberOfRows() - 1) ? layerMenuTitles_ : QStringList();
    });
    tableView_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    tableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tableView_.data(), &QWidget::customContextMenuRequested, tableView_, [this](const QPoint& at) {
        const QModelIndex index = tableView_->indexAt(at);
        // The chosen address goes to the selected row (see oscNodeChosen), not to the one under
        // the pointer, so the menu opens just where the two are the same.
        if (index.isValid() && index.column() == PathColumn && index.row() == selectedRow())
            openContextualMenuAt(tableView_->viewport()->mapToGlobal(at));
    });
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setDragDropMode(QAbstractItemView::InternalMove);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // setModel gives the view a new selection model, so this connection has to come after it.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_,
                     [this] { selectionDidChange(selectedRow()); });

    ignoreReceiversIfNotVisibleButton_ = new QCheckBox(QStringLiteral("Ignore receivers when hidden"), panel);
    // clicked comes from the user and not from setChecked, so refresh can set the box without
    // writing the value back to the bin.
    QObject::connect(ignoreReceiversIfNotVisibleButton_.data(), &QCheckBox::clicked, panel, [this] { ignoreReceiversButtonUsed(); });
    addButton_ = new PLButton(panel);
    addButton_->setTitle(QStringLiteral("+"));
    deleteButton_ = new PLButton(panel);
    deleteButton_->setTitle(QStringLiteral("-"));
    deleteAllButton_ = new PLButton(panel);
    deleteAllButton_->setTitle(QStringLiteral("Delete All"));
    detectButton_ = new PLButton(panel);
    detectButton_->setButtonType(1);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectStylePUB_ = new PLPopUpButton(panel);
    // The item index is stored in detectStyle_ as it is and compared with DetectContinuous and
    // DetectRange, so the order of these titles must match those constants.
    detectStylePUB_->addItemsWithTitles({QStringLiteral("One Item"), QStringLiteral("Continuous"), QStringLiteral("Range")});
    detectKindButton_ = new PLPopUpButton(panel);
    detectKindButton_->addItemsWithTitles({QStringLiteral("Any"), QStringLiteral("MIDI"), QStringLiteral("MIDI Notes"), QStringLiteral("OSC"),
                                           QStringLiteral("DMX"), QStringLiteral("Keys"), QStringLiteral("Buttons")});
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{detectStylePUB_, deleteButton_, addButton_, detectKindButton_,
                                                                           detectButton_, deleteAllButton_})
        c->setPreventClickInspect(true);
    detectStylePUB_->selectItemAtIndex(DetectContinuous, false);
    detectKindButton_->selectItemAtIndex(0, false);
    addButton_->setAction(mbInspAction(inspector_, [this] { newButtonUsed(); }));
    deleteButton_->setAction(mbInspAction(inspector_, [this] { deleteButtonUsed(); }));
    deleteAllButton_->setAction(mbInspAction(inspector_, [this] { deleteAllButtonUsed(); }));
    detectButton_->setAction(mbInspAction(inspector_, [this] { detectButtonUsed(); }));
    detectStylePUB_->setAction(mbInspAction(inspector_, [this] { detectStyle_ = int(detectStylePUB_->indexOfSelectedItem()); }));
    detectKindButton_->setAction(mbInspAction(inspector_, [this] { detectKind_ = int(detectKindButton_->indexOfSelectedItem()); }));

    grid->addWidget(tableView_, 0, 0, 1, 6);
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(deleteButton_, 1, 1);
    grid->addWidget(deleteAllButton_, 1, 2);
    grid->addWidget(detectButton_, 1, 3);
    grid->addWidget(detectStylePUB_, 1, 4);
    grid->addWidget(detectKindButton_, 1, 5);
    grid->addWidget(ignoreReceiversIfNotVisibleButton_, 2, 0, 1, 6);

    // weak_from_this is empty until a shared_ptr owns the controller. Were this method called from
    // the constructor, layer changes would never reach updateLayersMenu.
    std::weak_ptr<MBInspectorTriggerItemController> weak = weak_from_this();
    observers_.emplace_back(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("CanvasLayersChangedNotification"), nullptr, [weak](const PLNotification&) {
            runOnMain([weak] {
                if (const auto self = weak.lock())
                    self->updateLayersMenu();
            }, true);
        }));
    return panel;
}

void MBInspectorTriggerItemController::setUIItemDescription(const QString& description)
{
    // The controls are held by pointers that may be null, before the panel is built for instance,
    // so each is tested.
    for (PLButton* b : {deleteButton_.data(), addButton_.data(), deleteAllButton_.data(), detectButton_.data()})
        if (b)
            b->setUIItemDescription(description);
    if (detectStylePUB_)
        detectStylePUB_->setUIItemDescription(QStringLiteral("%1 -> Detect Style").arg(description));
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(description));
}

std::shared_ptr<MediaBrowserTriggerViewModel> MBInspectorTriggerItemController::_bin() const
{
    // Callers must expect null and then do nothing. refresh and pushTableSelectionToInspector ask
    // for inspectedBin() instead.
    return inspector_->singleInspectedBin();
}

std::shared_ptr<MBTriggerReceiver> MBInspectorTriggerItemController::detectRxr() const
{
    // The returned copy keeps the learner alive for the caller even if _dropDetectRxr runs
    // meanwhile.
    std::lock_guard lock(detectLock_);
    return detectRxr_;
}

bool MBInspectorTriggerItemController::detectingCont() const
{
    std::lock_guard lock(detectLock_);
    return detectingCont_;
}

bool MBInspectorTriggerItemController::detectingRange() const
{
    std::lock_guard lock(detectLock_);
    return detectingRange_;
}

// ---------------------------------------------------------------- table

int MBInspectorTriggerItemController::numberOfRows() const
{
    const auto bin = _bin();
    const auto rows = bin ? bin->rows() : nullptr;
    if (!rows)
        return 0;
    // The prompt row makes the table one longer than the receiver list during a range learn, so a
    // table row must be checked against rowReceiverCount() before it is used as a receiver index.
    return rows->rowReceiverCount() + (detectingRange() ? 1 : 0);
}

QVariant MBInspectorTriggerItemController::objectValue(int column, int row) const
{
    const auto bin = _bin();
    const auto rows = bin ? bin->rows() : nullptr;
    if (!rows || row < 0)
        return {};
    const int count = rows->rowReceiverCount();
    // The index just past the receivers is the prompt row. It has content only while a range is
    // being learned; a late request after that gets an empty value.
    if (row == count) {
        bool range = false;
        bool firstCorner = false;
        {
            std::lock_guard lock(detectLock_);
            range = detectingRange_;
            // Null, not merely empty, stands for no corner learned yet; detectButtonUsed and
            // _dropDetectRxr both reset the address to null. Until the first corner arrives the
            // prompt asks for the top-left one, afterwards for the bottom-right.
            firstCorner = !lastDetectedAddress_.isNull();
        }
        if (!range)
            return {};
        switch (column) {
        case NameColumn: return firstCorner ? QStringLiteral("Press Bottom-Right") : QStringLiteral("Press Top-Left");
        case PathColumn: return QStringLiteral("Detecting");
        case EnabledColumn: return 0;
        default: return {};
        }
    }
    const auto rxr = rows->rowReceiverAtIndex(row);
    if (!rxr)
        return {};
    switch (column) {
    case NameColumn: return QString::number(row + 1);
    case PathColumn: return rxr->srcString();
    case EnabledColumn: return rxr->enabled() ? 1 : 0;
    case LayerColumn: {
        const QString name = rxr->layerName();
        // Index 0 is the default entry, which a receiver without a layer name shows.
        if (name.isEmpty())
            return 0;
        const qsizetype index = layerMenuTitles_.indexOf(name);
        // A layer no longer in the menu gives -1 and so an invalid value, leaving the cell without
        // a choice. With the titles default, separator, A, B, the name B gives 3 and an unknown
        // name nothing.
        return index > 1 ? QVariant(int(index)) : QVariant();
    }
    default: return {};
    }
}

void MBInspectorTriggerItemController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto bin = _bin();
    const auto rxr = bin && bin->rows() ? bin->rows()->rowReceiverAtIndex(row) : nullptr;
    if (!rxr || !value.isValid())
        return;
    switch (column) {
    case PathColumn:
        // Entering an address also switches the receiver on, even one that had been disabled.
        rxr->setSrcString(value.toString());
        rxr->setEnabled(true);
        break;
    case EnabledColumn: rxr->setEnabled(value.toInt() == 1); break;
    case LayerColumn: {
        const int index = value.toInt();
        // Index 0 clears the layer name. Index 1 is the separator; it and anything outside the
        // menu return without a change or a redraw.
        if (index == 0)
            rxr->setLayerName(QString());
        else if (index > 1 && index < layerMenuTitles_.size())
            rxr->setLayerName(layerMenuTitles_.at(index));
        else
            return;
        bin->requestRedraw();
        break;
    }
    default: break;
    }
}

void MBInspectorTriggerItemController::reloadTable()
{
    if (model_)
        model_->reload(tableView_);
}

int MBInspectorTriggerItemController::selectedRow() const
{
    return CellInspTableModel::selectedRow(tableView_, latentTableSelectionIndex_);
}

void MBInspectorTriggerItemController::selectRow(int row)
{
    CellInspTableModel::selectRowQuietly(tableView_, row);
    // Reads the row back from the table when there is one, so the latent index holds what was
    // really selected rather than what was asked for.
    selectionDidChange(tableView_ ? selectedRow() : row);
}

void MBInspectorTriggerItemController::selectionDidChange(int row)
{
    // Stored before the push, because selectedRow() there is handed this index as its fallback.
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

void MBInspectorTriggerItemController::pushTableSelectionToInspector()
{
    const auto bin = inspector_->inspectedBin();
    if (!bin || !bin->rows()) {
        PLLog("\t\terr, inspectedCell nil %s", __func__);
        return;
    }
    const int row = selectedRow();
    // No selection is passed on as MBTriggerRows::kNotFound, not as a negative row.
    bin->rows()->inspectRowReceiverAtIndex(row < 0 ? MBTriggerRows::kNotFound : row);
}

void MBInspectorTriggerItemController::popLatentTableSelectionIndex()
{
    CellInspTableModel::selectRowQuietly(tableView_, latentTableSelectionIndex_);
}

QMimeData* MBInspectorTriggerItemController::writeRows(const QList<int>& rows) const
{
    // The table allows a single selection, so the first row is the only one dragged; an empty list
    // is passed as -1.
    return CellInsp::rowDragData(QString::fromLatin1(kDragType), rows.isEmpty() ? -1 : rows.constFirst());
}

bool MBInspectorTriggerItemController::acceptDrop(const QMimeData* data, int row)
{
    // A payload that holds no row of this drag type gives a negative number, and the drop is
    // refused.
    const int from = CellInsp::draggedRow(data, QString::fromLatin1(kDragType));
    return from >= 0 && moveRow(from, row);
}

bool MBInspectorTriggerItemController::moveRow(int from, int to)
{
    const auto bin = _bin();
    const auto rows = bin ? bin->rows() : nullptr;
    if (!rows)
        return false;
    const QList<std::shared_ptr<MBTriggerReceiver>> items = rows->triggerRowReceivers();
    const int target = CellInsp::dropDestination(from, to, int(items.size()));
    if (target < 0)
        return false;
    // The rows come back in the new order through the bin's own snapshot road.
    QVariantList snapshots;
    // A null item still adds an empty map, so that positions in the snapshot list match row
    // indexes for the move below.
    for (const auto& item : items)
        snapshots << (item ? item->createSnapshot() : QVariantMap());
    // The target is the item's index after the move, as QList::move expects: with A, B, C, moving
    // 0 to 2 gives B, C, A.
    snapshots.move(from, target);
    rows->loadSnapshotKeys({{QStringLiteral("triggerRowReceivers"), snapshots}});
    // The table must count the rows again before the moved one can be selected at its new index.
    reloadTable();
    latentTableSelectionIndex_ = target;
    popLatentTableSelectionIndex();
    bin->requestRedraw();
    return true;
}

void MBInspectorTriggerItemController::updateLayersMenu()
{
    // These two entries are always present, even without a canvas, so layers start at index 2.
    // objectValue and setObjectValue depend on that with their tests for an index above 1.
    QStringList titles = {QStringLiteral("<Default>"), QString()};
    if (Canvas* canvas = Canvas::mainCanvas())
        appendLayerNames(canvas->layerArray(), titles, 0);
    layerMenuTitles_ = titles;
}

// ---------------------------------------------------------------- items

void MBInspectorTriggerItemController::newButtonUsed()
{
    const auto bin = _bin();
    const auto rows = bin ? bin->rows() : nullptr;
    const auto rxr = rows ? rows->createRowReceiver() : nullptr;
    if (!rxr)
        return;
    // New rows start without latch or toggle, as learned ones do.
    rxr->setLatchFlag(false);
    rxr->setToggleOnInputFlag(false);
    const auto items = rows->triggerRowReceivers();
    // The table does not know the new row yet, so its index is only remembered here, for
    // popLatentTableSelectionIndex to select once the refresh requested below has happened.
    latentTableSelectionIndex_ = int(items.indexOf(rxr));
    inspector_->setTablesNeedRefresh(true);
}

void MBInspectorTriggerItemController::deleteButtonUsed()
{
    std::weak_ptr<MBInspectorTriggerItemController> weak = weak_from_this();
    // The bin and the selection are read when the block runs, not when the button was pressed, and
    // the controller may be gone by then.
    runOnMain([weak] {
        const auto self = weak.lock();
        const auto bin = self ? self->_bin() : nullptr;
        if (!bin || !bin->rows())
            return;
        const int row = self->selectedRow();
        // Rules out both no selection (-1) and the prompt row of a range learn, whose index equals
        // the receiver count.
        if (row >= 0 && row < bin->rows()->rowReceiverCount())
            bin->rows()->removeRowReceiverAtIndex(row);
        self->reloadTable();
    }, true);
}

void MBInspectorTriggerItemController::deleteAllButtonUsed()
{
    std::weak_ptr<MBInspectorTriggerItemController> weak = weak_from_this();
    // Like the single delete, looks the controller and bin up again on main and does nothing if
    // either is gone.
    runOnMain([weak] {
        const auto self = weak.lock();
        const auto bin = self ? self->_bin() : nullptr;
        if (!bin || !bin->rows())
            return;
        bin->rows()->removeAllRowReceivers();
        self->reloadTable();
    }, true);
}

void MBInspectorTriggerItemController::ignoreReceiversButtonUsed()
{
    if (const auto bin = _bin(); bin && ignoreReceiversIfNotVisibleButton_)
        bin->setIgnoreReceiversIfNotVisible(ignoreReceiversIfNotVisibleButton_->isChecked());
}

void MBInspectorTriggerItemController::oscNodeChosen(const QString& address)
{
    const auto bin = _bin();
    const int row = selectedRow();
    const auto rxr = bin && bin->rows() ? bin->rows()->rowReceiverAtIndex(row) : nullptr;
    if (!rxr) {
        PLLog("\t\terr: receiver nil, %s", __func__);
        return;
    }
    // An empty address means no source. The receiver is switched off before its address is
    // cleared, and in the other branch gets its address before it is switched on, so it is not
    // enabled on a stale source in between.
    if (address.isEmpty()) {
        rxr->setEnabled(false);
        rxr->setSrcString(PLNodeReceiver::kNoSrcChosen);
    } else {
        rxr->setSrcString(address);
        rxr->setEnabled(true);
    }
    reloadTable();
}

// ---------------------------------------------------------------- learning

bool MBInspectorTriggerItemController::_detectSwitchOn() const
{
    // With a panel the button holds the state; detectSwitch_ stands in for it when there is none.
    return detectButton_ ? detectButton_->intValue() != 0 : detectSwitch_;
}

void MBInspectorTriggerItemController::_setDetectSwitch(bool on)
{
    // Only records the state. Learning starts or stops in detectButtonUsed, which callers run
    // afterwards when they want that.
    detectSwitch_ = on;
    if (detectButton_)
        detectButton_->setIntValue(on ? 1 : 0, false);
}

void MBInspectorTriggerItemController::setDetectStyle(int style)
{
    // Takes effect at the next detectButtonUsed: a running learn goes by detectingCont_ and
    // detectingRange_, which were set from the style when it began.
    detectStyle_ = style;
    if (detectStylePUB_)
        detectStylePUB_->selectItemAtIndex(style, false);
}

void MBInspectorTriggerItemController::setDetectKind(int kind)
{
    // Unlike the style, this is read again at each re-arm, so a change during a learn applies from
    // the next re-arm on.
    detectKind_ = kind;
    if (detectKindButton_)
        detectKindButton_->selectItemAtIndex(kind, false);
}

void MBInspectorTriggerItemController::setDetectSwitch(bool on)
{
    _setDetectSwitch(on);
    detectButtonUsed();
}

void MBInspectorTriggerItemController::_startDetectKind(const std::shared_ptr<MBTriggerReceiver>& rxr) const
{
    if (rxr)
        startDetectOfKind(*rxr, detectKind_);
}

// Ends a learn and forgets its addresses. The learner is moved out under the lock, which leaves
// detectRxr_ null, and torn down outside it, as in prepareToBeDeleted. Without a learner it just
// resets the state.
void MBInspectorTriggerItemController::_dropDetectRxr()
{
    std::shared_ptr<MBTriggerReceiver> rxr;
    {
        std::lock_guard lock(detectLock_);
        rxr = std::move(detectRxr_);
        detectingCont_ = detectingRange_ = false;
        lastDetectedAddress_.clear();
        detectedAddresses_.clear();
    }
    if (rxr)
        rxr->prepareToBeDeleted();
}

// Acts on the switch as it stands: off drops the learner, on starts a learn in the current style.
// Continuous and range arm the separate learner and leave the switch on; the single-item style
// arms the selected row's own receiver.
void MBInspectorTriggerItemController::detectButtonUsed()
{
    const auto bin = _bin();
    if (!bin || !bin->rows())
        return;
    TheApplication::uninspectLowLevelUIItems();
    if (!_detectSwitchOn()) {
        _dropDetectRxr();
        reloadTable();
        bin->reloadDataOnMain();
        bin->requestRedraw();
        return;
    }
    std::shared_ptr<MBTriggerReceiver> learner;
    bool cont = false;
    bool range = false;
    {
        std::lock_guard lock(detectLock_);
        detectingCont_ = detectingRange_ = false;
        // The application's hardware learn flag forces continuous learning whatever style is
        // chosen.
        if (detectStyle_ == DetectContinuous || TheApplication::hardwareLearnFlag())
            detectingCont_ = true;
        else if (detectStyle_ == DetectRange)
            detectingRange_ = true;
        cont = detectingCont_;
        range = detectingRange_;
        // Null again, so that the next address counts as the first corner of a range and
        // duplicates are judged within this learn only.
        lastDetectedAddress_ = QString();
        detectedAddresses_.clear();
        learner = detectRxr_;
    }
    if (!learner) {
        learner = MBTriggerReceiver::createWithSrc(QString(), false);
        learner->setReceiverDescription(cellTriggerDescription(bin));
        learner->setToggleOnInputFlag(false);
        learner->setLatchFlag(false);
        // Held weakly, so the learner does not keep its controller alive; its enable changes come
        // back to boolReceiverEnableFlagChanged.
        learner->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(
            std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this())));
        std::lock_guard lock(detectLock_);
        detectRxr_ = learner;
    }
    std::shared_ptr<MBTriggerReceiver> arm;
    if (cont || range) {
        arm = learner;
    } else {
        // The row's receiver does the learning itself here, so there is no running mode for the
        // switch to show.
        _setDetectSwitch(false);
        const auto rows = bin->rows();
        // An empty bin gets a first row to learn into. The table is reloaded before row 0 is
        // selected, since the row must exist there first.
        if (rows->rowReceiverCount() == 0) {
            rows->createRowReceiver();
            reloadTable();
            selectRow(0);
        }
        arm = rows->rowReceiverAtIndex(selectedRow());
    }
    if (arm) {
        _startDetectKind(arm);
        showInReceiverInspector(arm);
    }
    reloadTable();
}

void MBInspectorTriggerItemController::startContinuousDetect()
{
    // Starts learning in whatever style is set, not necessarily continuous. If a learner exists
    // already, it is only shown in the inspector again.
    if (!detectRxr()) {
        _setDetectSwitch(true);
        detectButtonUsed();
    } else {
        showInReceiverInspector(detectRxr());
    }
}

void MBInspectorTriggerItemController::stopContinuousDetect()
{
    // Without a learner there is nothing to stop, and the switch is left alone.
    if (detectRxr()) {
        _setDetectSwitch(false);
        detectButtonUsed();
    }
}

bool MBInspectorTriggerItemController::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    (void)path;
    return true;
}

void MBInspectorTriggerItemController::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    if (receiver)
        receiver->resendLastEchoMsg();
}

void MBInspectorTriggerItemController::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver)
{
    // A receiver that becomes enabled with an address has learned something. Being switched off
    // does not count, so the setEnabled(false) of the re-arm below ends here if it is reported
    // back.
    if (!receiver || !receiver->enabled())
        return;
    const QString address = receiver->srcString();
    if (address.isEmpty())
        return;
    // The record is used later on main, so it needs an owning pointer to the receiver.
    auto shared = std::dynamic_pointer_cast<MBTriggerReceiver>(receiver->shared_from_this());
    if (!shared)
        return;
    MBTriggerItemDetection record;
    record.rxr = shared;
    record.address = address;
    // Taken before the re-arm below, which disables the receiver and starts it listening for
    // another source.
    record.snapshot = receiver->createSnapshot();
    record.srcType = receiver->srcType();
    if (const auto node = receiver->srcNode())
        record.lastMessage = node->lastReceivedMessage();
    bool rearm = false;
    {
        std::lock_guard lock(detectLock_);
        // The hardware learn flag may have come on after the learn started. Continuous is tested
        // before range below, so it then wins.
        record.detectingCont = detectingCont_ || TheApplication::hardwareLearnFlag();
        record.detectingRange = detectingRange_;
        const bool isLearner = detectRxr_ && detectRxr_.get() == receiver;
        // Has to be compared before lastDetectedAddress_ is overwritten below, or each detection
        // would match itself.
        if (isLearner && lastDetectedAddress_ == address)
            record.matchesLastDetectedAddress = true;
        // The list holds the addresses seen since the learn began, not those of the bin's rows. A
        // control pressed again in the same learn is therefore marked as known.
        if (detectedAddresses_.contains(address))
            record.matchesExistingRxrAddress = true;
        else
            detectedAddresses_ << address;
        if (isLearner && record.detectingCont) {
            lastDetectedAddress_ = address;
            rearm = true;
        } else if (isLearner && record.detectingRange) {
            // The first corner, or the same one pressed again, is stored and the learner listens
            // on. A different address closes the range: after /a/1, a second /a/1 changes nothing,
            // while /a/4 gives start /a/1 and end /a/4.
            if (lastDetectedAddress_.isNull() || lastDetectedAddress_ == address) {
                lastDetectedAddress_ = address;
                rearm = true;
            } else {
                record.rangeStartAddress = lastDetectedAddress_;
                record.rangeEndAddress = address;
            }
        }
    }
    // Done after the lock is released, because the enable change can lead back into this method,
    // which takes the same lock.
    if (rearm) {
        receiver->setEnabled(false);
        startDetectOfKind(*receiver, detectKind_);
    }
    std::weak_ptr<MBInspectorTriggerItemController> weak = weak_from_this();
    runOnMain([weak, record] {
        if (const auto self = weak.lock())
            self->applyDetectionOnMain(record);
    }, true);
}

// Returns the name of the echo output that belongs to the detected source, and gives the bin's
// state sender that output if it has none. Sources other than MIDI and OSC, and detections without
// a message, return an empty name and change nothing.
QString MBInspectorTriggerItemController::_configureStateSender(const MBTriggerItemDetection& detection) const
{
    const auto bin = _bin();
    const auto state = bin && bin->rows() ? bin->rows()->stateSender() : nullptr;
    const auto data = state ? state->dataSender() : nullptr;
    if (!detection.lastMessage)
        return {};
    QString echo;
    if (detection.srcType == PLNodeReceiver::SrcMIDI) {
        const auto& midi = M5MIDIManager::mainManager();
        echo = midi ? midi->defaultEchoDestNameForSrcNamed(detection.lastMessage->msgInfo()) : QString();
        // Only a state sender without an output type is set up, so one already configured keeps
        // its type and port.
        if (data && data->dataSenderType() == DataSender::KindNone && midi) {
            data->useMIDI();
            // A name missing from the port list gives -1, which is raised to 0, the first port.
            // The type is chosen first, then the port, and the reset comes last.
            data->switchToOutPortAtIndex(std::max<qsizetype>(0, midi->destNodeFullNameArray().indexOf(echo)));
            state->resetToDefault();
        }
    } else if (detection.srcType == PLNodeReceiver::SrcOSC) {
        const auto& osc = M5OSCManager::mainManager();
        echo = osc ? osc->defaultEchoLabelForRawAddress(detection.lastMessage->txAddress(), detection.lastMessage->txPort()) : QString();
        if (data && data->dataSenderType() == DataSender::KindNone && osc) {
            data->useOSC();
            data->switchToOutPortAtIndex(std::max<qsizetype>(0, osc->outPortLabelArray().indexOf(echo)));
            state->resetToDefault();
        }
    }
    return echo;
}

void MBInspectorTriggerItemController::applyDetectionOnMain(const MBTriggerItemDetection& detection)
{
    // The record was queued, so it can arrive after prepareToBeDeleted.
    if (deleted_)
        return;
    const auto bin = _bin();
    const auto rows = bin ? bin->rows() : nullptr;
    if (!rows)
        return;
    const auto learner = detectRxr();
    // Compares with the current learner: if it was dropped or replaced while the record was
    // queued, the record is not treated as a learner's and falls through to the row check at the
    // end.
    if (learner && learner == detection.rxr) {
        if (detection.detectingCont) {
            // A control pressed repeatedly makes one row, not one per press.
            if (!detection.matchesLastDetectedAddress && !detection.matchesExistingRxrAddress) {
                if (const auto item = rows->createRowReceiver()) {
                    item->loadSnapshot(detection.snapshot);
                    // Set after loadSnapshot, so that these values win over whatever the snapshot
                    // brought along.
                    item->setLatchFlag(false);
                    item->setToggleOnInputFlag(false);
                    item->setReceiverDescription(cellTriggerDescription(bin));
                }
            }
            // Runs for repeated addresses too; the returned echo name is needed only for ranges.
            _configureStateSender(detection);
            showInReceiverInspector(learner);
            inspector_->setTablesNeedRefresh(true);
            return;
        }
        // The end address is set only when the second corner has come in; a first corner is
        // handled further down.
        if (detection.detectingRange && !detection.rangeEndAddress.isNull()) {
            const QString echo = _configureStateSender(detection);
            const QStringList addresses = calculateInterimAddresses(detection.rangeStartAddress, detection.rangeEndAddress);
            bool make = true;
            // Exactly 512 addresses are still made without asking; 513 are not.
            if (addresses.size() > kRangeAskAbove)
                make = PLRunAlertPanel(QStringLiteral("Create %1 trigger items?").arg(addresses.size()),
                                       QStringLiteral("The learned range from %1 to %2 makes %3 trigger items.")
                                           .arg(detection.rangeStartAddress, detection.rangeEndAddress)
                                           .arg(addresses.size()),
                                       QStringLiteral("Create"), QStringLiteral("Cancel")) == 1000;
            if (addresses.isEmpty()) {
                // Say why nothing came of the learned corners.
                PLLog("\t\terr: the range from %s to %s makes no items, %s", qPrintable(detection.rangeStartAddress),
                      qPrintable(detection.rangeEndAddress), __func__);
                PLRunAlertPanel(QStringLiteral("No trigger items made"),
                                QStringLiteral("%1 and %2 must differ only in their last one or two numbers, and make at most %3 items.")
                                    .arg(detection.rangeStartAddress, detection.rangeEndAddress)
                                    .arg(kMaxInterimAddresses),
                                QStringLiteral("OK"));
            }
            const auto& space = OSCAddressSpace::mainAddressSpace();
            // A refused question leaves an empty list: no rows are made, but the learn still ends
            // below.
            for (const QString& address : make ? addresses : QStringList()) {
                if (space)
                    space->findNodeForAddress(address, true);
                const auto item = rows->createRowReceiver();
                // Stops at the first row the bin does not create; those made before it stay.
                if (!item)
                    break;
                item->setToggleOnInputFlag(false);
                item->setLatchFlag(false);
                item->setEchoOutPortName(echo);
                item->setReceiverDescription(cellTriggerDescription(bin));
                // The address comes before the enabling, so the new receiver does not go live
                // without a source.
                item->setSrcString(address);
                item->setEnabled(true);
            }
            // The learner goes first, because that clears detectingRange_ and the reload then
            // counts the rows without the prompt.
            _dropDetectRxr();
            reloadTable();
            _setDetectSwitch(false);
            bin->reloadDataOnMain();
            bin->requestRedraw();
            inspector_->setTablesNeedRefresh(true);
            return;
        }
        // Only the first corner is known so far; the reload changes the prompt to ask for the
        // second.
        if (detection.detectingRange) {
            showInReceiverInspector(learner);
            reloadTable();
            bin->reloadDataOnMain();
            bin->requestRedraw();
        }
        return;
    }
    // Here a row's own receiver has learned, as in the single-item style. It already holds its new
    // address, so the table just shows it; a receiver outside this bin's rows is ignored.
    const auto items = rows->triggerRowReceivers();
    if (std::find(items.begin(), items.end(), detection.rxr) != items.end())
        reloadTable();
}

// ---------------------------------------------------------------- refresh

void MBInspectorTriggerItemController::refresh()
{
    const auto bin = inspector_->inspectedBin();
    // A learn belongs to the bin it was started for, so inspecting another bin, or none, ends it
    // and switches the button off.
    if (bin.get() != lastInspectedObj_) {
        _dropDetectRxr();
        TheApplication::uninspectLowLevelUIItems();
        _setDetectSwitch(false);
        MBStateSender::uninspectAll();
    }
    if (bin && ignoreReceiversIfNotVisibleButton_)
        ignoreReceiversIfNotVisibleButton_->setChecked(bin->ignoreReceiversIfNotVisible());
    // Kept for the comparison above and not dereferenced here, so it does no harm if that bin is
    // gone by the next refresh.
    lastInspectedObj_ = bin.get();
    updateLayersMenu();
}

void MBInspectorTriggerItemController::openContextualMenuAt(const QPoint& globalPosition)
{
    std::weak_ptr<InspectorObject> weak = inspector_->sharedInspector();
    mbInspPopUpAddressMenu(globalPosition, [this, weak](const QString& address) {
        // The choice may come after the inspector was closed, so it is passed on only while the
        // inspector is alive and not marked deleted.
        if (const auto insp = weak.lock(); insp && !insp->deleted())
            oscNodeChosen(address);
    });
}
