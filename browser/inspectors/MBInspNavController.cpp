/*
 * Shows the bin's navigation receivers in a table of name, address and on state, and lets the user
 * type, choose or learn an address. The table model works through callbacks into objectValue and
 * setObjectValue, which look the receiver up again through receiverAtRow on each call. A selection
 * change is recorded by selectionDidChange and then passed on to the bin's rows for low-level
 * inspection. Reading, editing and learning go through singleInspectedBin, while handing over the
 * selection goes through inspectedBin.
 */
#include "browser/inspectors/MBInspNavController.h"

#include "app/services/TheApplication.h"
#include "browser/inspectors/MBInspAddressMenu.h"
#include "browser/inspectors/MBInspAction.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "browser/inspectors/MediaBrowserInsp.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>

const QStringList& MBInspectorNavController::rowNames()
{
    // The position is the receiver index: row 4 shows "Trigger by Float" and stands for
    // navReceiverAtIndex(4). The list must keep kRowCount entries, because objectValue reads it
    // with at(), which has no fallback past the end.
    static const QStringList names = {QStringLiteral("Transpose Up"),      QStringLiteral("Transpose Down"),
                                      QStringLiteral("Transpose by Float"), QStringLiteral("Transpose by Index"),
                                      QStringLiteral("Trigger by Float"),   QStringLiteral("Trigger by Index"),
                                      QStringLiteral("Trigger by Name")};
    return names;
}

MBInspectorNavController::MBInspectorNavController(MediaBrowserInspector* inspector) : inspector_(inspector) {}

MBInspectorNavController::~MBInspectorNavController() = default;

QWidget* MBInspectorNavController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* grid = new QGridLayout(panel);
    tableView_ = new PLNSTableView(panel);
    tableView_->setObjectName(QStringLiteral("navTable"));
    CellInspTableModel::Source source;
    // The callbacks hold a plain pointer to this controller, so it has to stay alive as long as
    // the table can ask for data.
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    model_ = new CellInspTableModel({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("On")}, std::move(source), tableView_);
    model_->setEditableColumns({PathColumn, EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    // Has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would not hear the changes.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_,
                     [this] { selectionDidChange(selectedRow()); });
    tableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it suits indexAt directly and must be
    // mapped through the viewport, not the table, to reach the screen.
    QObject::connect(tableView_.data(), &QWidget::customContextMenuRequested, tableView_, [this](const QPoint& at) {
        const QModelIndex index = tableView_->indexAt(at);
        if (index.isValid() && index.column() == PathColumn)
            openContextualMenuAt(tableView_->viewport()->mapToGlobal(at));
    });
    detectButton_ = new PLButton(panel);
    detectButton_->setTitle(QStringLiteral("Learn"));
    detectKindButton_ = new PLPopUpButton(panel);
    // The item order is the detect kind that detectButtonUsed switches on: "DMX" is item 3 and
    // leads to startDMXDetect, "Any" is 0 and takes the default branch.
    detectKindButton_->addItemsWithTitles({QStringLiteral("Any"), QStringLiteral("MIDI"), QStringLiteral("OSC"), QStringLiteral("DMX"),
                                           QStringLiteral("Keys"), QStringLiteral("Buttons")});
    detectKindButton_->setPreventClickInspect(true);
    detectButton_->setPreventClickInspect(true);
    detectKindButton_->selectItemAtIndex(0, false);
    detectButton_->setAction(mbInspAction(inspector_, [this] { detectButtonUsed(); }));
    detectKindButton_->setAction(mbInspAction(inspector_, [this] { detectKind_ = int(detectKindButton_->indexOfSelectedItem()); }));
    grid->addWidget(tableView_, 0, 0, 1, 2);
    grid->addWidget(detectButton_, 1, 0);
    grid->addWidget(detectKindButton_, 1, 1);
    return panel;
}

void MBInspectorNavController::setUIItemDescription(const QString& description)
{
    if (detectButton_)
        detectButton_->setUIItemDescription(description);
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(description));
}

std::shared_ptr<MediaBrowserTriggerViewModel> MBInspectorNavController::_bin() const
{
    return inspector_->singleInspectedBin();
}

std::shared_ptr<PLNodeReceiver> MBInspectorNavController::receiverAtRow(int row) const
{
    const auto bin = _bin();
    // A missing bin or a row outside 0 to 6 gives null, which the callers take as nothing to show
    // or change.
    if (!bin || !bin->rows() || row < 0 || row >= kRowCount)
        return nullptr;
    return bin->rows()->navReceiverAtIndex(row);
}

QVariant MBInspectorNavController::objectValue(int column, int row) const
{
    if (row < 0 || row >= kRowCount)
        return {};
    const auto rxr = receiverAtRow(row);
    // Applies to the name column too: without a single inspected bin the seven rows still exist
    // but yield no values.
    if (!rxr)
        return {};
    switch (column) {
    case NameColumn: return rowNames().at(row);
    case PathColumn: return rxr->srcString();
    case EnabledColumn: return rxr->enabled() ? 1 : 0;
    default: return {};
    }
}

void MBInspectorNavController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto rxr = receiverAtRow(row);
    if (!rxr || !value.isValid())
        return;
    if (column == PathColumn) {
        // An edited address is stored as typed and switches the receiver on in the same step.
        rxr->setSrcString(value.toString());
        rxr->setEnabled(true);
    } else if (column == EnabledColumn) {
        // Compared with exactly 1, the value objectValue reports for on; 0, 2 or text without a
        // number switch the receiver off.
        rxr->setEnabled(value.toInt() == 1);
    }
}

void MBInspectorNavController::reloadTable()
{
    if (model_)
        model_->reload(tableView_);
}

int MBInspectorNavController::selectedRow() const
{
    return CellInspTableModel::selectedRow(tableView_, selectedRow_);
}

void MBInspectorNavController::selectRow(int row)
{
    // Stored first so that selectedRow() has an answer even when no table has been built.
    selectedRow_ = row;
    CellInspTableModel::selectRowQuietly(tableView_, row);
    selectionDidChange(selectedRow());
}

void MBInspectorNavController::selectionDidChange(int row)
{
    selectedRow_ = row;
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

void MBInspectorNavController::pushTableSelectionToInspector()
{
    // Done before the bin is checked, so that the previous receiver does not stay inspected when
    // there is no bin.
    TheApplication::uninspectLowLevelUIItems();
    const auto bin = inspector_->inspectedBin();
    if (!bin || !bin->rows())
        return;
    const int row = selectedRow();
    // No selection is passed on as kNotFound, not as -1.
    bin->rows()->inspectNavReceiverAtIndex(row < 0 ? MBTriggerRows::kNotFound : row);
}

void MBInspectorNavController::popLatentTableSelectionIndex()
{
    // A remembered -1 becomes row 0, while a remembered 3 stays 3. The latent index itself is left
    // as it was.
    const int row = latentTableSelectionIndex_ < 0 ? 0 : latentTableSelectionIndex_;
    selectedRow_ = row;
    CellInspTableModel::selectRowQuietly(tableView_, row);
}

void MBInspectorNavController::setDetectKind(int kind)
{
    // detectButtonUsed reads this field and not the pop-up, so the kind counts without a panel as
    // well.
    detectKind_ = kind;
    if (detectKindButton_)
        detectKindButton_->selectItemAtIndex(kind, false);
}

void MBInspectorNavController::detectButtonUsed()
{
    const auto rxr = receiverAtRow(selectedRow());
    if (!rxr)
        return;
    switch (detectKind_) {
    case 1: rxr->startMIDIDetect(); break;
    case 2: rxr->startOSCDetect(); break;
    case 3: rxr->startDMXDetect(); break;
    case 4: rxr->startKeyDetect(); break;
    case 5: rxr->startButtonDetect(); break;
    default: rxr->startAllDetects(); break;
    }
}

void MBInspectorNavController::oscNodeChosen(const QString& address)
{
    const auto rxr = receiverAtRow(selectedRow());
    if (!rxr) {
        PLLog("\t\terr: receiver nil, %s", __func__);
        return;
    }
    // Null and empty both mean clearing: the receiver goes off and gets the kNoSrcChosen text. A
    // real address is set before enabling, so the receiver is not switched on with its old one.
    if (address.isEmpty()) {
        rxr->setEnabled(false);
        rxr->setSrcString(PLNodeReceiver::kNoSrcChosen);
    } else {
        rxr->setSrcString(address);
        rxr->setEnabled(true);
    }
    reloadTable();
}

void MBInspectorNavController::openContextualMenuAt(const QPoint& globalPosition)
{
    // The choice may arrive after the inspector has gone. The callback holds a plain this, so it
    // touches the controller only if the inspector can still be locked and is not marked deleted.
    std::weak_ptr<InspectorObject> weak = inspector_->sharedInspector();
    mbInspPopUpAddressMenu(globalPosition, [this, weak](const QString& address) {
        if (const auto insp = weak.lock(); insp && !insp->deleted())
            oscNodeChosen(address);
    });
}
