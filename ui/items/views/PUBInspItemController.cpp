/*
 * Shows the menu of a pop-up item as an editable outline and lets its items learn their addresses.
 * The outline model holds a copy of the menu tree, so edits go to the pop-up first and
 * reloadOutline then copies the tree again and restores the selection and the open submenus. Rows
 * are also numbered by their place in flattenedItems, and both the remembered selection and the
 * learning position use those numbers. Learning runs through a shared detection run or through the
 * receiver of the selected item, and results come back to applyDetectionOnMain. Edits register
 * undo steps, whose closures check that their target still exists.
 */
#include "ui/items/views/PUBInspItemController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/PLDragRows.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/items/popup/PUBMenuItem.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/ItemInspControls.h"
#include "ui/items/views/ItemInspEdits.h"
#include "ui/items/views/PUBInsp.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

const QString PUBInspectorItemController::kPromptTopLeft = QStringLiteral("Detect: Press Top-Left");
const QString PUBInspectorItemController::kPromptTopRight = QStringLiteral("Detect: Press Top-Right");

namespace {
// A drag carries at most this many rows: a menu is never longer in practice.
constexpr int kMaxDraggedRows = 4096;
} // namespace

// ---- the outline model: a copy of the menu tree, made again at every reload

class PUBInspectorItemController::OutlineModel : public QAbstractItemModel {
public:
    // The model keeps a plain reference to the tab, and is itself a child of the outline view.
    OutlineModel(PUBInspectorItemController& tab, QObject* parent) : QAbstractItemModel(parent), tab_(tab) {}

    void rebuild(const std::shared_ptr<PopUpButtonUIObject>& popUp)
    {
        beginResetModel();
        nodes_.clear();
        roots_.clear();
        // The prompt state is fixed for the life of this copy. Asking the tab at each call could
        // change the row count between two resets, which Qt's views do not expect.
        prompt_ = tab_.showsRangePrompt();
        if (!prompt_ && popUp)
            for (const auto& item : popUp->buttonMenuRep()->itemArray().lockCreateArrayCopy())
                roots_.append(_add(item, -1, int(roots_.size())));
        endResetModel();
    }
    std::shared_ptr<PLMenuItemRep> itemAt(const QModelIndex& index) const
    {
        // Internal ids are node numbers plus one. Id 3 means node 2, and id 0, used by the prompt
        // row, becomes -1 and gives no item.
        const int n = int(index.internalId()) - 1;
        return index.isValid() && n >= 0 && n < nodes_.size() ? nodes_.at(n).item : nullptr;
    }
    QModelIndex indexOfItem(const PLMenuItemRep* item) const
    {
        // Items are compared by identity, so two items with the same title are kept apart. An item
        // that is not in this copy gives an invalid index.
        for (int n = 0; n < nodes_.size(); ++n)
            if (nodes_.at(n).item.get() == item)
                return createIndex(nodes_.at(n).row, 0, quintptr(n + 1));
        return {};
    }
    // The top-level position of the item's outermost parent, -1 for none.
    int topLevelIndex(const QModelIndex& index) const
    {
        int n = int(index.internalId()) - 1;
        if (!index.isValid() || n < 0 || n >= nodes_.size())
            return -1;
        // Node numbers and rows differ. In a menu A, B with child C, then D, the nodes are
        // numbered 0 to 3. C leads up to B and gives 1; D is node 3 but gives row 2.
        while (nodes_.at(n).parent >= 0)
            n = nodes_.at(n).parent;
        return nodes_.at(n).row;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (row < 0 || column < 0 || column > 2)
            return {};
        // While the range prompt shows, the outline has one top-level row and no menu items behind
        // it.
        if (prompt_)
            return !parent.isValid() && row == 0 ? createIndex(0, column, quintptr(0)) : QModelIndex();
        // The children list holds node numbers, which become ids when one is added.
        const QList<int>& list = parent.isValid() ? nodes_.at(int(parent.internalId()) - 1).children : roots_;
        return row < list.size() ? createIndex(row, column, quintptr(list.at(row) + 1)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        const int n = int(child.internalId()) - 1;
        if (!child.isValid() || n < 0 || n >= nodes_.size() || nodes_.at(n).parent < 0)
            return {};
        const int p = nodes_.at(n).parent;
        // A parent index has column 0, the column that rowCount gives children to.
        return createIndex(nodes_.at(p).row, 0, quintptr(p + 1));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (prompt_)
            return parent.isValid() ? 0 : 1;
        if (!parent.isValid())
            return int(roots_.size());
        // By Qt's convention the children hang below the first column.
        if (parent.column() != 0)
            return 0;
        const int n = int(parent.internalId()) - 1;
        return n >= 0 && n < nodes_.size() ? int(nodes_.at(n).children.size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (prompt_) {
            if (index.column() != EnabledColumn && role == Qt::DisplayRole)
                return tab_.rangePrompt();
            return {};
        }
        // For submenus, separators and search items the value of the last column is invalid, so no
        // check box is drawn for them.
        const QVariant v = tab_.objectValue(itemAt(index), index.column());
        if (index.column() == EnabledColumn)
            return role == Qt::CheckStateRole && v.isValid() ? QVariant(v.toInt() == 1 ? Qt::Checked : Qt::Unchecked) : QVariant();
        return role == Qt::DisplayRole || role == Qt::EditRole ? v : QVariant();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const auto item = itemAt(index);
        if (!item)
            return false;
        // Only the check box uses the check state role; typed text arrives with the edit role. No
        // change signal is sent here, because the tab asks for a table refresh after an edit and
        // that makes the copy anew.
        if (index.column() == EnabledColumn && role == Qt::CheckStateRole)
            tab_.setObjectValue(value.toInt() == Qt::Checked ? 1 : 0, item, EnabledColumn);
        else if (role == Qt::EditRole)
            tab_.setObjectValue(value, item, index.column());
        else
            return false;
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the root, which must accept drops so that rows can be
        // placed between top-level items.
        if (!index.isValid())
            return tab_.editable() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const auto item = itemAt(index);
        if (!item)
            return f;
        if (tab_.editable()) {
            f |= Qt::ItemIsDropEnabled;
            // Just top-level rows can be dragged, since moveTopLevelItems works on positions in
            // the root menu.
            if (!parent(index).isValid())
                f |= Qt::ItemIsDragEnabled;
        }
        if (_isLeaf(item)) {
            // The address can be edited even when the menu contents are fixed; the name needs
            // editable contents.
            if (index.column() == PathColumn || (index.column() == NameColumn && tab_.editable()))
                f |= Qt::ItemIsEditable;
            if (index.column() == EnabledColumn)
                f |= Qt::ItemIsUserCheckable;
        }
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles = {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("On")};
        return orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3 ? titles.at(section) : QVariant();
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(kDragType)}; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        if (!tab_.editable())
            return nullptr;
        QList<int> rows;
        // A selected row arrives once for each of its columns, so a row already in the list is
        // left out. Children are dropped as well.
        for (const QModelIndex& i : indexes)
            if (i.isValid() && !parent(i).isValid() && !rows.contains(i.row()))
                rows.append(i.row());
        // Selections can come in the order of clicking; sorting makes the moved rows keep their
        // menu order.
        std::sort(rows.begin(), rows.end());
        return rows.isEmpty() ? nullptr : dragData(rows);
    }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override
    {
        return data && data->hasFormat(QString::fromLatin1(kDragType)) && tab_.editable();
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) override
    {
        if (!canDropMimeData(data, Qt::MoveAction, row, 0, parent))
            return false;
        // A drop onto an item, or inside its submenu, lands at the root before that item.
        if (parent.isValid())
            row = topLevelIndex(parent);
        // Qt passes -1 for a drop on empty space, which here means the end of the menu.
        if (row < 0)
            row = int(roots_.size());
        // The rows are decoded now, because the drag data may be gone when the queued call runs.
        const QList<int> rows = draggedIndices(data);
        // The model is rebuilt by the move's reload; Qt must not touch rows after this.
        QMetaObject::invokeMethod(
            this, [this, rows, row] { tab_.moveTopLevelItems(rows, row); }, Qt::QueuedConnection);
        // False tells the view that it has moved nothing, so it does not remove the dragged rows
        // itself.
        return false;
    }

private:
    // parent is a position in nodes_, or -1 at the top level; row is the position among the
    // siblings.
    struct Node {
        std::shared_ptr<PLMenuItemRep> item;
        int parent = -1;
        int row = 0;
        QList<int> children;
    };
    int _add(const std::shared_ptr<PLMenuItemRep>& item, int parent, int row)
    {
        // The node is appended before its children, so a parent has a lower number than its
        // descendants and the numbers follow the menu from top to bottom.
        const int n = int(nodes_.size());
        nodes_.append({item, parent, row, {}});
        if (const auto sub = item ? item->submenu() : nullptr) {
            const auto children = sub->itemArray().lockCreateArrayCopy();
            for (qsizetype i = 0; i < children.size(); ++i) {
                const int c = _add(children.at(i), n, int(i));
                // The node is looked up again by number, because the recursive call may have made
                // nodes_ grow and move.
                nodes_[n].children.append(c);
            }
        }
        return n;
    }

    PUBInspectorItemController& tab_;
    QList<Node> nodes_;
    QList<int> roots_;
    bool prompt_ = false;
};

// ---- controller

PUBInspectorItemController::PUBInspectorItemController(PUBInspector& inspector) : inspector_(inspector)
{
    // The weak token tells whether this tab still exists when a detection arrives. The closure
    // holds the bare this pointer and must test the token first.
    std::weak_ptr<void> life = life_;
    run_ = ReceiverDetectionRun::create(QString::fromLatin1(kDetectReceiverDescription), [this, life](const ReceiverDetection& d) {
        if (!life.expired())
            applyDetectionOnMain(d);
    });
}

PUBInspectorItemController::~PUBInspectorItemController()
{
    // The run is shut down first, so that it is finished before the page it reports to is deleted.
    if (run_)
        run_->prepareToBeDeleted();
    // The guarded pointer is null if the page has already gone with its Qt parent, and deleting
    // null does nothing.
    delete page_.data();
}

std::shared_ptr<PopUpButtonUIObject> PUBInspectorItemController::_popUp() const
{
    return inspector_.firstPopUp();
}

bool PUBInspectorItemController::editable() const
{
    const auto p = _popUp();
    return p && p->userEditableContents();
}

bool PUBInspectorItemController::_isLeaf(const std::shared_ptr<PLMenuItemRep>& item)
{
    // A leaf is a row that can be chosen and so can have a receiver. The address and check box
    // columns, learning and the context menu depend on this test.
    return item && !item->hasSubmenu() && !item->isSeparatorItem() && !item->isSearchItem();
}

QWidget* PUBInspectorItemController::tabPage()
{
    // The page is built once, and later calls return the same widget until Qt destroys it.
    if (page_)
        return page_;
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    outlineView_ = new PLNSOutlineView(page);
    outlineView_->setObjectName(QStringLiteral("itemTable"));
    model_ = new OutlineModel(*this, outlineView_);
    outlineView_->setModel(model_);
    outlineView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outlineView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outlineView_->setDragDropMode(QAbstractItemView::DragDrop);
    outlineView_->setDefaultDropAction(Qt::MoveAction);
    outlineView_->setDragEnabled(true);
    outlineView_->setAcceptDrops(true);
    outlineView_->setDropIndicatorShown(true);
    // The names take the room the check column leaves: a menu item's title is what tells the
    // rows apart.
    outlineView_->header()->setStretchLastSection(false);
    outlineView_->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    outlineView_->header()->setSectionResizeMode(EnabledColumn, QHeaderView::ResizeToContents);
    auto* cell = CellInsp::makeSourceAddressCell(outlineView_, [this](const PLTextImageCell::ImageClick& click) {
        // The clicked row is selected first, since the context menu and the address chosen in it
        // apply to the first selected item.
        if (model_)
            selectItem(model_->itemAt(click.index));
        openContextualMenuAt(click.globalPosition.toPoint());
    });
    cell->setImageTarget(outlineView_);
    outlineView_->setItemDelegateForColumn(PathColumn, cell);
    outlineView_->tableRedrawNotification();
    QObject::connect(outlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, outlineView_, [this] {
        // The selection is stored as positions in the flattened menu. Model indexes would not do,
        // as they become invalid at the next reload.
        const auto flat = flattenedItems();
        QList<int> rows;
        for (const auto& item : selectedItems())
            rows.append(int(flat.indexOf(item)));
        {
            std::lock_guard g(latentTableSelectionLock_);
            latentTableSelectionIndex_ = rows.isEmpty() ? -1 : rows.first();
            latentTableSelectionIndices_ = rows;
        }
        // The lock is released before this call, which goes on into the receiver inspectors.
        pushTableSelectionToInspector();
    });
    auto* deleteKey = new QAction(outlineView_);
    deleteKey->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // The shortcut works while the outline itself has the focus, so pressing Delete in a name
    // editor does not remove the item.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(deleteKey, &QAction::triggered, outlineView_, [this] { deleteButtonUsed(); });
    outlineView_->addAction(deleteKey);
    // Open submenus are remembered by title, because a reload makes new indexes. Two submenus with
    // the same title therefore share one state.
    QObject::connect(outlineView_.data(), &QTreeView::expanded, outlineView_, [this](const QModelIndex& index) {
        if (const auto item = model_->itemAt(index))
            expDict_.insert(item->title(), true);
    });
    QObject::connect(outlineView_.data(), &QTreeView::collapsed, outlineView_, [this](const QModelIndex& index) {
        if (const auto item = model_->itemAt(index))
            expDict_.insert(item->title(), false);
    });

    // The button actions carry the token, so that one still waiting for the main thread can tell
    // that the tab has gone.
    const std::weak_ptr<void> life = life_;
    addButton_ = new PLButton(page);
    addButton_->setTitle(QStringLiteral("+"));
    addButton_->setAction(CellInsp::mainAction(life, [this] { newButtonUsed(); }));
    deleteButton_ = new PLButton(page);
    deleteButton_->setTitle(QStringLiteral("-"));
    deleteButton_->setAction(CellInsp::mainAction(life, [this] { deleteButtonUsed(); }));
    learn_ = ItemInsp::makeLearnControls(
        page, life, [this] { detectButtonUsed(learn_.on()); }, [this](int kind) { setDetectKind(kind); });
    learn_.detectButton->setTriggerOnMain(true);
    learn_.styleButton->selectItemAtIndex(DetectStyleSingle, false);
    learn_.styleButton->setAction(CellInsp::mainAction(life, [this] { setDetectStyle(learn_.style()); }));
    addButton_->setPreventClickInspect(true);
    deleteButton_->setPreventClickInspect(true);
    ignoreReceiversIfNotVisibleButton_ = new QCheckBox(QStringLiteral("Ignore receivers while hidden"), page);
    QObject::connect(ignoreReceiversIfNotVisibleButton_.data(), &QCheckBox::clicked, ignoreReceiversIfNotVisibleButton_,
                     [this](bool on) { ignoreReceiversButtonUsed(on); });

    grid->addWidget(outlineView_, 0, 0, 1, 5);
    grid->addWidget(addButton_, 1, 0);
    grid->addWidget(deleteButton_, 1, 1);
    grid->addWidget(learn_.detectButton, 1, 2);
    grid->addWidget(learn_.kindButton, 1, 3);
    grid->addWidget(learn_.styleButton, 1, 4);
    grid->addWidget(ignoreReceiversIfNotVisibleButton_, 2, 0, 1, 5);
    page_ = page;
    // The description may have been set before the buttons existed; it was stored then and is
    // applied to them here.
    setUIItemDescription(description_);
    return page_;
}

void PUBInspectorItemController::setUIItemDescription(const QString& description)
{
    description_ = description;
    const QString tab = QStringLiteral("%1, 'Items' Tab").arg(description);
    // Before the page is built these pointers are null, and the stored description is then the
    // whole effect for them.
    for (auto* b : {addButton_.data(), deleteButton_.data()})
        if (b)
            b->setUIItemDescription(tab);
    ItemInsp::describeLearnControls(learn_, tab);
}

// ---- values

bool PUBInspectorItemController::showsRangePrompt() const
{
    // The prompt takes the place of the menu while a range is being learned; rebuild asks this at
    // each reload.
    return run_ && run_->detectingRange();
}

QString PUBInspectorItemController::rangePrompt() const
{
    // The prompt asks for the top-left corner until the run has one, and then for the top-right
    // corner.
    return run_ && run_->hasFirstCorner() ? kPromptTopRight : kPromptTopLeft;
}

QVariant PUBInspectorItemController::objectValue(const std::shared_ptr<PLMenuItemRep>& item, int column) const
{
    if (!item || !_popUp())
        return {};
    const bool leaf = _isLeaf(item);
    const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item);
    // Reading does not create a receiver. A leaf without one shows the text for no source and an
    // unticked box.
    const auto r = pub ? pub->receiver() : nullptr;
    switch (column) {
    case NameColumn: return item->isSeparatorItem() || item->isSearchItem() ? QVariant() : QVariant(item->title());
    case PathColumn: return leaf ? QVariant(r ? r->srcString() : PLNodeReceiver::kNoSrcChosen) : QVariant();
    case EnabledColumn: return leaf ? QVariant(r && r->enabled() ? 1 : 0) : QVariant();
    default: return {};
    }
}

void PUBInspectorItemController::setObjectValue(const QVariant& value, const std::shared_ptr<PLMenuItemRep>& item, int column)
{
    const auto p = _popUp();
    const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item);
    if (!p || !pub || !_isLeaf(pub) || !value.isValid())
        return;
    if (column == NameColumn) {
        const QString title = value.toString();
        const QString old = pub->title();
        // An empty or unchanged title leaves the item alone and adds no undo step.
        if (title.isEmpty() || !p->userEditableContents() || title == old)
            return;
        pub->setTitle(title);
        std::weak_ptr<PUBMenuItem> weak = pub;
        // This builds the undo and the redo closure from a title. They hold the item weakly, so a
        // rename in the undo list does not keep a removed item alive.
        const auto rename = [weak](const QString& t) {
            return [weak, t] {
                if (const auto i = weak.lock(); i && !i->deleted())
                    i->setTitle(t);
            };
        };
        ItemInspEdits::registerBackAndForth(QStringLiteral("Rename Item"), rename(old), rename(title));
    } else if (column == PathColumn) {
        // An edit creates the receiver if need be. A typed address passes true for the flag that
        // the check box column sets, while the check box passes the present address along.
        ItemInspEdits::setReceiverSource(QStringLiteral("Receiver Source"), pub->createReceiver(), value.toString(), true);
    } else if (column == EnabledColumn) {
        const auto r = pub->createReceiver();
        if (r)
            ItemInspEdits::setReceiverSource(QStringLiteral("Receiver Enable"), r, r->srcString(), value.toInt() == 1);
    }
    inspector_.setTablesNeedRefresh(true);
}

QList<std::shared_ptr<PLMenuItemRep>> PUBInspectorItemController::flattenedItems() const
{
    QList<std::shared_ptr<PLMenuItemRep>> out;
    const auto p = _popUp();
    if (!p)
        return out;
    // The walk is depth-first with a parent before its children: A, B with child C, then D gives
    // A, B, C, D. Closed submenus are included, so a position does not depend on what is expanded.
    std::function<void(const std::shared_ptr<PLMenuRep>&)> walk = [&](const std::shared_ptr<PLMenuRep>& menu) {
        for (const auto& item : menu->itemArray().lockCreateArrayCopy()) {
            if (!item)
                continue;
            out.append(item);
            if (const auto sub = item->submenu())
                walk(sub);
        }
    };
    walk(p->buttonMenuRep());
    return out;
}

QList<std::shared_ptr<PLMenuItemRep>> PUBInspectorItemController::selectedItems() const
{
    QList<std::shared_ptr<PLMenuItemRep>> out;
    if (!outlineView_ || !model_)
        return out;
    QModelIndexList rows = outlineView_->selectionModel()->selectedRows();
    const auto flat = flattenedItems();
    // Qt may return the rows in the order they were selected. Sorting by menu position makes the
    // first entry the topmost one, which firstSelectedItem relies on.
    std::sort(rows.begin(), rows.end(), [&](const QModelIndex& a, const QModelIndex& b) {
        return flat.indexOf(model_->itemAt(a)) < flat.indexOf(model_->itemAt(b));
    });
    for (const QModelIndex& i : rows)
        if (const auto item = model_->itemAt(i))
            out.append(item);
    return out;
}

std::shared_ptr<PLMenuItemRep> PUBInspectorItemController::firstSelectedItem() const
{
    const auto all = selectedItems();
    return all.isEmpty() ? nullptr : all.first();
}

void PUBInspectorItemController::selectItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!outlineView_ || !model_)
        return;
    // A null item, or one that the copy does not hold, clears the selection below.
    const QModelIndex index = item ? model_->indexOfItem(item.get()) : QModelIndex();
    // The parents are opened from the inside out, so that the row can be seen and scrolled to.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        outlineView_->expand(p);
    if (index.isValid()) {
        outlineView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        outlineView_->scrollTo(index);
    } else {
        outlineView_->selectionModel()->clearSelection();
    }
}

void PUBInspectorItemController::reloadOutline()
{
    if (!outlineView_ || !model_)
        return;
    // The items themselves are kept, because the reset makes the old indexes invalid and clears
    // the selection.
    const QList<std::shared_ptr<PLMenuItemRep>> selected = selectedItems();
    {
        // With the signals blocked, a reload neither overwrites the remembered positions nor
        // changes what the receiver inspectors show. Items that have left the menu are not
        // selected again.
        const QSignalBlocker block(outlineView_->selectionModel());
        model_->rebuild(_popUp());
        fixExpandStates();
        for (const auto& item : selected) {
            const QModelIndex i = model_->indexOfItem(item.get());
            if (i.isValid())
                outlineView_->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

void PUBInspectorItemController::fixExpandStates()
{
    if (!outlineView_ || !model_)
        return;
    // A title without an entry counts as closed. During the range prompt the items are not in the
    // copy, so expand gets an invalid index.
    for (const auto& item : flattenedItems())
        if (item->hasSubmenu() && expDict_.value(item->title(), false))
            outlineView_->expand(model_->indexOfItem(item.get()));
}

void PUBInspectorItemController::expandAll()
{
    if (outlineView_)
        outlineView_->expandAll();
}

// ---- what the inspector calls

void PUBInspectorItemController::refresh()
{
    // The copy has to be fresh before the selection step below, since selectItem searches the copy
    // and not the menu.
    reloadOutline();
    const auto p = _popUp();
    // The old pointer serves for comparison and is not followed, so it does not matter whether
    // that pop-up still exists.
    if (p.get() != lastInspectedObj_) {
        // Another pop-up: a learning run of the last one ends.
        _endLearning();
        lastInspectedObj_ = p.get();
    }
    if (!p)
        return;
    // The flag is cleared before selecting, so one request selects the row once and a later
    // refresh leaves the user's own selection alone.
    if (itemNeedsSelection_) {
        itemNeedsSelection_ = false;
        selectItem(p->selectedItem());
    }
    if (ignoreReceiversIfNotVisibleButton_)
        ignoreReceiversIfNotVisibleButton_->setChecked(p->ignoreReceiversIfNotVisible());
    if (addButton_)
        addButton_->setEnabled(p->userEditableContents());
    if (deleteButton_)
        deleteButton_->setEnabled(p->userEditableContents());
}

void PUBInspectorItemController::popLatentTableSelectionIndex()
{
    if (!outlineView_ || !model_)
        return;
    // The positions are copied out, so that the lock is not held while the view is changed.
    QList<int> rows;
    {
        std::lock_guard g(latentTableSelectionLock_);
        rows = latentTableSelectionIndices_;
    }
    // With nothing remembered, the first row is selected.
    if (rows.isEmpty())
        rows = {0};
    const auto flat = flattenedItems();
    // Blocking the signals keeps the selection handler from storing a half-restored selection over
    // the remembered one.
    const QSignalBlocker block(outlineView_->selectionModel());
    outlineView_->selectionModel()->clearSelection();
    for (int row : rows) {
        // The menu may have become shorter since the positions were stored, and an item that was
        // not found was stored as -1.
        if (row < 0 || row >= flat.size())
            continue;
        const QModelIndex i = model_->indexOfItem(flat.at(row).get());
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            outlineView_->expand(p);
        outlineView_->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void PUBInspectorItemController::pushTableSelectionToInspector()
{
    const auto p = _popUp();
    if (!p)
        return;
    std::vector<std::shared_ptr<BoolNodeReceiver>> receivers;
    for (const auto& item : selectedItems())
        if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(item); pub && _isLeaf(pub))
            if (const auto r = pub->createReceiver())
                receivers.push_back(r);
    if (receivers.empty()) {
        BoolNodeReceiver::uninspectAll();
        return;
    }
    // The first receiver replaces what was inspected and the rest join it. Starting with the
    // joining call would leave the old ones in place.
    BoolNodeReceiver::inspectThisObject(receivers.front());
    for (size_t i = 1; i < receivers.size(); ++i)
        BoolNodeReceiver::inspectThisObjectToo(receivers.at(i));
}

void PUBInspectorItemController::hideFromInspectors()
{
    if (const auto p = _popUp())
        p->inspectItemAtIndex(PLMenuRep::NotFound);
}

// ---- editing

void PUBInspectorItemController::newButtonUsed()
{
    const auto p = _popUp();
    // Adding needs exactly one inspected object, so that it is clear which menu gets the item.
    if (!p || inspector_.inspectedObjects().size() != 1 || !p->userEditableContents())
        return;
    QString title = QStringLiteral("Untitled");
    // The number starts at 2: when "Untitled" and "Untitled 2" exist, the new item is "Untitled
    // 3". The title has to be unique, because the new item is looked up by it below.
    for (int n = 2; p->itemWithTitle(title); ++n)
        title = QStringLiteral("Untitled %1").arg(n);
    p->addItemWithTitle(title);
    const auto item = p->buttonMenuRep()->itemWithTitle(title);
    if (!item)
        return;
    std::weak_ptr<PopUpButtonUIObject> weakP = p;
    std::weak_ptr<PLMenuItemRep> weakItem = item;
    const qint64 index = p->buttonMenuRep()->indexOfItem(item);
    ItemInspEdits::registerBackAndForth(
        QStringLiteral("Add Item"),
        [weakP, weakItem] {
            if (const auto pp = weakP.lock(); pp && !pp->deleted())
                pp->removeItem(weakItem.lock());
        },
        [weakP, weakItem, index] {
            if (const auto pp = weakP.lock(); pp && !pp->deleted())
                if (const auto i = weakItem.lock())
                    pp->insertItem(i, index);
        });
    // The reload comes before scrolling, as the new item has no row in the old copy.
    reloadOutline();
    const int row = int(flattenedItems().indexOf(item));
    {
        std::lock_guard g(latentTableSelectionLock_);
        // The new row is stored directly, without a selection change, so
        // popLatentTableSelectionIndex can select it later.
        latentTableSelectionIndex_ = row;
        latentTableSelectionIndices_ = {row};
    }
    inspector_.setTablesNeedRefresh(true);
    if (outlineView_ && model_)
        outlineView_->scrollTo(model_->indexOfItem(item.get()));
}

void PUBInspectorItemController::deleteButtonUsed()
{
    const auto p = _popUp();
    const auto item = std::dynamic_pointer_cast<PUBMenuItem>(firstSelectedItem());
    if (!p || !item || !p->userEditableContents())
        return;
    const qint64 index = p->buttonMenuRep()->indexOfItem(item);
    if (index == PLMenuRep::NotFound)
        return;   // only top-level items are the pop-up's to remove
    // The item's receivers stop listening while it is out; undo binds them again.
    const QVariantMap snapshot = item->createSnapshot();
    item->resetToDefault(true);
    p->removeItem(item);
    std::weak_ptr<PopUpButtonUIObject> weakP = p;
    // Both closures hold the item itself, which keeps it alive while it is out of the menu. The
    // pop-up is held weakly, and without it neither does anything.
    ItemInspEdits::registerBackAndForth(
        QStringLiteral("Delete Item"),
        [weakP, item, index, snapshot] {
            if (const auto pp = weakP.lock(); pp && !pp->deleted()) {
                // The item goes back into the menu first and then gets its stored state.
                pp->insertItem(item, index);
                item->loadSnapshot(snapshot);
            }
        },
        [weakP, item] {
            if (const auto pp = weakP.lock(); pp && !pp->deleted()) {
                item->resetToDefault(true);
                pp->removeItem(item);
            }
        });
    reloadOutline();
    inspector_.setTablesNeedRefresh(true);
}

QMimeData* PUBInspectorItemController::dragData(const QList<int>& topLevelIndices)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragType), PLDragRows::write(topLevelIndices, PLDragRows::Envelope::Array));
    return mime;
}

QList<int> PUBInspectorItemController::draggedIndices(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kDragType)))
        return {};
    // Data that cannot be read gives an empty list, which moveTopLevelItems refuses.
    return PLDragRows::read(data->data(QString::fromLatin1(kDragType)), PLDragRows::Envelope::Array, kMaxDraggedRows)
        .value_or(QList<int>());
}

void PUBInspectorItemController::_restoreTopLevelOrder(const QList<std::shared_ptr<PLMenuItemRep>>& order)
{
    const auto p = _popUp();
    if (!p)
        return;
    const auto menu = p->buttonMenuRep();
    // Positions are settled from the top. To get A, B, C from C, A, B, first A is moved to 0,
    // giving A, C, B, and then B to 1. Items no longer in the menu are skipped, so undo does not
    // bring back something deleted meanwhile.
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (menu->itemAtIndex(i) == order.at(i) || menu->indexOfItem(order.at(i)) == PLMenuRep::NotFound)
            continue;
        p->removeItem(order.at(i));
        p->insertItem(order.at(i), i);
    }
}

bool PUBInspectorItemController::moveTopLevelItems(const QList<int>& indices, int dropIndex)
{
    const auto p = _popUp();
    if (!p || !p->userEditableContents() || indices.isEmpty() || dropIndex < 0)
        return false;
    const auto menu = p->buttonMenuRep();
    const auto before = menu->itemArray().lockCreateArrayCopy();
    QList<std::shared_ptr<PLMenuItemRep>> moved;
    // The drop position counts the rows before removal, so a moved row above it lowers it by one.
    // With A, B, C, D, moving rows 0 and 2 to position 3 lowers it to 1.
    int index = dropIndex;
    for (int i : indices) {
        if (i < 0 || i >= before.size())
            continue;
        moved.append(before.at(i));
        if (i < dropIndex)
            --index;
    }
    if (moved.isEmpty())
        return false;
    // Everything is removed before anything is inserted, which leaves B, D in that example and
    // makes the lowered position valid.
    for (const auto& item : moved)
        p->removeItem(item);
    // Inserting from last to first at one position keeps the order: C goes in at 1, then A at 1,
    // which gives B, A, C, D.
    for (qsizetype k = moved.size() - 1; k >= 0; --k)
        p->insertItem(moved.at(k), index);
    const auto after = menu->itemArray().lockCreateArrayCopy();
    std::weak_ptr<void> life = life_;
    // Undo and redo restore complete orders instead of reversing single moves, so dragged rows
    // that were not neighbours need no special treatment.
    ItemInspEdits::registerBackAndForth(
        QStringLiteral("Move Items"),
        [this, life, before] {
            if (!life.expired())
                _restoreTopLevelOrder(before);
        },
        [this, life, after] {
            if (!life.expired())
                _restoreTopLevelOrder(after);
        });
    reloadOutline();
    if (outlineView_)
        outlineView_->selectionModel()->clearSelection();
    inspector_.setTablesNeedRefresh(true);
    return true;
}

void PUBInspectorItemController::ignoreReceiversButtonUsed(bool on)
{
    if (const auto p = _popUp())
        CellInsp::editWithUndo<PopUpButtonUIObject, bool>(
            QStringLiteral("Ignore Receivers While Hidden"), {p}, [](PopUpButtonUIObject& i) { return i.ignoreReceiversIfNotVisible(); },
            [](PopUpButtonUIObject& i, const bool& v) { i.setIgnoreReceiversIfNotVisible(v); }, on);
}

void PUBInspectorItemController::oscNodeChosen(const QString& address)
{
    // The address goes to the topmost selected item. A submenu, separator or search item takes
    // none, and the attempt is logged.
    const auto item = std::dynamic_pointer_cast<PUBMenuItem>(firstSelectedItem());
    if (!item || !_isLeaf(item)) {
        PLLog("\t\terr: selectedItem nil, %s", __func__);
        return;
    }
    const auto r = item->createReceiver();
    if (!r) {
        PLLog("\t\terr: receiver nil, %s", __func__);
        return;
    }
    ItemInspEdits::applyChosenNode(r, address);
    reloadOutline();
}

void PUBInspectorItemController::openContextualMenuAt(const QPoint& globalPosition)
{
    if (!_isLeaf(firstSelectedItem()))
        return;
    CellInsp::popUpReceiverMenu(outlineView_, globalPosition, [this](const QString& address) { oscNodeChosen(address); });
}

// ---- learning

void PUBInspectorItemController::setDetectKind(int kind)
{
    detectKind_ = kind;
    run_->setDetectKind(kind);
    // The menu is touched only when it shows another kind, since the change may have come from
    // that menu in the first place.
    if (learn_.kindButton && learn_.kind() != kind)
        learn_.kindButton->selectItemAtIndex(kind, false);
}

void PUBInspectorItemController::setDetectStyle(int style)
{
    detectStyle_ = style;
    if (learn_.styleButton && learn_.style() != style)
        learn_.styleButton->selectItemAtIndex(style, false);
}

bool PUBInspectorItemController::detectSwitchOn() const
{
    return detectSwitch_;
}

void PUBInspectorItemController::_setDetectSwitch(bool on)
{
    // The state is kept apart from the button, which does not exist until the page is built.
    detectSwitch_ = on;
    if (learn_.detectButton)
        learn_.detectButton->setIntValue(on ? 1 : 0, false);
}

void PUBInspectorItemController::_endLearning()
{
    // The run, the position and the switch are reset together, so the next learning run starts
    // from the top.
    run_->stop();
    detectSelectionIndex_ = 0;
    _setDetectSwitch(false);
}

void PUBInspectorItemController::detectButtonUsed(bool on)
{
    const auto p = _popUp();
    if (!p) {
        _setDetectSwitch(false);
        return;
    }
    if (!on) {
        _endLearning();
        reloadOutline();
        return;
    }
    const auto flat = flattenedItems();
    // With nothing selected the first row is taken, so the switch works straight away.
    if (selectedItems().isEmpty() && !flat.isEmpty())
        selectItem(flat.first());
    const auto selected = firstSelectedItem();
    // An item that is not in the list gives -1, which is raised to 0.
    detectSelectionIndex_ = std::max(0, int(flat.indexOf(selected)));
    // This is reached with no selection when the menu has no rows; the switch then goes back off.
    if (!selected) {
        _setDetectSwitch(false);
        return;
    }
    run_->setDetectKind(detectKind_);
    if (detectStyle_ == DetectStyleContinuous || detectStyle_ == DetectStyleRange) {
        _setDetectSwitch(true);
        run_->start(detectStyle_);
        // Learning always starts at the top, with every item in view.
        expandAll();
        // A position other than 0 means that the list has rows, so taking the first one is valid
        // here.
        if (detectSelectionIndex_ != 0) {
            detectSelectionIndex_ = 0;
            selectItem(flat.first());
        }
    } else {
        // Learning a single item does not use the shared run, so a run still going is ended and
        // the switch goes back off.
        run_->stop();
        _setDetectSwitch(false);
        // The item's own receiver learns, and reports through the item to the pop-up.
        const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(selected);
        if (const auto r = pub && _isLeaf(pub) ? pub->createReceiver() : nullptr)
            startDetectOfKind(*r, detectKind_);
    }
    // In the range style this reload replaces the menu rows with the first prompt.
    reloadOutline();
}

void PUBInspectorItemController::applyDetectionOnMain(const PUBItemDetection& detection)
{
    const auto p = _popUp();
    if (!p)
        return;
    // A result from another receiver, such as an item learning by itself, is not applied here; the
    // outline is reloaded to show the current addresses.
    if (!run_->isDetectRxr(detection.rxr)) {
        reloadOutline();
        return;
    }
    if (detection.detectingRange) {
        if (!detection.completesRange()) {
            reloadOutline();   // the prompt asks for the second corner now
            return;
        }
        // The leaves are gathered from submenus too, so a range fills the whole menu and not just
        // the top level.
        QList<std::shared_ptr<PUBMenuItem>> leaves;
        for (const auto& leaf : p->buttonMenuRep()->allItemsRecursively())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(leaf); pub && _isLeaf(pub))
                leaves.append(pub);
        const QStringList addresses = detectionRangeAddresses(detection, leaves.size());
        std::vector<std::shared_ptr<PLNodeReceiver>> targets;
        // Addresses and items are paired by position, and the loop stops at the shorter list: 8
        // addresses for 5 items fill 5, while 3 addresses leave the last two items as they were.
        for (qsizetype i = 0; i < addresses.size() && i < leaves.size(); ++i)
            if (const auto r = leaves.at(i)->createReceiver())
                targets.push_back(r);
        // The change runs inside the helper, so that the whole range becomes one undo step.
        ItemInspEdits::changeReceivers(QStringLiteral("Learn Item Receivers"), targets,
                                       [&] { applyDetectedRange(detection, targets); });
        // The range is finished, so the run must end before the reload; otherwise the outline
        // would still show the prompt.
        _endLearning();
        reloadOutline();
        inspector_.setTablesNeedRefresh(true);
        return;
    }
    // Continuous: the next choosable row from detectSelectionIndex down.
    const auto flat = flattenedItems();
    std::shared_ptr<PUBMenuItem> target;
    // With A, B holding C, then D, the first detection goes to A. The second passes the submenu B,
    // opening it, and goes to C at 2, and the third goes to D at 3. A fourth finds no row and ends
    // the learning.
    for (int i = detectSelectionIndex_; i < flat.size(); ++i) {
        const auto& item = flat.at(i);
        if (!item || item->isSeparatorItem() || item->isSearchItem())
            continue;
        if (item->hasSubmenu()) {
            if (outlineView_ && model_)
                outlineView_->expand(model_->indexOfItem(item.get()));
            continue;
        }
        target = std::dynamic_pointer_cast<PUBMenuItem>(item);
        // The position moves to the row found even if nothing is applied below, so the skipped
        // rows are not searched again.
        detectSelectionIndex_ = i;
        break;
    }
    if (!target) {
        _endLearning();
        reloadOutline();
        return;
    }
    // A repeated address is not applied and does not advance the position, so pressing one control
    // twice does not fill two items.
    if (!detection.repeatsAnAddress()) {
        const auto r = target->createReceiver();
        bool applied = false;
        ItemInspEdits::changeReceivers(QStringLiteral("Learn Item Receivers"), {r},
                                       [&] { applied = r && applyDetectedAddress(detection, *r); });
        // The position advances only after the address was applied; if that fails, the same item
        // waits for the next detection.
        if (applied)
            ++detectSelectionIndex_;
        // After the last row the position equals the list size. The selection then stays, and the
        // next new detection ends the run.
        if (detectSelectionIndex_ < flat.size())
            selectItem(flat.at(detectSelectionIndex_));
    }
    reloadOutline();
    inspector_.setTablesNeedRefresh(true);
}
