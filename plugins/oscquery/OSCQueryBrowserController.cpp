/*
 * Runs a window that shows one server's address space as a searchable outline. A reload builds a
 * new row tree from the address space and the search words, stores it in data_, resets the model
 * with it, reopens rows and then puts cell widgets on the visible ones. Address space changes are
 * gathered by a one-shot timer, while picking a server or editing the filter reloads at once. The
 * window is built on first display and afterwards only hidden. The displaying flag, filter, expand
 * states and data_ are accessed under propLock_; widgets belong to the main thread.
 */
#include "plugins/oscquery/OSCQueryBrowserController.h"

#include "control/input/M5OSCNode.h"
#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/oscquery/OSCQueryBrowserDrops.h"
#include "plugins/oscquery/OSCQueryBrowserTableNodeView.h"
#include "plugins/oscquery/OSCQueryBrowserTableSimpleView.h"
#include "plugins/oscquery/OSCQueryBrowserTableValueView.h"
#include "plugins/oscquery/models/OSCQueryServerMenus.h"
#include "ui/controls/theme/WinFormatSupplierView.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

// Rows are drawn by their cells; the view underneath paints nothing of its own.
class CellOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

} // namespace

// The outline's model: the tree of the last reload, which never changes once built, swapped only
// by a model reset. Counts and children come from the controller's data-source rules.
class OSCQueryBrowserModel : public QAbstractItemModel {
public:
    explicit OSCQueryBrowserModel(OSCQueryBrowserController* c, QObject* parent) : QAbstractItemModel(parent), c_(c) {}

    void resetWith(const OSCQueryOVObject::Ptr& root)
    {
        beginResetModel();
        root_ = root;
        // The keys are raw pointers into the previous tree, which may already be freed, so none
        // may remain.
        place_.clear();
        // Iterative: the tree may be as deep as a mirror allows.
        std::vector<const OSCQueryOVObject*> stack;
        if (root_)
            stack.push_back(root_.get());
        while (!stack.empty()) {
            const OSCQueryOVObject* p = stack.back();
            stack.pop_back();
            // Null stands for the root held in data_, so _reloadData must store the new tree there
            // before it calls resetWith. A node whose single value is folded into its own row
            // counts 0 here, and that value gets no place.
            const int n = c_->numberOfChildrenOfItem(p == root_.get() ? nullptr : p);
            for (int i = 0; i < n; ++i) {
                const OSCQueryOVObject* child = p->childAtIndex(i).get();
                place_.insert(child, Place{p, i});
                stack.push_back(child);
            }
        }
        endResetModel();
    }
    const OSCQueryOVObject* rowOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<const OSCQueryOVObject*>(index.internalPointer()) : nullptr;
    }
    OSCQueryOVObject::Ptr sharedRowOf(const QModelIndex& index) const
    {
        if (!index.isValid())
            return nullptr;
        // A top-level index has an invalid parent, for which rowOf gives null; its row is then
        // looked up in root_. Going through the parent yields a shared pointer, which the index's
        // raw pointer cannot give.
        const OSCQueryOVObject* parent = rowOf(index.parent());
        return parent ? parent->childAtIndex(index.row()) : (root_ ? root_->childAtIndex(index.row()) : nullptr);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // The bound is the controller's count and not the tree's own, so a folded value can never
        // get an index.
        if (column != 0 || row < 0 || row >= rowCount(parent))
            return {};
        const OSCQueryOVObject* p = parent.isValid() ? rowOf(parent) : root_.get();
        return p ? createIndex(row, 0, const_cast<OSCQueryOVObject*>(p->childAtIndex(row).get())) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        const auto it = place_.constFind(rowOf(child));
        // The root has no row of its own, so its children must report an invalid parent.
        if (it == place_.cend() || !it->parent || it->parent == root_.get())
            return {};
        // An index carries the row among its siblings, so the parent's own place is needed: for a
        // child of the root's fourth row this gives row 3.
        return createIndex(place_.value(it->parent).row, 0, const_cast<OSCQueryOVObject*>(it->parent));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.column() > 0 || !root_)
            return 0;
        return c_->numberOfChildrenOfItem(parent.isValid() ? rowOf(parent) : nullptr);
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const OSCQueryOVObject* r = rowOf(index);
        if (!r)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return r->address();
        // The width is left at 0 because only the height matters to the row layout.
        case Qt::SizeHintRole: return QSize(0, c_->heightOfRowByItem(r));
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    QStringList mimeTypes() const override { return {DataSourceDrag::kOSCSendValueType, OSCQueryBrowserDrops::kNodeType}; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QList<OSCQueryOVObject::Ptr> items;
        for (const QModelIndex& i : indexes)
            if (auto item = sharedRowOf(i))
                items.append(item);
        return c_->writeItemsToPasteboard(items);
    }

private:
    struct Place {
        // For a top-level row this is root_ itself, which parent() turns into an invalid index.
        const OSCQueryOVObject* parent = nullptr;
        int row = 0;
    };
    OSCQueryBrowserController* c_;   // non-owning: the controller owns the model's view
    OSCQueryOVObject::Ptr root_;
    // Filled only in resetWith; root_ keeps the objects behind the raw keys alive.
    QHash<const OSCQueryOVObject*, Place> place_;
};

// Relays the holder's events to the main thread; the controller is held by a guarded pointer.
class OSCQueryBrowserController::HolderDelegate : public M5OSCQueryServerHolderDelegate {
public:
    explicit HolderDelegate(OSCQueryBrowserController* c) : c_(c) {}
    void queryServerAddressSpaceRenamedFromTo(const QString&, const QString&) override { reload(); }
    void queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr&) override { reload(); }
    void queryServerGoingOffline(const M5OSCQueryServer::Ptr&) override
    {
        // A lost server may have to be replaced, so this takes the full server update and not just
        // a reload.
        runOnMain([c = c_] {
            if (c)
                c->queryServersUpdatedNotification();
        }, true);
    }
    // Incoming values do not touch the window; they show with the next reload.

private:
    void reload()
    {
        runOnMain([c = c_] {
            // The controller may be gone by the time this runs; the guarded pointer is then null.
            if (c)
                c->_requestThrottledReload();
        }, true);
    }
    QPointer<OSCQueryBrowserController> c_;
};

// ---------------------------------------------------------------- lifecycle

OSCQueryBrowserController* OSCQueryBrowserController::mainController()
{
    // Lives for the process: the menu item and the window refer to it until the end.
    static auto* c = new OSCQueryBrowserController();
    return c;
}

OSCQueryBrowserController::OSCQueryBrowserController(M5OSCQueryManager::Ptr registry)
    : registry_(registry ? std::move(registry) : M5OSCQueryManager::mainManager())
{
    serverHolder_ = M5OSCQueryServerHolder::create(registry_);
    holderDelegate_ = std::make_shared<HolderDelegate>(this);
    serverHolder_->setDelegate(holderDelegate_);
    serverHolder_->selectDefaultServer();
    throttle_ = new QTimer(this);
    throttle_->setSingleShot(true);
    throttle_->setInterval(kThrottleMs);
    // The display state is asked again when the interval ends, so a hidden window is not rebuilt.
    connect(throttle_, &QTimer::timeout, this, [this] {
        if (displaying())
            _reloadData();
    });
    serversUpdated_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        kM5OSCQueryServersUpdatedNotification, nullptr, [this](const PLNotification&) { queryServersUpdatedNotification(); }));
}

OSCQueryBrowserController::~OSCQueryBrowserController()
{
    // The observer's callback captures this, so it is dropped first, and the holder loses its
    // delegate before it is shut down.
    serversUpdated_.reset();
    serverHolder_->setDelegate({});
    serverHolder_->prepareToBeDeleted();
    // The window has no parent widget, so it must be deleted here; the outline and its model go
    // with it.
    delete browserWindow_.data();
}

void OSCQueryBrowserController::_makeWindow()
{
    if (browserWindow_)
        return;
    // The window supplies the window theme to the themed field, outline and cells inside it.
    auto* w = new WinFormatSupplierView(nullptr);
    w->setWindowFlag(Qt::Window, true);
    w->setObjectName(QStringLiteral("browserWindow"));
    w->setWindowTitle(QStringLiteral("OSCQuery Browser"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(8, 8, 8, 8);
    serverPickerPUB_ = new QComboBox(w);
    serverPickerPUB_->setObjectName(QStringLiteral("serverPickerPUB"));
    // Qt sends activated only for a user's choice, so selecting an entry in code does not switch
    // servers.
    connect(serverPickerPUB_, &QComboBox::activated, this, [this] { serverPickerPUBUsed(); });
    layout->addWidget(serverPickerPUB_);
    searchField_ = new PLNSSearchField(w);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setAction([this](PLNSTextField*) { searchFieldUsed(); });
    // Typing and the field's own action both end in searchFieldUsed; a second call with the same
    // text changes nothing, because _setFilterString compares first.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { searchFieldUsed(); });
    layout->addWidget(searchField_);
    outlineView_ = new PLNSOutlineView(w);
    outlineView_->setObjectName(QStringLiteral("outlineView"));
    outlineView_->setHeaderHidden(true);
    // heightOfRowByItem picks the height by the kind of row, so the view must ask for each row's
    // size and not reuse the first one.
    outlineView_->setUniformRowHeights(false);
    outlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    outlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outlineView_->setItemDelegate(new CellOnlyDelegate(outlineView_));
    outlineView_->setDragEnabled(true);
    outlineView_->setDragDropMode(QAbstractItemView::DragOnly);
    // Parented to the outline, so the model's plain pointer to the controller ends with the
    // window.
    model_ = new OSCQueryBrowserModel(this, outlineView_);
    outlineView_->setModel(model_);
    // Also runs for the rows _restoreExpandStates opens, which are thereby recorded as open. The
    // rows that come into view have no cells until _placeCells runs.
    connect(outlineView_, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        itemDidExpand(model_->rowOf(i));
        _placeCells();
    });
    connect(outlineView_, &QTreeView::collapsed, this, [this](const QModelIndex& i) { itemDidCollapse(model_->rowOf(i)); });
    layout->addWidget(outlineView_, 1);
    w->resize(560, 800);
    // First shown beside the workspace window (which keeps the screen's top left), not over its menus.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The left edge goes to the middle of the free area: with x from 0 to 1919 the window
        // starts at 959, and a free top of 25 puts it at 85.
        const QRect free = screen->availableGeometry();
        w->move(free.center().x(), free.top() + 60);
    }
    w->installEventFilter(this);
    browserWindow_ = w;
    _populateServerPickerPUB();
}

bool OSCQueryBrowserController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and passed on, so the window still closes in the normal way after
    // the state is updated.
    if (watched == browserWindow_ && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

// The callback alone decides what a click does; the controller only sets the check mark right
// afterwards. With an empty callback a click leaves the mark as it was. A null menu gives null.
QAction* OSCQueryBrowserController::installMenuItem(QMenu* menu, std::function<void()> used)
{
    if (!menu)
        return nullptr;
    QAction* item = menu->addAction(QStringLiteral("OSCQuery Browser"));
    item->setObjectName(QStringLiteral("browserMenuItem"));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, used = std::move(used)] {
        if (used)
            used();
        _updateMenuItem();   // a checkable item flipped itself: it shows the window's state
    });
    browserMenuItem_ = item;
    _updateMenuItem();
    return item;
}

bool OSCQueryBrowserController::displaying() const
{
    std::lock_guard g(propLock_);
    return displaying_;
}

void OSCQueryBrowserController::beginDisplaying()
{
    // From another thread the call is queued and returns at once, before the window is shown.
    if (!isMainThread()) {
        QMetaObject::invokeMethod(this, [this] { beginDisplaying(); }, Qt::QueuedConnection);
        return;
    }
    _makeWindow();
    {
        std::lock_guard g(propLock_);
        displaying_ = true;
        // With no recorded states, nodes count as open, so each display starts expanded.
        expandStateDict_.clear();
    }
    {
        // Clearing the field must not run searchFieldUsed; the filter itself is reset just below.
        const QSignalBlocker block(searchField_);
        searchField_->setStringValue(QString());
    }
    _setFilterString(QString());
    browserWindow_->show();
    browserWindow_->raise();
    browserWindow_->activateWindow();
    // Needed even when the filter was already empty, because address space changes are ignored
    // while the window is not displayed.
    _reloadData();
    _updateMenuItem();
}

void OSCQueryBrowserController::endDisplaying()
{
    if (!isMainThread()) {
        QMetaObject::invokeMethod(this, [this] { endDisplaying(); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard g(propLock_);
        displaying_ = false;
    }
    // Drops a reload that is still waiting; the next beginDisplaying makes a fresh one.
    throttle_->stop();
    if (browserWindow_)
        browserWindow_->hide();
    _updateMenuItem();
}

void OSCQueryBrowserController::windowWillClose()
{
    endDisplaying();
    _updateMenuItem();
}

void OSCQueryBrowserController::_updateMenuItem()
{
    if (!isMainThread()) {
        QMetaObject::invokeMethod(this, [this] { _updateMenuItem(); }, Qt::QueuedConnection);
        return;
    }
    // setChecked does not send triggered, so updating the mark cannot run the menu callback again.
    if (browserMenuItem_)
        browserMenuItem_->setChecked(displaying());
}

void OSCQueryBrowserController::_resetOutlineExpandStates()
{
    std::lock_guard g(propLock_);
    expandStateDict_.clear();
}

// ---------------------------------------------------------------- servers and filter

void OSCQueryBrowserController::_populateServerPickerPUB()
{
    if (!serverPickerPUB_)
        return;
    const std::shared_ptr<PLMenuRep> menu = OSCQueryServerMenus::createMenuRepOfServersFullNames(*registry_);
    const QSignalBlocker block(serverPickerPUB_);
    serverPickerPUB_->clear();
    // The placeholder entry carries no data, so choosing it gives an empty full name and
    // serverPickerPUBUsed ignores it.
    if (!menu) {
        serverPickerPUB_->addItem(kNoServersTitle);
        serverPickerPUB_->setCurrentIndex(0);
        return;
    }
    for (const auto& item : menu->itemArray().lockCreateArrayCopy())
        if (item)
            serverPickerPUB_->addItem(item->title(), item->representedObject());
    // The match is made on the full name stored with each entry and not on the title. When the
    // current server is not listed, findData gives -1 and the picker shows no selection.
    const M5OSCQueryServer::Ptr current = serverHolder_->server();
    serverPickerPUB_->setCurrentIndex(current ? serverPickerPUB_->findData(current->fullName()) : -1);
}

void OSCQueryBrowserController::serverPickerPUBUsed()
{
    if (!serverPickerPUB_)
        return;
    const QString fullName = serverPickerPUB_->currentData().toString();
    if (fullName.isEmpty())
        return;
    serverHolder_->setServerWithFullName(fullName);
    // States are keyed by address only, so a node closed on the old server would otherwise also be
    // closed on the new one.
    _resetOutlineExpandStates();
    _reloadData();
}

void OSCQueryBrowserController::queryServersUpdatedNotification()
{
    // A server the registry no longer lists is gone, even while the notice still holds it.
    const M5OSCQueryServer::Ptr current = serverHolder_->server();
    if (!current || !registry_->servers().contains(current)) {
        _resetOutlineExpandStates();
        serverHolder_->selectDefaultServer();
    }
    // The picker is refilled even when the server stays, since other servers may have come or
    // gone; it runs after the default is chosen so that it selects the right entry.
    _populateServerPickerPUB();
    _requestThrottledReload();
}

void OSCQueryBrowserController::searchFieldUsed()
{
    if (searchField_)
        _setFilterString(searchField_->stringValue());
}

void OSCQueryBrowserController::_setFilterString(const QString& filter)
{
    // Null is the one form for no filter, so an empty search text is stored as null.
    const QString f = filter.isEmpty() ? QString() : filter;
    bool changed = false;
    {
        std::lock_guard g(propLock_);
        // Qt treats a null and an empty string as equal, so nullness has to be compared
        // separately.
        changed = filterString_.isNull() != f.isNull() || filterString_ != f;
        filterString_ = f;
    }
    // Done after the lock is released, because _reloadData takes propLock_ itself.
    if (changed)
        _reloadData();
}

QString OSCQueryBrowserController::filterString() const
{
    std::lock_guard g(propLock_);
    return filterString_;
}

// ---------------------------------------------------------------- reload

void OSCQueryBrowserController::_requestThrottledReload()
{
    // Nothing is lost by returning here, since beginDisplaying reloads in full.
    if (!displaying())
        return;
    // At most one reload per interval however many changes come in between.
    if (!throttle_->isActive())
        throttle_->start();
}

void OSCQueryBrowserController::_reloadData()
{
    if (!outlineView_)
        return;
    ++reloadCount_;
    QScrollBar* v = outlineView_->verticalScrollBar();
    QScrollBar* h = outlineView_->horizontalScrollBar();
    // The model reset loses the scroll position, so it is saved first and put back at the end.
    const int vy = v->value(), hx = h->value();
    std::optional<QStringList> words;
    {
        std::lock_guard g(propLock_);
        if (!filterString_.isEmpty())
            words = filterString_.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    // A filter of spaces alone splits into no words and counts as no filter, so the whole tree is
    // shown.
    if (words && words->isEmpty())
        words.reset();
    const M5OSCQueryServer::Ptr server = serverHolder_->server();
    const M5OSCAddressSpace::Ptr space = server ? server->addressSpace() : nullptr;
    // Without a server or address space the root is null, which empties the outline.
    const OSCQueryOVObject::Ptr root = space ? OSCQueryOVObject::createWithNode(space, words) : nullptr;
    {
        std::lock_guard g(propLock_);
        data_ = root;
    }
    model_->resetWith(root);
    _restoreExpandStates();
    // The layout is done now so that the scroll ranges already cover the reopened rows.
    outlineView_->doItemsLayout();
    // The reset discarded the old cell widgets along with their indexes, so the visible rows need
    // new ones.
    _placeCells();
    // Scroll bars clamp to their range, so setting these before the layout could cut them short;
    // with a smaller tree the view ends at its new maximum.
    v->setValue(vy);
    h->setValue(hx);
}

void OSCQueryBrowserController::_restoreExpandStates()
{
    if (!outlineView_)
        return;
    // A copy is walked, because setExpanded leads to itemDidExpand, which writes to the dictionary
    // under the lock.
    const QHash<QString, bool> states = expandStates();
    // Walking down from the first row also reaches the rows each expansion shows.
    for (QModelIndex i = model_->index(0, 0); i.isValid(); i = outlineView_->indexBelow(i)) {
        const OSCQueryOVObject* row = model_->rowOf(i);
        // An address without a record counts as open: if only /a is recorded, as false, /a stays
        // closed and /b is opened.
        if (row && !row->address().isEmpty() && model_->hasChildren(i) && states.value(row->address(), true))
            outlineView_->setExpanded(i, true);
    }
}

void OSCQueryBrowserController::_placeCells()
{
    if (!outlineView_)
        return;
    // indexBelow visits only rows whose ancestors are open; the rest get cells when their parent
    // is expanded. Rows that have a cell keep it, so this can run after each expansion.
    for (QModelIndex i = model_->index(0, 0); i.isValid(); i = outlineView_->indexBelow(i))
        if (!outlineView_->indexWidget(i))
            if (QWidget* cell = viewForItem(model_->sharedRowOf(i)))
                outlineView_->setIndexWidget(i, cell);
}

OSCQueryOVObject::Ptr OSCQueryBrowserController::data() const
{
    // The caller gets its own reference, so the tree it reads stays alive when a reload replaces
    // data_.
    std::lock_guard g(propLock_);
    return data_;
}

QHash<QString, bool> OSCQueryBrowserController::expandStates() const
{
    std::lock_guard g(propLock_);
    return expandStateDict_;
}

// ---------------------------------------------------------------- outline

int OSCQueryBrowserController::numberOfChildrenOfItem(const OSCQueryOVObject* item) const
{
    // Keeps the root alive until the function returns, since item is only a raw pointer into it.
    OSCQueryOVObject::Ptr root;
    if (!item) {
        root = data();
        item = root.get();
    }
    if (!item)
        return 0;
    // A node with one value and nothing else gives 0 rows, with two values 2, and with one
    // sub-node 1. The model takes its counts from here, so its indexes and places follow the same
    // rule.
    const int n = item->numberOfChildren();
    // A node's single value shows in the node's own row.
    if (item->type() == OSCQueryOVObject::Node && n == 1 && item->childAtIndex(0)->type() == OSCQueryOVObject::Value)
        return 0;
    return n;
}

OSCQueryOVObject::Ptr OSCQueryBrowserController::childOfItem(int index, const OSCQueryOVObject* item) const
{
    // Folding is not applied here: index 0 of a node that counts 0 rows still gives its single
    // value.
    if (item)
        return item->childAtIndex(index);
    const OSCQueryOVObject::Ptr root = data();
    return root ? root->childAtIndex(index) : nullptr;
}

bool OSCQueryBrowserController::isItemExpandable(const OSCQueryOVObject* item) const
{
    // Null means the root, which is expandable even when there is no tree.
    return item ? item->isExpandable() : true;
}

int OSCQueryBrowserController::heightOfRowByItem(const OSCQueryOVObject* item) const
{
    if (!item)
        return kNodeRowHeight;
    if (item->type() == OSCQueryOVObject::Value)
        return kValueRowHeight;
    // Must stay the same test as in viewForItem, or a simple cell would get the height of a node
    // row.
    if (item->contents().isEmpty() && item->valRefs().size() == 1)
        return kSimpleRowHeight;
    return kNodeRowHeight;
}

void OSCQueryBrowserController::itemDidExpand(const OSCQueryOVObject* item)
{
    // The address is the key because each reload makes new row objects; value rows and rows
    // without an address are not remembered.
    if (!item || item->type() != OSCQueryOVObject::Node || item->address().isEmpty())
        return;
    std::lock_guard g(propLock_);
    expandStateDict_.insert(item->address(), true);
}

void OSCQueryBrowserController::itemDidCollapse(const OSCQueryOVObject* item)
{
    if (!item || item->type() != OSCQueryOVObject::Node || item->address().isEmpty())
        return;
    std::lock_guard g(propLock_);
    // Stored as false and not removed, because a missing entry would reopen the node on the next
    // reload.
    expandStateDict_.insert(item->address(), false);
}

// The new cell has no parent; setIndexWidget in _placeCells hands it to the outline, and any other
// caller has to take ownership.
QWidget* OSCQueryBrowserController::viewForItem(const OSCQueryOVObject::Ptr& item)
{
    if (!item)
        return nullptr;
    const M5OSCQueryServer::Ptr server = serverHolder_->server();
    const M5OSCAddressSpace::Ptr space = server ? server->addressSpace() : nullptr;
    // The node is looked up by address at this moment, so the cell shows the server's present
    // value and not one from the time of the reload. Without an address space it is null and is
    // passed on as such.
    const OSCNode::Ptr node = space ? space->findNodeForAddress(item->address(), false) : nullptr;
    const M5OSCNodeValue::Ptr value = OSCQueryOVObject::nodeValueOf(node.get());
    if (item->type() == OSCQueryOVObject::Value) {
        auto* cell = new OSCQueryBrowserTableValueView();
        cell->refreshWithValueRef(item->valRef(), value, server);
        return cell;
    }
    if (item->contents().isEmpty() && item->valRefs().size() == 1) {
        auto* cell = new OSCQueryBrowserTableSimpleView();
        // The row is the node, so the reference is taken from its one value child.
        cell->refreshWithValueRef(item->valRefs().first()->valRef(), value, server);
        return cell;
    }
    auto* cell = new OSCQueryBrowserTableNodeView();
    cell->refreshWithNode(node);
    return cell;
}

QMimeData* OSCQueryBrowserController::writeItemsToPasteboard(const QList<OSCQueryOVObject::Ptr>& items) const
{
    const M5OSCQueryServer::Ptr server = serverHolder_->server();
    // Only the first item is dragged, which fits the outline's single selection. Qt starts no drag
    // when it gets null.
    if (items.isEmpty() || !items.first() || !server)
        return nullptr;
    const auto payload = OSCQueryBrowserDrops::payloadForItem(*items.first(), server->fullName());
    return payload ? OSCQueryBrowserDrops::createMimeData(*payload) : nullptr;
}

OSCQueryOVObject::Ptr OSCQueryBrowserController::itemAtIndex(const QModelIndex& index) const
{
    // Null until the window has been built, as the model is made with it.
    return model_ ? model_->sharedRowOf(index) : nullptr;
}

QWidget* OSCQueryBrowserController::cellAtIndex(const QModelIndex& index) const
{
    // Also null for a row that has not come into view yet, because cells are made only for visible
    // rows.
    return outlineView_ ? outlineView_->indexWidget(index) : nullptr;
}
