/*
 * Shows the cue list as a tree of at most two levels and writes edits back to the cues. The model
 * keeps only the row structure: what a cell holds comes from objectValue(), its look and whether
 * it can be edited from cellFor(), and a commit goes through setObjectValue(). All three use
 * positions in the same menus, so their indexes must agree. After a change of time, target or
 * value the host re-sorts, and _reloadNow() rebuilds the rows, later rather than inside a commit.
 * Deferred work holds life_ weakly and stops when the controller is gone.
 */
#include "plugins/cues/CuesOutlineController.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "plugins/cues/CuesOutlineCells.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValue.h"
#include "plugins/cues/models/CueValueDataSource.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLColorWellCell.h"
#include "ui/controls/views/PLTimecodeFieldCell.h"

#include <QImage>
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Indexed by section, so the order must follow the column numbers and there must be a title for
// each section below ColumnCount.
const QStringList& columnTitles()
{
    static const QStringList titles = {QString(), QStringLiteral("Name"), QStringLiteral("Time"), QStringLiteral("Value"),
                                       QStringLiteral("Target"), QStringLiteral("On"), QStringLiteral("Lock"),
                                       QStringLiteral("Fade"), QStringLiteral("Data Source")};
    return titles;
}

using Cells = CuesOutlineCells;

} // namespace

// ---- the model: a table of the rows, made again at every reload

class CuesOutlineController::Model : public QAbstractItemModel {
public:
    Model(CuesOutlineController& c, QObject* parent) : QAbstractItemModel(parent), c_(c) {}

    // The reset invalidates every QModelIndex handed out before, so code that spans a reload has
    // to remember cues and look their rows up again. Null cues get no row, which is why a node's
    // cue is never null, and sub cues are listed only for groups at the top level.
    void rebuild()
    {
        beginResetModel();
        nodes_.clear();
        roots_.clear();
        for (const CuePtr& cue : c_.host_.sortedFilteredCues()) {
            if (!cue)
                continue;
            const int n = add(cue, -1, int(roots_.size()));
            roots_.append(n);
            if (cue->isGroup())
                for (const CuePtr& sub : cue->subCues())
                    if (sub)
                        nodes_[n].children.append(add(sub, n, int(nodes_[n].children.size())));
        }
        endResetModel();
    }
    // An index carries its node number plus one: node 0 has id 1. The id 0 of a default index thus
    // becomes -1 and names no node.
    CuePtr cueAt(const QModelIndex& index) const
    {
        const int n = int(index.internalId()) - 1;
        return index.isValid() && n >= 0 && n < nodes_.size() ? nodes_.at(n).cue : nullptr;
    }
    bool isSubRow(const QModelIndex& index) const
    {
        const int n = int(index.internalId()) - 1;
        return index.isValid() && n >= 0 && n < nodes_.size() && nodes_.at(n).parent >= 0;
    }
    // A linear search by pointer over both levels. The first match wins, so a cue that is listed
    // twice is found at its first row; a cue the filter left out gives an invalid index.
    QModelIndex indexOf(const CueValue* cue, int column) const
    {
        for (int n = 0; n < nodes_.size(); ++n)
            if (nodes_.at(n).cue.get() == cue)
                return createIndex(nodes_.at(n).row, column, quintptr(n + 1));
        return {};
    }
    int topLevelCount() const { return int(roots_.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (row < 0 || column < 0 || column >= ColumnCount)
            return {};
        const QList<int>& list = parent.isValid() ? childrenOf(parent) : roots_;
        return row < list.size() ? createIndex(row, column, quintptr(list.at(row) + 1)) : QModelIndex();
    }
    // Parents are reported in column 0, the only column under which rowCount() and hasChildren()
    // admit children. The three have to agree, or the view loses the sub rows.
    QModelIndex parent(const QModelIndex& child) const override
    {
        const int n = int(child.internalId()) - 1;
        if (!child.isValid() || n < 0 || n >= nodes_.size() || nodes_.at(n).parent < 0)
            return {};
        const int p = nodes_.at(n).parent;
        return createIndex(nodes_.at(p).row, 0, quintptr(p + 1));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return int(roots_.size());
        return parent.column() == 0 ? int(childrenOf(parent).size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return ColumnCount; }
    bool hasChildren(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return !roots_.isEmpty();
        const CuePtr cue = cueAt(parent);
        return parent.column() == 0 && cue && cue->isGroup() && !isSubRow(parent) && !childrenOf(parent).isEmpty();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount ? columnTitles().at(section) : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const CuePtr cue = cueAt(index);
        if (!cue)
            return {};
        const int column = index.column();
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const QVariant v = c_.objectValue(column, cue);
            // The value is offered for editing only. Given for display as well, a check box's 1 or
            // the button's colour could be drawn as text.
            if (column == EnableColumn || column == LockColumn || column == ButtonColumn)
                return role == Qt::EditRole ? v : QVariant();
            // Text cells edit text: a number would get a spin box, which rounds and bounds it.
            if (column == ValueColumn && role == Qt::EditRole && v.isValid() && v.typeId() != QMetaType::QString
                && c_.cellFor(column, cue).cell == Cells::TextCell)
                return v.toString();
            if (column == ValueColumn && (v.typeId() == QMetaType::QColor || v.typeId() == QMetaType::QImage))
                return role == Qt::EditRole ? v : QVariant();
            return v;
        }
        // The remaining roles come out of one CellLooks. Invalid colours and an empty placeholder
        // are turned into an invalid QVariant, so that the cell can tell "not given" from a real
        // value.
        const CellLooks looks = c_.cellFor(column, cue);
        switch (role) {
        case Cells::CellRole: return looks.cell;
        case Cells::PlaceholderRole: return looks.placeholder.isEmpty() ? QVariant() : QVariant(looks.placeholder);
        case Cells::BorderedRole: return looks.bordered;
        case Cells::MenuTitlesRole: return looks.menuTitles;
        case Cells::MenuEnabledRole: return looks.menuEnabled;
        case Cells::ImageRole: {
            // Media cells are the only source of an image; asking the other cells would compute a
            // value for nothing.
            if (looks.cell != Cells::ImageCell)
                return {};
            const QVariant v = c_.objectValue(column, cue);
            return v.typeId() == QMetaType::QImage ? v : QVariant();
        }
        case PLColorWellCell::RepresentedObjectRole: return looks.fill.isValid() ? QVariant(looks.fill) : QVariant();
        case PLColorWellCell::ActionColorRole: return looks.text.isValid() ? QVariant(looks.text) : QVariant();
        case PLColorWellCell::FrameColorRole: return looks.frame.isValid() ? QVariant(looks.frame) : QVariant();
        default: return {};
        }
    }
    // True means that the edit was handed over, not that the cue changed: setObjectValue() returns
    // nothing and may refuse, for instance for a locked cue. A check state becomes 1 for Checked
    // and 0 for both other states.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const CuePtr cue = cueAt(index);
        if (!cue || (role != Qt::EditRole && role != Qt::CheckStateRole))
            return false;
        QVariant v = value;
        if (role == Qt::CheckStateRole)
            v = value.toInt() == Qt::Checked ? 1 : 0;
        c_.setObjectValue(v, index.column(), cue);
        return true;
    }
    // The invalid index stands for the space outside the rows, where drops are allowed. A locked
    // cue cannot be dragged but still takes part in drops, and whether a given drop is valid is
    // left to canDropMimeData().
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        const CuePtr cue = cueAt(index);
        if (!cue)
            return Qt::NoItemFlags;
        const CellLooks looks = c_.cellFor(index.column(), cue);
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
        if (!cue->locked())
            f |= Qt::ItemIsDragEnabled;
        if (looks.selectable)
            f |= Qt::ItemIsSelectable;
        if (looks.editable)
            f |= Qt::ItemIsEditable;
        return f;
    }

    QStringList mimeTypes() const override
    {
        return {QString::fromLatin1(kCueDragType), QString::fromLatin1(kFileDragType), QStringLiteral("text/uri-list")};
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // Qt passes one index per selected cell, so a selected row arrives once for each column; each
    // cue is kept once, in the order of its first index.
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QList<CuePtr> cues;
        for (const QModelIndex& i : indexes)
            if (const CuePtr cue = cueAt(i); cue && !cues.contains(cue))
                cues.append(cue);
        return c_.writeItems(cues);
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) const override
    {
        return c_.validateDrop(data, cueAt(parent), row, maskOf(action)) != CuesOutlineRules::OperationNone;
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) override
    {
        // Checked again at the drop itself, with the same test that answered while the drag was
        // moving.
        if (!data || !canDropMimeData(data, action, row, 0, parent))
            return false;
        // The drop rebuilds the rows; Qt must not touch them after this returns, so the drop runs
        // next, on a copy of the data (the drag deletes its own).
        auto* copy = new QMimeData;
        for (const QString& format : data->formats())
            copy->setData(format, data->data(format));
        // The queued call holds the controller and the target weakly, as either can go away before
        // it runs. hadItem keeps two null targets apart: a drop between top-level cues, which
        // proceeds, and a drop on a cue that has vanished, which is given up instead of landing at
        // the top level.
        std::weak_ptr<void> life = c_.life_;
        CuesOutlineController* c = &c_;
        const std::weak_ptr<CueValue> item = cueAt(parent);
        const bool hadItem = parent.isValid();
        QMetaObject::invokeMethod(
            this,
            [c, life, copy, item, hadItem, row, action] {
                // Ownership is taken before the tests below, so an early return frees the copy
                // too.
                const std::unique_ptr<QMimeData> owned(copy);
                const CuePtr target = item.lock();
                if (life.expired() || (hadItem && !target))
                    return;
                c->acceptDrop(owned.get(), target, row, action == Qt::CopyAction);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    // parent is a position in nodes_, or -1 at the top level, and row is the position among the
    // siblings. Both are fixed when the node is added and hold until the next rebuild.
    struct Node {
        CuePtr cue;
        int parent = -1;
        int row = 0;
        QList<int> children;
    };
    int add(const CuePtr& cue, int parent, int row)
    {
        nodes_.append(Node{cue, parent, row, {}});
        return int(nodes_.size()) - 1;
    }
    const QList<int>& childrenOf(const QModelIndex& parent) const
    {
        static const QList<int> none;
        const int n = int(parent.internalId()) - 1;
        return n >= 0 && n < nodes_.size() ? nodes_.at(n).children : none;
    }
    static int maskOf(Qt::DropAction action) { return action == Qt::CopyAction ? CuesOutlineRules::OperationCopy : 16; }

    CuesOutlineController& c_;
    QList<Node> nodes_;
    QList<int> roots_;
};

// ---- the controller

CuesOutlineController::CuesOutlineController(CuesOutlineHost& host, QWidget* parent) : host_(host)
{
    view_ = new PLNSCuesOutlineView(parent);
    view_->setObjectName(QStringLiteral("cuesOutlineView"));
    // Model and cells are children of the view and are deleted with it; the controller keeps plain
    // pointers to them, so view_ has to be tested before they are used.
    model_ = new Model(*this, view_);
    view_->setModel(model_);
    view_->setCuesDelegate(this);
    cells_ = new CuesOutlineCells(view_);
    // Set per column so that the view's general delegate remains the outline's own text cell,
    // which the cells fall back to for text.
    for (int column = 0; column < ColumnCount; ++column)
        view_->setItemDelegateForColumn(column, cells_);
    view_->setColumnHidden(FadeTimeColumn, true);   // no content of their own
    view_->setColumnHidden(DataSourceColumn, true);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    view_->setColumnWidth(ButtonColumn, 44);
    cells_->setJumpClick([this](const QModelIndex& index) {
        // Sub cues have no button of their own, and a click in their empty cell must not jump.
        if (const CuePtr cue = cueAtIndex(index); cue && !cue->parentCue())
            host_.jumpToCue(cue);
    });
    cells_->setColorClick([this](const QModelIndex& index) {
        if (const CuePtr cue = cueAtIndex(index))
            host_.colorClick(cue);
    });
    // Connected after setModel(), because that call gives the view the selection model in use; a
    // connection made earlier would be on a different object or none.
    QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, view_, [this] { _selectionDidChange(); });

    auto& center = NotificationCenter::defaultCenter();
    // A notification may already be on its way to the main thread when the controller is
    // destroyed. Dropping the observer does not necessarily recall it, so each handler tests the
    // weak token before it touches this object.
    std::weak_ptr<void> life = life_;
    redrawObserver_ = PLObserverToken(center.addMainThreadObserver(QString::fromLatin1(RedrawNotifications::kTables), nullptr,
                                                                   [this, life](const PLNotification&) {
                                                                       if (!life.expired())
                                                                           tableRedrawNotification();
                                                                   }));
    learnObserver_ = PLObserverToken(center.addMainThreadObserver(QStringLiteral("HardwareLearnFlagChangedNotification"), nullptr,
                                                                  [this, life](const PLNotification&) {
                                                                      if (!life.expired())
                                                                          reloadOutline();
                                                                  }));
    _reloadNow();
}

CuesOutlineController::~CuesOutlineController()
{
    // Observers go first so that no new work starts, then life_, which turns work already queued
    // into nothing. The view follows last, with its delegate cleared so that its teardown does not
    // call back here. view_ is null if a parent widget deleted the view earlier.
    redrawObserver_.reset();
    learnObserver_.reset();
    life_.reset();
    // The view's model and cells call back into this controller: the view goes with it, so that
    // a paint or a click that comes later finds nothing.
    if (view_) {
        view_->setCuesDelegate(nullptr);
        delete view_.data();
    }
}

// Passes the rebuild through runOnMain(), so it may be asked for where the widgets themselves must
// not be touched. The token is tested when the work runs, not when it is queued.
void CuesOutlineController::reloadOutline()
{
    std::weak_ptr<void> life = life_;
    runOnMain(
        [this, life] {
            if (!life.expired())
                _reloadNow();
        },
        true);
}

void CuesOutlineController::_reloadNow()
{
    if (!view_)
        return;
    // An open edit ends first: the model reset would close the editor and lose what was typed. The
    // time cell is adjusted after that, when no typing depends on its format any more.
    view_->endEditingCommittingIfTyped();
    _refreshTimeColumnTimecodeCell();
    // Expanded groups and the selection survive the rebuild by cue.
    QList<std::weak_ptr<CueValue>> expanded;
    // Only top-level rows are visited, since sub rows have no children and cannot be expanded.
    for (int row = 0; row < model_->topLevelCount(); ++row) {
        const QModelIndex i = model_->index(row, 0);
        if (view_->isExpanded(i))
            expanded.append(model_->cueAt(i));
    }
    const QList<CuePtr> selected = _selectedCues();
    model_->rebuild();
    for (const auto& weak : expanded)
        if (const CuePtr cue = weak.lock())
            if (const QModelIndex i = model_->indexOf(cue.get(), 0); i.isValid())
                view_->setExpanded(i, true);
    // Putting the selection back is no choice by the user. Unblocked, every reload would run
    // _selectionDidChange(), which closes item inspectors and inspects the cue again.
    const QSignalBlocker block(view_->selectionModel());
    for (const CuePtr& cue : selected)
        if (const QModelIndex i = model_->indexOf(cue.get(), 0); i.isValid())
            view_->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The blocked signals are also what the view repaints its selection from, so the repaint has
    // to be asked for here.
    view_->viewport()->update();
}

void CuesOutlineController::_refreshTimeColumnTimecodeCell()
{
    // SMPTE times are numbers (seconds) that the cell shows and types as timecode at the list's
    // rate. Only changes are pushed: the cell's formatter holds the typing state of an open edit.
    PLTimecodeFieldCell* cell = cells_->timeCell();
    const CuesOutlineRules::TimeBase base = host_.timeBase();
    // The rate is narrowed to float once and used both for the comparison and for setFps(): 29.97
    // becomes about 29.969999. Comparing against the unrounded rate could see a change at every
    // reload.
    const double fps = double(float(base.fps));
    if (cell->fps() != fps)
        cell->setFps(fps);
    const bool timecode = base.mode == CuesOutlineRules::SMPTEMode;
    if (cell->timecodeEnabled() != timecode)
        cell->setTimecodeEnabled(timecode);
}

void CuesOutlineController::tableRedrawNotification()
{
    if (!view_)
        return;
    // The theme's font is taken only if there is a supplier and its value converts to a font;
    // otherwise the previous font stays. The rows are reloaded in either case.
    if (FormatSupplier* s = nearestFormatSupplier(view_)) {
        const QVariant font = s->tableAttribs().value(QLatin1String(ThemeKeys::kTextAttribs)).toMap().value(QStringLiteral("NSFont"));
        if (font.canConvert<QFont>())
            cells_->setValueFont(font.value<QFont>());
    }
    reloadOutline();
}

// ---- rows

CuesOutlineController::CuePtr CuesOutlineController::cueAtIndex(const QModelIndex& index) const
{
    return model_->cueAt(index);
}

QModelIndex CuesOutlineController::indexOfCue(const CueValue* cue, int column) const
{
    return cue ? model_->indexOf(cue, column) : QModelIndex();
}

// selectedRows() promises no order, so the rows are sorted by their place on screen. Callers rely
// on that: first() is the topmost selected cue and last() the lowest.
QList<CuesOutlineController::CuePtr> CuesOutlineController::_selectedCues() const
{
    QList<CuePtr> out;
    if (!view_ || !view_->selectionModel())
        return out;
    QModelIndexList rows = view_->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return view_->visualRect(a).top() < view_->visualRect(b).top();
    });
    for (const QModelIndex& i : rows)
        if (const CuePtr cue = model_->cueAt(i))
            out.append(cue);
    return out;
}

// The selection wins. The cue clicked for a menu counts only when nothing is selected, and the
// list can be empty, which callers have to expect.
QList<CuesOutlineController::CuePtr> CuesOutlineController::cuesActedOn() const
{
    QList<CuePtr> out = _selectedCues();
    if (out.isEmpty())
        if (const CuePtr clicked = menus_.clickedCue())
            out.append(clicked);
    return out;
}

void CuesOutlineController::selectCue(const CuePtr& cue)
{
    if (!view_)
        return;
    const QModelIndex i = indexOfCue(cue.get());
    if (!i.isValid())
        return;
    // The group is opened before scrolling, as a row inside a collapsed group has no place to
    // scroll to. Signals are not blocked here, so this selection is also inspected.
    if (i.parent().isValid())
        view_->setExpanded(i.parent(), true);
    view_->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(i);
}

void CuesOutlineController::selectCues(const QList<CuePtr>& cues)
{
    if (!view_)
        return;
    // Replaces the selection. Cues without a row, for example those the filter hides, are skipped
    // without notice.
    view_->selectionModel()->clearSelection();
    for (const CuePtr& cue : cues)
        if (const QModelIndex i = indexOfCue(cue.get()); i.isValid())
            view_->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool CuesOutlineController::_isCurrent(const CueValue* cue) const
{
    if (!cue)
        return false;
    if (host_.isCurrentCue(cue))
        return true;
    // A group also counts as current while one of its sub cues is, so its frame shows even when
    // the group is collapsed.
    if (cue->isGroup())
        for (const CuePtr& sub : cue->subCues())
            if (sub && host_.isCurrentCue(sub.get()))
                return true;
    return false;
}

// ---- values

QVariant CuesOutlineController::objectValue(int column, const CuePtr& cue) const
{
    if (!cue)
        return {};
    using namespace CuesOutlineRules;
    const std::int64_t kind = cue->type();
    switch (column) {
    case NameColumn: return cue->cueName();
    case TimeColumn:
        // A sub cue has no time of its own; cellFor() supplies a placeholder worked out from its
        // group's start time instead.
        if (cue->parentCue())
            return {};
        return timeCellValue(host_.timeBase(), cue->startTime());
    case TargetNameColumn: {
        if (cue->isGroup())
            return groupTargetText(cue->subCueCount());
        // 0 is the position of the menu's first entry, the one setObjectValue() treats as no
        // target.
        if (kind == CueTypes::None)
            return 0;
        const QString target = cue->targetName();
        if (target.isNull())
            return {};
        // The value is a position in the whole menu, headings and separators counted, because
        // cellFor() lists them too. Title and kind must both match, so a target of the same name
        // but another kind is not taken for it. -1 means that the target is no longer in the menu,
        // and the cell shows no title.
        const QList<CuesOutlineHost::TargetItem> menu = host_.targetsMenu();
        for (int i = 0; i < menu.size(); ++i)
            if (menu.at(i).enabled && !menu.at(i).separator && menu.at(i).kind == kind && menu.at(i).title == target)
                return i;
        return -1;
    }
    case ValueColumn: {
        std::optional<double> min, max;
        if (const auto ds = host_.findDataSourceWithName(cue->targetName())) {
            // A list of possible values comes before the range: the cell then holds a position in
            // the list, whatever the cue's kind. If the list is in use but empty, the plain value
            // is shown and the range is not consulted, since it belongs to the else branch.
            if (ds->typeSupportsPossibleVals() && ds->usePossibleVals()) {
                const QVariantList vals = ds->possibleVals();
                if (!vals.isEmpty())
                    return possibleValIndexFor(cue->possibleValIndex(), int(vals.size()));
            } else if (ds->typeSupportsRange()) {
                if (ds->hasMin())
                    min = ds->minVal();
                if (ds->hasMax())
                    max = ds->maxVal();
            }
        }
        switch (kind) {
        case CueTypes::Group: return cue->groupValue();
        case CueTypes::Float: return clampedFloatValue(cue->doubleValue(), min, max);
        case CueTypes::Index: return qlonglong(clampedIndexValue(cue->doubleValue(), min, max));
        case CueTypes::Bool: return cue->boolValue() ? 1 : 0;
        case CueTypes::Color: return cue->colorValue();
        case CueTypes::String: return cue->stringValue();
        case CueTypes::Media: {
            // Mode 0 gives the file name and mode 1 the thumbnail if there is one. Anything else
            // leaves the cell empty, and the placeholder from cellFor() can show.
            const std::int64_t mode = host_.clipDisplayMode();
            if (mode == 0)
                return cue->fileName();
            if (mode == 1)
                if (const QImage thumb = cue->thumbnail(); !thumb.isNull())
                    return thumb;
            return {};
        }
        case CueTypes::Event: return QStringLiteral("-");
        default: return {};
        }
    }
    case EnableColumn: return qlonglong(cue->enabledState());
    case LockColumn: return qlonglong(cue->lockedState());
    // The value only marks that there is a button. Its visible colours come through the colour
    // roles, from cellFor().
    case ButtonColumn: return cue->parentCue() ? QVariant() : QVariant(QColor(Qt::transparent));
    default: return {};
    }
}

CuesOutlineController::CellLooks CuesOutlineController::cellFor(int column, const CuePtr& cue) const
{
    CellLooks looks;
    if (!cue)
        return looks;
    const bool unlocked = !cue->locked();
    const CuePtr parent = cue->parentCue();
    const std::int64_t kind = cue->type();
    switch (column) {
    case NameColumn:
        looks.editable = unlocked;
        if (cue->cueName().isEmpty()) {
            const QString groupName = parent ? parent->cueName() : QString();
            // Shown for an unnamed cue: a sub cue borrows its group's name if there is one, and
            // otherwise the time index counts from one, so index 0 reads "Cue 1".
            looks.placeholder = !groupName.isEmpty() ? groupName : QString::asprintf("Cue %llu", (unsigned long long)(cue->timeIndex() + 1));
        }
        break;
    case TargetNameColumn:
        if (cue->isGroup()) {
            looks.selectable = false;
            break;
        }
        looks.cell = Cells::MenuCell;
        // Headings and separators are kept as disabled entries. Leaving them out would shift the
        // positions that objectValue() returns and setObjectValue() reads from the same menu.
        for (const auto& item : host_.targetsMenu()) {
            looks.menuTitles.append(item.title);
            looks.menuEnabled.append(item.enabled && !item.separator);
        }
        looks.editable = unlocked;
        looks.selectable = unlocked;
        break;
    case TimeColumn:
        looks.cell = Cells::TimecodeCell;
        if (parent) {
            // Only top-level cues can have their time edited; the group's start time is the base
            // for what a sub cue shows.
            looks.selectable = false;
            looks.placeholder = CuesOutlineRules::subCueTimePlaceholder(host_.timeBase(), parent->startTime());
        } else
            looks.editable = unlocked;
        looks.bordered = _isCurrent(cue.get());
        break;
    case ValueColumn: {
        QStringList possible;
        // Each possible value gets a title, "Unknown" if it has none, so a title's position is
        // also the value's position. Skipping one would make a choice store its neighbour.
        if (const auto ds = host_.findDataSourceWithName(cue->targetName()); ds && ds->usePossibleVals() && ds->typeSupportsPossibleVals())
            for (qsizetype i = 0, n = ds->possibleVals().size(); i < n; ++i) {
                const QString title = ds->displayTitleForPossibleValAtIndex(i);
                possible.append(title.isNull() ? QStringLiteral("Unknown") : title);
            }
        auto editableUnlessLocked = [&] {
            looks.editable = unlocked;
            looks.selectable = unlocked;
        };
        // With possible values the pop-up replaces the kind's own cell, even a check box, to match
        // the list position that objectValue() returns. An empty list leaves the given cell.
        auto popUpOr = [&](int cell) {
            if (!possible.isEmpty()) {
                looks.cell = Cells::MenuCell;
                looks.menuTitles = possible;
            } else
                looks.cell = cell;
            editableUnlessLocked();
        };
        switch (kind) {
        case CueTypes::None:
        case CueTypes::Group:
        case CueTypes::Event: looks.selectable = false; break;
        case CueTypes::Float:
        case CueTypes::Index: popUpOr(Cells::TextCell); break;
        case CueTypes::Bool: popUpOr(Cells::CheckCell); break;
        // Stays a colour well even if the source lists possible values, and is changed by a click
        // on the well, not by an editor.
        case CueTypes::Color: looks.cell = Cells::ColorWellCell; break;
        case CueTypes::String:
            looks.placeholder = QStringLiteral("Text");
            popUpOr(Cells::TextCell);
            break;
        case CueTypes::Media: {
            // In mode 1 a cue with a file path gets the image cell even while its thumbnail is
            // null, which then paints nothing. Without a path the cell is text and shows the eject
            // placeholder.
            const std::int64_t mode = host_.clipDisplayMode();
            if (mode == 1 && !cue->filePath().isEmpty())
                looks.cell = Cells::ImageCell;
            else if (mode == 1)
                looks.placeholder = QStringLiteral("<Eject>");
            else if (mode == 0)
                looks.placeholder = QStringLiteral("Media Name");
            // An edit of a media cue's value changes nothing; the file is chosen from its menu.
            looks.editable = false;
            looks.selectable = unlocked;
            break;
        }
        default: looks.cell = Cells::NoCell; break;
        }
        break;
    }
    case ButtonColumn:
        if (parent) {
            looks.selectable = false;
            break;
        }
        looks.cell = Cells::JumpButtonCell;
        looks.fill = view_ ? view_->fillColor() : QColor();
        // Without jump colours the button has only the view's fill. With them, the button is lit
        // by start time and not by identity, so two cues that start at exactly the same time light
        // up together. A disabled receiver matters only for an unlit button, which then takes the
        // view's fill.
        if (const auto colors = host_.jumpColorsForCue(cue.get())) {
            const bool enabled = cue->enabledReceiver();
            if (host_.currentCueStartTime() == cue->startTime()) {
                looks.fill = colors->onFill;
                looks.text = colors->onText;
                looks.frame = colors->onStroke;
            } else {
                looks.fill = enabled ? colors->offFill : (view_ ? view_->fillColor() : QColor());
                looks.text = colors->offText;
                looks.frame = colors->offStroke;
            }
            // The jump colours may lack a fill. An enabled cue then takes the selection colour and
            // a disabled one the plain fill, lit or not.
            if (!looks.fill.isValid() && view_)
                looks.fill = enabled ? view_->selectionColor() : view_->fillColor();
        }
        break;
    case EnableColumn:
        looks.cell = Cells::CheckCell;
        looks.editable = unlocked;
        looks.selectable = unlocked;
        break;
    case LockColumn:
        looks.cell = Cells::CheckCell;
        looks.editable = true;   // stays usable on locked cues
        break;
    default: looks.cell = Cells::NoCell; break;
    }
    return looks;
}

// ---- committing an edit

void CuesOutlineController::setObjectValue(const QVariant& value, int column, const CuePtr& cue)
{
    if (!cue)
        return;
    const bool locked = cue->locked();
    // Taken before anything changes, as the deferred reload compares it with the selection at that
    // later time.
    const QList<CuePtr> selectionBefore = _selectedCues();
    // Handled ahead of the lock test below; after it, a locked cue could never be unlocked here.
    if (column == LockColumn) {
        cue->setLocked(value.toInt() != 0);
        _reloadSoon();
        return;
    }
    if (locked) {
        PLLog("err: attempted to change setting of locked cue!");
        return;
    }
    switch (column) {
    case NameColumn: {
        const QString name = value.toString();
        // An empty name is stored as a null string, which brings back the placeholder with the
        // group's name or the cue number.
        cue->setCueName(name.isEmpty() ? QString() : name);
        cue->setUIItemDescription(host_.pluginName());
        _reloadSoon();
        break;
    }
    case EnableColumn:
        cue->setEnabled(value.toInt() != 0);
        _reloadSoon();
        break;
    case TimeColumn: {
        const CuesOutlineRules::TimeBase base = host_.timeBase();
        if (base.mode != timeCellEditMode_)
            return;   // the mode changed while the cell was open
        // Text that gives no time leaves the cue as it was and starts no reload.
        const std::optional<double> time = CuesOutlineRules::parsedTimeCell(base, value);
        if (!time)
            return;
        // A sub cue keeps its time whatever was typed. For a top-level cue the new time is
        // validated before the re-sort, so the rows are ordered by the final values, and the cue
        // is passed on to be selected at its new place.
        const bool topLevel = !cue->parentCue();
        if (topLevel) {
            cue->setStartTime(*time);
            host_.validateCueValues();
        }
        host_.resortAndFilterCuesArray();
        _reloadAfterCommitSelectingCue(topLevel ? cue : nullptr, selectionBefore);
        break;
    }
    case TargetNameColumn: {
        const QList<CuesOutlineHost::TargetItem> menu = host_.targetsMenu();
        if (menu.isEmpty())
            return;
        bool ok = false;
        // The pop-up commits a position in the menu. Anything that is not a number or lies outside
        // the menu falls back to the first entry.
        int i = value.toInt(&ok);
        if (!ok || i < 0 || i >= menu.size())
            i = 0;   // "None"
        const CuesOutlineHost::TargetItem item = menu.at(i);
        if (!item.enabled || item.separator)
            return;   // headings are not targets
        // Raised for the whole batch and lowered before validation, which then runs once for all
        // rows. The loop must not return early, or the flag would stay up.
        host_.setLoadingPreset(true);
        // Read before the loop, which changes the edited cue as well; later, the old target would
        // already be overwritten and the comparison below would fail for the other rows.
        const QString old = cue->targetName();
        // The choice applies to all selected cues, and the edited cue takes part even if it is not
        // among them.
        QList<CuePtr> rows = _selectedCues();
        if (rows.isEmpty())
            rows.append(cue);
        if (!rows.contains(cue))
            rows.prepend(cue);
        for (const CuePtr& row : rows) {
            if (!row || row->isGroup())
                continue;
            // Edit a cue aimed at A while cues aimed at A, at B and at nothing are selected: the
            // first and last follow to the new target, the one aimed at B keeps its own. Groups
            // are passed over.
            const QString name = row->targetName();
            if (!name.isNull() && name != old)
                continue;   // aimed elsewhere: keeps its target
            row->setType(item.kind);
            row->setTargetName(item.kind == CueTypes::None ? QString() : item.title);
        }
        host_.setLoadingPreset(false);
        host_.validateCueValues();
        host_.resortAndFilterCuesArray();
        // Only the edited cue opens the colour choice, however many rows changed.
        if (item.kind == CueTypes::Color)
            host_.colorClick(cue);
        _reloadSoon();
        break;
    }
    case ValueColumn: {
        QVariant possible;
        if (const auto ds = host_.findDataSourceWithName(cue->targetName()); ds && ds->usePossibleVals()) {
            const QVariantList vals = ds->possibleVals();
            if (!vals.isEmpty()) {
                // Here the committed value is a position in the list. Position and value are both
                // stored: choosing entry 1 of 0.25 and 0.5 sets the index to 1 and, for a float
                // cue, the number to 0.5.
                const int i = CuesOutlineRules::possibleValIndexFor(value.toLongLong(), int(vals.size()));
                if (i >= 0)
                    possible = vals.at(i);
                cue->setPossibleValIndex(i);
            }
        }
        const bool hasPossible = possible.isValid();
        const QVariant edited = value;   // also for an index outside the list (-1 stored above)
        switch (cue->type()) {
        // Without possible values the typed text is converted, and text that is not a number
        // becomes 0, because toFloat() and toInt() return 0 on failure. For an index cue "2.5" is
        // such a text too. An invalid variant changes nothing.
        case CueTypes::Float:
            if (hasPossible)
                cue->setNumberValue(float(possible.toDouble()));
            else if (edited.isValid())
                cue->setNumberValue(float(edited.toString().toFloat()));
            break;
        case CueTypes::Bool:
            if (hasPossible)
                cue->setNumberValue(possible.toDouble() != 0 ? 1 : 0);
            else if (edited.isValid())
                cue->setNumberValue(edited.toInt() != 0 ? 1 : 0);
            break;
        case CueTypes::Index:
            if (hasPossible)
                cue->setNumberValue(possible.toInt());
            else if (edited.isValid())
                cue->setNumberValue(edited.toString().toInt());
            break;
        // An invalid colour is ignored, so the cue keeps the one it has.
        case CueTypes::Color: {
            const QColor c = hasPossible ? possible.value<QColor>() : edited.value<QColor>();
            if (c.isValid())
                cue->setColorValue(c);
            break;
        }
        case CueTypes::String:
            if (hasPossible)
                cue->setStringValue(possible.toString());
            else if (edited.isValid())
                cue->setStringValue(edited.toString());
            break;
        default: break;
        }
        host_.resortAndFilterCuesArray();
        // No cue is passed, so the reload restores the selection and does not move it to the
        // edited row.
        _reloadAfterCommitSelectingCue(nullptr, selectionBefore);
        break;
    }
    default: break;
    }
}

void CuesOutlineController::_reloadSoon()
{
    // Never inside the commit: Qt still holds the edited row.
    std::weak_ptr<void> life = life_;
    runOnMain([this, life] {
        if (!life.expired())
            _reloadNow();
    });
}

void CuesOutlineController::_reloadAfterCommitSelectingCue(const CuePtr& cue, const QList<CuePtr>& selectionBefore)
{
    std::weak_ptr<void> life = life_;
    // A weak pointer made from null looks the same as one whose cue has gone, so hadCue records
    // whether a cue was given.
    std::weak_ptr<CueValue> weak = cue;
    QList<std::weak_ptr<CueValue>> before(selectionBefore.begin(), selectionBefore.end());
    runOnMain([this, life, weak, before, hadCue = bool(cue)] {
        if (life.expired())
            return;
        // Ending an edit by clicking another row changes the selection before this runs. The
        // edited cue is selected only if the same cues are still selected in the same order;
        // otherwise the user's new choice would be pulled back. The comparison comes before the
        // reload, which may itself drop rows.
        const QList<CuePtr> now = _selectedCues();
        bool unchanged = now.size() == before.size();
        for (int i = 0; unchanged && i < now.size(); ++i)
            unchanged = before.at(i).lock() == now.at(i);
        _reloadNow();
        if (hadCue && unchanged)
            if (const CuePtr c = weak.lock())
                selectCue(c);
    });
}

// ---- keys and selection

bool CuesOutlineController::outlineViewReturnKeyPressed(PLNSCuesOutlineView* view, QKeyEvent* event)
{
    (void)view;
    if (event->modifiers() & Qt::ControlModifier) {
        // The search is cleared first so that it cannot filter out the new cue, which would then
        // have no row to select or edit.
        host_.clearSearch();
        const QList<CuePtr> selected = _selectedCues();
        const CuePtr last = !selected.isEmpty() ? selected.last() : menus_.clickedCue();
        const CuePtr made = host_.createNewCueAtSelectedRow(last, !selected.isEmpty());
        // Reloads at once and not later, because the new cue needs its row for the selection and
        // the editor that follow. This is no commit, so no edited row is held.
        _reloadNow();
        if (made) {
            selectCue(made);
            // A new sub cue opens its value and a top-level cue its name.
            view_->editColumn(made->parentCue() ? ValueColumn : NameColumn, indexOfCue(made.get()));
        }
        return true;
    }
    const QList<CuePtr> acted = cuesActedOn();
    if (acted.isEmpty())
        return true;
    const CuePtr cue = acted.first();
    // With Shift the key moves the time to the start of the topmost cue acted on; without it, that
    // cue is opened for editing.
    if (event->modifiers() & Qt::ShiftModifier) {
        host_.setTimeFromOutline(cue->startTime());
        return true;
    }
    view_->editColumn(cue->parentCue() ? ValueColumn : NameColumn, indexOfCue(cue.get()));
    return true;
}

bool CuesOutlineController::outlineViewDeleteKeyPressed(PLNSCuesOutlineView* view, QKeyEvent* event)
{
    (void)view, (void)event;
    // Handles the whole selection, or the clicked cue if nothing is selected; the list passed on
    // may be empty.
    host_.deleteCues(cuesActedOn());
    return true;
}

// The result answers whether the view should handle the arrow itself: true without Shift, so
// groups open and close as usual, false once the cues have been shifted. The sign gives the
// direction, -1 for left, and Alt selects the other step size.
bool CuesOutlineController::_shiftSelected(QKeyEvent* event, double sign)
{
    if (!(event->modifiers() & Qt::ShiftModifier))
        return true;
    const double step = CuesOutlineRules::shiftStep(host_.timeBase(), event->modifiers() & Qt::AltModifier);
    host_.shiftCuesByTime(cuesActedOn(), sign * step);
    return false;
}

bool CuesOutlineController::outlineViewShouldLeftArrow(PLNSCuesOutlineView* view, QKeyEvent* event)
{
    (void)view;
    return _shiftSelected(event, -1.0);
}

bool CuesOutlineController::outlineViewShouldRightArrow(PLNSCuesOutlineView* view, QKeyEvent* event)
{
    (void)view;
    return _shiftSelected(event, 1.0);
}

void CuesOutlineController::outlineViewWillEditTableColumn(PLNSCuesOutlineView* view, int column, const QModelIndex& item)
{
    (void)view, (void)item;
    // Remembers the mode the edit starts in. setObjectValue() drops the entry if the mode has
    // changed by then, since the same text would mean a different time.
    if (column == TimeColumn)
        timeCellEditMode_ = host_.timeBase().mode;
}

void CuesOutlineController::_selectionDidChange()
{
    // Comes before the empty test, so clearing the selection also closes the item inspectors.
    TheApplication::uninspectLowLevelUIItems();
    const QList<CuePtr> selected = _selectedCues();
    if (selected.isEmpty())
        return;
    // The topmost selected cue decides. A sub cue is replaced by its group, since only top-level
    // cues have a jump button.
    CuePtr cue = selected.first();
    if (const CuePtr group = cue->parentCue())
        cue = group;
    host_.inspectJumpReceiver(cue);
}

// ---- mouse and menus (CuesOutlineMouse, CuesOutlineMenus)

bool CuesOutlineController::outlineViewShouldMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    return mouse_.shouldMouseDown(event);
}

void CuesOutlineController::outlineViewMouseDown(PLNSOutlineView* view, QMouseEvent* event)
{
    (void)view;
    mouse_.mouseDown(event);
}

bool CuesOutlineController::outlineViewMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    return mouse_.mouseDragged(event);
}

void CuesOutlineController::outlineViewRightMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    mouse_.rightMouseDragged(event);
}

void CuesOutlineController::outlineViewMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    mouse_.mouseUp(event);
}

bool CuesOutlineController::outlineViewShouldRightMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    return mouse_.shouldRightMouseDown(view, event);
}

bool CuesOutlineController::outlineViewShouldRightMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event)
{
    (void)view;
    return mouse_.shouldRightMouseUp(event);
}

QMenu* CuesOutlineController::makeMediaMenu(const CuePtr& cue) { return menus_.makeMediaMenu(cue); }

void CuesOutlineController::fileMenuUsed(const QString& path, const QString& title) { menus_.fileMenuUsed(path, title); }

QVariantMap CuesOutlineController::dataSourceDragDict(const CuePtr& cue) const { return mouse_.dataSourceDragDict(cue); }

void CuesOutlineController::startDSDrag(const QPoint& viewportPos) { mouse_.startDSDrag(viewportPos); }

// ---- drops

bool CuesOutlineController::acceptDrop(const QMimeData* data, const CuePtr& item, int childIndex, bool copy)
{
    const QList<CuePtr> list = host_.sortedFilteredCues();
    // A drop on a cue refers to that cue. A drop between rows refers to a neighbouring row worked
    // out from the child index; a negative answer leaves the reference null for accept() to deal
    // with.
    CuePtr reference = item;
    if (!reference) {
        const int row = CuesOutlineRules::referenceRowForDrop(childIndex, int(list.size()));
        if (row >= 0)
            reference = list.at(row);
    }
    CuePtr select;
    // Must succeed before anything else happens: a refused drop leaves the order, the rows and the
    // selection as they are. accept() may also name a cue to select.
    if (!drops_.accept(data, item, reference, childIndex, copy, &select))
        return false;
    // Values are validated before the sort that depends on them, and the rows are rebuilt last,
    // from the sorted list.
    host_.validateCueValues();
    host_.resortAndFilterCuesArray();
    _reloadNow();
    if (select) {
        // The selection waits for its own turn on the main thread, by which time the controller or
        // the dropped cue may be gone, so both are held weakly.
        std::weak_ptr<void> life = life_;
        std::weak_ptr<CueValue> weak = select;
        runOnMain(
            [this, life, weak] {
                if (!life.expired())
                    if (const CuePtr cue = weak.lock())
                        selectCue(cue);
            },
            true);
    }
    return true;
}
