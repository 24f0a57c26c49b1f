/*
 * Shows the listeners of an address space as a searchable outline in its own window and keeps it
 * current while that window is open. A timer rebuilds the tree when nodes, delegates or
 * descriptions moved; a tree that differs, or a changed filter, goes through _reloadData into the
 * model, which swaps its tree in one reset. The existence of the timer is what counts as
 * displaying, and without it the outline is given nothing. propLock_ guards the trees, filter and
 * expand states, monitorLock_ the timer; trees are built and the outline reloaded outside both.
 * Cells are widgets made just for the rows in view.
 */
#include "control/routing/panels/WorkspaceDSOutlineViewCtrlr.h"

#include "app/services/TheApplication.h"
#include "control/routing/panels/WorkspaceDSView.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/controls/theme/WinFormatSupplierView.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Also false when no application object exists, so callers then take the queued path.
bool onMain()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The outline's model: the tree shown at the last reload, read without the controller's lock
// (rows never change once built) and swapped only by a model reset.
class WorkspaceDSModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;

    // Indexes carry raw row pointers into the tree, so the old tree may be released only inside a
    // reset, which makes the view discard its indexes. The place map is emptied too, since its
    // keys point into the old tree.
    void resetWith(const WorkspaceDSObject::Ptr& root)
    {
        beginResetModel();
        root_ = root;
        place_.clear();
        if (root_)
            _index(root_.get());
        endResetModel();
    }
    // An invalid index stands for the hidden root, which is null when nothing is shown. The
    // pointer is good until the next reset, as root_ owns the tree.
    const WorkspaceDSObject* rowOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<const WorkspaceDSObject*>(index.internalPointer()) : root_.get();
    }
    // An index holds a raw pointer, so the owning pointer is fetched from the parent's list by row
    // number. Unlike rowOf, an invalid index gives null, not the root.
    WorkspaceDSObject::Ptr sharedRowOf(const QModelIndex& index) const
    {
        if (!index.isValid())
            return nullptr;
        const WorkspaceDSObject* parent = rowOf(index.parent());
        return parent ? parent->subNodeAtIndex(index.row()) : nullptr;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        const WorkspaceDSObject* p = rowOf(parent);
        if (!p || column != 0 || row < 0 || row >= p->numberOfChildren())
            return {};
        // The cast is there because createIndex takes a non-const pointer; rows are only read
        // through it.
        return createIndex(row, 0, const_cast<WorkspaceDSObject*>(p->subNodes().at(row).get()));
    }
    // Rows don't know their parent, so it comes from the place map. A top-level row's parent is
    // the hidden root, which Qt expects to see as an invalid index.
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        const auto it = place_.constFind(rowOf(child));
        if (it == place_.cend() || !it->parent || it->parent == root_.get())
            return {};
        // An index needs the parent's own position among its siblings, hence the second lookup.
        return createIndex(place_.value(it->parent).row, 0, const_cast<WorkspaceDSObject*>(it->parent));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // By Qt's convention only cells of the first column have children.
        if (parent.column() > 0)
            return 0;
        const WorkspaceDSObject* p = rowOf(parent);
        return p ? p->numberOfChildren() : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override
    {
        // The top level always counts as expandable.
        if (!parent.isValid())
            return root_ != nullptr;
        const WorkspaceDSObject* p = rowOf(parent);
        return p && p->isExpandable();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const WorkspaceDSObject* r = index.isValid() ? rowOf(index) : nullptr;
        if (!r)
            return {};
        // The cell draws the text; the item delegate underneath draws nothing.
        switch (role) {
        case Qt::ToolTipRole:
            return r->path();
        // Nothing is returned for the display role, so assistive tools need the text from here.
        case Qt::AccessibleTextRole:
            return r->displayText();
        case Qt::SizeHintRole:
            return QSize(0, WorkspaceDSOutlineViewCtrlr::kRowHeight);
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // Where a row sits: the row that holds it and its position there.
    struct Place {
        const WorkspaceDSObject* parent = nullptr;
        int row = 0;
    };
    // Iterative: the tree may be as deep as the address space allows.
    void _index(const WorkspaceDSObject* root)
    {
        std::vector<const WorkspaceDSObject*> stack{root};
        while (!stack.empty()) {
            const WorkspaceDSObject* p = stack.back();
            stack.pop_back();
            const auto& subs = p->subNodes();
            for (int i = 0; i < subs.size(); ++i) {
                // For a root with children A and B this stores A at {root, 0} and B at {root, 1}.
                // The root itself gets no entry. Leaves are recorded too, but not visited.
                place_.insert(subs.at(i).get(), Place{p, i});
                if (subs.at(i)->isExpandable())
                    stack.push_back(subs.at(i).get());
            }
        }
    }

    WorkspaceDSObject::Ptr root_;
    QHash<const WorkspaceDSObject*, Place> place_;
};

// ---------------------------------------------------------------- lifecycle

WorkspaceDSOutlineViewCtrlr* WorkspaceDSOutlineViewCtrlr::mainController()
{
    // Lives for the process: the menu item and the window refer to it until the end.
    static auto* c = new WorkspaceDSOutlineViewCtrlr();
    return c;
}

WorkspaceDSOutlineViewCtrlr::WorkspaceDSOutlineViewCtrlr() = default;

WorkspaceDSOutlineViewCtrlr::~WorkspaceDSOutlineViewCtrlr()
{
    // The window has no Qt parent that would delete it. The outline, field and model are its
    // descendants and go with it.
    delete window_.data();
}

// Runs its body once; later displays reuse the hidden window with its widgets.
void WorkspaceDSOutlineViewCtrlr::_makeWindow()
{
    if (window_)
        return;
    // The window supplies the window theme to the themed field, outline and cells inside it.
    auto* w = new WinFormatSupplierView(nullptr);
    w->setWindowFlag(Qt::Window, true);
    w->setObjectName(QStringLiteral("dataSourceMappingsWindow"));
    w->setWindowTitle(QStringLiteral("Data Sources"));
    // Closing must just hide the window, because it is shown again by the next beginDisplaying.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(8, 8, 8, 8);
    searchField_ = new PLNSSearchField(w);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    // The field's action runs when editing ends; filter as the user types too.
    searchField_->setAction([this](PLNSTextField*) { searchFieldUsed(); });
    // Both connections can report the same text; setFilterString returns early on the second, so
    // the outline reloads once.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { searchFieldUsed(); });
    layout->addWidget(searchField_);
    outlineView_ = new PLNSOutlineView(w);
    outlineView_->setObjectName(QStringLiteral("outlineView"));
    outlineView_->setHeaderHidden(true);
    outlineView_->setUniformRowHeights(true);
    outlineView_->setCustomRowHeight(kRowHeight);
    outlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    outlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new WorkspaceDSModel(outlineView_);
    outlineView_->setModel(model_);
    // Also fires for rows that _restoreExpandStates opens; restoring_ keeps those out of the
    // recorded states.
    connect(outlineView_, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        shouldExpandItem(model_->rowOf(i));
        _scheduleCellLayout();
    });
    connect(outlineView_, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        shouldCollapseItem(model_->rowOf(i));
        _scheduleCellLayout();
    });
    connect(outlineView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _scheduleCellLayout(); });
    outlineView_->viewport()->installEventFilter(this);
    layout->addWidget(outlineView_, 1);
    w->resize(420, 520);
    w->installEventFilter(this);
    window_ = w;
}

// Both events are observed, not consumed: the base class lets them pass, so the window still
// closes and the viewport still resizes.
bool WorkspaceDSOutlineViewCtrlr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close) {
        windowWillClose();
    } else if (outlineView_ && watched == outlineView_->viewport() && event->type() == QEvent::Resize) {
        _scheduleCellLayout();
    }
    return QObject::eventFilter(watched, event);
}

QAction* WorkspaceDSOutlineViewCtrlr::installMenuItem(QMenu* menu)
{
    if (!menu)
        return nullptr;
    QAction* item = menu->addAction(QStringLiteral("Data Sources"));
    item->setObjectName(QStringLiteral("dataSourceMappingsWindowMenuItem"));
    connect(item, &QAction::triggered, this, [this] { dataSourceMappingsMenuItemUsed(); });
    setDataSourceMappingsWindowMenuItem(item);
    return item;
}

void WorkspaceDSOutlineViewCtrlr::setDataSourceMappingsWindowMenuItem(QAction* item)
{
    menuItem_ = item;
    if (item)
        item->setCheckable(true);
    _updateMenuItem();
}

void WorkspaceDSOutlineViewCtrlr::dataSourceMappingsMenuItemUsed()
{
    if (TheApplication::isLockScreenActive()) {
        _updateMenuItem();   // a checkable item flipped itself: put it back
        return;
    }
    // Decided by the timer, not by the item's check mark, which has already flipped at this point.
    if (isDisplaying())
        endDisplaying();
    else
        beginDisplaying();
}

// The timer pointer doubles as the displaying state, so starting or clearing it switches what the
// outline may show.
bool WorkspaceDSOutlineViewCtrlr::isDisplaying() const
{
    std::lock_guard g(monitorLock_);
    return !reloadTimer_.isNull();
}

// Opens the window with no filter and no expanded rows. The timer must exist before the refresh,
// since _reloadData hands the model a tree only while displaying.
void WorkspaceDSOutlineViewCtrlr::beginDisplaying()
{
    if (!onMain()) {
        QMetaObject::invokeMethod(this, [this] { beginDisplaying(); }, Qt::QueuedConnection);
        return;
    }
    _makeWindow();
    {
        std::lock_guard g(monitorLock_);
        // A second call while open keeps the running timer; it resets the filter and expand states
        // and raises the window.
        if (!reloadTimer_) {
            auto* t = new QTimer(this);
            t->setInterval(kRefreshIntervalMs);
            connect(t, &QTimer::timeout, this, [this] { redrawWorkspaceDSTimer(); });
            t->start();
            reloadTimer_ = t;
        }
    }
    {
        std::lock_guard g(propLock_);
        expandStateDict_.clear();
    }
    {
        // Otherwise clearing the field would emit textChanged and run the filter from within; the
        // call below sets it explicitly.
        const QSignalBlocker block(searchField_);
        searchField_->setStringValue(QString());
    }
    setFilterString(QString());
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The first refresh always reloads: a shown window starts from an empty outline.
    if (!redrawWorkspaceDSTimer())
        _reloadData();
    _updateMenuItem();
}

// Clears the timer first, so that the reload sees the display as ended and empties the outline.
// The built tree stays in data_, which is why the next opening may find nothing changed and must
// reload by itself. A repeated call finds no timer and does no harm.
void WorkspaceDSOutlineViewCtrlr::endDisplaying()
{
    if (!onMain()) {
        QMetaObject::invokeMethod(this, [this] { endDisplaying(); }, Qt::QueuedConnection);
        return;
    }
    QTimer* t = nullptr;
    {
        std::lock_guard g(monitorLock_);
        t = reloadTimer_.data();
        reloadTimer_.clear();
    }
    if (t) {
        t->stop();
        t->deleteLater();
    }
    _reloadData();   // shows nothing now
    if (window_)
        window_->hide();
    _updateMenuItem();
}

void WorkspaceDSOutlineViewCtrlr::windowWillClose()
{
    endDisplaying();
    _updateMenuItem();
}

void WorkspaceDSOutlineViewCtrlr::_updateMenuItem()
{
    if (!onMain()) {
        QMetaObject::invokeMethod(this, [this] { _updateMenuItem(); }, Qt::QueuedConnection);
        return;
    }
    // setChecked doesn't emit triggered, so this can't start or end the display in turn.
    if (menuItem_)
        menuItem_->setChecked(isDisplaying());
}

// Rows already open stay open; the cleared states take effect at the next reload.
void WorkspaceDSOutlineViewCtrlr::resetOutlineExpandStates()
{
    std::lock_guard g(propLock_);
    expandStateDict_.clear();
}

// ---------------------------------------------------------------- data

WorkspaceDSObject::Ptr WorkspaceDSOutlineViewCtrlr::data() const
{
    std::lock_guard g(propLock_);
    return data_;
}

// The same tree as data() while no filter is set; null before the first build or when the filter
// matches nothing. The caller may read it after the lock is released, since its rows don't change.
WorkspaceDSObject::Ptr WorkspaceDSOutlineViewCtrlr::filteredData() const
{
    std::lock_guard g(propLock_);
    return filteredData_;
}

QString WorkspaceDSOutlineViewCtrlr::filterString() const
{
    std::lock_guard g(propLock_);
    return filterString_;
}

QHash<QString, bool> WorkspaceDSOutlineViewCtrlr::expandStates() const
{
    std::lock_guard g(propLock_);
    return expandStateDict_;
}

// Returns whether the outline was reloaded. Three stages, cheapest first: compare the counters and
// listener descriptions, then build and compare trees, then filter and reload.
bool WorkspaceDSOutlineViewCtrlr::redrawWorkspaceDSTimer()
{
    const std::shared_ptr<OSCNode> root = root_ ? root_ : std::static_pointer_cast<OSCNode>(OSCAddressSpace::mainAddressSpace());
    // Read before the build: an edit made during it moves them again, so the next refresh builds.
    const std::uint64_t structure = OSCNode::structureGeneration();
    const std::uint64_t delegates = OSCNode::delegateGeneration();
    WorkspaceDSObject::Ptr last;
    {
        std::lock_guard g(propLock_);
        // The root is remembered weakly: once it is gone, lock() gives null, so a new space at the
        // same memory address isn't mistaken for it.
        if (builtRoot_.lock() == root && builtStructure_ == structure && builtDelegates_ == delegates)
            last = data_;
    }
    // No node or delegate changed: a rebuild could differ only in a listener's description.
    if (last && last->listenersDescribedAsBuilt())
        return false;
    // Built without propLock_, because reading the space takes the nodes' own locks.
    const WorkspaceDSObject::Ptr tree = WorkspaceDSObject::createTreeForAddressSpace(root);
    QStringList words;
    {
        std::lock_guard g(propLock_);
        const bool same = tree->isEqualToWorkspaceDSObject(data_.get());
        // Stored even if the trees are equal. Say a listener is added and removed, moving the
        // delegate counter from 7 to 9: the tree is the same, and with 9 stored the next tick
        // needs no rebuild.
        builtRoot_ = root;
        builtStructure_ = structure;
        builtDelegates_ = delegates;
        if (same)
            return false;
        data_ = tree;
        if (filterString_.isEmpty())
            filteredData_ = data_;
        else
            words = filterWords_;
    }
    // A filter of blanks alone has no words. Its filtered tree was set to null by setFilterString
    // and stays so.
    if (!words.isEmpty()) {
        const WorkspaceDSObject::Ptr filtered = WorkspaceDSObject::createObjectForObject(tree, words);
        std::lock_guard g(propLock_);
        filteredData_ = filtered;
    }
    // Called with the lock released, as _reloadData takes propLock_ itself.
    _reloadData();
    return true;
}

void WorkspaceDSOutlineViewCtrlr::setFilterString(const QString& filter)
{
    // Makes an empty text null, since the isNull tests below decide between no filter and a
    // filter.
    const QString f = filter.isEmpty() ? QString() : filter;
    bool changed = false;
    WorkspaceDSObject::Ptr source;
    QStringList words;
    {
        std::lock_guard g(propLock_);
        changed = filterString_ != f;   // both hold a non-empty text or nothing
        if (changed) {
            if (f.isNull())
                filteredData_ = data_;
            else
                source = data_;
        }
        filterString_ = f;
        filterWords_ = WorkspaceDSObject::filterWords(f);
        words = filterWords_;
    }
    if (!changed)
        return;
    if (!f.isNull()) {
        // The source is null before the first build, which gives a null result; the refresh after
        // that applies the stored words.
        const WorkspaceDSObject::Ptr filtered = WorkspaceDSObject::createObjectForObject(source, words);
        std::lock_guard g(propLock_);
        filteredData_ = filtered;
    }
    _reloadData();
}

void WorkspaceDSOutlineViewCtrlr::searchFieldUsed()
{
    if (!searchField_)
        return;
    // An emptied field clears the filter (the field's cancel disc empties it).
    setFilterString(searchField_->stringValue());
}

// ---------------------------------------------------------------- outline

int WorkspaceDSOutlineViewCtrlr::numberOfChildrenOfItem(const WorkspaceDSObject* item) const
{
    if (!isDisplaying())
        return 0;
    if (item)
        return item->numberOfChildren();
    const auto top = filteredData();
    return top ? top->numberOfChildren() : 0;
}

// A null item stands for the top level, whose rows come from the filtered tree. An index out of
// range gives null.
WorkspaceDSObject::Ptr WorkspaceDSOutlineViewCtrlr::childOfItem(int index, const WorkspaceDSObject* item) const
{
    if (!isDisplaying())
        return nullptr;
    if (item)
        return item->subNodeAtIndex(index);
    const auto top = filteredData();
    return top ? top->subNodeAtIndex(index) : nullptr;
}

bool WorkspaceDSOutlineViewCtrlr::isItemExpandable(const WorkspaceDSObject* item) const
{
    if (!isDisplaying())
        return false;
    return item ? item->isExpandable() : true;
}

// States are keyed by path, not by row, so they outlive the row objects that each rebuild
// replaces. Under a filter nothing is recorded: all rows are opened then, and the user's own
// layout returns once the filter is cleared.
void WorkspaceDSOutlineViewCtrlr::shouldExpandItem(const WorkspaceDSObject* item)
{
    if (!item)
        return;
    std::lock_guard g(propLock_);
    if (filterString_.isEmpty() && !restoring_)
        expandStateDict_.insert(item->path(), true);
}

void WorkspaceDSOutlineViewCtrlr::shouldCollapseItem(const WorkspaceDSObject* item)
{
    if (!item)
        return;
    std::lock_guard g(propLock_);
    // A collapsed row has no entry, so looking up its path gives false. Entries of rows further
    // down stay.
    if (filterString_.isEmpty() && !restoring_)
        expandStateDict_.remove(item->path());
}

WorkspaceDSView* WorkspaceDSOutlineViewCtrlr::viewForItem(const WorkspaceDSObject::Ptr& item)
{
    // Created without a parent; setIndexWidget hands it to the outline, which then owns it.
    // Another caller has to delete it.
    auto* cell = new WorkspaceDSView(nullptr, showInspector_);
    cell->refreshUIWithWorkspaceDSObject(item);
    return cell;
}

WorkspaceDSObject::Ptr WorkspaceDSOutlineViewCtrlr::itemAtIndex(const QModelIndex& index) const
{
    return model_ ? model_->sharedRowOf(index) : nullptr;
}

// Null for a row without a cell, such as one scrolled out of view.
WorkspaceDSView* WorkspaceDSOutlineViewCtrlr::cellAtIndex(const QModelIndex& index) const
{
    return outlineView_ ? qobject_cast<WorkspaceDSView*>(outlineView_->indexWidget(index)) : nullptr;
}

// A model reset collapses the rows and loses the scroll position, so both are put back. The order
// matters: expansion sets the content height, the layout updates the scroll ranges from it, and
// setValue clamps to those ranges.
void WorkspaceDSOutlineViewCtrlr::_reloadData()
{
    if (!outlineView_)
        return;
    ++reloadCount_;
    QScrollBar* v = outlineView_->verticalScrollBar();
    QScrollBar* h = outlineView_->horizontalScrollBar();
    const int vy = v->value(), hx = h->value();
    model_->resetWith(isDisplaying() ? filteredData() : nullptr);
    _restoreExpandStates();
    outlineView_->doItemsLayout();
    v->setValue(vy);
    h->setValue(hx);
    _scheduleCellLayout();
}

// The states are copied so that propLock_ is free during the expansion: setExpanded emits expanded
// at once, and the handler takes that lock.
void WorkspaceDSOutlineViewCtrlr::_restoreExpandStates()
{
    QHash<QString, bool> states;
    bool filtered = false;
    {
        std::lock_guard g(propLock_);
        filtered = !filterString_.isEmpty();
        states = expandStateDict_;
        restoring_ = true;
    }
    if (filtered) {
        outlineView_->expandAll();
    } else if (!states.isEmpty()) {
        // Walking down from the first row also reaches the rows each expansion inserts.
        for (QModelIndex i = model_->index(0, 0); i.isValid(); i = outlineView_->indexBelow(i)) {
            const WorkspaceDSObject* row = model_->rowOf(i);
            // A listener row shares its node's path and so finds the node's state; isExpandable
            // rules it out.
            if (row && row->isExpandable() && states.value(row->path()))
                outlineView_->setExpanded(i, true);
        }
    }
    // Recording resumes only after the last expansion, or restored rows would count as the user's
    // own.
    std::lock_guard g(propLock_);
    restoring_ = false;
}

// Gathers a burst of scroll, resize and expand signals into one pass, run when control returns to
// the event loop.
void WorkspaceDSOutlineViewCtrlr::_scheduleCellLayout()
{
    if (cellLayoutScheduled_ || !outlineView_)
        return;
    cellLayoutScheduled_ = true;
    QTimer::singleShot(0, this, [this] { layoutVisibleCellsNow(); });
}

void WorkspaceDSOutlineViewCtrlr::layoutVisibleCellsNow()
{
    // Cleared before the work, so that a change during this pass can schedule another.
    cellLayoutScheduled_ = false;
    if (!outlineView_ || !model_)
        return;
    QWidget* vp = outlineView_->viewport();
    const int bottom = vp->height();
    QSet<QPersistentModelIndex> keep;
    // Starts at the topmost visible row to spare the walk over those above it; if no row is found
    // there, the walk starts at the first.
    QModelIndex i = outlineView_->indexAt(QPoint(1, 1));
    if (!i.isValid())
        i = model_->index(0, 0);
    for (; i.isValid(); i = outlineView_->indexBelow(i)) {
        const QRect r = outlineView_->visualRect(i);
        // Rows come in order from top to bottom, so the first one below the viewport ends the
        // walk. With a height of 100 a row whose top is at 100 still gets a cell, one at 101
        // doesn't.
        if (r.top() > bottom)
            break;
        if (r.bottom() < 0)
            continue;
        keep.insert(QPersistentModelIndex(i));
        // An existing cell is kept, since the content of a row doesn't change within one tree.
        if (!outlineView_->indexWidget(i))
            outlineView_->setIndexWidget(i, viewForItem(model_->sharedRowOf(i)));
    }
    // Cells scrolled out of sight go; the rows they showed get new ones when they return.
    for (const QPersistentModelIndex& p : std::as_const(shownCells_))
        if (p.isValid() && !keep.contains(p))
            outlineView_->setIndexWidget(p, nullptr);
    // Indexes from before a model reset are invalid by now and drop out of the list here.
    shownCells_ = QList<QPersistentModelIndex>(keep.begin(), keep.end());
}
