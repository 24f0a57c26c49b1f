/*
 * Builds and runs the inspector pane for the inspected control surface panel: a table of its
 * items, a table of its expressions, and controls to add, delete, rename, reorder, publish, import
 * and export. A table row is turned through rows_ into an index in the panel's own list, so
 * sorting a table leaves the panel's order alone. Edits go to the view or the expression graph,
 * and most end in refresh(), which rebuilds the row maps, reloads the tables and stores a
 * signature of what is shown. A timer compares that signature with the live panel and asks for a
 * refresh when they differ. selectedKey_ and quietSelection_ carry the selection across reloads
 * without inspecting the element again.
 */
#include "plugins/control-surface/ControlSurfaceInsp.h"

#include "plugins/control-surface/ControlSurfaceInspModel.h"
#include "plugins/control-surface/ControlSurfaceInspTable.h"
#include "plugins/control-surface/ControlSurfaceLayoutFile.h"
#include "plugins/control-surface/ControlSurfaceLayoutPanels.h"
#include "plugins/control-surface/ControlSurfaceNodeDrop.h"

#include "control/routing/panels/SenderDropPayload.h"
#include "platform/foundation/MainThread.h"
#include "platform/sprites/PLSprite.h"
#include "plugins/control-surface/CSExprInsp.h"
#include "plugins/control-surface/CSItemInspKinds.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/ViewAdditions.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/windows/BottomBarPlusMinus.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using Table = ControlSurfaceViewInspector::Table;

namespace {

// Milliseconds between two signature comparisons, so a change made outside the pane is noticed
// after about a quarter of a second.
constexpr int kWatchMs = 250;

} // namespace

// ---------------------------------------------------------------- class level

std::shared_ptr<ControlSurfaceViewInspector> ControlSurfaceViewInspector::mainInspector()
{
    // The cast gives null both when nothing is registered under the name and when the registered
    // object is of another type.
    return std::dynamic_pointer_cast<ControlSurfaceViewInspector>(
        InspectorChainManager::inspectorNamed(QString::fromLatin1(kInspectorName)));
}

// Can be called repeatedly and from different threads: the lock spans the lookup and the
// registration, so two callers cannot both register an inspector. A repeated call also repeats
// awakeFromNib(), which returns early once the pane exists.
std::shared_ptr<ControlSurfaceViewInspector> ControlSurfaceViewInspector::setUpClass()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    auto insp = mainInspector();
    if (!insp) {
        insp = std::make_shared<ControlSurfaceViewInspector>();
        InspectorChainManager::registerInspectorObject(insp);
    }
    // Widgets have to be made on the main thread. The lambda holds a shared pointer, so the
    // inspector stays alive until the call has run.
    if (isMainThread())
        insp->awakeFromNib();
    else
        runOnMain([insp] { insp->awakeFromNib(); });
    return insp;
}

// A null registry falls back to the application's main manager. The registry is used when a
// dropped node is turned into an item.
ControlSurfaceViewInspector::ControlSurfaceViewInspector(M5OSCQueryManager::Ptr registry)
    : InspectorObject(QString::fromLatin1(kName)), registry_(registry ? std::move(registry) : M5OSCQueryManager::mainManager())
{
    setWorkspaceInspector(true);
}

ControlSurfaceViewInspector::~ControlSurfaceViewInspector()
{
    // With the application object gone, widgets can no longer be worked on, so the pane is let go
    // before the teardown below.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    // Inside a destructor this call resolves to this class's own version, even if a subclass
    // overrides it.
    prepareToBeDeleted();
}

void ControlSurfaceViewInspector::prepareToBeDeleted()
{
    // The timer stops before the base class tears down, so no later tick looks at an inspector
    // that is half gone.
    if (watch_)
        watch_->stop();
    InspectorObject::prepareToBeDeleted();
}

// ---------------------------------------------------------------- the pane

void ControlSurfaceViewInspector::awakeFromNib()
{
    // Does nothing when the pane exists, when called off the main thread, or when the process has
    // no QApplication, which widgets need. refresh() calls here again while there is no pane, so
    // an early return is not final.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 20, 4, 4);
    // The slots below live as long as their widgets, so they hold the inspector weakly and lock it
    // per call. A strong pointer would let the pane keep its own inspector alive.
    const std::weak_ptr<InspectorObject> weak = sharedInspector();
    const auto self = [weak] { return std::static_pointer_cast<ControlSurfaceViewInspector>(weak.lock()); };
    // An aliasing pointer: it points at the delegate base of this object but shares the
    // inspector's ownership count, so no second owner is created.
    const std::shared_ptr<BottomBarDelegateProtocol> delegate =
        std::shared_ptr<BottomBarDelegateProtocol>(sharedInspector(), static_cast<BottomBarDelegateProtocol*>(this));

    tabView_ = new PLNSTabView(panel);
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setPreventClickInspect(true);
    // These arrays are indexed by the Table value, and the pages are added in the same order.
    // tabChanged() depends on that too, since it reads a tab index as a Table.
    static const char* const tableNames[] = {"itemTV", "exprTV"};
    static const char* const barNames[] = {"itemTVBottomBar", "exprTVBottomBar"};
    static const char* const tabTitles[] = {"Items", "Expressions"};
    for (const Table table : {Items, Expressions}) {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* tv = new ControlSurfaceInspTable(*this, table, page);
        tv->setObjectName(QString::fromLatin1(tableNames[table]));
        models_[table] = new ControlSurfaceInspModel(*this, table, tv);
        // setModel() gives the table a new selection model, so the currentRowChanged connection
        // further down has to be made after this line.
        tv->setModel(models_[table]);
        tv->horizontalHeader()->setStretchLastSection(true);
        tv->horizontalHeader()->setSectionsClickable(true);
        tv->verticalHeader()->hide();
        QObject::connect(tv->horizontalHeader(), &QHeaderView::sectionClicked, tv, [self, table](int section) {
            const auto s = self();
            if (!s)
                return;
            // A click sorts by the column; a second click on it turns the order round.
            const QString key = ControlSurfaceInspModel::columnKey(table, section);
            // Asked before setSort() hands the new key and direction to rows_, because the answer
            // depends on the sort in force at the click. The local then serves both the rows and
            // the header arrow, which keeps them in step.
            const bool ascending = s->rows_[table].ascendingAfterClickOn(key);
            s->setSort(table, key, ascending);
            if (const auto t = s->tables_[table]) {
                t->horizontalHeader()->setSortIndicatorShown(true);
                t->horizontalHeader()->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            }
        });
        QObject::connect(tv->selectionModel(), &QItemSelectionModel::currentRowChanged, tv,
                         [self, table](const QModelIndex& current, const QModelIndex&) {
                             const auto s = self();
                             if (!s)
                                 return;
                             // A reload's reset clears the selection; the key stays for reselecting.
                             if (s->quietSelection_ && !current.isValid())
                                 return;
                             // The key is stored for quiet moves as well, so a row selected by
                             // code is also the one that later reloads return to. Inspecting the
                             // element is left to moves that are not quiet.
                             s->selectedKey_[table] = current.isValid() ? s->_keyAtRow(table, current.row()) : QString();
                             if (!s->quietSelection_)
                                 s->selectionChanged(table, current.isValid() ? current.row() : -1);
                         });
        tables_[table] = tv;
        l->addWidget(tv, 1);

        auto* bar = new BottomBarPlusMinus(page);
        bar->setObjectName(QString::fromLatin1(barNames[table]));
        bar->setFixedHeight(20);
        bar->setDelegate(delegate);
        auto* menu = new QMenu(bar);
        menu->setObjectName(table == Items ? QStringLiteral("addItemMenu") : QStringLiteral("addExpressionMenu"));
        if (table == Items) {
            for (const auto& kind : ControlSurfaceInspRules::itemKinds()) {
                const QString title = QString::fromLatin1(kind.title);
                // The title is captured by value because the menu action outlives this loop pass.
                QObject::connect(menu->addAction(title), &QAction::triggered, menu, [self, title] {
                    if (const auto s = self())
                        s->menuItemChosen(title);
                });
            }
        } else {
            const auto& kinds = ControlSurfaceInspRules::expressionKinds();
            // The tag is the position in expressionKinds(), and expressionMenuItemChosen() also
            // passes it on as the expression's type number. The order of that list and the type
            // numbers therefore have to agree.
            for (int tag = 0; tag < kinds.size(); ++tag)
                QObject::connect(menu->addAction(QString::fromLatin1(kinds.at(tag).title)), &QAction::triggered, menu, [self, tag] {
                    if (const auto s = self())
                        s->expressionMenuItemChosen(tag);
                });
        }
        bar->setPlusMenu(menu);
        bars_[table] = bar;
        menus_[table] = menu;
        l->addWidget(bar);
        tabView_->addTabViewItem(page, QString::fromLatin1(tabTitles[table]), QString::fromLatin1(tableNames[table]));
    }
    // Connected after both pages are in place: adding the first page already changes the current
    // index, and tabChanged() would then run on a half-built pane.
    QObject::connect(tabView_, &QTabWidget::currentChanged, tabView_, [self](int index) {
        if (const auto s = self())
            s->tabChanged(index);
    });
    layout->addWidget(tabView_, 1);

    oscQueryToggle_ = new QCheckBox(QStringLiteral("Publish on OSCQuery"), panel);
    oscQueryToggle_->setObjectName(QStringLiteral("oscQueryToggle"));
    // clicked() reports user clicks and is not sent by setChecked(), so refresh() can update the
    // box without switching the plugin.
    QObject::connect(oscQueryToggle_, &QCheckBox::clicked, oscQueryToggle_, [self] {
        if (const auto s = self())
            s->oscQueryToggleUsed();
    });
    layout->addWidget(oscQueryToggle_);

    auto* jsonRow = new QHBoxLayout;
    // The member function pointer lets the three buttons share one way of deferring their action;
    // what differs is the name, the title and the operation.
    const auto makeButton = [&](const char* name, const QString& title, void (ControlSurfaceViewInspector::*op)()) {
        auto* b = new PLButton(panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setTitle(title);
        b->setPreventClickInspect(true);
        b->setMinimumHeight(22);
        b->setAction([self, op](auto&&...) {
            // After the click has finished: the panel it opens is modal.
            runOnMain([self, op] {
                // The inspector is locked when the deferred call runs, not at the click, so one
                // deleted in between is skipped.
                if (const auto s = self())
                    ((*s).*op)();
            }, false);
        });
        jsonRow->addWidget(b, 1);
        return b;
    };
    importJSONButton_ = makeButton("importJSONButton", QStringLiteral("Import JSON..."), &ControlSurfaceViewInspector::importJSONButtonUsed);
    exportJSONButton_ = makeButton("exportJSONButton", QStringLiteral("Export JSON..."), &ControlSurfaceViewInspector::exportJSONButtonUsed);
    importTouchOSCButton_ = makeButton("importTouchOSCButton", QStringLiteral("Import TouchOSC..."), &ControlSurfaceViewInspector::importTouchOSCButtonUsed);
    layout->addLayout(jsonRow);

    loadTemplateView_ = new PLPluginInspectorLoadTemplateView(panel);
    loadTemplateView_->setClassName(QString::fromLatin1(ControlSurface::kClassName));
    layout->addWidget(loadTemplateView_);

    // As a child of the panel the timer is destroyed together with the widgets it serves.
    watch_ = new QTimer(panel);
    watch_->setInterval(kWatchMs);
    QObject::connect(watch_, &QTimer::timeout, panel, [self] {
        if (const auto s = self())
            s->_watchForChanges();
    });
    watch_->start();
    panel->resize(340, 480);
    // Done last, because a non-null objectView() is what the check at the top takes as a finished
    // pane.
    setObjectView(panel);
}

PLNSTableView* ControlSurfaceViewInspector::tableView(Table table) const
{
    // Null until the pane has been built, so callers have to check it; the same goes for the bar
    // and the menu below.
    return tables_[table].data();
}

BottomBarPlusMinus* ControlSurfaceViewInspector::bottomBar(Table table) const
{
    return bars_[table].data();
}

QMenu* ControlSurfaceViewInspector::addMenu(Table table) const
{
    return menus_[table].data();
}

// ---------------------------------------------------------------- inspection and refresh

ControlSurfaceView::Ptr ControlSurfaceViewInspector::controlSurfaceView() const
{
    // A deleted view counts as no view, so callers need a null check and no deleted() test of
    // their own.
    const auto view = std::dynamic_pointer_cast<ControlSurfaceView>(firstInspectedObject());
    return view && !view->deleted() ? view : nullptr;
}

std::shared_ptr<ControlSurface> ControlSurfaceViewInspector::controlSurface() const
{
    const auto view = controlSurfaceView();
    // The view knows its plugin through the owner interface; an owner that is not a ControlSurface
    // gives null here.
    return view ? std::dynamic_pointer_cast<ControlSurface>(view->controlSurface()) : nullptr;
}

QList<std::shared_ptr<CSExpression>> ControlSurfaceViewInspector::_expressions() const
{
    const auto cs = controlSurface();
    const auto graph = cs ? cs->expressionGraph() : nullptr;
    // A missing plugin or graph gives an empty list, so callers can loop or take the size without
    // a null check.
    return graph ? graph->exprArray() : QList<std::shared_ptr<CSExpression>>();
}

bool ControlSurfaceViewInspector::quietlyAddOrRemoveFromChainIfNecessary()
{
    // With nothing inspected the rows are emptied before the base class updates the chain, so the
    // tables do not go on showing the former panel.
    if (!firstInspectedObject()) {
        rows_[Items].clear();
        rows_[Expressions].clear();
        _reloadTables();
    }
    return InspectorObject::quietlyAddOrRemoveFromChainIfNecessary();
}

// Recomputes which list index stands at which row. Without a panel the map is emptied, so row
// lookups lead to no element.
void ControlSurfaceViewInspector::_rebuildRowMap(Table table)
{
    const auto view = controlSurfaceView();
    if (!view) {
        rows_[table].clear();
        return;
    }
    const int count = table == Items ? int(view->itemCount()) : int(_expressions().size());
    rows_[table].rebuild(count, [&] {
        QList<ControlSurfaceInspRows::Entry> entries;
        if (table == Items) {
            // A null element still gets an empty entry, which keeps entry positions equal to list
            // indexes. For a list of A, null, C there are three entries and C stays at index 2.
            for (const auto& item : view->itemArray())
                entries.append(item ? ControlSurfaceInspRows::Entry{item->key(), ControlSurfaceInspRules::sendEnabled(*item).value_or(false),
                                                                    ControlSurfaceInspRules::itemTypeString(*item)}
                                    : ControlSurfaceInspRows::Entry{});
        } else {
            for (const auto& e : _expressions())
                entries.append(e ? ControlSurfaceInspRows::Entry{e->key(), e->sendEnabled(), QString()} : ControlSurfaceInspRows::Entry{});
        }
        return entries;
    });
}

// Returns the base class's answer, or false once deleted. The row maps are rebuilt before the
// tables reload, because reselecting a row looks it up in those maps.
bool ControlSurfaceViewInspector::refresh()
{
    if (deleted())
        return false;
    if (!objectView())
        awakeFromNib();
    const bool answer = InspectorObject::refresh();
    const auto view = controlSurfaceView();
    const auto cs = controlSurface();
    if (!view || !cs) {
        rows_[Items].clear();
        rows_[Expressions].clear();
        _reloadTables();
        // An empty signature equals what _changeSignature() gives without a panel, so the timer
        // stays quiet until a panel is there again.
        shownSignature_.clear();
        return answer;
    }
    _rebuildRowMap(Items);
    _rebuildRowMap(Expressions);
    if (oscQueryToggle_) {
        const QSignalBlocker quiet(oscQueryToggle_);
        oscQueryToggle_->setChecked(cs->oscQueryEnableState());
    }
    if (objectView())
        objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(cs->pluginName()));
    _reloadTables();
    // Taken after the reload, so that what this refresh has just shown is not reported as a change
    // at the next tick.
    shownSignature_ = _changeSignature();
    return answer;
}

void ControlSurfaceViewInspector::_reloadTables()
{
    for (const Table table : {Items, Expressions}) {
        if (!models_[table] || !tables_[table])
            continue;
        // The flag covers the reload alone. The reselection afterwards sets it again through
        // _selectRow(), and as it passes false for output, the element is not inspected a second
        // time.
        quietSelection_ = true;
        models_[table]->reload();
        quietSelection_ = false;
        // The selection follows its element, not its row.
        if (!selectedKey_[table].isEmpty())
            scrollToAndSelectItemWithKey(selectedKey_[table], false);
    }
}

QString ControlSurfaceViewInspector::_keyAtRow(Table table, int row) const
{
    if (table == Items) {
        const auto item = _itemAtRow(row);
        return item ? item->key() : QString();
    }
    const auto e = _expressionAtRow(row);
    return e ? e->key() : QString();
}

// Puts into one string the plugin name, the publishing state and each element's key and send flag,
// in list order, so a reorder counts as a change. A plugin "Desk" that publishes, with a sending
// item "fader1" and an expression "e1" that does not send, gives the lines "Desk1", "fader11",
// "--" and "e10".
QString ControlSurfaceViewInspector::_changeSignature() const
{
    const auto view = controlSurfaceView();
    const auto cs = controlSurface();
    if (!view || !cs)
        return {};
    QString sig = cs->pluginName() + QLatin1Char(cs->oscQueryEnableState() ? '1' : '0');
    for (const auto& item : view->itemArray())
        if (item)
            sig += QLatin1Char('\n') + item->key() + QLatin1Char(ControlSurfaceInspRules::sendEnabled(*item).value_or(false) ? '1' : '0');
    sig += QStringLiteral("\n--");
    for (const auto& e : _expressions())
        if (e)
            sig += QLatin1Char('\n') + e->key() + QLatin1Char(e->sendEnabled() ? '1' : '0');
    return sig;
}

void ControlSurfaceViewInspector::_watchForChanges()
{
    // The cheap tests come first: while a refresh is already pending, the signature is not built
    // at all.
    if (deleted() || needsRefresh() || _changeSignature() == shownSignature_)
        return;
    if (!controlSurfaceView()) {
        // The panel went away (its plugin deleted): its rows go at once.
        rows_[Items].clear();
        rows_[Expressions].clear();
        _reloadTables();
        // Now matches the signature of a missing panel, so the following ticks return early
        // instead of clearing the tables again.
        shownSignature_.clear();
    }
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- rows

int ControlSurfaceViewInspector::rowCount(Table table) const { return rows_[table].count(); }
// Converts a visible row to a position in the panel's list; rowOfListIndex() goes the other way.
// If the list is b, a and the table shows a first, row 0 gives index 1, and index 0 gives row 1.
// Callers treat a negative answer as no match.
int ControlSurfaceViewInspector::listIndexAtRow(Table table, int row) const { return rows_[table].listIndexAtRow(row); }
int ControlSurfaceViewInspector::rowOfListIndex(Table table, int index) const { return rows_[table].rowOfListIndex(index); }

std::shared_ptr<UIBuilderItem> ControlSurfaceViewInspector::_itemAtRow(int row) const
{
    const auto view = controlSurfaceView();
    const int index = listIndexAtRow(Items, row);
    const auto items = view ? view->itemArray() : UIBuilderItemList();
    // The range is checked against the current list, since the row map dates from the last refresh
    // and elements may have gone since then.
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

std::shared_ptr<CSExpression> ControlSurfaceViewInspector::_expressionAtRow(int row) const
{
    const int index = listIndexAtRow(Expressions, row);
    const auto exprs = _expressions();
    return index >= 0 && index < exprs.size() ? exprs.at(index) : nullptr;
}

void ControlSurfaceViewInspector::setSort(Table table, const QString& key, bool ascending)
{
    rows_[table].setSort(key, ascending);
    // The refresh rebuilds the row map under the new sort and then finds the selected element
    // again by its key.
    refresh();
}

bool ControlSurfaceViewInspector::mayWriteRows(Table table) const { return rows_[table].mayWriteRows(); }

int ControlSurfaceViewInspector::_selectedRow(Table table) const
{
    const auto tv = tables_[table];
    if (!tv || !tv->selectionModel())
        return -1;
    const QModelIndex current = tv->selectionModel()->currentIndex();
    // Qt keeps the current index apart from the selection, so a row can be current without being
    // selected. Both are required here, and -1 stands for no selected row.
    return current.isValid() && tv->selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row() : -1;
}

// With output true the move reaches selectionChanged() and the element is inspected; with false
// the row is just highlighted. Rows outside the model are ignored. If the row is already current,
// Qt sends no currentRowChanged and nothing is inspected in either case.
void ControlSurfaceViewInspector::_selectRow(Table table, int row, bool output)
{
    const auto tv = tables_[table];
    if (!tv || !models_[table] || row < 0 || row >= models_[table]->rowCount())
        return;
    quietSelection_ = !output;
    tv->selectionModel()->setCurrentIndex(models_[table]->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tv->scrollTo(models_[table]->index(row, 0));
    quietSelection_ = false;
}

// ---------------------------------------------------------------- edits

bool ControlSurfaceViewInspector::renameRow(Table table, int row, const QString& typed)
{
    const auto view = controlSurfaceView();
    // A null string is turned away without a refresh, while an empty one goes on to the cleaning
    // below and counts as a refused key.
    if (!view || typed.isNull())
        return false;
    const QString key = table == Items ? ControlSurfaceInspRules::cleanedItemKey(typed) : ControlSurfaceInspRules::cleanedExpressionKey(typed);
    if (key.isEmpty() || !view->isKeyUnique(key)) {
        refresh();   // the cell shows the key it kept
        return false;
    }
    bool renamed = false;
    if (table == Items) {
        const auto item = _itemAtRow(row);
        // The old key is read before the rename, because afterwards the item carries the new one
        // and the undo step needs both.
        const QString from = item ? item->key() : QString();
        renamed = item && view->renameItemWithKey(from, key);
        // The undo step is registered after the rename has succeeded, so a refused rename leaves
        // nothing to undo.
        if (renamed)
            view->registerUndoForRenamedItemKey(from, key);
    } else {
        const auto e = _expressionAtRow(row);
        const QString from = e ? e->key() : QString();
        renamed = e && view->renameExpressionWithKey(from, key);
        if (renamed)
            view->registerUndoForRenamedExpressionKey(from, key);
    }
    // Runs for a failed rename too; after a successful one the row may move, as the table can be
    // sorted by key.
    refresh();
    return renamed;
}

void ControlSurfaceViewInspector::setRowSendEnabled(Table table, int row, bool enabled)
{
    if (table == Items) {
        if (const auto item = _itemAtRow(row))
            ControlSurfaceInspRules::setSendEnabled(*item, enabled);
    } else if (const auto e = _expressionAtRow(row)) {
        e->setSendEnabled(enabled);
    }
    // The edit goes straight into the shown signature instead of through refresh(), so the next
    // tick does not see it as an outside change. The rows therefore keep their places for now,
    // even in a table sorted by this flag.
    shownSignature_ = _changeSignature();
}

// Opens the inspector that fits the element at the row. A row without an element, such as -1 for
// no selection, closes the item inspectors instead.
void ControlSurfaceViewInspector::selectionChanged(Table table, int row)
{
    const auto view = controlSurfaceView();
    if (!view)
        return;
    const auto cs = view->controlSurface();
    if (table == Items) {
        const auto item = _itemAtRow(row);
        if (!item) {
            if (cs)
                cs->uninspectCSItems();
            return;
        }
        // Each kind in its own pane; the text item through its text field.
        csInspectItem(item);
        return;
    }
    const auto e = _expressionAtRow(row);
    if (!e) {
        if (cs)
            cs->uninspectCSItems();
        return;
    }
    CSExpressionInspector::inspectExpression(e);
}

void ControlSurfaceViewInspector::tabChanged(int index)
{
    // Switching tabs inspects the row selected in the newly shown table. If that table has no
    // selection, the -1 passed on clears the inspection.
    if (index == Items || index == Expressions)
        selectionChanged(Table(index), _selectedRow(Table(index)));
}

void ControlSurfaceViewInspector::_relayout(const ControlSurfaceView::Ptr& view)
{
    // The panel is captured weakly, so the layout call does nothing if the panel has gone by the
    // time it runs.
    const std::weak_ptr<ControlSurfaceView> weak = view;
    runOnMain([weak] {
        if (const auto v = weak.lock()) {
            v->autoPositionInterface();
            v->setNeedsDisplay();
        }
    }, true);
}

void ControlSurfaceViewInspector::menuItemChosen(const QString& title)
{
    const auto view = controlSurfaceView();
    if (!view)
        return;
    const auto item = ControlSurfaceInspRules::createItemForMenuTitle(*view, title);
    view->armOSCQueryPublishingForItem(dynamic_cast<ControlSurfaceItem*>(item.get()));
    // Registered after creation because the item's key is not known before; if the title produced
    // no item, there is nothing to undo.
    if (item)
        view->registerUndoForAddedItemKeys({item->key()});
    _relayout(view);
    refresh();
    // The new item is highlighted but not inspected, as output is false; a new expression, by
    // contrast, is selected with output true and opens in its inspector.
    if (item)
        scrollToAndSelectItemWithKey(item->key(), false);
}

void ControlSurfaceViewInspector::expressionMenuItemChosen(int tag)
{
    const auto view = controlSurfaceView();
    const auto cs = controlSurface();
    const auto graph = cs ? cs->expressionGraph() : nullptr;
    const auto& kinds = ControlSurfaceInspRules::expressionKinds();
    if (!view || !graph || tag < 0 || tag >= kinds.size())
        return;
    const QString key = view->uniqueKeyForBaseString(QString::fromLatin1(kinds.at(tag).baseKey));
    // An empty key means no unique name was found, and nothing is created then.
    const auto e = key.isEmpty() ? nullptr : graph->createExpressionOfType(quint64(tag), key);
    if (!e)
        return;
    e->setCs(cs);
    e->setKey(key);
    view->armOSCQueryPublishingForItem(e.get());
    refresh();
    const auto exprs = _expressions();
    // The row is looked up after refresh(), because the row map has to contain the new expression
    // first. In a sorted table it need not be the last row.
    if (const int row = rowOfListIndex(Expressions, int(exprs.indexOf(e))); row >= 0)
        _selectRow(Expressions, row, true);
    view->registerUndoForAddedExpressionKey(key);
}

void ControlSurfaceViewInspector::barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite)
{
    if (deleted() || sprite.lastActionType() != 1)
        return;
    // Both bars report to this one method, so the bar's address decides which table loses its
    // selected row.
    if (bar == bars_[Items])
        deleteSelectedRow(Items);
    else if (bar == bars_[Expressions])
        deleteSelectedRow(Expressions);
}

void ControlSurfaceViewInspector::deleteSelectedRow(Table table)
{
    const auto view = controlSurfaceView();
    const int row = _selectedRow(table);
    const int index = listIndexAtRow(table, row);
    // No selection gives row -1, which leads to no list index, so the method ends here.
    if (!view || index < 0)
        return;
    if (table == Items) {
        const auto item = _itemAtRow(row);
        if (!item)
            return;
        // Registered before the delete, while the item is still in the panel and can be found by
        // its key.
        view->registerUndoForDeletingItemKeys({item->key()});
        // The panel's delete recompiles the expressions and rebuilds their order.
        view->deleteItemAtIndex(index);
        _relayout(view);
    } else {
        const auto e = _expressionAtRow(row);
        const auto cs = controlSurface();
        const auto graph = cs ? cs->expressionGraph() : nullptr;
        if (!e || !graph)
            return;
        // Also registered before the delete. Unlike the item branch, this one works on the graph
        // directly, so it has to recompile the remaining expressions and rebuild their evaluation
        // order itself.
        view->registerUndoForDeletingExpressionKey(e->key());
        graph->deleteExpressionAtIndex(index);
        graph->recompileExpressions();
        graph->reloadExpressionEvalOrder();
    }
    refresh();
}

bool ControlSurfaceViewInspector::acceptDrop(Table table, int draggedRow, int targetRow)
{
    const auto view = controlSurfaceView();
    if (!view || !mayWriteRows(table))
        return false;
    // The dragged row is mapped to its list index, while targetRow goes to reorderedIndex()
    // unmapped, as a list position. The mayWriteRows() test therefore has to come before.
    const int from = listIndexAtRow(table, draggedRow);
    QString key;
    if (table == Items) {
        const int to = OSCQueryClientInspRules::reorderedIndex(from, targetRow, int(view->itemCount()));
        if (to < 0)
            return false;
        const auto item = _itemAtRow(draggedRow);
        // The key is read before the move, since afterwards the old row map would lead from this
        // row to another item. It is used at the end to select the moved element at its new place.
        key = item ? item->key() : QString();
        view->moveItemToIndex(from, to);
    } else {
        const auto cs = controlSurface();
        const auto graph = cs ? cs->expressionGraph() : nullptr;
        // Without a graph the target becomes -1, the same answer that stands for a refused move,
        // so one test covers both.
        const int to = graph ? OSCQueryClientInspRules::reorderedIndex(from, targetRow, int(graph->exprArray().size())) : -1;
        if (to < 0)
            return false;
        const auto e = _expressionAtRow(draggedRow);
        key = e ? e->key() : QString();
        graph->moveExpression(from, to);
        // List order is the last tie-break of the evaluation order.
        graph->reloadExpressionEvalOrder();
    }
    _relayout(view);
    refresh();
    if (!key.isEmpty())
        scrollToAndSelectItemWithKey(key, false);
    return true;
}

// True means an item was made. If the dropped data yields none, neither the layout nor the tables
// are touched.
bool ControlSurfaceViewInspector::acceptNodeValueDrop(const QVariantMap& dict)
{
    const auto view = controlSurfaceView();
    if (!view || !ControlSurfaceNodeDrop::createItem(*view, registry_, dict))
        return false;
    _relayout(view);
    refresh();
    return true;
}

void ControlSurfaceViewInspector::oscQueryToggleUsed()
{
    // By the time clicked() arrives the box has already flipped, so isChecked() is the wanted
    // state. Switching rebuilds the panel, so the refresh below is needed to map the rows to the
    // rebuilt items; it also sets the box to the plugin's actual state.
    if (const auto cs = controlSurface(); cs && oscQueryToggle_)
        cs->setOSCQueryEnableState(oscQueryToggle_->isChecked());
    refresh();
}

void ControlSurfaceViewInspector::scrollToAndSelectItemWithKey(const QString& key, bool output)
{
    // Off the main thread the call posts itself there with copies of its arguments, as the tables
    // may be used on the main thread alone.
    if (!isMainThread()) {
        const std::weak_ptr<InspectorObject> weak = sharedInspector();
        runOnMain([weak, key, output] {
            if (const auto s = std::static_pointer_cast<ControlSurfaceViewInspector>(weak.lock()))
                s->scrollToAndSelectItemWithKey(key, output);
        });
        return;
    }
    const auto view = controlSurfaceView();
    if (key.isEmpty() || !view)
        return;
    const QStringList itemKeys = view->itemKeyArray();
    // The key does not say which table it belongs to, so both are searched. A key that is not
    // found gives -1 and selects nothing there.
    const int itemRow = rowOfListIndex(Items, int(itemKeys.indexOf(key)));
    // A row that is already selected is left as it is, so it is neither scrolled to nor inspected
    // again.
    if (itemRow >= 0 && itemRow != _selectedRow(Items))
        _selectRow(Items, itemRow, output);
    QStringList exprKeys;
    // A null expression adds an empty key to keep positions in step with the list: for e1, null,
    // e3 the key e3 is found at index 2. The empty slot cannot match, as an empty key was turned
    // away above.
    for (const auto& e : _expressions())
        exprKeys.append(e ? e->key() : QString());
    const int exprRow = rowOfListIndex(Expressions, int(exprKeys.indexOf(key)));
    if (exprRow >= 0 && exprRow != _selectedRow(Expressions))
        _selectRow(Expressions, exprRow, output);
}

// ---------------------------------------------------------------- JSON

QByteArray ControlSurfaceViewInspector::_buildExportJSONString() const
{
    return ControlSurfaceLayoutFile::jsonOfView(controlSurfaceView());
}

bool ControlSurfaceViewInspector::_exportJSONToPath(const QString& path)
{
    return ControlSurfaceLayoutFile::write(controlSurfaceView(), path);
}

bool ControlSurfaceViewInspector::_loadJSONFromPath(const QString& path)
{
    // A failed read returns before the refresh, so the tables keep their rows and selection.
    if (!ControlSurfaceLayoutFile::read(controlSurfaceView(), path))
        return false;
    refresh();
    return true;
}

void ControlSurfaceViewInspector::exportJSONButtonUsed() { layoutPanels_.exportJSON(); }
void ControlSurfaceViewInspector::importJSONButtonUsed() { layoutPanels_.importJSON(); }

void ControlSurfaceViewInspector::importTouchOSCButtonUsed()
{
    // The button's window is handed over for the import panel; it is null when the pane has not
    // been built.
    layoutPanels_.importTouchOSC(importTouchOSCButton_ ? importTouchOSCButton_->window() : nullptr);
}
