/*
 * Runs the pane that inspects an OSCQuery client view: a server menu, a typed host and port, a
 * filterable tree of the remote values and a reorderable table of the view's items. User actions
 * change the client, the view or the filter words, and refresh() then pulls everything back into
 * the widgets: it rebuilds both models, reopens the tree, restores the scroll position and
 * installs the cells of the visible rows. The widgets and models come from awakeFromNib, so the
 * methods that can run earlier check for them first. The filter words and the tree's root are
 * shared under nodeLock_, which is held just long enough to copy or replace them.
 */
#include "plugins/oscquery/OSCQueryClientViewInsp.h"

#include "control/input/M5OSCQueryServer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/oscquery/OSCQueryClientViewInspCells.h"
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"
#include "plugins/oscquery/models/OSCQueryServerMenus.h"
#include "ui/builder/models/ColorElementHSV.h"
#include "ui/builder/models/ElementBoxWithPopUp.h"
#include "ui/builder/models/FileElement.h"
#include "ui/builder/models/StringElement.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace OSCQueryClientInspRules;

// ---------------------------------------------------------------- the outline's model

// Rows are the root item's outline children; each index points at its OSCQueryOVObject, kept
// alive by the root this model holds until the next reset.
class OSCQueryClientViewInspOutlineModel : public QAbstractItemModel {
public:
    explicit OSCQueryClientViewInspOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

    // The old root may be freed by the assignment, and places_ holds plain pointers into that
    // tree, so the map is emptied and refilled inside the reset, while views hold no indexes they
    // could still ask about. A null root leaves an empty model.
    void resetWith(const OSCQueryOVObject::Ptr& root)
    {
        beginResetModel();
        root_ = root;
        places_.clear();
        if (root_)
            _index(root_.get());
        endResetModel();
    }
    // An invalid index stands for the root, as Qt's models use it for the invisible top, so the
    // row methods can treat the top level like any other. The answer is null while there is no
    // root.
    const OSCQueryOVObject* itemAt(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<const OSCQueryOVObject*>(index.internalPointer()) : root_.get();
    }
    // An index carries a plain pointer, so the owning pointer is fetched again from the item's
    // parent and row. The root has no entry in places_, hence an invalid index gives null here
    // although itemAt answers with the root.
    OSCQueryOVObject::Ptr sharedItemAt(const QModelIndex& index) const
    {
        const OSCQueryOVObject* item = itemAt(index);
        const auto it = places_.find(item);
        if (!index.isValid() || it == places_.end())
            return nullptr;
        return it->parent->childAtIndex(it->row);
    }

    // The index stores the child's address, which places_ must also hold. This relies on
    // childAtIndex giving the same object for the same row for as long as the root stays in place.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        const OSCQueryOVObject* p = itemAt(parent);
        if (!p || column != 0 || row < 0 || row >= outlineChildCount(*p))
            return {};
        const auto child = p->childAtIndex(row);
        return child ? createIndex(row, 0, const_cast<OSCQueryOVObject*>(child.get())) : QModelIndex();
    }
    // The parent's own row comes from its entry in places_. For a grandchild of the root under the
    // second top row, the first lookup gives that top item and the second gives its row, 1. A top
    // row's parent is the root, which has no index of its own.
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        const auto it = places_.find(itemAt(child));
        if (it == places_.end() || it->parent == root_.get())
            return {};
        const auto up = places_.find(it->parent);
        return up == places_.end() ? QModelIndex() : createIndex(up->row, 0, const_cast<OSCQueryOVObject*>(it->parent));
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        const OSCQueryOVObject* p = itemAt(parent);
        // Children hang on column 0 alone. An invalid parent reports column -1, so the test lets
        // the top level through as well.
        return p && parent.column() <= 0 ? outlineChildCount(*p) : 0;
    }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override
    {
        const OSCQueryOVObject* p = itemAt(parent);
        if (!p)
            return false;
        // The root is exempt from the isExpandable test: it has no row to expand, and its children
        // must show whatever it answers.
        return (!parent.isValid() || p->isExpandable()) && outlineChildCount(*p) > 0;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The cells show everything; the address helps tools and tests find a row.
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            if (const OSCQueryOVObject* item = itemAt(index); item && index.isValid())
                return item->address();
        return {};
    }

private:
    // Where an item sits: its parent, and its row among that parent's outline children. It owns
    // nothing.
    struct Place {
        const OSCQueryOVObject* parent = nullptr;
        int row = 0;
    };
    // Walks the whole tree once per reset, so that parent() and sharedItemAt need a hash lookup
    // instead of a search. A null child is skipped but still uses up its row number, which keeps
    // the recorded rows equal to childAtIndex's positions.
    void _index(const OSCQueryOVObject* item)
    {
        const int n = outlineChildCount(*item);
        for (int i = 0; i < n; ++i)
            if (const auto c = item->childAtIndex(i)) {
                places_.insert(c.get(), {item, i});
                _index(c.get());
            }
    }

    // Keeps alive the items that the indexes and places_ point at.
    OSCQueryOVObject::Ptr root_;
    QHash<const OSCQueryOVObject*, Place> places_;
};

// ---------------------------------------------------------------- the item table

class OSCQueryClientViewInspItemModel : public QAbstractTableModel {
public:
    explicit OSCQueryClientViewInspItemModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Columns: "index" (the item's place) and "key".
    static QString columnKey(int column) { return column == 0 ? QStringLiteral("index") : QStringLiteral("key"); }

    // Each row notes its place in `keys` before the sort, so a sorted row still leads back to its
    // item. Keys "b", "a" sorted by key ascending give the rows (1, "a") and (0, "b"). With no
    // sort key the rows stay in item order.
    void reloadWith(const QStringList& keys)
    {
        beginResetModel();
        rows_.clear();
        for (int i = 0; i < keys.size(); ++i)
            rows_.append({i, keys.at(i)});
        if (!sortKey_.isEmpty())
            std::stable_sort(rows_.begin(), rows_.end(), [this](const Row& a, const Row& b) {
                const bool less = sortKey_ == QLatin1String("index") ? a.index < b.index : a.key < b.key;
                // The descending order swaps the operands instead of negating `less`: equal rows
                // must compare false both ways, or the comparison would not be the strict ordering
                // std::stable_sort requires.
                const bool more = sortKey_ == QLatin1String("index") ? b.index < a.index : b.key < a.key;
                return ascending_ ? less : more;
            });
        endResetModel();
    }
    // The item index shown in a row; -1 outside.
    int itemIndexAtRow(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row).index : -1; }
    // The way back from an item to its row after a sort or reload; -1 when the item is no longer
    // listed.
    int rowOfItemIndex(int index) const
    {
        for (int r = 0; r < rows_.size(); ++r)
            if (rows_.at(r).index == index)
                return r;
        return -1;
    }
    const QString& sortKey() const { return sortKey_; }
    bool ascending() const { return ascending_; }
    void setSort(const QString& key, bool ascending)
    {
        sortKey_ = key;
        ascending_ = ascending;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows_.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const Row& r = rows_.at(index.row());
        return index.column() == 0 ? QVariant(r.index) : QVariant(r.key);
    }
    // Edits are ignored: the keys are the items'.
    bool setData(const QModelIndex&, const QVariant&, int) override { return false; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("#") : QStringLiteral("Item");
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Dropping is allowed on the invalid index too, which is what the empty space below the
        // last row gives, so an item can be dragged to the end.
        Qt::ItemFlags f = Qt::ItemIsDropEnabled;
        if (index.isValid())
            f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        return f;
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(OSCQueryClientViewInspector::kDragType)}; }
    // Carries the table row, not the item index, as in {"row":2}. A selected row arrives as one
    // index per column, all of the same row, so the first is enough. The caller takes over the
    // returned object.
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        if (indexes.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(OSCQueryClientViewInspector::kDragType),
                      QJsonDocument(QJsonObject{{QStringLiteral("row"), indexes.first().row()}}).toJson(QJsonDocument::Compact));
        return data;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    struct Row {
        // The item's place in the view's key list, which sorting the table does not change.
        int index;
        QString key;
    };
    QList<Row> rows_;
    QString sortKey_;   // empty: unsorted
    bool ascending_ = true;
};

// Drops land above the row under the pointer (below the last row past the end); the inspector
// moves the items and rebuilds the table, Qt moves nothing itself.
class OSCQueryClientViewInspItemTable : public PLNSTableView {
public:
    OSCQueryClientViewInspItemTable(OSCQueryClientViewInspector& insp, QWidget* parent) : PLNSTableView(parent), insp_(insp)
    {
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(true);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    // The dragged row from a payload of ours; -1 when it holds none.
    static int draggedRow(const QMimeData* data)
    {
        // The payload's format is checked first, since drags from other widgets and programs pass
        // through here too.
        if (!data || !data->hasFormat(QString::fromLatin1(OSCQueryClientViewInspector::kDragType)))
            return -1;
        const QJsonValue v =
            QJsonDocument::fromJson(data->data(QString::fromLatin1(OSCQueryClientViewInspector::kDragType))).object().value("row");
        // The range is tested on the double before the conversion, so a huge number cannot
        // overflow the int. A row of -3, a text or a missing "row" gives -1, which the callers
        // take as a drag that is not ours.
        return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 1e6 ? v.toInt() : -1;
    }

protected:
    void startDrag(Qt::DropActions actions) override
    {
        // acceptDrop uses the dragged row number as an item index, which fits only while the rows
        // stand in item order. A table sorted otherwise therefore starts no drag.
        if (insp_.mayWriteRows())
            PLNSTableView::startDrag(actions);
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        // The base class may refuse the event by its own rules, so our acceptance has to come
        // after its call.
        PLNSTableView::dragMoveEvent(event);
        if (draggedRow(event->mimeData()) >= 0)
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        const int dragged = draggedRow(event->mimeData());
        if (dragged < 0) {
            event->ignore();
            return;
        }
        const QModelIndex at = indexAt(event->position().toPoint());
        // With five rows, a drop on the third gives target 2 and a drop below the last gives
        // target 5, one past the end.
        const int target = at.isValid() ? at.row() : (model() ? model()->rowCount() : 0);
        // When a drag ends as a move, Qt's item view removes the dragged rows from the source.
        // Reporting IgnoreAction prevents that, while accept() still marks the drop as handled.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // The table is rebuilt by the drop; finish Qt's drag handling first.
        QMetaObject::invokeMethod(this, [this, dragged, target] { insp_.acceptDrop(dragged, target); }, Qt::QueuedConnection);
    }

private:
    // A plain reference: the inspector has to outlive the table's use of it.
    OSCQueryClientViewInspector& insp_;
};

// A grown outline shows more rows, which then need their cells.
class OSCQueryClientViewInspResizeWatch : public QObject {
public:
    OSCQueryClientViewInspResizeWatch(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An event filter runs before the watched widget handles the event, so the callback is
        // queued to run once the new size is in effect. The event itself is passed on.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, [this] { onResize_(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize_;
};

// ---------------------------------------------------------------- class level

std::shared_ptr<OSCQueryClientViewInspector> OSCQueryClientViewInspector::mainInspector()
{
    // Null until setUpClass has registered an inspector, or when the object under that name is of
    // another type.
    return std::dynamic_pointer_cast<OSCQueryClientViewInspector>(
        InspectorChainManager::inspectorNamed(QString::fromLatin1(OSCQueryClientView::kClientViewInspectorName)));
}

// Can be called repeatedly and from several threads: the lock makes looking up and registering one
// step, so two callers cannot each register an inspector. The pane is built on main, and
// awakeFromNib returns at once if it exists already.
std::shared_ptr<OSCQueryClientViewInspector> OSCQueryClientViewInspector::setUpClass()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    auto insp = mainInspector();
    if (!insp) {
        insp = create();
        InspectorChainManager::registerInspectorObject(insp);
    }
    if (isMainThread())
        insp->awakeFromNib();
    else
        runOnMain([insp] { insp->awakeFromNib(); });
    return insp;
}

// The observer is added here and not in the constructor because its weak pointer needs the shared
// pointer to exist first. A strong capture would keep the inspector alive through its own
// observer. The weak one is locked again on main, as the inspector may have gone between the
// posting and the call.
std::shared_ptr<OSCQueryClientViewInspector> OSCQueryClientViewInspector::create(M5OSCQueryManager::Ptr registry)
{
    const auto insp = std::make_shared<OSCQueryClientViewInspector>(std::move(registry));
    insp->serversObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        kM5OSCQueryServersUpdatedNotification, nullptr, [w = std::weak_ptr<OSCQueryClientViewInspector>(insp)](const PLNotification&) {
            // Removals are posted off main; the pane is touched on main only.
            runOnMain([w] {
                if (const auto self = w.lock())
                    self->queryServersUpdatedNotification();
            }, true);
        }));
    return insp;
}

// A null registry selects the main manager.
OSCQueryClientViewInspector::OSCQueryClientViewInspector(M5OSCQueryManager::Ptr registry)
    : InspectorObject(QString::fromLatin1(kName)), registry_(registry ? std::move(registry) : M5OSCQueryManager::mainManager())
{
    setWorkspaceInspector(true);
}

OSCQueryClientViewInspector::~OSCQueryClientViewInspector()
{
    // The observer goes first, so that no server notification starts work on an inspector being
    // torn down.
    serversObserver_ = PLObserverToken();
    // With the application object already gone, the pane is let go before the base class's
    // teardown runs.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

void OSCQueryClientViewInspector::prepareToBeDeleted()
{
    serversObserver_ = PLObserverToken();
    InspectorObject::prepareToBeDeleted();
}

// ---------------------------------------------------------------- the pane

void OSCQueryClientViewInspector::awakeFromNib()
{
    // The pane is built once, on main, and only under a QApplication, since widgets cannot exist
    // under a plain QCoreApplication. A call that comes too early does nothing, and refresh()
    // tries again.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 20, 4, 4);
    // The widgets' callbacks hold the inspector weakly and lock it per call. The inspector holds
    // the pane, so a strong capture would form a cycle and neither would be released.
    const std::weak_ptr<InspectorObject> weak = sharedInspector();
    const auto self = [weak] { return std::static_pointer_cast<OSCQueryClientViewInspector>(weak.lock()); };

    serverPUB_ = new PLPopUpButton(panel);
    serverPUB_->setObjectName(QStringLiteral("serverPUB"));
    serverPUB_->setPreventClickInspect(true);
    serverPUB_->setTriggerOnMain(true);
    serverPUB_->setAction([self](auto&&...) {
        if (const auto s = self())
            runOnMain([s] { s->serverPUBUsed(); }, true);
    });
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(new QLabel(QStringLiteral("Server"), panel));
    serverRow->addWidget(serverPUB_, 1);
    layout->addLayout(serverRow);

    // Where zero-conf finds nothing, the performer names the server.
    serverHostField_ = new QLineEdit(panel);
    serverHostField_->setObjectName(QStringLiteral("serverHostField"));
    serverHostField_->setPlaceholderText(QStringLiteral("Host"));
    serverHostField_->setAccessibleName(QStringLiteral("Server host"));
    serverPortField_ = new QLineEdit(panel);
    serverPortField_->setObjectName(QStringLiteral("serverPortField"));
    serverPortField_->setPlaceholderText(QStringLiteral("Port"));
    serverPortField_->setAccessibleName(QStringLiteral("Server port"));
    // Five digits hold the highest port number, 65535.
    serverPortField_->setMaxLength(5);
    serverPortField_->setFixedWidth(64);
    connectButton_ = new QPushButton(QStringLiteral("Connect"), panel);
    connectButton_->setObjectName(QStringLiteral("connectButton"));
    const auto connectUsed = [self] {
        if (const auto s = self())
            s->connectButtonUsed();
    };
    // Return in either field does the same as the button. Each connection uses its own widget as
    // context, so it ends with that widget.
    QObject::connect(connectButton_, &QPushButton::clicked, connectButton_, connectUsed);
    QObject::connect(serverHostField_, &QLineEdit::returnPressed, serverHostField_, connectUsed);
    QObject::connect(serverPortField_, &QLineEdit::returnPressed, serverPortField_, connectUsed);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel(QStringLiteral("Address"), panel));
    addressRow->addWidget(serverHostField_, 1);
    addressRow->addWidget(serverPortField_);
    addressRow->addWidget(connectButton_);
    layout->addLayout(addressRow);
    addressStatusField_ = new QLabel(panel);
    addressStatusField_->setObjectName(QStringLiteral("addressStatusField"));
    addressStatusField_->setWordWrap(true);
    addressStatusField_->setVisible(false);
    layout->addWidget(addressStatusField_);

    tabView_ = new PLNSTabView(panel);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setPreventClickInspect(true);

    auto* treePage = new QWidget;
    auto* treeLayout = new QVBoxLayout(treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    searchField_ = new PLNSSearchField(treePage);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Filter"));
    searchField_->setAction([self](PLNSTextField*) {
        if (const auto s = self())
            s->searchFieldUsed();
    });
    // Filters while the user types, not just when the field's action fires. If both run for one
    // text, the second sets the same words again.
    QObject::connect(searchField_, &QLineEdit::textChanged, searchField_, [self] {
        if (const auto s = self())
            s->searchFieldUsed();
    });
    treeLayout->addWidget(searchField_);
    addressSpaceOV_ = new PLNSOutlineView(treePage);
    addressSpaceOV_->setObjectName(QStringLiteral("addressSpaceOV"));
    addressSpaceOV_->setHeaderHidden(true);
    // Lets the tree view measure one row for all, which keeps large trees quick to lay out but
    // requires rows of equal height.
    addressSpaceOV_->setUniformRowHeights(true);
    // Makes the scroll bar count pixels, the unit in which refresh() saves and restores the
    // position.
    addressSpaceOV_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    addressSpaceOV_->setCustomRowHeight(kRowHeight);
    addressSpaceOV_->setSelectionMode(QAbstractItemView::NoSelection);
    addressSpaceOV_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outlineModel_ = new OSCQueryClientViewInspOutlineModel(addressSpaceOV_);
    addressSpaceOV_->setModel(outlineModel_);
    QObject::connect(addressSpaceOV_, &QTreeView::expanded, addressSpaceOV_, [self](const QModelIndex& i) {
        if (const auto s = self())
            s->_itemExpandedOrCollapsed(i, true);
    });
    QObject::connect(addressSpaceOV_, &QTreeView::collapsed, addressSpaceOV_, [self](const QModelIndex& i) {
        if (const auto s = self())
            s->_itemExpandedOrCollapsed(i, false);
    });
    // Cells are made only for rows in view, so whatever can reveal further rows must run this:
    // scrolling, a changed scroll range, and a resize or first showing of the viewport.
    const auto install = [self] {
        if (const auto s = self())
            s->installVisibleCells();
    };
    QObject::connect(addressSpaceOV_->verticalScrollBar(), &QScrollBar::valueChanged, addressSpaceOV_, install);
    QObject::connect(addressSpaceOV_->verticalScrollBar(), &QScrollBar::rangeChanged, addressSpaceOV_, install);
    addressSpaceOV_->viewport()->installEventFilter(new OSCQueryClientViewInspResizeWatch(addressSpaceOV_->viewport(), install));
    treeLayout->addWidget(addressSpaceOV_, 1);
    tabView_->addTabViewItem(treePage, QStringLiteral("Remote Values"), QStringLiteral("tree"));

    tableView_ = new OSCQueryClientViewInspItemTable(*this, nullptr);
    tableView_->setObjectName(QStringLiteral("tableView"));
    itemModel_ = new OSCQueryClientViewInspItemModel(tableView_);
    tableView_->setModel(itemModel_);
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->horizontalHeader()->setSectionsClickable(true);
    tableView_->verticalHeader()->hide();
    QObject::connect(tableView_->horizontalHeader(), &QHeaderView::sectionClicked, tableView_, [self](int section) {
        const auto s = self();
        if (!s || !s->itemModel_)
            return;
        // A click sorts by the column; a second click on it reverses the order.
        const QString key = OSCQueryClientViewInspItemModel::columnKey(section);
        const bool ascending = s->itemModel_->sortKey() == key ? !s->itemModel_->ascending() : true;
        s->itemModel_->setSort(key, ascending);
        s->tableView_->horizontalHeader()->setSortIndicatorShown(true);
        s->tableView_->horizontalHeader()->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        // setSort merely notes the order. The rows are sorted when refresh() reaches reloadWith
        // through reloadOutlineView.
        s->refresh();
    });
    // Must follow setModel, which gives the table a new selection model; a connection made earlier
    // would listen to the old one. Losing the current row is reported as -1.
    QObject::connect(tableView_->selectionModel(), &QItemSelectionModel::currentRowChanged, tableView_,
                     [self](const QModelIndex& current, const QModelIndex&) {
                         if (const auto s = self())
                             s->tableSelectionChanged(current.isValid() ? current.row() : -1);
                     });
    tabView_->addTabViewItem(tableView_, QStringLiteral("Items"), QStringLiteral("items"));
    layout->addWidget(tabView_, 1);

    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(panel);
    loadTemplateView_->setClassName(QString::fromLatin1(OSCQueryClient::kClassName));
    layout->addWidget(loadTemplateView_);
    panel->resize(340, 460);
    setObjectView(panel);
    // Fills the menu at once: servers found before the pane existed were announced when there was
    // no menu to show them.
    queryServersUpdatedNotification();
}

PLNSTableView* OSCQueryClientViewInspector::tableView() const
{
    return tableView_.data();
}

// ---------------------------------------------------------------- inspection

OSCQueryClientView::Ptr OSCQueryClientViewInspector::clientView() const
{
    // Null when nothing is inspected or the first inspected object is not a client view; the
    // methods below treat that as nothing to show.
    return std::dynamic_pointer_cast<OSCQueryClientView>(firstInspectedObject());
}

std::shared_ptr<OSCQueryClient> OSCQueryClientViewInspector::client() const
{
    const auto view = clientView();
    return view ? view->oscQueryClient() : nullptr;
}

// The pane shows one view at a time, so adding an object to the inspection is handled like
// inspecting it alone.
void OSCQueryClientViewInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    inspectThisObject(object);
}

// A filter typed for one inspected view would hide values of the next, so the words and the field
// are cleared whenever the chain changes with an object inspected.
bool OSCQueryClientViewInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    const bool changed = InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
    if (changed && firstInspectedObject()) {
        {
            std::lock_guard<std::mutex> g(nodeLock_);
            nodeFilterStringArray_.reset();
        }
        if (searchField_) {
            // Without the blocker, clearing the text would emit textChanged and run
            // searchFieldUsed, which asks for another refresh.
            const QSignalBlocker quiet(searchField_);
            searchField_->setStringValue(QString());
        }
    }
    return changed;
}

// Returns the base class's answer in each case but the deleted one. Without a view or a client it
// stops early and leaves the remaining widgets as they were.
bool OSCQueryClientViewInspector::refresh()
{
    if (deleted())
        return false;
    // Set up before the application's widgets existed: the pane comes with the first refresh.
    if (!objectView())
        awakeFromNib();
    const bool answer = InspectorObject::refresh();
    const auto view = clientView();
    if (!view)
        return answer;
    const auto c = view->oscQueryClient();
    if (objectView())
        objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(c ? c->pluginName() : QString()));
    if (!c)
        return answer;
    _showAddressOf(*c);
    if (serverPUB_) {
        const QString desired = c->desiredServerFullName();
        if (const auto menu = serverPUB_->buttonMenuRep())
            for (qint64 i = 0; i < menu->numberOfItems(); ++i)
                if (const auto item = menu->itemAtIndex(i); item && !desired.isNull() && item->representedObject() == desired) {
                    serverPUB_->selectItemAtIndex(i, false);
                    break;
                }
    }
    // The order matters: resetting the model closes all rows and shortens the scroll range. If the
    // old position were 800 pixels and the closed tree scrolled to 200 at most, setting it now
    // would leave 200. So the rows are reopened and laid out before the position goes back.
    const int scrolled = addressSpaceOV_ ? addressSpaceOV_->verticalScrollBar()->value() : 0;
    reloadOutlineView();
    restoreOutlineViewExpandStates();
    if (addressSpaceOV_) {
        addressSpaceOV_->doItemsLayout();   // the rebuilt rows' extent, before scrolling back
        addressSpaceOV_->verticalScrollBar()->setValue(scrolled);
    }
    // Called directly because the reset dropped the old cells, and a scroll position that ends up
    // unchanged sends no signal.
    installVisibleCells();
    return answer;
}

// ---------------------------------------------------------------- the outline

std::optional<QStringList> OSCQueryClientViewInspector::nodeFilterStringArray() const
{
    std::lock_guard<std::mutex> g(nodeLock_);
    return nodeFilterStringArray_;
}

OSCQueryOVObject::Ptr OSCQueryClientViewInspector::nodeThing() const
{
    std::lock_guard<std::mutex> g(nodeLock_);
    return nodeThing_;
}

std::optional<bool> OSCQueryClientViewInspector::expandStateForAddress(const QString& address) const
{
    // No value means that no opening or closing was recorded for the address, which is different
    // from a recorded false.
    const QVariant v = expandStateDict_.lockObjectForKey(address);
    return v.isValid() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

OSCQueryOVObject::Ptr OSCQueryClientViewInspector::outlineItemAt(const QModelIndex& index) const
{
    return outlineModel_ ? outlineModel_->sharedItemAt(index) : nullptr;
}

// Without a client both models stay as they are. With a client but no server or address space, the
// root is null and the tree empties, while the item table still lists the view's items.
void OSCQueryClientViewInspector::reloadOutlineView()
{
    const auto c = client();
    if (!c)
        return;
    const auto server = c->server();
    const M5OSCAddressSpace::Ptr space = server ? server->addressSpace() : nullptr;
    const auto words = nodeFilterStringArray();
    // The tree is built before nodeLock_ is taken, so other threads wait only for the pointer to
    // be replaced.
    const OSCQueryOVObject::Ptr root = space ? OSCQueryOVObject::createWithNode(space, words) : nullptr;
    {
        std::lock_guard<std::mutex> g(nodeLock_);
        nodeThing_ = root;
    }
    if (outlineModel_) {
        outlineModel_->resetWith(root);
    }
    if (itemModel_) {
        const auto view = clientView();
        // The selection is remembered as an item index, since the reload may move the item to
        // another row: with three items, item 0 is on row 0 in ascending order and on row 2 in
        // descending order.
        const int selected = tableView_ && tableView_->selectionModel()->currentIndex().isValid()
                                 ? itemModel_->itemIndexAtRow(tableView_->selectionModel()->currentIndex().row())
                                 : -1;
        // Restoring the selection is not a choice by the user. Unblocked, the change would reach
        // tableSelectionChanged and switch the inspected item on each refresh.
        const QSignalBlocker quiet(tableView_->selectionModel());
        itemModel_->reloadWith(view ? view->itemKeyArray() : QStringList());
        if (const int row = itemModel_->rowOfItemIndex(selected); row >= 0)
            tableView_->selectionModel()->setCurrentIndex(itemModel_->index(row, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void OSCQueryClientViewInspector::installVisibleCells()
{
    if (!addressSpaceOV_ || !outlineModel_)
        return;
    // Rows get their cell when they first come into view: building a cell costs, a tree may be large.
    const int bottom = addressSpaceOV_->viewport()->height();
    // Starts at the row under the viewport's top edge and steps through the rows as displayed,
    // passing over closed branches. In a viewport 100 pixels high with rows of 20, the rows at 0
    // to 80 are served and the one at 100 ends the loop.
    for (QModelIndex i = addressSpaceOV_->indexAt(QPoint(1, 1)); i.isValid(); i = addressSpaceOV_->indexBelow(i)) {
        if (addressSpaceOV_->visualRect(i).top() >= bottom)
            break;
        // Rows that have their cell keep it, which makes the frequent calls from scrolling cheap.
        if (addressSpaceOV_->indexWidget(i))
            continue;
        if (QWidget* cell = _viewForItem(outlineModel_->sharedItemAt(i)))
            addressSpaceOV_->setIndexWidget(i, cell);
    }
}

// Makes the cell that suits the item's kind. Null, for a missing item, client, server or address
// space or for kind None, leaves the row without a cell. setIndexWidget passes ownership of the
// cell to the tree view.
QWidget* OSCQueryClientViewInspector::_viewForItem(const OSCQueryOVObject::Ptr& item)
{
    const auto c = client();
    const auto server = c ? c->server() : nullptr;
    const M5OSCAddressSpace::Ptr space = server ? server->addressSpace() : nullptr;
    if (!item || !space)
        return nullptr;
    switch (cellKindForItem(*item)) {
    case CellKind::ValRef: {
        auto* cell = new OSCQueryClientViewInspOVValRefView;
        cell->refreshWithValueRef(item->valRef(), c);
        return cell;
    }
    case CellKind::Simple: {
        // Relies on the Simple kind being given just to items with at least one value reference,
        // as first() needs a list that is not empty.
        auto* cell = new OSCQueryClientViewInspOVSimpleView;
        cell->refreshWithValueRef(item->valRefs().first()->valRef(), c);
        return cell;
    }
    case CellKind::Node: {
        auto* cell = new OSCQueryClientViewInspOVNodeView;
        cell->refreshWithNode(space->findNodeForAddress(item->address(), false), c);
        return cell;
    }
    case CellKind::None:
        break;
    }
    return nullptr;
}

void OSCQueryClientViewInspector::restoreOutlineViewExpandStates()
{
    if (!addressSpaceOV_ || !outlineModel_ || outlineModel_->rowCount() == 0)
        return;
    // expand() emits the same signal as a click by the user. The flag keeps
    // _itemExpandedOrCollapsed from recording rows that are open merely by default and from
    // installing cells before the tree is complete.
    restoringExpandStates_ = true;
    // Row by row from the top: expanding a row puts its children next in line.
    for (QModelIndex i = outlineModel_->index(0, 0); i.isValid(); i = addressSpaceOV_->indexBelow(i)) {
        const auto item = outlineModel_->sharedItemAt(i);
        if (!item)
            continue;
        const auto state = expandStateForAddress(expandStateKey(*item));
        // Rows are open by default; a recorded false alone keeps one closed.
        if (!state || *state)
            addressSpaceOV_->expand(i);
    }
    restoringExpandStates_ = false;
}

void OSCQueryClientViewInspector::_itemExpandedOrCollapsed(const QModelIndex& index, bool expanded)
{
    if (restoringExpandStates_ || !outlineModel_)
        return;
    installVisibleCells();
    const auto item = outlineModel_->sharedItemAt(index);
    // Only nodes have their state recorded, under their address. The restore looks it up under
    // expandStateKey, so for nodes the two must agree.
    if (item && item->type() == OSCQueryOVObject::Node)
        expandStateDict_.lockSetObject(expanded, item->address());
}

// ---------------------------------------------------------------- actions

void OSCQueryClientViewInspector::searchFieldUsed()
{
    if (!searchField_)
        return;
    // The words are stored and the rebuild is left to the next refresh, where reloadOutlineView
    // creates the tree with them.
    const auto words = filterWordsForSearchText(searchField_->stringValue());
    {
        std::lock_guard<std::mutex> g(nodeLock_);
        nodeFilterStringArray_ = words;
    }
    setNeedsRefresh(true);
}

void OSCQueryClientViewInspector::serverPUBUsed()
{
    const auto c = client();
    const auto item = serverPUB_ ? serverPUB_->selectedItem() : nullptr;
    if (!c || !item)
        return;
    const QVariant rep = item->representedObject();
    // Entries that carry no string, and so name no server, are ignored.
    if (rep.typeId() == QMetaType::QString)
        c->setServerWithName(rep.toString());
}

void OSCQueryClientViewInspector::connectButtonUsed()
{
    const auto c = client();
    if (!c || !serverHostField_ || !serverPortField_)
        return;
    c->connectToServerAtAddress(serverHostField_->text(), serverPortField_->text());
    // Shows the client's status right after the attempt instead of waiting for a refresh.
    _showAddressOf(*c);
}

void OSCQueryClientViewInspector::_showAddressOf(const OSCQueryClient& c)
{
    const QString host = c.serverHost();
    const int port = c.serverPort();
    if (serverHostField_ && serverPortField_
        && (addressShownFor_ != &c || addressShownHost_ != host || addressShownPort_ != port)) {
        addressShownFor_ = &c;
        addressShownHost_ = host;
        addressShownPort_ = port;
        serverHostField_->setText(host);
        // A port of 0 or below leaves the field empty, so its placeholder shows.
        serverPortField_->setText(port > 0 ? QString::number(port) : QString());
    }
    if (addressStatusField_) {
        // Shown only with something to say: the remote tree below keeps the height.
        const QString status = c.addressStatus();
        addressStatusField_->setText(status);
        addressStatusField_->setVisible(!status.isEmpty());
    }
}

void OSCQueryClientViewInspector::queryServersUpdatedNotification()
{
    if (serverPUB_) {
        const auto menu = registry_ ? OSCQueryServerMenus::createMenuRepOfServersFullNames(*registry_) : nullptr;
        // With no registry or no servers, a single title takes the place of the list.
        if (menu && menu->numberOfItems() > 0) {
            serverPUB_->updateButtonMenuRepWithContentsOfMenuRep(menu);
        } else {
            serverPUB_->removeAllItems();
            serverPUB_->addItemWithTitle(QString::fromLatin1(kNoServersTitle));
            serverPUB_->selectItemAtIndex(0, false);
        }
    }
    // Refilling the menu can lose the selected entry; the refresh selects the client's desired
    // server again.
    if (clientView())
        setNeedsRefresh(true);
}

void OSCQueryClientViewInspector::tableSelectionChanged(int row)
{
    const auto view = clientView();
    const int index = itemModel_ ? itemModel_->itemIndexAtRow(row) : -1;
    const auto items = view ? view->itemArray() : UIBuilderItemList();
    // The index is checked against the current items, as the view may have lost some since the
    // table was last loaded.
    const auto item = index >= 0 && index < items.size() ? items.at(index) : nullptr;
    if (!item) {
        if (const auto c = client())
            c->uninspectOSCQClientItems();
        return;
    }
    // An item that can be inspected itself goes to its own inspector, and the search ends here
    // even when it has no pane to offer.
    if (auto* inspectable = dynamic_cast<InspectableObjectProtocol*>(item.get())) {
        const auto object = std::dynamic_pointer_cast<MirxObject>(item);
        if (const auto pane = inspectable->inspectorInstance(); pane && object)
            pane->inspectThisObject(object);
        return;
    }
    // The element kinds that pass inspection on to what they hold.
    if (auto* e = dynamic_cast<ColorElementHSV*>(item.get()))
        e->inspectUnderlyingItem();
    else if (auto* e = dynamic_cast<StringElement*>(item.get()))
        e->inspectUnderlyingItem();
    else if (auto* e = dynamic_cast<FileElement*>(item.get()))
        e->inspectUnderlyingItem();
    else if (auto* e = dynamic_cast<ElementBoxWithPopUp*>(item.get()))
        e->inspectUnderlyingItem();
}

bool OSCQueryClientViewInspector::mayWriteRows() const
{
    return itemModel_ ? rowsMayBeDragged(itemModel_->sortKey(), itemModel_->ascending()) : false;
}

// Without a view, or when reorderedIndex answers with a negative number, nothing is changed and
// the result is false.
bool OSCQueryClientViewInspector::acceptDrop(int draggedRow, int targetRow)
{
    const auto view = clientView();
    if (!view)
        return false;
    const int to = reorderedIndex(draggedRow, targetRow, view->itemCount());
    if (to < 0)
        return false;
    view->moveItemAtIndex(draggedRow, to);
    view->autoPositionInterface();
    view->setNeedsDisplay();
    refresh();
    // The row is looked up after the refresh, which rebuilds the table and selects by the old item
    // index. After dragging item 0 to place 2, the refresh would leave whatever now sits at 0
    // selected; this moves the selection to the dragged item.
    if (tableView_ && itemModel_)
        if (const int row = itemModel_->rowOfItemIndex(to); row >= 0)
            tableView_->selectRow(row);
    return true;
}
