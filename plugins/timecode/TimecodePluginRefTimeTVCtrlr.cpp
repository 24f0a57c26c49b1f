/*
 * Shows the inspected engine's reference times in a table that can be filtered, edited in place
 * and reordered by dragging. The Qt model stores nothing: it answers from the controller's two
 * parallel lists, which a reload rebuilds from the engine. Edits and drops change the engine first
 * and then hand a reload to the main thread, so the view finishes its own commit or drop before
 * its rows change. Selection is carried across a reload by object, not by row, because rows shift
 * with filter and order. awakeFromNib has to run first; until then reloads and selection calls do
 * nothing.
 */
#include "plugins/timecode/TimecodePluginRefTimeTVCtrlr.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLDragRows.h"
#include "plugins/timecode/models/TimecodeEngine.h"
#include "plugins/timecode/models/TimecodePluginReceiver.h"
#include "plugins/timecode/models/TimecodePluginRefTime.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/controls/views/PLTimecodeFieldCell.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

namespace {

// These are the model's column numbers. columnCount's 3 and the 0 to 2 column range in
// selectRefTimes have to follow when a column is added.
enum Column { IndexColumn = 0, TimeColumn = 1, NameColumn = 2 };

// Case and diacritics ignored.
QString folded(const QString& s)
{
    // Form D splits an accented letter into the letter and a combining mark, so dropping the marks
    // leaves the bare letter: "É" becomes "E" plus an accent and comes out as "e". Filter text and
    // names must both pass through here to match.
    QString out;
    for (const QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toCaseFolded());
    return out;
}

} // namespace

// The table's data source: every call goes to the controller.
class TimecodeRefTimesModel : public QAbstractTableModel {
public:
    explicit TimecodeRefTimesModel(TimecodePluginRefTimeTVCtrlr& ctrlr, QObject* parent) : QAbstractTableModel(parent), c_(ctrlr) {}

    void reload()
    {
        // The controller's lists change between begin and end, so the view never pairs old rows
        // with new contents. A reset also drops the selection, so callers that want to keep it
        // have to restore it.
        beginResetModel();
        c_.numberOfRows();
        endResetModel();
    }
    // Counts the cached list, not the engine's, so a change in the engine shows only after
    // reload(). A valid parent has no children because a table is flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(c_.visibleRefTimes.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == IndexColumn ? QStringLiteral("#") : section == TimeColumn ? QStringLiteral("Time") : QStringLiteral("Name");
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row outside the cached list gives a null reference and so an empty value, which covers
        // an index that outlived its row.
        const auto r = c_.refTimeAtRow(index.row());
        if (!r || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        switch (index.column()) {
        case IndexColumn:
            // The number is the zero-based position in the engine's full list, not the view row:
            // if a filter leaves only entries 2 and 5, rows 0 and 1 show 2 and 5.
            return c_.visibleRefTimeIndexes.value(index.row());
        case TimeColumn:
            return r->time();   // seconds: the time cell shows and edits them as timecode
        default:
            return r->name();
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // No dataChanged is emitted here; the controller queues a full reload after a commit,
        // since an edit may also change the order of the rows.
        return role == Qt::EditRole && c_.setObjectValue(index.column(), index.row(), value);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the space outside the rows; keeping it drop-enabled lets a
        // drag end below the last row.
        Qt::ItemFlags f = Qt::ItemIsDropEnabled;
        if (!index.isValid())
            return f;
        f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() != IndexColumn)
            f |= Qt::ItemIsEditable;
        if (c_.canDragRows())
            f |= Qt::ItemIsDragEnabled;
        return f;
    }
    // removeRows is not overridden, so Qt's stock clean-up after a move removes nothing. That
    // matters because acceptDrop has already moved the entries in the engine.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {QString::fromLatin1(TimecodePluginRefTimeTVCtrlr::kRowsType)}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        if (!c_.canDragRows())
            return nullptr;
        QList<int> rows;
        // A selected row arrives as one index per column, so the same position turns up several
        // times and is kept once. What travels is the position in the engine's list; a row that no
        // longer exists gives -1 and is taken out below.
        for (const QModelIndex& i : indexes)
            if (i.isValid() && !rows.contains(c_.visibleRefTimeIndexes.value(i.row(), -1)))
                rows.append(c_.visibleRefTimeIndexes.value(i.row(), -1));
        rows.removeAll(-1);
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(TimecodePluginRefTimeTVCtrlr::kRowsType), PLDragRows::write(rows, PLDragRows::Envelope::Array));
        // Only this table takes the drop: the owner rides along in this process only.
        data->setProperty("owner", QVariant::fromValue(quintptr(&c_)));
        return data;
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override
    {
        // canDragRows is asked again because a filter or the sort setting may have changed since
        // the drag began.
        return data && data->hasFormat(QString::fromLatin1(TimecodePluginRefTimeTVCtrlr::kRowsType))
               && data->property("owner").value<quintptr>() == quintptr(&c_) && c_.canDragRows();
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override
    {
        if (action != Qt::MoveAction || !canDropMimeData(data, action, row, column, parent))
            return false;
        const auto p = c_._inspectedPlugin();
        const qsizetype count = p ? p->refTimes().size() : 0;
        const auto rows = PLDragRows::read(data->data(QString::fromLatin1(TimecodePluginRefTimeTVCtrlr::kRowsType)),
                                           PLDragRows::Envelope::Array, std::max<qsizetype>(count, 1));
        if (!rows)
            return false;
        // A drop on a row goes above it.
        const int destination = row >= 0 ? row : parent.isValid() ? parent.row() : int(count);
        // Between rows, `row` is the insertion point. On row 3, `row` is -1 and the parent is row
        // 3, which gives 3. In the empty area neither is set, which gives the list's size and so
        // the end.
        return c_.acceptDrop(*rows, destination);
    }

private:
    // A plain reference, so the controller must outlive any call the table makes into this model.
    TimecodePluginRefTimeTVCtrlr& c_;
};

TimecodePluginRefTimeTVCtrlr::TimecodePluginRefTimeTVCtrlr(std::function<std::shared_ptr<TimecodeEngine>()> plugin)
    : plugin_(std::move(plugin))
{
}

TimecodePluginRefTimeTVCtrlr::~TimecodePluginRefTimeTVCtrlr() = default;

std::shared_ptr<TimecodeEngine> TimecodePluginRefTimeTVCtrlr::_inspectedPlugin() const
{
    // A missing callback, no engine and a deleted engine all come out as null, so callers have one
    // case to test. The answer is not kept, as the inspected plugin can change between calls.
    const auto p = plugin_ ? plugin_() : nullptr;
    return p && !p->isDeleted() ? p : nullptr;
}

void TimecodePluginRefTimeTVCtrlr::awakeFromNib(QWidget* parent)
{
    filterField = new PLNSSearchField(parent);
    filterField->setObjectName(QStringLiteral("filterField"));
    filterField->setPlaceholderText(QStringLiteral("Filter"));
    filterField->setAction([this](PLNSTextField*) { filterFieldUsed(); });
    // Refilters on every text change, in addition to the field's own action. The field is also the
    // context object, so the connection ends with it.
    QObject::connect(filterField, &QLineEdit::textChanged, filterField, [this] { filterFieldUsed(); });

    refTimesTV = new PLNSTableView(parent);
    refTimesTV->setObjectName(QStringLiteral("refTimesTV"));
    model_ = new TimecodeRefTimesModel(*this, refTimesTV);
    refTimesTV->setModel(model_);
    refTimesTV->setTableDelegate(this);
    refTimesTV->setDragEnabled(true);
    refTimesTV->setAcceptDrops(true);
    refTimesTV->setDropIndicatorShown(true);
    refTimesTV->setDragDropMode(QAbstractItemView::DragDrop);
    refTimesTV->setDefaultDropAction(Qt::MoveAction);
    // With overwrite off, the view offers drops between rows instead of replacing the row under
    // the pointer.
    refTimesTV->setDragDropOverwriteMode(false);
    refTimesTV->horizontalHeader()->setStretchLastSection(true);
    timeCell_ = new PLTimecodeFieldCell(refTimesTV);
    refTimesTV->setItemDelegateForColumn(TimeColumn, timeCell_);
    refTimesTV->setColumnWidth(IndexColumn, 36);
    refTimesTV->setColumnWidth(TimeColumn, 110);
    refTimesTV->setMinimumHeight(120);
}

// ---------------------------------------------------------------- rows

int TimecodePluginRefTimeTVCtrlr::numberOfRows()
{
    // More than a count: this refills both lists, and entry n of one always belongs to entry n of
    // the other. It is called inside the model's reset; calling it elsewhere would change the rows
    // behind the view's back.
    visibleRefTimes.clear();
    visibleRefTimeIndexes.clear();
    const auto p = _inspectedPlugin();
    if (!p)
        return 0;
    const QList<RefTimePtr> all = p->refTimes();
    // The table shows times at the incoming timecode's rate.
    if (timeCell_) {
        const auto rxr = p->rxr();
        // Without a receiver the rate is 30, the same fallback setObjectValue uses when it parses
        // typed text, so display and input agree.
        timeCell_->setFps(rxr ? rxr->sourceSMPTEFPS() : 30.0);
        timeCell_->setTimecodeEnabled(true);
    }
    const QString filter = filterField ? folded(filterField->text()) : QString();
    for (int i = 0; i < all.size(); ++i) {
        const auto& r = all[i];
        // Null entries are left out but still counted by `i`, so the stored index stays a true
        // list position: from [A, null, B] the rows are A and B with indexes 0 and 2.
        if (!r || (!filter.isEmpty() && !folded(r->name()).contains(filter)))
            continue;
        visibleRefTimes.append(r);
        visibleRefTimeIndexes.append(i);
    }
    return int(visibleRefTimes.size());
}

void TimecodePluginRefTimeTVCtrlr::reloadData()
{
    if (model_)
        model_->reload();
}

void TimecodePluginRefTimeTVCtrlr::endEditing()
{
    // Taking the focus from the open editor commits it.
    if (refTimesTV && refTimesTV->editingRow() >= 0)
        refTimesTV->setFocus();
}

TimecodePluginRefTimeTVCtrlr::RefTimePtr TimecodePluginRefTimeTVCtrlr::refTimeAtRow(int row) const
{
    return row >= 0 && row < visibleRefTimes.size() ? visibleRefTimes[row] : nullptr;
}

int TimecodePluginRefTimeTVCtrlr::rowOfRefTime(const RefTimePtr& refTime) const
{
    // Compares pointers, so two references with equal time or name are not mistaken for each
    // other.
    return refTime ? int(visibleRefTimes.indexOf(refTime)) : -1;
}

QList<TimecodePluginRefTimeTVCtrlr::RefTimePtr> TimecodePluginRefTimeTVCtrlr::selectedRefTimes() const
{
    QList<RefTimePtr> out;
    if (!refTimesTV || !refTimesTV->selectionModel())
        return out;
    QList<int> rows;
    for (const QModelIndex& i : refTimesTV->selectionModel()->selectedRows())
        rows.append(i.row());
    // selectedRows does not promise row order. Sorting makes equal selections give equal lists,
    // which the comparison in _reloadAfterCommitSelectingRefTime relies on.
    std::sort(rows.begin(), rows.end());
    for (const int r : rows)
        if (const auto ref = refTimeAtRow(r))
            out.append(ref);
    return out;
}

void TimecodePluginRefTimeTVCtrlr::selectRefTimes(const QList<RefTimePtr>& refTimes)
{
    if (!refTimesTV || !refTimesTV->selectionModel() || !model_)
        return;
    QItemSelection selection;
    for (const auto& r : refTimes) {
        // References the filter hides have no row and are passed over; if none is shown, the empty
        // selection still clears the old one.
        const int row = rowOfRefTime(r);
        if (row >= 0)
            selection.select(model_->index(row, 0), model_->index(row, 2));
    }
    refTimesTV->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TimecodePluginRefTimeTVCtrlr::scrollToRefTime(const RefTimePtr& refTime)
{
    const int row = rowOfRefTime(refTime);
    if (refTimesTV && model_ && row >= 0)
        refTimesTV->scrollTo(model_->index(row, 0));
}

// ---------------------------------------------------------------- filter

bool TimecodePluginRefTimeTVCtrlr::isFiltering() const
{
    return filterField && !filterField->text().isEmpty();
}

void TimecodePluginRefTimeTVCtrlr::filterFieldUsed()
{
    // The open editor is committed first, while its row number still points to the reference it
    // was opened on; after the reload the same row may hold another. The selection is read before
    // the reload because the reset drops it.
    endEditing();
    const auto selected = selectedRefTimes();
    reloadData();
    selectRefTimes(selected);
}

void TimecodePluginRefTimeTVCtrlr::clearFilter()
{
    if (!isFiltering())
        return;
    // Setting the text would also fire textChanged and refilter; with signals blocked, the
    // explicit call below is the one that does it.
    const QSignalBlocker quiet(filterField);
    filterField->setStringValue(QString());
    filterFieldUsed();
}

// ---------------------------------------------------------------- editing

bool TimecodePluginRefTimeTVCtrlr::setObjectValue(int column, int row, const QVariant& value)
{
    const auto p = _inspectedPlugin();
    const auto r = refTimeAtRow(row);
    if (!p || !r)
        return false;
    // Noted before the change, so the later reload can tell whether the user has selected
    // something else in the meantime.
    const QList<RefTimePtr> before = selectedRefTimes();
    if (column == TimeColumn) {
        // A number is taken as seconds, as the model hands them out; anything else is read as
        // timecode text at the source's rate. NaN, infinity and blank text are refused and leave
        // the time as it was.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            const double t = value.toDouble();
            if (!std::isfinite(t))
                return false;
            r->setTime(t);
        } else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return false;
            const auto rxr = p->rxr();
            r->setTime(timeInSecondsForSMPTEString(text, rxr ? rxr->sourceSMPTEFPS() : 30.0));
        }
        p->refTimeEdited();
        _reloadAfterCommitSelectingRefTime(r, before);
        return true;
    }
    if (column == NameColumn) {
        const QString name = value.toString();
        const bool taken = p->isRefTimeNameUnique(name);
        if (taken)
            r->setName(name);
        p->refTimeEdited();
        // The reload is queued for a refused name too, so the cell returns to the stored one.
        // Passing no reference keeps whatever is selected at that moment, whereas a time edit
        // selects the edited reference.
        _reloadAfterCommitSelectingRefTime(nullptr, before);
        return taken;
    }
    return false;
}

void TimecodePluginRefTimeTVCtrlr::_reloadAfterCommitSelectingRefTime(const RefTimePtr& refTime, const QList<RefTimePtr>& ifSelectionUnchangedFrom)
{
    // The weak pointer expires with the controller, so a call that runs late returns before it
    // touches any member.
    const std::weak_ptr<bool> alive = alive_;
    runOnMain([this, alive, refTime, ifSelectionUnchangedFrom] {
        if (!alive.lock())
            return;
        // A newer selection wins: if A was selected at the commit and the user has since clicked
        // C, the lists [A] and [C] differ and C stays selected. If nothing changed, the edited
        // reference is selected wherever its new time has put it.
        const bool unchanged = selectedRefTimes() == ifSelectionUnchangedFrom;
        const auto keep = selectedRefTimes();
        reloadData();
        if (refTime && unchanged)
            selectRefTimes({refTime});
        else
            selectRefTimes(keep);
    });
}

void TimecodePluginRefTimeTVCtrlr::tableViewReturnKeyPressed(PLNSTableView* table, QKeyEvent*)
{
    // While an editor is open, Return is not used to start another one.
    if (!table || !model_ || table->editingRow() >= 0)
        return;
    const auto rows = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return;
    const QModelIndex cell = model_->index(rows.first().row(), TimeColumn);
    table->setCurrentIndex(cell);
    // The cast names QAbstractItemView's public one-argument edit(), so an overload in the table
    // class cannot hide it.
    static_cast<QAbstractItemView*>(table)->edit(cell);
}

// ---------------------------------------------------------------- drags

bool TimecodePluginRefTimeTVCtrlr::canDragRows() const
{
    // A drop is given as a view row, which is no list position while a filter hides entries; under
    // time sorting, a place chosen by hand would have no meaning.
    const auto p = _inspectedPlugin();
    return p && !p->sortRefTimesByTime() && !isFiltering();
}

bool TimecodePluginRefTimeTVCtrlr::acceptDrop(const QList<int>& rows, int destination)
{
    const auto p = _inspectedPlugin();
    if (!p || !canDragRows())
        return false;
    // Positions outside the list are dropped without failing the move. `destination` may equal the
    // size, which means after the last entry.
    const qsizetype count = p->refTimes().size();
    QList<int> kept;
    for (const int r : rows)
        if (r >= 0 && r < count)
            kept.append(r);
    if (kept.isEmpty() || destination < 0 || destination > count)
        return false;
    endEditing();
    // Read again after endEditing, whose commit can reach the engine. The objects are collected
    // before the move because their positions are stale afterwards.
    const QList<RefTimePtr> all = p->refTimes();
    QList<RefTimePtr> moved;
    for (const int r : kept)
        moved.append(all[r]);
    // The set sorts the positions and removes duplicates, so rows 3, 1, 3 are passed as 1 and 3.
    p->moveRefTimesAtIndexes(std::set<std::int64_t>(kept.cbegin(), kept.cend()), destination);
    p->refTimeEdited();
    const std::weak_ptr<bool> alive = alive_;
    // After the view has finished its drop.
    runOnMain([this, alive, moved] {
        if (!alive.lock())
            return;
        reloadData();
        selectRefTimes(moved);
    });
    return true;
}
