/*
 * Shows the receivers of the inspected item in a table and carries edits, drags and learning back
 * to them, with a slider variant that adds a target column. Display needs exactly one inspected
 * object and goes through onlyItem, while changes go through firstItem. A selection travels from
 * the table into the latent fields and on to the item in selectionDidChange, and
 * popLatentTableSelectionIndex brings it back from the fields after a rebuild. Those fields are
 * shared under latentLock_. The slider variant reuses the page and replaces only the column
 * titles, the model setup and the cell access.
 */
#include "control/routing/panels/CellInspReceiverController.h"

#include "control/routing/PLNodeReceiver.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/PLUIObject.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QMimeData>

CellInspectorReceiverController::CellInspectorReceiverController(CellInspectorOwner& owner) : CellInspRowsTab(owner) {}

CellInspectorReceiverController::~CellInspectorReceiverController()
{
    // From here on callbacks that check the token do nothing, even if their controls outlive the
    // controller.
    life_.reset();
}

// ---------------------------------------------------------------- item

CellInspReceiverOwner CellInspectorReceiverController::firstItem() const
{
    return CellInspReceiverOwner::of(owner_.ownerInspector().firstInspectedObject());
}

CellInspReceiverOwner CellInspectorReceiverController::onlyItem() const
{
    const auto objects = owner_.ownerInspector().inspectedObjects();
    // Several inspected objects yield a default owner, which tests as false, so the table is empty
    // instead of showing one object's receivers for all.
    return objects.size() == 1 ? CellInspReceiverOwner::of(objects.constFirst()) : CellInspReceiverOwner();
}

std::shared_ptr<PLNodeReceiver> CellInspectorReceiverController::receiverAtRow(const CellInspReceiverOwner& item, int row) const
{
    if (!item || row < 0)
        return nullptr;
    // One copy of the list serves both the range test and the access, so the two cannot disagree.
    // With 3 receivers, row 3 gives null.
    const auto receivers = item->receivers();
    return row < receivers.size() ? receivers.at(row) : nullptr;
}

// ---------------------------------------------------------------- page

QStringList CellInspectorReceiverController::columnTitles() const
{
    // The order must follow the column numbers that objectValue and setObjectValue switch on.
    return {QStringLiteral("Source"), QStringLiteral("On")};
}

void CellInspectorReceiverController::configureModel(CellInspTableModel& model)
{
    model.setEditableColumns({PathColumn, EnabledColumn});
    model.setCheckColumns({EnabledColumn});
}

void CellInspectorReceiverController::buildPage(QWidget& pageWidget, QGridLayout& gridLayout)
{
    QWidget* page = &pageWidget;
    QGridLayout* grid = &gridLayout;

    tableView_ = new PLNSTableView(page);
    tableView_->setObjectName(QStringLiteral("receiverTable"));
    CellInspTableModel::Source source = CellInspTableModel::controllerSource(this, kDragType);
    model_ = new CellInspTableModel(columnTitles(), std::move(source), tableView_);
    tableView_->setModel(model_);
    // Called only once the table exists, because the slider version hands tableView() to the model
    // for its menu column.
    configureModel(*model_);
    const std::weak_ptr<void> life = life_;
    // allowsMultipleSelection_ may have been set before there was a page, so the stored choice is
    // applied here.
    CellInsp::configureTabTable(tableView_, allowsMultipleSelection_, life,
                                {[this](const QPoint& at) { openContextualMenuAt(at); }, [this] { selectionDidChange(); },
                                 [this] { deleteButtonUsed(); }});

    addButton_ = new PLButton(page);
    addButton_->setTitle(QStringLiteral("+"));
    deleteButton_ = new PLButton(page);
    deleteButton_->setTitle(QStringLiteral("-"));
    detectButton_ = new PLButton(page);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectKindButton_ = new PLPopUpButton(page);
    detectKindButton_->addItemsWithTitles(CellInsp::detectKindTitles());
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{addButton_, deleteButton_, detectKindButton_, detectButton_})
        c->setPreventClickInspect(true);
    // The pop-up gets no action of its own: detectButtonUsed reads its index at the moment Learn
    // is pressed.
    detectKindButton_->selectItemAtIndex(0, false);
    addButton_->setAction(CellInsp::mainAction(life, [this] { newButtonUsed(); }));
    deleteButton_->setAction(CellInsp::mainAction(life, [this] { deleteButtonUsed(); }));
    detectButton_->setAction(CellInsp::mainAction(life, [this] { detectButtonUsed(); }));
    ignoreReceiversIfNotVisibleButton_ = new QCheckBox(QStringLiteral("Ignore receivers when hidden"), page);
    // The page as context ends the connection when the page goes; the token check covers a
    // controller that goes first.
    QObject::connect(ignoreReceiversIfNotVisibleButton_.data(), &QCheckBox::clicked, page, [this, life] {
        if (!life.expired())
            ignoreReceiversButtonUsed();
    });

    grid->addWidget(tableView_, 0, 0, 1, 4);
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(deleteButton_, 1, 1);
    grid->addWidget(detectKindButton_, 1, 2);
    grid->addWidget(detectButton_, 1, 3);
    grid->addWidget(ignoreReceiversIfNotVisibleButton_, 2, 0, 1, 4);
    setUIItemDescription(owner_.uiItemDescription());
}

void CellInspectorReceiverController::setAllowsMultipleSelection(bool allows)
{
    // Remembered as well as applied, since buildPage needs it if the table does not exist yet.
    allowsMultipleSelection_ = allows;
    if (tableView_)
        tableView_->setSelectionMode(allows ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void CellInspectorReceiverController::setUIItemDescription(const QString& description)
{
    (void)description;
    // The owner's description is asked for afresh and the argument is ignored.
    const QString d = describeTab(owner_.uiItemDescription(), "Receive", {addButton_, deleteButton_, detectButton_});
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(d));
}

// ---------------------------------------------------------------- table

int CellInspectorReceiverController::numberOfRows() const
{
    const auto item = onlyItem();
    // The count narrows to int for the model; no item, or more than one, means no rows.
    return item ? int(item->receivers().size()) : 0;
}

QVariant CellInspectorReceiverController::objectValue(int column, int row) const
{
    const auto receiver = receiverAtRow(onlyItem(), row);
    if (!receiver)
        return {};
    switch (column) {
    case PathColumn: return receiver->srcString();
    case EnabledColumn: return receiver->enabled() ? 1 : 0;
    default: return {};
    }
}

void CellInspectorReceiverController::setObjectValue(const QVariant& value, int column, int row)
{
    // An invalid or null value is no edit, and turning it into a string would blank the source.
    if (!value.isValid() || value.isNull())
        return;
    const auto receiver = receiverAtRow(firstItem(), row);
    if (!receiver)
        return;
    using Source = std::pair<QString, bool>;
    // The undo value is the pair of source and flag, because a typed source also enables the
    // receiver. From {"/a", off}, entering "/b" writes {"/b", on}, and undo must restore the off
    // state too. The check box column changes the flag and passes the present source through.
    const std::function<Source(PLNodeReceiver&)> read = [](PLNodeReceiver& r) { return Source{r.srcString(), r.enabled()}; };
    const std::function<void(PLNodeReceiver&, const Source&)> write = [](PLNodeReceiver& r, const Source& s) {
        r.setSrcString(s.first);
        r.setEnabled(s.second);
    };
    if (column == PathColumn)
        CellInsp::editWithUndo<PLNodeReceiver, Source>(QStringLiteral("Receiver Source"), {receiver}, read, write,
                                                       Source{value.toString(), true});
    else if (column == EnabledColumn)
        CellInsp::editWithUndo<PLNodeReceiver, Source>(QStringLiteral("Receiver Enable"), {receiver}, read, write,
                                                       Source{receiver->srcString(), value.toInt() == 1});
}

QList<int> CellInspectorReceiverController::selectedRows() const
{
    return CellInspTableModel::selectedRows(tableView_);
}

void CellInspectorReceiverController::selectRows(const QList<int>& rows)
{
    if (!tableView_)
        return;
    // In single selection mode only the first requested row is kept: {2, 5} becomes {2}. Lists of
    // zero or one row pass through as they are.
    CellInspTableModel::selectRowsQuietly(tableView_, allowsMultipleSelection_ || rows.size() < 2 ? rows : rows.mid(0, 1));
    selectionDidChange();
}

void CellInspectorReceiverController::selectionDidChange()
{
    const QList<int> rows = selectedRows();
    {
        // Both fields change under one lock, so a reader never finds the single index out of step
        // with the list. The item is told after the lock is released, because that call may lead
        // back to code that reads the latent rows.
        std::lock_guard lock(latentLock_);
        latentTableSelectionIndex_ = rows.isEmpty() ? -1 : rows.constFirst();
        latentTableSelectionIndices_ = rows;
    }
    pushTableSelectionToInspector();
}

void CellInspectorReceiverController::pushTableSelectionToInspector()
{
    const auto item = firstItem();
    if (!item)
        return;
    const QList<int> rows = selectedRows();
    // Only a non-empty selection in multiple mode is sent as a list. Everything else uses the
    // single index, where -1 means that no receiver is inspected.
    if (allowsMultipleSelection_ && !rows.isEmpty()) {
        QList<qint64> indices;
        for (int row : rows)
            indices << row;
        item->inspectReceiversAtIndices(indices);
    } else {
        item->inspectReceiverAtIndex(rows.isEmpty() ? -1 : rows.constFirst());
    }
}

void CellInspectorReceiverController::popLatentTableSelectionIndex()
{
    QList<int> rows;
    {
        // The rows are copied out under the lock and the table is changed after it is released, so
        // a selection change does not run with the lock held.
        std::lock_guard lock(latentLock_);
        if (allowsMultipleSelection_)
            rows = latentTableSelectionIndices_;
        else if (latentTableSelectionIndex_ >= 0)
            rows = {latentTableSelectionIndex_};
    }
    // With nothing remembered, for example a latent index of -1 in single mode, the first row is
    // tried.
    if (rows.isEmpty())
        rows = {0};
    if (tableView_) {
        CellInspTableModel::selectRowsQuietly(tableView_, rows);
        std::lock_guard lock(latentLock_);
        // What the table could select is what stays latent.
        latentTableSelectionIndices_ = selectedRows();
        latentTableSelectionIndex_ = latentTableSelectionIndices_.isEmpty() ? -1 : latentTableSelectionIndices_.constFirst();
    }
}

void CellInspectorReceiverController::storeLatentSelectionOfRowsFrom(int a, int b)
{
    // Both ends are included: 2 and 4 store index 2 and the list {2, 3, 4}. A negative or reversed
    // range leaves the latent selection untouched and asks for no refresh.
    if (a < 0 || b < 0 || b < a)
        return;
    {
        std::lock_guard lock(latentLock_);
        latentTableSelectionIndex_ = a;
        latentTableSelectionIndices_.clear();
        for (int row = a; row <= b; ++row)
            latentTableSelectionIndices_ << row;
    }
    // The table's own selection is not changed here; the owner is only told that its tables need a
    // refresh.
    owner_.setTablesNeedRefresh(true);
}

int CellInspectorReceiverController::latentTableSelectionIndex() const
{
    std::lock_guard lock(latentLock_);
    return latentTableSelectionIndex_;
}

QList<int> CellInspectorReceiverController::latentTableSelectionIndices() const
{
    // Returns a copy made under the lock, so the caller can walk through it without holding
    // anything.
    std::lock_guard lock(latentLock_);
    return latentTableSelectionIndices_;
}

QMimeData* CellInspectorReceiverController::writeRow(int row) const
{
    return CellInsp::rowDragData(QString::fromLatin1(kDragType), row);
}

bool CellInspectorReceiverController::acceptDrop(const QMimeData* data, int row)
{
    const int from = CellInsp::draggedRow(data, QString::fromLatin1(kDragType));
    const auto item = firstItem();
    // A row dropped on itself is refused before any move is attempted.
    if (from < 0 || from == row || !item)
        return false;
    const int to = CellInsp::dropDestination(from, row, int(item->receivers().size()));
    if (to < 0 || !item->moveReceiverAtIndex(from, to))
        return false;
    // Reloaded first, so that the selected row "to" is the moved receiver in the new order.
    reloadTable();
    selectRows({to});
    return true;
}

// ---------------------------------------------------------------- actions

void CellInspectorReceiverController::newButtonUsed()
{
    const auto item = firstItem();
    if (!item)
        return;
    const auto receiver = item->createNewReceiver();
    {
        // Row 0 stays latent if no receiver was made or it cannot be found in the list; otherwise
        // storeLatentSelectionOfRowsFrom overwrites it with the real row.
        std::lock_guard lock(latentLock_);
        latentTableSelectionIndex_ = 0;
    }
    if (!receiver)
        return;
    // The item decides where a new receiver goes, so its position is looked up and not taken to be
    // the last.
    const int row = int(item->receivers().indexOf(receiver));
    if (row < 0)
        return;
    storeLatentSelectionOfRowsFrom(row, row);
    reloadTable();
    // With several objects inspected the table is empty although the receiver exists, so the row
    // is checked before scrolling.
    if (tableView_ && model_ && row < model_->rowCount())
        tableView_->scrollTo(model_->index(row, 0));
}

void CellInspectorReceiverController::deleteButtonUsed()
{
    const auto item = firstItem();
    const int row = selectedRow();
    if (item && row >= 0)
        item->deleteReceiverAtIndex(row);
}

void CellInspectorReceiverController::detectButtonUsed()
{
    const auto item = firstItem();
    if (!item)
        return;
    // Learning on an item without receivers makes one first. The reload gives the table its row 0
    // before the code below tries to select it.
    if (item->receivers().isEmpty()) {
        item->createNewReceiver();
        reloadTable();
    }
    int row = selectedRow();
    if (row < 0) {
        row = 0;
        selectRows({0});
    }
    const auto receiver = receiverAtRow(item, row);
    if (!receiver)
        return;
    // Without a page the kind is 0, the same entry the pop-up starts with.
    int kind = 0;
    if (detectKindButton_) {
        detectKindButton_->setNeedsRender(true);
        detectKindButton_->update();
        kind = int(detectKindButton_->indexOfSelectedItem());
    }
    // Learning is handed to the one receiver in the selected row; no run is kept here, so there is
    // nothing to stop when the inspected item changes.
    startDetectOfKind(*receiver, kind);
}

void CellInspectorReceiverController::ignoreReceiversButtonUsed()
{
    if (const auto item = firstItem(); item && ignoreReceiversIfNotVisibleButton_)
        item->setIgnoreReceiversIfNotVisible(ignoreReceiversIfNotVisibleButton_->isChecked());
}

void CellInspectorReceiverController::oscNodeChosen(const QString& address)
{
    // With no row selected receiverAtRow returns null and the chosen address is dropped.
    const auto receiver = receiverAtRow(firstItem(), selectedRow());
    if (!receiver)
        return;
    CellInsp::applyChosenNode(*receiver, address);
    reloadTable();
}

// ---------------------------------------------------------------- owner

void CellInspectorReceiverController::refresh()
{
    reloadTable();
    // setChecked emits no clicked signal, so showing the flag does not send it back to the item.
    // Without an item the box keeps its last state.
    if (const auto item = firstItem(); item && ignoreReceiversIfNotVisibleButton_)
        ignoreReceiversIfNotVisibleButton_->setChecked(item->ignoreReceiversIfNotVisible());
}

void CellInspectorReceiverController::hideFromInspectors()
{
    // Only the item is told; the table and the latent rows keep their selection for a later push.
    if (const auto item = firstItem())
        item->inspectReceiverAtIndex(-1);
}

void CellInspectorReceiverController::hardwareLearnSelectFirstRow()
{
    const auto item = firstItem();
    // An existing selection is respected, so learning goes to the row the user picked.
    if (!item || !selectedRows().isEmpty())
        return;
    // As with the Learn button, an empty item gets a receiver and the table a row before row 0 is
    // selected.
    if (item->receivers().isEmpty()) {
        item->createNewReceiver();
        reloadTable();
    }
    selectRows({0});
}

// ---------------------------------------------------------------- slider

QStringList SliderCellInspectorReceiverController::targetTitles()
{
    // The position of a title is the target number stored in the receiver: 0 for "Value", 1 for
    // "Low Env.", 2 for "High Env.". Reordering them would change what existing numbers mean in
    // the table.
    return {QStringLiteral("Value"), QStringLiteral("Low Env."), QStringLiteral("High Env.")};
}

QStringList SliderCellInspectorReceiverController::columnTitles() const
{
    return {QStringLiteral("Source"), QStringLiteral("On"), QStringLiteral("Target")};
}

void SliderCellInspectorReceiverController::configureModel(CellInspTableModel& model)
{
    // The base setup for the source and enable columns is kept, and the menu column is added to
    // it.
    CellInspectorReceiverController::configureModel(model);
    model.setMenuColumn(tableView(), TargetColumn, targetTitles());
}

QVariant SliderCellInspectorReceiverController::objectValue(int column, int row) const
{
    if (column != TargetColumn)
        return CellInspectorReceiverController::objectValue(column, row);
    // The cast gives null for a receiver of another class, so its target cell stays blank while
    // its other columns still work. The number is wrapped as qint64, which setObjectValue reads
    // back with toLongLong.
    const auto receiver = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(receiverAtRow(onlyItem(), row));
    return receiver ? QVariant(qint64(receiver->delegateTarget())) : QVariant();
}

void SliderCellInspectorReceiverController::setObjectValue(const QVariant& value, int column, int row)
{
    if (column != TargetColumn) {
        CellInspectorReceiverController::setObjectValue(value, column, row);
        return;
    }
    bool ok = false;
    const qint64 target = value.toLongLong(&ok);
    const auto receiver = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(receiverAtRow(firstItem(), row));
    // Only 0 to 2 have a title in the menu. A value that is not a number, an invalid one included,
    // fails through ok, so no separate null test is needed.
    if (!ok || !receiver || target < 0 || target > 2)
        return;
    // The target has an undo step of its own, so undoing it leaves source and enabled flag as they
    // are.
    CellInsp::editWithUndo<SliderFloatNodeReceiver, std::int64_t>(
        QStringLiteral("Receiver Target"), {receiver}, [](SliderFloatNodeReceiver& r) { return r.delegateTarget(); },
        [](SliderFloatNodeReceiver& r, const std::int64_t& t) { r.setDelegateTarget(t); }, target);
}
