/*
 * Builds and runs an inspector page that limits a cue value data source either to a range with a
 * minimum and maximum or to an editable list of possible values. The widgets are created once, on
 * first request; after that, refresh() copies the data source into them, and the button, field and
 * table handlers write edits back. The data source is looked up again on each call instead of
 * being cached, so a handler acts on the one the inspector reports at that moment. The table keeps
 * no list of its own here: its model reads and writes through callbacks into this object, so code
 * that changes the list must reload the table afterwards.
 */
#include "plugins/cues/CVDSInspValsController.h"

#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "plugins/cues/CueValueDataSourceInsp.h"
#include "plugins/cues/CuesInspRules.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValueDataSource.h"
#include "plugins/cues/models/CueValueDataSourceDelegateProtocol.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

CVDSInspectorValsController::CVDSInspectorValsController(CueValueDataSourceInspector& inspector) : inspector_(inspector) {}

// The life token goes first, so the weak copies held by the widget callbacks have expired before
// the page and its children are torn down.
CVDSInspectorValsController::~CVDSInspectorValsController()
{
    life_.reset();
    delete page_.data();
}

std::shared_ptr<CueValueDataSource> CVDSInspectorValsController::_dataSource() const
{
    return inspector_.firstDataSource();
}

// Creates the page on the first call and returns the same widget on later ones. The controls stay
// unfilled until refresh() runs, which itself does nothing before the page exists.
QWidget* CVDSInspectorValsController::page()
{
    if (page_)
        return page_;
    page_ = new QWidget;
    auto* grid = new QGridLayout(page_);
    std::weak_ptr<void> life = life_;
    // Wraps a handler as a button action and passes along the weak life token, so the action
    // doesn't keep the controller alive.
    auto act = [this, life](auto fn) { return CellInsp::mainAction(life, [this, fn] { fn(this); }); };

    modeButton_ = new PLPopUpButton(page_);
    modeButton_->setObjectName(QStringLiteral("modeButton"));
    modeButton_->addItemsWithTitles({QStringLiteral("Range of Values"), QStringLiteral("Possible Values")});
    modeButton_->setPreventClickInspect(true);
    modeButton_->setAction(act([](CVDSInspectorValsController* c) { c->modeButtonUsed(); }));
    grid->addWidget(modeButton_, 0, 0, 1, 2);

    modeTabView_ = new QStackedWidget(page_);
    auto* range = new QWidget(modeTabView_);
    auto* rangeGrid = new QGridLayout(range);
    auto check = [&](const QString& title, const char* name) {
        auto* box = new QCheckBox(title, range);
        box->setObjectName(QString::fromLatin1(name));
        // Qt emits clicked for user clicks but not for setChecked(), so refresh() can tick or
        // clear these boxes without writing back to the data source.
        QObject::connect(box, &QCheckBox::clicked, box, [this, life, box] {
            if (!life.expired())
                rangeButtonUsed(box);
        });
        return box;
    };
    auto field = [&](const char* name) {
        auto* f = new PLNSTextField(range);
        f->setObjectName(QString::fromLatin1(name));
        f->setAction([this, life](PLNSTextField* sender) {
            if (!life.expired())
                textFieldUsed(sender);
        });
        return f;
    };
    hasMinButton_ = check(QStringLiteral("Min"), "hasMinButton");
    minTextField_ = field("minTextField");
    hasMaxButton_ = check(QStringLiteral("Max"), "hasMaxButton");
    maxTextField_ = field("maxTextField");
    rangeGrid->addWidget(hasMinButton_, 0, 0);
    rangeGrid->addWidget(minTextField_, 0, 1);
    rangeGrid->addWidget(hasMaxButton_, 1, 0);
    rangeGrid->addWidget(maxTextField_, 1, 1);
    rangeGrid->setRowStretch(2, 1);
    modeTabView_->addWidget(range);

    auto* vals = new QWidget(modeTabView_);
    auto* valsGrid = new QGridLayout(vals);
    tableView_ = new PLNSTableView(vals);
    tableView_->setObjectName(QStringLiteral("possibleValsTableView"));
    CellInspTableModel::Source source;
    source.rows = [this] { return numberOfRows(); };
    source.value = [this](int column, int row) { return objectValue(column, row); };
    source.setValue = [this](const QVariant& value, int column, int row) { setObjectValue(value, column, row); };
    source.dragType = QString::fromLatin1(kPossibleValDragType);
    source.writeRow = [this](int row) { return writeRow(row); };
    source.acceptDrop = [this](const QMimeData* data, int row) { return acceptDrop(data, row); };
    model_ = new CellInspTableModel({QStringLiteral("Value")}, std::move(source), tableView_);
    model_->setEditableColumns({0});
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    tableView_->setDragDropMode(QAbstractItemView::DragDrop);
    // With overwrite mode off, a drop lands between rows instead of replacing the row under the
    // cursor, which suits reordering.
    tableView_->setDragDropOverwriteMode(false);
    tableView_->setDefaultDropAction(Qt::MoveAction);
    tableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* deleteKey = new QAction(tableView_);
    deleteKey->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Limits the shortcut to when the table itself has focus. While a cell editor is open, Delete
    // and Backspace edit its text instead of removing rows.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    tableView_->addAction(deleteKey);
    QObject::connect(deleteKey, &QAction::triggered, tableView_, [this, life] {
        if (!life.expired())
            deleteButtonUsed();
    });
    addButton_ = new PLButton(vals);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setTitle(QStringLiteral("+"));
    addButton_->setPreventClickInspect(true);
    addButton_->setAction(act([](CVDSInspectorValsController* c) { c->newButtonUsed(); }));
    deleteButton_ = new PLButton(vals);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setTitle(QStringLiteral("-"));
    deleteButton_->setPreventClickInspect(true);
    deleteButton_->setAction(act([](CVDSInspectorValsController* c) { c->deleteButtonUsed(); }));
    valsGrid->addWidget(tableView_, 0, 0, 1, 2);
    valsGrid->addWidget(addButton_, 1, 0);
    valsGrid->addWidget(deleteButton_, 1, 1);
    // Stack order must match the pop-up's item order: 0 is the range, 1 the possible values.
    // refresh() and modeButtonUsed() use one index for both.
    modeTabView_->addWidget(vals);
    grid->addWidget(modeTabView_, 1, 0, 1, 2);
    return page_;
}

void CVDSInspectorValsController::refresh()
{
    const auto ds = _dataSource();
    if (!ds || !page_)
        return;
    // While this is set, modeButtonUsed() ignores calls, so filling the controls can't be taken
    // for a user's choice.
    refreshing_ = true;
    const std::int64_t type = ds->type();
    const CuesInspRules::RangeControls controls = CuesInspRules::rangeControls(type);
    modeButton_->setEnabled(controls.modeEnabled);
    // A type that doesn't allow the mode choice shows the range page, even if its data source has
    // usePossibleVals() set. The stored flag is left alone.
    const int mode = controls.modeEnabled && ds->usePossibleVals() ? 1 : 0;
    if (controls.modeEnabled)
        modeButton_->selectItemAtIndex(mode, false);
    else
        modeButton_->selectItemAtIndex(0, false);
    modeTabView_->setCurrentIndex(mode);
    for (QCheckBox* box : {hasMinButton_.data(), hasMaxButton_.data()})
        box->setEnabled(controls.rangeEnabled);
    for (PLNSTextField* f : {minTextField_.data(), maxTextField_.data()})
        f->setEnabled(controls.rangeEnabled);
    // Where the type has no range, the boxes appear cleared whatever the data source holds; only
    // the display changes.
    hasMinButton_->setChecked(controls.rangeEnabled && ds->hasMin());
    hasMaxButton_->setChecked(controls.rangeEnabled && ds->hasMax());
    minTextField_->setStringValue(CuesInspRules::rangeFieldText(type, ds->minVal()));
    maxTextField_->setStringValue(CuesInspRules::rangeFieldText(type, ds->maxVal()));
    _reloadTable();
    refreshing_ = false;
}

void CVDSInspectorValsController::_reloadTable()
{
    if (model_)
        model_->reload(tableView_);
}

int CVDSInspectorValsController::numberOfRows() const
{
    const auto ds = _dataSource();
    return ds ? int(ds->possibleVals().size()) : 0;
}

QVariant CVDSInspectorValsController::objectValue(int column, int row) const
{
    (void)column;
    const auto ds = _dataSource();
    return ds ? QVariant(ds->displayTitleForPossibleValAtIndex(row)) : QVariant();
}

// Converts the typed text to the data source's type, replaces that entry in a copy of the list and
// sets the whole list back.
void CVDSInspectorValsController::setObjectValue(const QVariant& value, int column, int row)
{
    (void)column;
    const auto ds = _dataSource();
    if (!ds)
        return;
    const QString text = value.toString();
    QVariant entry;
    switch (ds->type()) {
    case CueTypes::String: entry = text; break;
    case CueTypes::Index: entry = text.trimmed().toInt(); break;   // a non-number stores 0
    case CueTypes::Float: {
        // Text that doesn't parse gives 0. The finite check also turns "nan", "inf" and values too
        // large for a float, such as "1e50", into 0.
        const float f = text.trimmed().toFloat();
        entry = std::isfinite(f) ? f : 0.0f;
        break;
    }
    default: return;
    }
    QVariantList vals = ds->possibleVals();
    // Rejects a row that is outside the current list, which may have changed length since the edit
    // began.
    if (row < 0 || row >= vals.size())
        return;
    vals[row] = entry;
    ds->setPossibleVals(vals);   // rebuilds the pop-up and tells the delegate with the old list
    _reloadTable();
}

void CVDSInspectorValsController::newButtonUsed()
{
    if (const auto ds = _dataSource()) {
        ds->addPossibleVal();
        _reloadTable();
    }
}

// Serves both the button and the delete keys. The selected rows are passed in one call, so every
// index refers to the list before deletion; removing row 1 on its own would turn row 3 into row 2.
void CVDSInspectorValsController::deleteButtonUsed()
{
    const auto ds = _dataSource();
    if (!ds)
        return;
    QList<qsizetype> rows;
    for (int row : CellInspTableModel::selectedRows(tableView_))
        rows.append(row);
    ds->deletePossibleValsAtIndexes(rows);
    _reloadTable();
}

void CVDSInspectorValsController::modeButtonUsed()
{
    const auto ds = _dataSource();
    if (!ds || refreshing_)
        return;
    const bool possible = modeButton_->indexOfSelectedItem() == 1;
    modeTabView_->setCurrentIndex(possible ? 1 : 0);
    ds->setUsePossibleVals(possible);
}

void CVDSInspectorValsController::rangeButtonUsed(QCheckBox* sender)
{
    const auto ds = _dataSource();
    if (!ds)
        return;
    if (sender == hasMinButton_)
        ds->setHasMin(sender->isChecked());
    else if (sender == hasMaxButton_)
        ds->setHasMax(sender->isChecked());
}

// Unparsable or non-finite text is stored as 0. Parsing happens at float precision before
// widening, so "0.1" is stored as roughly 0.100000001.
void CVDSInspectorValsController::textFieldUsed(PLNSTextField* sender)
{
    const auto ds = _dataSource();
    if (!ds || !sender)
        return;
    bool ok = false;
    const float v = sender->stringValue().trimmed().toFloat(&ok);
    const double value = ok && std::isfinite(v) ? double(v) : 0.0;
    if (sender == minTextField_)
        ds->setMinVal(value);
    else if (sender == maxTextField_)
        ds->setMaxVal(value);
}

// Puts only the row number into the drag data, not the value; acceptDrop() looks the entry up in
// the list as it is when dropped.
QMimeData* CVDSInspectorValsController::writeRow(int row) const
{
    if (row < 0)
        return nullptr;
    const QByteArray archive = PLKeyedArchive::archivedDataWithRootObject(QVariant(qulonglong(row)));
    if (archive.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kPossibleValDragType), archive);
    return data;
}

// Moves one entry within the list. Returns true only if the order changed; a refused drop leaves
// the data source untouched.
bool CVDSInspectorValsController::acceptDrop(const QMimeData* data, int row)
{
    const auto ds = _dataSource();
    const QString type = QString::fromLatin1(kPossibleValDragType);
    if (!ds || !data || !data->hasFormat(type))
        return false;
    const QVariant dragged = PLKeyedArchive::unarchiveObjectWithData(data->data(type));
    bool ok = false;
    const qlonglong s = dragged.toLongLong(&ok);
    QVariantList vals = ds->possibleVals();
    const int count = int(vals.size());
    // A row of another list, or past the end of this one, is no row to move.
    if (!ok || s < 0 || s >= count)
        return false;
    // The upper limit is count, not count - 1, because a drop may fall after the last row.
    const int r = std::clamp(row, 0, count);
    const int to = CellInsp::dropDestination(int(s), r, count);
    if (to < 0 || to == s)
        return false;
    // The destination is the entry's index after the move: in A B C D, moving 0 to 2 gives B C A
    // D. That same index then selects the moved row below.
    vals.move(int(s), to);
    ds->setPossibleVals(vals);   // cues follow their values through the delegate
    _reloadTable();
    CellInspTableModel::selectRowQuietly(tableView_, to);
    return true;
}
