/*
 * Shows a biquad filter's four settings in a table and writes edits back to the filter or to the
 * receiver of the edited row. inspectFilter() changes the filter on show and refresh() rebuilds
 * the cells from it; cell edits and menu choices change the model and then ask for a refresh. The
 * row number ties it together, so kRows, valueOf(), setValueOf() and receiverOf() must keep the
 * same order. While reloading_ is set, the table's signals are not taken for user input, and
 * receiverPushPending_ asks the next refresh to show the selected row's receiver.
 */
#include "plugins/audioanalysis/AABiquadDSInsp.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/PLHardwareLearn.h"
#include "control/routing/ReceiverDetection.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/audioanalysis/models/AABiquadDS.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <mutex>

// Name, lowest and highest value by row. Typed values are clamped to the range, so 5 entered for
// Width is stored as 4.
const AABiquadDSInspector::Row AABiquadDSInspector::kRows[4] = {
    {"Frequency", 20, 21000}, {"Width", 0.01, 4}, {"Gain", 0, 4}, {"Smoothing", 0, 1}};

namespace {

// Must match the order of the header labels set in awakeFromNib().
enum Column { NameColumn = 0, ValueColumn = 1, EnabledColumn = 2, PathColumn = 3 };

double valueOf(const AABiquadDS& f, int row)
{
    switch (row) {
    case 0: return f.frequency();
    case 1: return f.width();
    case 2: return f.gain();
    // Row 3, and also any row out of range, so callers check the row first.
    default: return f.smoothing();
    }
}

void setValueOf(AABiquadDS& f, int row, float v)
{
    switch (row) {
    case 0: f.setFrequency(v); break;
    case 1: f.setWidth(v); break;
    case 2: f.setGain(v); break;
    default: f.setSmoothing(v); break;
    }
}

// The result may be null and is handed out by reference, so callers hold the filter's shared_ptr
// while they use it.
const std::shared_ptr<FloatNodeReceiver>& receiverOf(const AABiquadDS& f, int row)
{
    switch (row) {
    case 0: return f.frequencyReceiver();
    case 1: return f.widthReceiver();
    case 2: return f.gainReceiver();
    default: return f.smoothingReceiver();
    }
}

} // namespace

// ---------------------------------------------------------------- the inspectable filter

std::shared_ptr<InspectorPaneProtocol> AABiquadDSInspectable::inspectorInstance() const
{
    return AABiquadDSInspector::sharedInspector();
}

void AABiquadDSInspectable::setInspected(bool inspected)
{
    if (const auto f = filter())
        f->setInspected(inspected);
}

bool AABiquadDSInspectable::inspected() const
{
    const auto f = filter();
    // A filter that is gone reads as not inspected.
    return f && f->inspected();
}

// ---------------------------------------------------------------- the inspector

AABiquadDSInspector::AABiquadDSInspector() : SharedInspector(kInspectorName) {}

AABiquadDSInspector::~AABiquadDSInspector() { _tearDownView(); }

// Works on the shared inspector, whichever instance it is called on. A null filter clears the
// inspection.
void AABiquadDSInspector::inspectFilter(const std::shared_ptr<AABiquadDS>& filter)
{
    const auto insp = sharedInspector();
    if (!insp)
        return;
    // Showing the same filter again changes nothing. Null does not stop here, so clearing always
    // runs through.
    if (filter && inspectedFilter() == filter)
        return;
    // The receiver shown for the filter's row goes with the filter.
    if (const auto old = inspectedFilter())
        old->inspectReceiverAtIndex(-1);
    insp->uninspectAll();
    // Set before the refresh() at the end, which acts on it once the new filter's rows are filled
    // in.
    insp->receiverPushPending_ = filter != nullptr;
    if (insp->current_)
        insp->current_->setInspected(false);
    insp->current_ = filter ? std::make_shared<AABiquadDSInspectable>(filter) : nullptr;
    if (insp->current_)
        insp->inspectThisObject(insp->current_);
    // Joins (or leaves) the workspace window's chain now: the chain only refreshes its members.
    insp->refresh();
}

// Null when there is no shared inspector, when the first inspected object is of another type, or
// when its filter is gone.
std::shared_ptr<AABiquadDS> AABiquadDSInspector::inspectedFilter()
{
    const auto insp = sharedInspector();
    const auto o = insp ? std::dynamic_pointer_cast<AABiquadDSInspectable>(insp->firstInspectedObject()) : nullptr;
    return o ? o->filter() : nullptr;
}

void AABiquadDSInspector::awakeFromNib()
{
    // Builds the view once, and only in an application with widgets. Without one the table and
    // buttons stay null, which is why other methods test them.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(8, 8, 8, 8);
    settingsTable_ = new QTableWidget(4, 4, view);
    settingsTable_->setObjectName(QStringLiteral("settingsTable"));
    settingsTable_->setHorizontalHeaderLabels(
        {QStringLiteral("Setting"), QStringLiteral("Value"), QStringLiteral("Rcv"), QStringLiteral("Receiver")});
    settingsTable_->verticalHeader()->hide();
    // The receiver column takes what the others leave: its chooser image stays in view.
    for (int c : {NameColumn, ValueColumn, EnabledColumn})
        settingsTable_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    settingsTable_->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    settingsTable_->setMinimumHeight(120);
    settingsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    settingsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The inspector is held by its slot: the controls reach it weakly, never past its end.
    const std::weak_ptr<AABiquadDSInspector> weak =
        std::static_pointer_cast<AABiquadDSInspector>(sharedInspector());
    settingsTable_->setItemDelegateForColumn(PathColumn, CellInsp::makeSourceAddressCell(settingsTable_,
        [weak](const PLTextImageCell::ImageClick& click) {
            if (const auto self = weak.lock())
                self->openContextualMenuAt(click.globalPosition.toPoint());
        }));
    // cellChanged also fires when refresh() replaces items. Without the guard a rebuild would come
    // back as edits, and an edit in the path column switches the receiver on.
    QObject::connect(settingsTable_, &QTableWidget::cellChanged, settingsTable_, [this](int row, int col) {
        if (!reloading_)
            cellEdited(row, col);
    });
    QObject::connect(settingsTable_->selectionModel(), &QItemSelectionModel::selectionChanged, settingsTable_, [this] {
        if (reloading_)
            return;
        // Remembered so that refresh() can select the same row again if the selection is lost.
        latentTableSelectionIndex_ = selectedRow();
        pushTableSelection();
    });
    grid->addWidget(settingsTable_, 0, 0, 1, 3);

    detectKindButton_ = new PLPopUpButton(view);
    detectKindButton_->setObjectName(QStringLiteral("detectKindButton"));
    // The index of the chosen title is used as the detect kind, so the titles must stay in the
    // order of the DetectKind values.
    detectKindButton_->addItemsWithTitles(CellInsp::detectKindTitles());
    detectKindButton_->setPreventClickInspect(true);
    detectKindButton_->selectItemAtIndex(0, false);
    detectButton_ = new PLButton(view);
    detectButton_->setObjectName(QStringLiteral("detectButton"));
    detectButton_->setTitle(QStringLiteral("Detect"));
    detectButton_->setPreventClickInspect(true);
    detectButton_->setAction(CellInsp::mainAction(weak, [this] { detectButtonUsed(); }));
    grid->addWidget(detectKindButton_, 1, 0);
    grid->addWidget(detectButton_, 1, 1);
    grid->setColumnStretch(2, 1);
    view->adjustSize();
    setObjectView(view);
    // Called after the buttons are made, because the override passes the text on only to buttons
    // that exist.
    setUIItemDescription(QString());

    // Learn mode changes how receivers show: the table is read again and the selected row's
    // receiver shown again, ready to learn.
    learnObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLHardwareLearn::kChangedNotification, nullptr, [weak](const PLNotification&) {
            if (const auto self = weak.lock()) {
                // Only flagged here: the receiver is shown again by refresh(), after the rows have
                // been rebuilt.
                self->receiverPushPending_ = true;
                self->setNeedsRefresh(true);
            }
        }));
}

bool AABiquadDSInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto f = inspectedFilter();
    if (!settingsTable_)
        return changed;
    if (InspObjectView* view = objectView())
        view->setRightJustifiedTitle(f ? QStringLiteral("(%1)").arg(f->nodeName()) : QString());
    // Covers the rebuild and the selection below, both of which can make the table signal.
    reloading_ = true;
    for (int row = 0; row < 4; ++row) {
        auto* name = new QTableWidgetItem(QString::fromLatin1(kRows[row].name));
        name->setFlags(Qt::ItemIsEnabled);
        // The table owns its items and deletes the one replaced, so no item pointer may be kept
        // across a refresh.
        settingsTable_->setItem(row, NameColumn, name);
        // Null without a filter, which leaves the box unchecked and the path empty.
        const auto& receiver = f ? receiverOf(*f, row) : nullptr;
        // A value cell with an open editor keeps its item, so a refresh does not pull it away
        // during typing.
        if (!settingsTable_->isPersistentEditorOpen(settingsTable_->item(row, ValueColumn)))
            settingsTable_->setItem(row, ValueColumn, new QTableWidgetItem(f ? QString::number(valueOf(*f, row)) : QString()));
        auto* enabled = new QTableWidgetItem;
        enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        enabled->setCheckState(receiver && receiver->enabled() ? Qt::Checked : Qt::Unchecked);
        settingsTable_->setItem(row, EnabledColumn, enabled);
        settingsTable_->setItem(row, PathColumn, new QTableWidgetItem(receiver ? receiver->srcString() : QString()));
    }
    // One row is always selected, the last one chosen.
    if (selectedRow() < 0)
        CellInspTableModel::selectRowQuietly(settingsTable_, std::clamp(latentTableSelectionIndex_, 0, 3));
    reloading_ = false;
    // A filter just shown (or learn mode turned) shows its selected row's receiver too.
    if (f && receiverPushPending_) {
        receiverPushPending_ = false;
        pushTableSelection();
    }
    return changed;
}

// Shows the receiver of the selected row. With no filter or no valid row, it clears the inspected
// receivers instead.
void AABiquadDSInspector::pushTableSelection()
{
    const auto f = inspectedFilter();
    const int row = selectedRow();
    if (f && row >= 0 && row < 4)
        f->inspectReceiverAtIndex(row);
    else
        FloatNodeReceiver::uninspectAll();
}

void AABiquadDSInspector::cellEdited(int row, int column)
{
    const auto f = inspectedFilter();
    QTableWidgetItem* item = settingsTable_ ? settingsTable_->item(row, column) : nullptr;
    // Guards the lookups below: kRows has four entries, and the helpers would treat any other row
    // as Smoothing.
    if (!f || !item || row < 0 || row >= 4)
        return;
    const auto& receiver = receiverOf(*f, row);
    if (column == ValueColumn) {
        bool ok = false;
        const double typed = item->text().trimmed().toDouble(&ok);
        if (ok && std::isfinite(typed))
            setValueOf(*f, row, float(std::clamp(typed, kRows[row].min, kRows[row].max)));
    } else if (column == EnabledColumn && receiver) {
        receiver->setEnabled(item->checkState() == Qt::Checked);
    } else if (column == PathColumn && receiver) {
        receiver->setSrcString(item->text().trimmed());
        // Entering an address also turns the receiver on, without a separate click on its check
        // box.
        receiver->setEnabled(true);
    }
    // Asked for even when the input was refused, so the cell goes back to the value the filter
    // really has.
    setNeedsRefresh(true);
}

int AABiquadDSInspector::selectedRow() const
{
    return CellInspTableModel::selectedRow(settingsTable_.data());
}

void AABiquadDSInspector::openContextualMenuAt(const QPoint& globalPosition)
{
    if (!settingsTable_ || selectedRow() < 0)
        return;
    // The choice arrives through a callback, so the inspector is held weakly and may be gone by
    // then. oscNodeChosen() reads the filter and row afresh, so the address goes to the row
    // selected at that time.
    const std::weak_ptr<AABiquadDSInspector> weak = std::static_pointer_cast<AABiquadDSInspector>(sharedInspector());
    CellInsp::popUpReceiverMenu(settingsTable_, globalPosition, [weak](const QString& address) {
        if (const auto self = weak.lock())
            self->oscNodeChosen(address);
    });
}

void AABiquadDSInspector::oscNodeChosen(const QString& address)
{
    const auto f = inspectedFilter();
    const int row = selectedRow();
    if (!f || row < 0 || row >= 4)
        return;
    // A row without a receiver is passed over, and no refresh is asked for.
    if (const auto& receiver = receiverOf(*f, row)) {
        CellInsp::applyChosenNode(*receiver, address);
        setNeedsRefresh(true);
    }
}

void AABiquadDSInspector::detectButtonUsed()
{
    const auto f = inspectedFilter();
    const int row = selectedRow();
    const qint64 kind = detectKindButton_ ? detectKindButton_->indexOfSelectedItem() : -1;
    // The popup index is checked against the first and last kind before it is passed on as one.
    if (!f || row < 0 || row >= 4 || kind < DetectKindAll || kind > DetectKindButton)
        return;
    if (const auto& receiver = receiverOf(*f, row))
        startDetectOfKind(*receiver, int(kind));
}

void AABiquadDSInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Read back from the base class, so the buttons show the description it holds and not the raw
    // argument.
    const QString mine = uiItemDescription();
    if (detectButton_)
        detectButton_->setUIItemDescription(mine);
    if (detectKindButton_)
        detectKindButton_->setUIItemDescription(QStringLiteral("%1 -> Detect Kind").arg(mine));
}
