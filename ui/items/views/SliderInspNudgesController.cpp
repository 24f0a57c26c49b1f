/*
 * Shows a slider's nudges as a one-column table whose rows are live cell widgets, and turns edits
 * there into undoable changes. Each cell holds its nudge weakly and drops an edit unless that
 * nudge's slider is still inspected. The controller rebuilds the cells on reload, and its row
 * actions ask the cell which nudge it shows, so they hit what the user sees. Learned presses come
 * in through applyDetectionOnMain and are matched against lastInspectedObj_, which refreshTable
 * updates. A refresh during typing is declined, and declined_ then holds off selection changes
 * until one succeeds.
 */
#include "ui/items/views/SliderInspNudgesController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectNudge.h"
#include "ui/workspace/InspObject.h"

#include <QApplication>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <atomic>
#include <cmath>

namespace {

const QString kRedrawTables = QStringLiteral("PLRedrawTablesNotification");
// Second entry in the drag data, holding the id of the table that began the drag. The row number
// alone would also fit a drag from another nudges table.
const QString kOriginFormat = QStringLiteral("application/x-mirx-nudge-table");

// SourceIn keeps the icon's alpha and replaces its colour, so the shape survives the tint. An icon
// that yields no pixmap is returned as it came.
QIcon tinted(const QIcon& icon, const QColor& color)
{
    QPixmap pm = icon.pixmap(QSize(12, 12));
    if (pm.isNull())
        return icon;
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    p.end();
    return QIcon(pm);
}

// Gives each controller its own id within the process: the first gets "1", the next "2".
QByteArray nextDragOrigin()
{
    static std::atomic<int> counter{0};
    return QByteArray::number(++counter);
}

// Moves the nudge to the index, with an undo step that moves it back.
void moveNudgeWithUndo(const std::shared_ptr<SliderUIObject>& slider, const std::shared_ptr<SliderUIObjectNudge>& nudge, qint64 to)
{
    // The old index must be read before the move. Moving a nudge from 3 to 1 registers a step back
    // to 3, and running that step registers one to 1 again. A nudge that is not in the list gives
    // -1, and its step then does nothing.
    const qint64 from = slider->nudgeArray().indexOf(nudge);
    slider->moveNudge(nudge, to);
    // Weak pointers keep the undo step from holding the slider or nudge alive; if either is gone,
    // the step does nothing.
    std::weak_ptr<SliderUIObject> ws = slider;
    std::weak_ptr<SliderUIObjectNudge> wn = nudge;
    CellInsp::registerUndoStep(QStringLiteral("Move Nudge"), [ws, wn, from] {
        const auto s = ws.lock();
        const auto n = wn.lock();
        if (s && n && from >= 0)
            moveNudgeWithUndo(s, n, from);
    });
}

// A nudge made (alive) or deleted (snapshot): its undo step turns it the other way.
void registerNudgeStep(const QString& name, const std::weak_ptr<SliderUIObject>& slider, const std::weak_ptr<SliderUIObjectNudge>& made,
                       const QVariantMap& snapshot, qint64 index)
{
    // The direction is chosen when the step runs, not when it is registered: a nudge that is still
    // alive is deleted, otherwise one is built from the snapshot.
    CellInsp::registerUndoStep(name, [=] {
        const auto s = slider.lock();
        if (!s)
            return;
        if (const auto nudge = made.lock()) {
            // Snapshot and index are taken before the delete, because the opposite step needs both
            // to put the nudge back in its place.
            const QVariantMap snap = nudge->createSnapshot();
            const qint64 at = s->nudgeArray().indexOf(nudge);
            s->deleteNudge(nudge);
            registerNudgeStep(name, slider, {}, snap, at);
            return;
        }
        // The restored nudge is a new object, so the next step must be given this pointer and not
        // the old one. A negative index leaves the nudge where createNewNudge put it.
        const auto nudge = s->createNewNudge();
        if (!nudge)
            return;
        nudge->loadSnapshot(snapshot);
        if (index >= 0)
            s->moveNudge(nudge, index);
        registerNudgeStep(name, slider, nudge, snapshot, index);
    });
}

} // namespace

// ---------------------------------------------------------------- the cell view

SliderNudgeCellView::SliderNudgeCellView(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 2, 0);   // the free left edge is where a row drag starts
    row->setSpacing(3);
    amountField_ = new PLNSTextField(this);
    amountField_->setObjectName(QStringLiteral("amountField"));
    amountField_->setMaximumWidth(70);
    pathField_ = new PLNSTextField(this);
    pathField_->setObjectName(QStringLiteral("pathField"));
    pickerButton_ = new QToolButton(this);
    pickerButton_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    pickerButton_->setAutoRaise(true);
    enabledButton_ = new PLNSButton(this);
    row->addWidget(amountField_);
    row->addWidget(pathField_, 1);
    row->addWidget(pickerButton_);
    row->addWidget(enabledButton_);
    // Rows are 16 points high: small controls.
    QFont small = font();
    small.setPointSize(9);
    for (QWidget* w : std::initializer_list<QWidget*>{amountField_, pathField_, pickerButton_, enabledButton_}) {
        w->setFont(small);
        w->setFixedHeight(15);
    }
    // The untinted icon stays the base for every later tint.
    origPickerImage_ = pickerButton_->icon();
    amountField_->setAction([this](PLNSTextField*) { amountFieldUsed(); });
    pathField_->setAction([this](PLNSTextField*) { pathFieldUsed(); });
    // Qt sends clicked for user clicks but not for setChecked, so refreshWithNudge can set the box
    // without registering an edit.
    QObject::connect(enabledButton_.data(), &QCheckBox::clicked, this, [this] { enabledButtonUsed(); });
    QObject::connect(pickerButton_.data(), &QToolButton::clicked, this, [this] { pickerButtonUsed(); });
    QPointer<SliderNudgeCellView> self(this);
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(kRedrawTables, nullptr, [self](const PLNotification&) {
        if (self)
            self->tableRedrawNotification();
    }));
    // Starts blank and disabled until the controller assigns a nudge.
    refreshWithNudge(nullptr);
}

SliderNudgeCellView::~SliderNudgeCellView() = default;

// Writes six decimals in the user's locale, then trims. With a point as separator, 0.25 goes from
// "0.250000" to "0.25", and 100 from "100.000000" to "100." to "100"; the loop stops at the
// separator, so the integer's own zeros stay. Infinity and NaN give an empty string.
QString SliderNudgeCellView::_stringForAmount(double amount)
{
    if (!std::isfinite(amount))
        return QString();
    QString s = QLocale().toString(amount, 'f', 6);
    const QChar point = QLocale().decimalPoint().at(0);
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(1);
    }
    // A tiny negative amount such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0", so
    // the sign is dropped here.
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

// A field with keyboard focus keeps its text, so a refresh does not wipe out typing; the other
// controls follow the nudge at once. Code that gives a cell a different nudge must therefore move
// the focus away first. A null nudge blanks and disables the cell.
void SliderNudgeCellView::refreshWithNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge)
{
    nudge_ = nudge;
    const auto rxr = nudge ? nudge->nodeReceiver() : nullptr;
    if (!amountField_->hasFocus())
        amountField_->setStringValue(nudge ? _stringForAmount(nudge->nudgeAmount()) : QString());
    if (!pathField_->hasFocus())
        pathField_->setStringValue(rxr ? rxr->srcString() : QString());
    enabledButton_->setChecked(rxr && rxr->enabled());
    for (QWidget* w : std::initializer_list<QWidget*>{amountField_, pathField_, pickerButton_, enabledButton_})
        w->setEnabled(nudge != nullptr);
}

void SliderNudgeCellView::refreshWithPrompt(const QString& prompt)
{
    // Must come before the prompt is set, since it blanks the path field. It also drops the nudge,
    // so the edit actions find nothing to change while the prompt shows.
    refreshWithNudge(nullptr);
    pathField_->setStringValue(prompt);
}

void SliderNudgeCellView::setPickerTintColor(const QColor& color)
{
    // An unchanged colour returns early, so setting the tint on every rebuild does not redraw the
    // icon each time.
    if (!color.isValid() || origPickerImage_.isNull() || color == pickerTintColor_)
        return;
    pickerTintColor_ = color;
    pickerButton_->setIcon(tinted(origPickerImage_, color));
}

void SliderNudgeCellView::tableRedrawNotification()
{
    const QWidget* table = parentWidget();
    setPickerTintColor((table ? table : this)->palette().color(QPalette::Text));
}

// Gate for the edit actions: a null result means no nudge, no slider, or a slider that is not
// inspected. The controller's check decides when one is set; otherwise the slider's own inspected
// flag does.
std::shared_ptr<SliderUIObject> SliderNudgeCellView::_inspectedSliderOfNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge) const
{
    const auto slider = nudge ? nudge->slider() : nullptr;
    if (!slider)
        return nullptr;
    return (inspectedCheck_ ? inspectedCheck_(slider.get()) : slider->inspected()) ? slider : nullptr;
}

void SliderNudgeCellView::amountFieldUsed()
{
    const auto nudge = nudge_.lock();
    const auto slider = _inspectedSliderOfNudge(nudge);
    if (!slider)
        return;
    // Text that gives no finite number, or the amount already stored, registers no undo step. The
    // field is then rewritten from the nudge either way, so rejected text reverts and "0.50"
    // becomes "0.5".
    const auto number = CellInsp::numberForTypedText(amountField_->stringValue());
    if (number && std::isfinite(*number) && *number != nudge->nudgeAmount())
        CellInsp::editWithUndo<SliderUIObjectNudge, double>(QStringLiteral("Nudge Amount"), {nudge}, [](SliderUIObjectNudge& n) { return n.nudgeAmount(); },
                                                            [](SliderUIObjectNudge& n, const double& v) { n.setNudgeAmount(v); }, *number);
    amountField_->setStringValue(_stringForAmount(nudge->nudgeAmount()));
    slider->nudgeUpdated();
}

void SliderNudgeCellView::pathFieldUsed()
{
    const auto nudge = nudge_.lock();
    const auto slider = _inspectedSliderOfNudge(nudge);
    const auto rxr = slider ? nudge->nodeReceiver() : nullptr;
    if (!rxr)
        return;
    const QString text = pathField_->stringValue();
    // An empty field writes nothing, so the receiver keeps its source.
    if (!text.isEmpty())
        CellInsp::editWithUndo<PLNodeReceiver, ItemInsp::SourceState>(QStringLiteral("Nudge Receiver Address"), {rxr}, ItemInsp::readSource, ItemInsp::writeSource, ItemInsp::SourceState{text, true});
    slider->nudgeUpdated();
}

void SliderNudgeCellView::enabledButtonUsed()
{
    const auto nudge = nudge_.lock();
    const auto rxr = _inspectedSliderOfNudge(nudge) ? nudge->nodeReceiver() : nullptr;
    if (!rxr)
        return;
    // The box has already toggled when clicked arrives, so isChecked is the new state.
    CellInsp::editWithUndo<PLNodeReceiver, bool>(QStringLiteral("Nudge Receiver Enabled"), {rxr}, [](PLNodeReceiver& r) { return r.enabled(); },
                                                 [](PLNodeReceiver& r, const bool& on) { r.setEnabled(on); }, enabledButton_->isChecked());
}

void SliderNudgeCellView::pickerButtonUsed()
{
    const auto nudge = nudge_.lock();
    if (!_inspectedSliderOfNudge(nudge))
        return;
    // Remembers the nudge the menu was opened for. If a refresh gives the cell another nudge while
    // the menu is open, the chosen address still goes to this one.
    menuNudge_ = nudge;
    QPointer<SliderNudgeCellView> self(this);
    CellInsp::popUpReceiverMenu(this, pickerButton_->mapToGlobal(QPoint(0, pickerButton_->height())), [self](const QString& address) {
        if (self)
            self->oscNodeChosen(address);
    });
}

void SliderNudgeCellView::oscNodeChosen(const QString& address)
{
    const auto nudge = menuNudge_.lock();
    const auto slider = _inspectedSliderOfNudge(nudge);
    const auto rxr = slider ? nudge->nodeReceiver() : nullptr;
    if (!rxr)
        return;
    CellInsp::editWithUndo<PLNodeReceiver, ItemInsp::SourceState>(QStringLiteral("Nudge Receiver Address"), {rxr}, ItemInsp::readSource, ItemInsp::writeSource,
                                                        ItemInsp::chosenSource(address));
    slider->nudgeUpdated();
    // Redraws from nudge_, not menuNudge_, because the cell may show a different nudge by now.
    refreshWithNudge(nudge_.lock());
}

void SliderNudgeCellView::mousePressEvent(QMouseEvent* event)
{
    pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void SliderNudgeCellView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs the left button held, a payload maker, and a move of at least the platform's
    // start distance, summed over x and y. Smaller moves go to the base class, so a slightly shaky
    // click stays a click.
    if (!(event->buttons() & Qt::LeftButton) || !dragPayload_
        || (event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    QMimeData* data = dragPayload_();
    // No data means no drag, as when a range is being learned or the controller is gone.
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Returns only when the drag is over, so a drop on this table runs acceptDrop inside this
    // call.
    drag->exec(Qt::MoveAction);
}

// ---------------------------------------------------------------- the controller

// Learned presses arrive on a later turn of the main queue.
SliderInspectorNudgesController::SliderInspectorNudgesController(CellInspectorOwner& owner)
    : SliderInspLearnTab(owner, QStringLiteral("Slider Nudge Inspector 'Detect' Receiver"), true), dragOrigin_(nextDragOrigin())
{
}

SliderInspectorNudgesController::~SliderInspectorNudgesController()
{
    // Ends the run while this class's overrides still exist; once the base destructor is running,
    // a virtual call no longer reaches applyDetectionOnMain here.
    _endRun();
}

void SliderInspectorNudgesController::buildPage(QWidget& pageWidget, QGridLayout& gridLayout)
{
    QWidget* page = &pageWidget;
    QGridLayout* grid = &gridLayout;
    // Callbacks that may outlive the controller test this before they touch its members.
    const std::weak_ptr<void> life = life_;

    CellInspTableModel::Source source = _newTable(page, "nudgesTable");
    // The model supplies no text, because _rebuildCells lays a cell widget over each row.
    source.value = [](int, int) { return QVariant(); };
    source.dragType = QString::fromLatin1(kDragType);
    source.writeRow = [this](int row) { return writeRow(row); };
    source.acceptDrop = [this](const QMimeData* data, int row) { return acceptDrop(data, row); };
    model_ = new CellInspTableModel({QStringLiteral("Nudges")}, std::move(source), tableView_);
    tableView_->setModel(model_);
    tableView_->setCustomRowHeight(16);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setDragDropMode(QAbstractItemView::DragDrop);
    // With overwriting off, drops fall between rows, which suits acceptDrop: it reads its row as
    // an insertion gap.
    tableView_->setDragDropOverwriteMode(false);
    tableView_->setDefaultDropAction(Qt::MoveAction);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, tableView_, [this, life] {
        if (!life.expired())
            selectionDidChange();
    });

    const auto button = [page](const QString& title, qint64 type = 0) { return ItemInsp::makeButton(page, title, type); };
    addButton_ = button(QStringLiteral("+"));
    deleteButton_ = button(QStringLiteral("-"));
    loopButton_ = button(QStringLiteral("Loop"), 1);
    learn_ = ItemInsp::makeLearnControls(page, life, [this] { detectButtonUsed(); }, [this](int kind) { run_->setDetectKind(kind); });
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{addButton_, deleteButton_})
        c->setPreventClickInspect(true);
    addButton_->setAction(CellInsp::mainAction(life, [this] { newButtonUsed(); }));
    deleteButton_->setAction(CellInsp::mainAction(life, [this] { deleteButtonUsed(); }));
    loopButton_->setAction(CellInsp::mainAction(life, [this] { loopButtonUsed(); }));

    ItemInsp::placeTableAndLearnRow(grid, tableView_, addButton_, deleteButton_, learn_);
    grid->addWidget(loopButton_, 1, 5);
    // The buttons exist only from here on, so the owner's current description is applied now.
    setUIItemDescription(owner_.uiItemDescription());
}

void SliderInspectorNudgesController::setUIItemDescription(const QString& description)
{
    _describeLearnTab(description, "Nudge", {addButton_, deleteButton_});
}

// ---------------------------------------------------------------- table

int SliderInspectorNudgesController::numberOfRows() const
{
    const auto slider = _slider();
    if (!slider)
        return 0;
    // Learning a range replaces the list with one prompt row: a slider with eight nudges then
    // reports 1.
    return run_->detectingRange() ? 1 : int(slider->nudgeArray().size());
}

void SliderInspectorNudgesController::selectRow(int row)
{
    ItemInsp::selectTableRow(tableView_, row, numberOfRows());
}

SliderNudgeCellView* SliderInspectorNudgesController::cellViewForRow(int row) const
{
    // Checked against the model's own count, which can differ from numberOfRows until the table
    // reloads.
    if (!tableView_ || !model_ || row < 0 || row >= model_->rowCount())
        return nullptr;
    return dynamic_cast<SliderNudgeCellView*>(tableView_->indexWidget(model_->index(row, 0)));
}

void SliderInspectorNudgesController::_rebuildCells()
{
    if (!tableView_ || !model_)
        return;
    // Existing cells are reused and given their row's nudge again; only rows without a cell get a
    // new one.
    const auto slider = _slider();
    const auto nudges = slider ? slider->nudgeArray() : QList<std::shared_ptr<SliderUIObjectNudge>>();
    const bool range = run_->detectingRange();
    const QColor tint = tableView_->palette().color(QPalette::Text);
    const std::weak_ptr<char> life = life_;
    for (int row = 0; row < model_->rowCount(); ++row) {
        auto* cell = cellViewForRow(row);
        if (!cell) {
            cell = new SliderNudgeCellView;
            if (!cell) {
                PLLog("\t\terr: %s - no SliderNudgeCellView for column %s", __func__, "Nudges");
                continue;
            }
            // The view takes ownership of the cell here, which is why it is created without a
            // parent.
            tableView_->setIndexWidget(model_->index(row, 0), cell);
        }
        cell->setPickerTintColor(tint);
        // Bound to the row number, not to the nudge; acceptDrop later asks that row's cell for the
        // nudge.
        cell->setDragPayload([this, life, row]() -> QMimeData* { return life.expired() ? nullptr : writeRow(row); });
        cell->setInspectedCheck([this, life](const SliderUIObject* s) { return !life.expired() && owner_.ownerInspector().isInspecting(s); });
        if (range)
            cell->refreshWithPrompt(run_->hasFirstCorner() ? QStringLiteral("Detect: Press Top-Right") : QStringLiteral("Detect: Press Top-Left"));
        else
            cell->refreshWithNudge(nudges.value(row));
    }
}

std::shared_ptr<SliderUIObjectNudge> SliderInspectorNudgesController::_nudgeShownInRow(int row) const
{
    // Goes through the cell and not nudgeArray(), so an action hits the nudge on screen even if
    // the list has changed since the last reload.
    if (auto* cell = cellViewForRow(row))
        return cell->nudge();
    return nullptr;
}

bool SliderInspectorNudgesController::_isEditingInTable() const
{
    // Only a focused line edit inside the table counts as editing; focus on the table itself or on
    // a cell's button does not hold up a refresh.
    const QWidget* focus = QApplication::focusWidget();
    return focus && tableView_ && qobject_cast<const QLineEdit*>(focus) && tableView_->isAncestorOf(focus);
}

void SliderInspectorNudgesController::selectionDidChange()
{
    latentTableSelectionIndex_ = selectedRow();
    pushTableSelectionToInspector();
}

void SliderInspectorNudgesController::pushTableSelectionToInspector()
{
    if (declined_)
        return;
    const auto slider = _slider();
    if (!slider)
        return;
    const int row = selectedRow();
    // The prompt row of a range run is not a nudge, so row 0 sends kNotFound then. A row past the
    // end of the list does the same.
    slider->inspectNudgeAtIndex(!run_->detectingRange() && row >= 0 && row < slider->nudgeArray().size() ? row : kNotFound);
}

void SliderInspectorNudgesController::popLatentTableSelectionIndex()
{
    if (declined_)
        return;
    CellInspTableModel::selectRowsQuietly(tableView_, latentTableSelectionIndex_ >= 0 ? QList<int>{int(latentTableSelectionIndex_)} : QList<int>{});
}

void SliderInspectorNudgesController::hideFromInspectors()
{
    // Unlike pushTableSelectionToInspector this ignores declined_, so the inspected nudge is
    // cleared even while an edit holds up refreshes.
    if (const auto slider = std::dynamic_pointer_cast<SliderUIObject>(owner_.ownerInspector().firstInspectedObject()))
        slider->inspectNudgeAtIndex(kNotFound);
}

void SliderInspectorNudgesController::hardwareLearnSelectFirstRow()
{
    const auto slider = _slider();
    // Steps in only when nothing is selected, so the user's own choice stays.
    if (!declined_ && slider && selectedRow() < 0 && !slider->nudgeArray().isEmpty())
        selectRow(0);
}

void SliderInspectorNudgesController::selectAndScrollToNewNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge)
{
    const auto slider = _slider();
    if (!slider || !nudge)
        return;
    const qint64 index = slider->nudgeArray().indexOf(nudge);
    // Set before the reload, since this index is what popLatentTableSelectionIndex selects.
    latentTableSelectionIndex_ = int(index);
    owner_.setTablesNeedRefresh(true);
    reloadTable();
    // The bound is numberOfRows, not the nudge count: in a range run there is one row, and a new
    // nudge at index 4 has none to scroll to.
    if (tableView_ && index >= 0 && index < numberOfRows())
        tableView_->scrollTo(model_->index(int(index), 0));
}

QMimeData* SliderInspectorNudgesController::writeRow(int row) const
{
    // The prompt row cannot be dragged.
    if (run_->detectingRange())
        return nullptr;
    QMimeData* data = CellInsp::rowDragData(QString::fromLatin1(kDragType), row);
    if (data)
        data->setData(kOriginFormat, dragOrigin_);
    return data;
}

bool SliderInspectorNudgesController::acceptDrop(const QMimeData* data, int row)
{
    const auto slider = _slider();
    // Takes only drags begun in this table, and none while a range is being learned, when rows do
    // not stand for nudges.
    if (!slider || !data || data->data(kOriginFormat) != dragOrigin_ || run_->detectingRange())
        return false;
    const int dragged = CellInsp::draggedRow(data, QString::fromLatin1(kDragType));
    if (dragged < 0 || dragged >= numberOfRows())
        return false;
    const auto nudge = _nudgeShownInRow(dragged);
    const auto nudges = slider->nudgeArray();
    // The nudge's present index is used from here on, since it may differ from the dragged row
    // number if the list has changed.
    const qint64 from = nudge ? nudges.indexOf(nudge) : -1;
    if (from < 0)
        return false;
    // The drop row is a gap counted with the dragged nudge still in place, so a move down loses
    // one: from 1 into gap 4 lands at 3, while from 3 into gap 1 lands at 1. From 2 into gap 3
    // gives 2, which is no move and is refused.
    qint64 to = row - (from < row ? 1 : 0);
    to = std::clamp<qint64>(to, 0, nudges.size() - 1);
    if (to == from)
        return false;
    // Takes the focus out of any cell field, because a focused field would keep its old text when
    // the reload gives its row another nudge.
    if (tableView_)
        tableView_->setFocus();
    moveNudgeWithUndo(slider, nudge, to);
    latentTableSelectionIndex_ = to;
    reloadTable();
    selectRow(int(to));
    pushTableSelectionToInspector();
    return true;
}

// ---------------------------------------------------------------- actions

void SliderInspectorNudgesController::newButtonUsed()
{
    const auto slider = _slider();
    const auto nudge = slider ? slider->createNewNudge() : nullptr;
    if (!nudge)
        return;
    // The empty snapshot and -1 are never used while the nudge lives: undoing the add takes a
    // fresh snapshot and index first.
    registerNudgeStep(QStringLiteral("Add Nudge"), slider, nudge, {}, -1);
    selectAndScrollToNewNudge(nudge);
}

void SliderInspectorNudgesController::deleteButtonUsed()
{
    const auto slider = _slider();
    const auto nudge = slider ? _nudgeShownInRow(selectedRow()) : nullptr;
    if (!nudge)
        return;
    if (tableView_)
        tableView_->setFocus();   // ends any edit in the table first
    // Both must be read before the delete; afterwards the nudge has no index to go back to.
    const QVariantMap snapshot = nudge->createSnapshot();
    const qint64 index = slider->nudgeArray().indexOf(nudge);
    slider->deleteNudge(nudge);
    // The empty pointer makes the step's first run restore the nudge.
    registerNudgeStep(QStringLiteral("Delete Nudge"), slider, {}, snapshot, index);
    owner_.setTablesNeedRefresh(true);
    reloadTable();
}

void SliderInspectorNudgesController::loopButtonUsed()
{
    const auto slider = _slider();
    if (!slider || !loopButton_)
        return;
    CellInsp::editWithUndo<SliderUIObject, bool>(QStringLiteral("Nudge Loop"), {slider}, [](SliderUIObject& s) { return s.nudgeLoopFlag(); },
                                                 [](SliderUIObject& s, const bool& on) { s.setNudgeLoopFlag(on); }, loopButton_->intValue() != 0);
}

// ---------------------------------------------------------------- learning

void SliderInspectorNudgesController::detectButtonUsed()
{
    if (_detectTurnedOff())
        return;
    const auto slider = _slider();
    // With no nudge to learn for, the detect control is switched off again and no run starts.
    if (!slider || slider->nudgeArray().isEmpty()) {
        learn_.switchOff();
        return;
    }
    const int style = learn_.style();
    run_->setDetectKind(learn_.kind());
    if (style == DetectStyleSingle) {
        if (selectedRow() < 0)
            selectRow(0);
        learn_.switchOff();
        // An index of -1 gives a null nudge here, so learning does not start if no row could be
        // selected.
        const auto nudge = slider->nudgeArray().value(selectedRow());
        if (const auto rxr = nudge ? nudge->nodeReceiver() : nullptr)
            startDetectOfKind(*rxr, learn_.kind());
    } else {
        // Continuous and range learning begin at the first nudge. The row is selected before the
        // run starts, as a range run cuts the table to its prompt row.
        if (selectedRow() != 0)
            selectRow(0);
        run_->start(style);
    }
    reloadTable();
}

void SliderInspectorNudgesController::applyDetectionOnMain(const SliderNudgeDetection& detection)
{
    const auto slider = _slider();
    // A press arrives on a later turn, so it is dropped if the slider has changed since the last
    // refresh or the receiver is not one of this run's.
    if (!tableView_ || !slider || slider.get() != lastInspectedObj_ || !run_->isDetectRxr(detection.rxr))
        return;
    const auto nudges = slider->nudgeArray();
    qint64 current = selectedRow();
    // A continuous run without a valid selection takes the first nudge for this press.
    if (detection.detectingCont && (current < 0 || current >= nudges.size())) {
        selectRow(0);
        current = 0;
    }
    ItemInsp::applyLearnRecord(
        detection, nudges, current, [this](qint64 next) { selectRow(int(next)); }, _learningDone(), owner_);
    reloadTable();
}

// ---------------------------------------------------------------- refresh

bool SliderInspectorNudgesController::refreshTable()
{
    tabPage();
    const auto slider = _slider();
    // The last slider is kept as a bare pointer for comparison only. Two empty inspections in a
    // row count as the same.
    const bool sameSlider = slider.get() == lastInspectedObj_;
    if (_isEditingInTable()) {
        if (sameSlider)
            return false;
        // Another slider: the edit of the old one's nudge goes.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
    }
    // The run is stopped before lastInspectedObj_ moves on; otherwise a late press meant for the
    // old slider would pass the check in applyDetectionOnMain and be applied to the new one.
    if (!sameSlider) {
        _stopDetect();
        learn_.switchOff();
    }
    lastInspectedObj_ = slider.get();
    if (loopButton_)
        loopButton_->setIntValue(slider && slider->nudgeLoopFlag() ? 1 : 0, false);
    reloadTable();
    return true;
}

void SliderInspectorNudgesController::refresh()
{
    // Recomputed on every refresh, so the first one that goes through lets selection changes work
    // again.
    declined_ = !refreshTable();
    if (declined_)
        owner_.setTablesNeedRefresh(true);
}
