/*
 * Shows a slider's navigation receivers and its marks in one table, with a separator row between
 * them, and edits, adds, deletes, spaces and learns them. Table rows are translated to receivers
 * or mark indexes by _receiverForRow and _markIndexForRow, so display, editing, selection and
 * learning share one row layout. A selection change is remembered in latentTableSelectionIndex_
 * and pushed to the slider's mark list as the inspected mark or receiver. While a range is being
 * detected, the table shrinks to one prompt row and the layout does not apply. Value edits,
 * additions, deletions and spacing register undo steps.
 */
#include "ui/items/views/SliderInspMarksController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"
#include "ui/items/views/ItemInspControls.h"
#include "ui/workspace/InspObject.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTableView>

#include <cmath>

namespace {

// Indexed by row, so the order must match cases 0 to 4 of _receiverForRow; swapping two names here
// would label the wrong receiver.
const QStringList kNavigationNames = {QStringLiteral("Next Mark"), QStringLiteral("Previous Mark"), QStringLiteral("Random Mark"),
                                      QStringLiteral("Mark by Index"), QStringLiteral("Mark by Float")};

// The rows' own rules: the separator is no row to pick, the navigation names are no text to edit.
class MarksTableModel : public CellInspTableModel {
public:
    MarksTableModel(QStringList titles, Source source, const SliderInspectorMarksController* owner, QObject* parent)
        : CellInspTableModel(std::move(titles), std::move(source), parent), owner_(owner)
    {
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = CellInspTableModel::flags(index);
        if (!index.isValid())
            return f;
        // Enabled but not selectable: the row stays drawn as normal while clicks and arrow keys
        // cannot pick it.
        if (!owner_->shouldSelectRow(index.row()))
            return Qt::ItemIsEnabled;
        if (!owner_->shouldEditCell(index.column(), index.row()))
            f &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        return f;
    }

private:
    const SliderInspectorMarksController* owner_;
};

// A mark made (present) or deleted: the undo step puts it back the other way, and so on.
void registerMarkStep(const QString& name, const std::weak_ptr<SliderUIObject>& slider, const std::weak_ptr<SliderUIObjectMark>& made,
                      const QVariantMap& snapshot, double value)
{
    // One closure serves undo and redo, choosing by whether the made mark is still alive. Adding a
    // mark at 0.5 registers it as made: undo finds it, takes its snapshot, removes it and
    // registers a step with no made mark. Redo then finds none, creates a mark at 0.5, loads the
    // snapshot and registers the new mark as made. Deletion enters the same cycle at the second
    // half. The slider is held weakly, so the step does nothing once it is gone.
    CellInsp::registerUndoStep(name, [=] {
        const auto s = slider.lock();
        if (!s)
            return;
        if (const auto mark = made.lock()) {   // undo the making: delete it again
            const QVariantMap snap = mark->createSnapshot();
            const double v = mark->markValue();
            s->marks().remove(mark);
            registerMarkStep(name, slider, {}, snap, v);
            return;
        }
        auto mark = s->createMarkWithRangedValue(value);   // undo the deleting: make it again
        if (!mark)
            return;
        mark->loadSnapshot(snapshot);
        // Sorting comes after loadSnapshot, so the order reflects the mark as restored rather than
        // as first created.
        s->marks().sort();
        registerMarkStep(name, slider, mark, snapshot, value);
    });
}

} // namespace

void SliderMarksSeparatorCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)index;
    const QWidget* widget = option.widget;
    QColor grid = QColor::fromRgb(QRgb(widget ? widget->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, widget) : 0x808080));
    if (!grid.isValid() || grid.alpha() == 0)
        grid = option.palette.color(QPalette::Mid);
    // Widened by half the inter-cell spacing (the grid line) on both sides; whole pixels.
    const auto* table = qobject_cast<const QTableView*>(widget);
    const int spacing = table && table->showGrid() ? 1 : 0;
    const QRect r = option.rect.adjusted(-spacing, 0, spacing, 0);
    // Picks the middle pixel row. With top 40 and height 25, 40 + 12.5 - 0.5 gives 52, with 12
    // rows on either side; with height 24 the result 51.5 rounds up to 52, the lower of the two
    // middle rows.
    const int y = int(std::lround(r.top() + r.height() / 2.0 - 0.5));
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(QRect(r.left(), y, r.width(), 1), grid);
    painter->restore();
}

// Passing false applies a learned press inside the run's own call, so the selection has already
// moved to the next mark when that call returns.
SliderInspectorMarksController::SliderInspectorMarksController(CellInspectorOwner& owner)
    : SliderInspLearnTab(owner, QStringLiteral("Slider Mark Inspector 'Detect' Receiver"), false)
{
}

SliderInspectorMarksController::~SliderInspectorMarksController()
{
    // Must happen in this destructor: once it finishes, the object is only the base, where
    // applyDetectionOnMain is pure virtual, and a late press would have nothing to call.
    _endRun();
}

void SliderInspectorMarksController::buildPage(QWidget& pageWidget, QGridLayout& gridLayout)
{
    QWidget* page = &pageWidget;
    QGridLayout* grid = &gridLayout;
    // The callbacks below are owned by the page's widgets, not by this controller, so they test
    // this token before using the controller; _endRun expires it.
    const std::weak_ptr<void> life = life_;

    CellInspTableModel::Source source = _newTable(page, "marksTable");
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    model_ = new MarksTableModel({QStringLiteral("Address"), QStringLiteral("Value"), QStringLiteral("On")}, std::move(source), this, tableView_);
    model_->setEditableColumns({PathColumn, ValColumn, EnabledColumn});
    model_->setCheckColumns({EnabledColumn});
    tableView_->setModel(model_);
    tableView_->setItemDelegateForColumn(PathColumn, CellInsp::makeSourceAddressCell(tableView_, [this, life](const PLTextImageCell::ImageClick& click) {
        if (life.expired() || !tableView_)
            return;
        openContextualMenuAt(click.globalPosition.toPoint());
    }));
    // Where a row and a column both have a delegate, Qt uses the row's, so the separator line also
    // covers the address column. The view does not own its delegates, hence the table as parent.
    tableView_->setItemDelegateForRow(kSeparatorRow, new SliderMarksSeparatorCell(tableView_));
    tableView_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    // Connected only after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would not hear these changes.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_, [this, life] {
        if (!life.expired())
            selectionDidChange();
    });
    auto* deleteShortcut = new QAction(tableView_);
    deleteShortcut->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // With widget scope the keys act only while the table itself has focus; in an open cell
    // editor, Delete and Backspace still edit the text instead of deleting the mark.
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    tableView_->addAction(deleteShortcut);
    QObject::connect(deleteShortcut, &QAction::triggered, tableView_, [this, life] {
        if (!life.expired())
            deleteButtonUsed();
    });

    const auto button = [page](const QString& title, qint64 type = 0) { return ItemInsp::makeButton(page, title, type); };
    addButton_ = button(QStringLiteral("+"));
    deleteButton_ = button(QStringLiteral("-"));
    autoSpaceMarksButton_ = button(QStringLiteral("Space Evenly"));
    lockMarksButton_ = button(QStringLiteral("Lock Marks"), 1);
    learn_ = ItemInsp::makeLearnControls(page, life, [this] { detectButtonUsed(); }, [this](int kind) { run_->setDetectKind(kind); });
    echoItemsButton_ = new MixedStateButton(QStringLiteral("Echo"), page);
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{deleteButton_, addButton_, autoSpaceMarksButton_})
        c->setPreventClickInspect(true);
    lockMarksButton_->setIntValue(SliderUIObjectMarkList::lockedFlag() ? 1 : 0, false);
    addButton_->setAction(CellInsp::mainAction(life, [this] { newButtonUsed(); }));
    deleteButton_->setAction(CellInsp::mainAction(life, [this] { deleteButtonUsed(); }));
    autoSpaceMarksButton_->setAction(CellInsp::mainAction(life, [this] { autoSpaceButtonUsed(); }));
    lockMarksButton_->setAction(CellInsp::mainAction(life, [this] { marksButtonUsed(); }));
    QObject::connect(echoItemsButton_.data(), &QCheckBox::clicked, page, [this, life] {
        if (!life.expired())
            echoItemsButtonUsed();
    });

    ItemInsp::placeTableAndLearnRow(grid, tableView_, addButton_, deleteButton_, learn_);
    grid->addWidget(echoItemsButton_, 2, 0, 1, 2);
    grid->addWidget(autoSpaceMarksButton_, 2, 2, 1, 2);
    grid->addWidget(lockMarksButton_, 2, 4);
    // Comes last because the description is applied to the buttons and learn controls created
    // above.
    setUIItemDescription(owner_.uiItemDescription());
}

void SliderInspectorMarksController::setUIItemDescription(const QString& description)
{
    _describeLearnTab(description, "Marks", {addButton_, deleteButton_, autoSpaceMarksButton_});
}

// ---------------------------------------------------------------- table

int SliderInspectorMarksController::numberOfRows() const
{
    const auto slider = _slider();
    if (!slider)
        return 0;
    // Range detection needs just the row that carries the prompt from objectValue. Code that
    // selects a mark row must therefore do so before the range starts, or the row lies outside the
    // table.
    if (run_->detectingRange())
        return 1;
    return kFirstMarkRow + int(slider->markArray().size());
}

// Returns null for the separator, for a row past the last mark and for -1 (no selection), so
// callers can pass selectedRow() unchecked. It ignores range detection: row 0 still means the
// next-mark receiver while the table shows the prompt.
std::shared_ptr<PLNodeReceiver> SliderInspectorMarksController::_receiverForRow(int row, const SliderUIObject& slider)
{
    switch (row) {
    case 0: return slider.marks().nextReceiver();
    case 1: return slider.marks().prevReceiver();
    case 2: return slider.marks().randomReceiver();
    case 3: return slider.marks().indexReceiver();
    case 4: return slider.marks().floatReceiver();
    default: break;
    }
    const qint64 index = _markIndexForRow(row, slider);
    if (index < 0)
        return nullptr;
    const auto mark = slider.markArray().value(index);
    return mark ? mark->nodeReceiver() : nullptr;
}

// Subtracts the rows above the marks: kFirstMarkRow + 2 is mark 2 if the slider has at least three
// marks. Navigation rows and the separator give a negative difference and so kNotFound.
qint64 SliderInspectorMarksController::_markIndexForRow(int row, const SliderUIObject& slider)
{
    const qint64 index = qint64(row) - kFirstMarkRow;
    return index >= 0 && index < slider.markArray().size() ? index : kNotFound;
}

QVariant SliderInspectorMarksController::objectValue(int column, int row) const
{
    const auto slider = _slider();
    if (!slider || row < 0)
        return {};
    if (run_->detectingRange()) {
        if (row == 0 && column == PathColumn)
            return run_->hasFirstCorner() ? QStringLiteral("Detect: Press Top-Right") : QStringLiteral("Detect: Press Top-Left");
        return {};
    }
    if (row == kSeparatorRow)
        return {};
    if (row < kNavigationRows && column == ValColumn)
        return kNavigationNames.at(row);
    if (column == ValColumn) {
        const qint64 index = _markIndexForRow(row, *slider);
        const auto mark = index >= 0 ? slider->markArray().value(index) : nullptr;
        // Ten significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and a third as
        // 0.3333333333. The shown text can thus be less exact than the stored value.
        return mark ? QVariant(QString::number(mark->markValue(), 'g', 10)) : QVariant();
    }
    const auto rxr = _receiverForRow(row, *slider);
    if (!rxr)
        return {};
    if (column == PathColumn)
        return rxr->srcString();
    if (column == EnabledColumn)
        return rxr->enabled() ? 1 : 0;
    return {};
}

bool SliderInspectorMarksController::shouldEditCell(int column, int row) const
{
    if (row == kSeparatorRow || run_->detectingRange())
        return false;
    return !(row < kNavigationRows && column == ValColumn);
}

// Each column has its own undoable edit. An address or enabled edit works on any receiver row, a
// value edit only on a mark. Text that yields no number changes nothing and falls through to the
// reload, which puts the old value back in the cell.
void SliderInspectorMarksController::setObjectValue(const QVariant& value, int column, int row)
{
    const auto slider = _slider();
    if (!value.isValid() || value.isNull() || !slider || !shouldEditCell(column, row))
        return;
    const auto rxr = _receiverForRow(row, *slider);
    if (!rxr)
        return;
    const std::vector<std::shared_ptr<PLNodeReceiver>> receivers{rxr};
    if (column == PathColumn) {
        CellInsp::editWithUndo<PLNodeReceiver, ItemInsp::SourceState>(QStringLiteral("Mark Receiver Address"), receivers, ItemInsp::readSource, ItemInsp::writeSource,
                                                            ItemInsp::SourceState{value.toString(), true});
    } else if (column == EnabledColumn) {
        CellInsp::editWithUndo<PLNodeReceiver, bool>(QStringLiteral("Mark Receiver Enabled"), receivers, [](PLNodeReceiver& r) { return r.enabled(); },
                                                     [](PLNodeReceiver& r, const bool& on) { r.setEnabled(on); }, value.toInt() == 1);
    } else if (column == ValColumn) {
        const auto mark = slider->markArray().value(_markIndexForRow(row, *slider));
        const auto number = mark ? CellInsp::numberForTypedText(value.toString()) : std::nullopt;
        if (number) {
            CellInsp::editWithUndo<SliderUIObjectMark, double>(QStringLiteral("Mark Value"), {mark}, [](SliderUIObjectMark& m) { return m.markValue(); },
                                                               [](SliderUIObjectMark& m, const double& v) { m.setMarkValue(v); }, *number);
            // selectedRow() is read here, before the deferred reload, so the reload can tell
            // whether the user has moved on since the edit.
            _reloadAfterCommitSelectingMark(mark, selectedRow());
            return;
        }
    }
    reloadTable();
}

// Finds the mark again by identity, because its index may differ after a value change. The reload
// waits for a later turn of the main queue, as the caller still runs inside the table's commit of
// the edit. If the selection changed meanwhile, the user's newer choice wins; if the mark is gone,
// only the reload happens.
void SliderInspectorMarksController::_reloadAfterCommitSelectingMark(const std::weak_ptr<SliderUIObjectMark>& mark, int selectionAtEdit)
{
    std::weak_ptr<char> life = life_;
    runOnMain([this, life, mark, selectionAtEdit] {
        if (life.expired() || !tableView_)
            return;
        const bool unchanged = selectedRow() == selectionAtEdit;
        reloadTable();
        const auto m = mark.lock();
        const auto slider = _slider();
        if (!unchanged || !m || !slider)
            return;
        const int row = _rowForMarkIndex(slider->markArray().indexOf(m));
        latentTableSelectionIndex_ = row;
        selectRow(row);
    });
}

void SliderInspectorMarksController::selectRow(int row)
{
    ItemInsp::selectTableRow(tableView_, row, numberOfRows());
}

void SliderInspectorMarksController::selectionDidChange()
{
    const int row = selectedRow();
    // The separator can still become the current selection by other routes, and it stands for
    // nothing to inspect, so the selection is cleared. During range detection the layout has no
    // separator, and the test is skipped.
    if (row == kSeparatorRow && !run_->detectingRange()) {
        selectRow(-1);
        return;
    }
    latentTableSelectionIndex_ = row;
    pushTableSelectionToInspector();
}

// Restores the remembered row after the table's contents changed. With nothing remembered (-1) it
// takes row 0. A row that no longer exists selects nothing: with 7 rows left, a remembered 8 gives
// an empty selection rather than the last row.
void SliderInspectorMarksController::popLatentTableSelectionIndex()
{
    const int row = latentTableSelectionIndex_ < 0 ? 0 : latentTableSelectionIndex_;
    CellInspTableModel::selectRowsQuietly(tableView_, row < numberOfRows() && row != kSeparatorRow ? QList<int>{row} : QList<int>{});
}

// Keeps at most one thing inspected: setting a navigation receiver clears the mark and the other
// way round. With no selection, or during range detection, _markIndexForRow or the explicit
// kNotFound clears both.
void SliderInspectorMarksController::pushTableSelectionToInspector()
{
    const auto slider = _slider();
    if (!slider)
        return;
    const int row = selectedRow();
    if (row >= 0 && row < kNavigationRows && !run_->detectingRange()) {
        slider->marks().inspectReceiverAtIndex(row);
        slider->marks().inspectMarkAtIndex(kNotFound);
    } else {
        slider->marks().inspectMarkAtIndex(run_->detectingRange() ? kNotFound : _markIndexForRow(row, *slider));
        slider->marks().inspectReceiverAtIndex(kNotFound);
    }
}

void SliderInspectorMarksController::hideFromInspectors()
{
    // Asks the owner for its first inspected object instead of using _slider(), which answers only
    // when exactly one is inspected; the marks are thus cleared even when several sliders are
    // inspected.
    if (const auto slider = std::dynamic_pointer_cast<SliderUIObject>(owner_.ownerInspector().firstInspectedObject())) {
        slider->marks().inspectMarkAtIndex(kNotFound);
        slider->marks().inspectReceiverAtIndex(kNotFound);
    }
}

void SliderInspectorMarksController::hardwareLearnSelectFirstRow()
{
    if (selectedRow() < 0 && numberOfRows() > 0)
        selectRow(0);
}

void SliderInspectorMarksController::selectAndScrollToNewMark(const std::shared_ptr<SliderUIObjectMark>& mark)
{
    const auto slider = _slider();
    if (!slider || !mark)
        return;
    const int row = _rowForMarkIndex(slider->markArray().indexOf(mark));
    // Set before the reload, since popLatentTableSelectionIndex selects from it; otherwise the
    // earlier row would come back instead of the new mark.
    latentTableSelectionIndex_ = row;
    owner_.setTablesNeedRefresh(true);
    reloadTable();
    if (tableView_ && row >= 0 && row < numberOfRows())
        tableView_->scrollTo(model_->index(row, 0));
}

// ---------------------------------------------------------------- actions

void SliderInspectorMarksController::newButtonUsed()
{
    const auto slider = _slider();
    const auto mark = slider ? slider->createNewMark() : nullptr;
    if (!mark)
        return;
    // The empty snapshot is never loaded: the first undo finds the mark alive and takes a fresh
    // one, including edits made since.
    registerMarkStep(QStringLiteral("Add Mark"), slider, mark, {}, mark->markValue());
    selectAndScrollToNewMark(mark);
}

// Runs on a later turn of the main queue and reads the selection there, so it deletes the mark
// selected at that time. Navigation rows map to no index and are left alone.
void SliderInspectorMarksController::deleteButtonUsed()
{
    std::weak_ptr<char> life = life_;
    runOnMain([this, life] {
        const auto slider = life.expired() ? nullptr : _slider();
        if (!slider)
            return;
        const qint64 index = _markIndexForRow(selectedRow(), *slider);
        const auto mark = index >= 0 ? slider->markArray().value(index) : nullptr;
        if (!mark)
            return;
        // Snapshot and value are taken before the deletion, as they are what undo rebuilds the
        // mark from.
        const QVariantMap snapshot = mark->createSnapshot();
        const double value = mark->markValue();
        slider->marks().deleteAtIndex(index);
        registerMarkStep(QStringLiteral("Delete Mark"), slider, {}, snapshot, value);
        owner_.setTablesNeedRefresh(true);
        reloadTable();
    });
}

void SliderInspectorMarksController::marksButtonUsed()
{
    // No slider is needed: the lock is one flag for the marks of all sliders, which is why
    // refresh() reads it again.
    if (!lockMarksButton_)
        return;
    if (lockMarksButton_->intValue() != 0)
        SliderUIObjectMarkList::setEveryMarkLocked(true);
    else
        SliderUIObjectMarkList::setEveryMarkLocked(false);
}

void SliderInspectorMarksController::autoSpaceButtonUsed()
{
    const auto slider = _slider();
    if (!slider)
        return;
    CellInsp::KeptValues<SliderUIObjectMark, double> kept{{}, [](SliderUIObjectMark& m) { return m.markValue(); },
                                                          [](SliderUIObjectMark& m, const double& v) { m.setMarkValue(v); }};
    // The old values are collected before autoSpace() overwrites them, each paired with its mark
    // and not its index, so undo does not depend on the order.
    for (const auto& mark : slider->markArray())
        if (mark)
            kept.values.emplace_back(mark, mark->markValue());
    slider->marks().autoSpace();
    CellInsp::registerRestore(QStringLiteral("Space Marks Evenly"), std::move(kept));
    reloadTable();
}

void SliderInspectorMarksController::echoItemsButtonUsed()
{
    const auto slider = _slider();
    if (!slider || !echoItemsButton_)
        return;
    // Covers the marks only; the five navigation receivers keep their own echo setting.
    QList<std::shared_ptr<BoolNodeReceiver>> receivers;
    for (const auto& mark : slider->markArray())
        if (mark)
            receivers << mark->nodeReceiver();
    if (!receivers.isEmpty())
        ItemInsp::setEchoOfAll(receivers, echoItemsButton_->intValue() != 0);
    owner_.setTablesNeedRefresh(true);
}

void SliderInspectorMarksController::oscNodeChosen(const QString& address)
{
    const auto slider = _slider();
    const auto rxr = slider ? _receiverForRow(selectedRow(), *slider) : nullptr;
    if (!rxr)
        return;
    CellInsp::editWithUndo<PLNodeReceiver, ItemInsp::SourceState>(QStringLiteral("Mark Receiver Address"), {rxr}, ItemInsp::readSource, ItemInsp::writeSource,
                                                        ItemInsp::chosenSource(address));
    reloadTable();
}

// ---------------------------------------------------------------- learning

void SliderInspectorMarksController::detectButtonUsed()
{
    if (_detectTurnedOff())
        return;
    const auto slider = _slider();
    if (!slider) {
        learn_.switchOff();
        return;
    }
    const int style = learn_.style();
    run_->setDetectKind(learn_.kind());
    // Single style learns the selected row, which may be a navigation receiver, and switches the
    // button off at once because nothing follows the one press. The target is looked up before the
    // run starts, and no target means no run.
    if (style == DetectStyleSingle) {
        if (selectedRow() < 0)
            selectRow(0);
        const auto target = _receiverForRow(selectedRow(), *slider);
        learn_.switchOff();
        if (!target)
            return;
        run_->start(DetectStyleSingle);
        startDetectOfKind(*target, learn_.kind());
    } else {
        if (slider->markArray().isEmpty()) {
            learn_.switchOff();
            return;
        }
        // The other styles fill marks in order, so they need at least one and begin at the first.
        // The row is selected before start(), because a range detection cuts numberOfRows() to 1
        // and the mark row could no longer be selected.
        if (selectedRow() != kFirstMarkRow)
            selectRow(kFirstMarkRow);
        run_->start(style);
    }
    reloadTable();
}

void SliderInspectorMarksController::applyDetectionOnMain(const SliderMarkDetection& detection)
{
    if (!tableView_)
        return;
    const auto slider = _slider();
    const auto marks = slider ? slider->markArray() : QList<std::shared_ptr<SliderUIObjectMark>>();
    qint64 current = slider ? _markIndexForRow(selectedRow(), *slider) : kNotFound;
    // A press learned with no mark row selected goes to mark 0. This is skipped while a range is
    // being detected, when the only row is the prompt.
    if (current < 0 && !marks.isEmpty() && !detection.detectingRange) {
        selectRow(kFirstMarkRow);
        current = 0;
    }
    if (!slider || !run_->isDetectRxr(detection.rxr)) {
        reloadTable();
        return;
    }
    // The learn helper counts in mark indexes, so the callback turns the next index back into a
    // table row. _learningDone() stops the run and switches the button off after the last mark.
    ItemInsp::applyLearnRecord(
        detection, marks, current, [this](qint64 next) { selectRow(_rowForMarkIndex(next)); }, _learningDone(), owner_);
    reloadTable();   // after the first corner the prompt moves on
}

// ---------------------------------------------------------------- refresh

void SliderInspectorMarksController::refresh()
{
    tabPage();
    const auto slider = _slider();
    // Learning belongs to the slider it was started on. When the inspected slider changes, or
    // there is no longer exactly one, it stops, so a later press does not land on another slider's
    // marks.
    if (slider.get() != lastInspectedObj_) {
        _stopDetect();
        learn_.switchOff();
    }
    lastInspectedObj_ = slider.get();
    reloadTable();
    if (lockMarksButton_)
        lockMarksButton_->setIntValue(SliderUIObjectMarkList::lockedFlag() ? 1 : 0, false);
    if (slider && echoItemsButton_) {
        QList<std::shared_ptr<BoolNodeReceiver>> receivers;
        for (const auto& mark : slider->markArray())
            if (mark && mark->nodeReceiver())
                receivers << mark->nodeReceiver();
        // Sums up the echo settings of all marks in one button, which can also show a mixed state
        // when they differ.
        echoItemsButton_->setIntValue(ItemInsp::commonEchoState(receivers));
    }
}
