/*
 * Builds and runs the panel that lists the outputs of the inspected LFO, one table row per output
 * in the order of the plugin's waveforms(). Nothing is cached: the plugin is looked up through the
 * first inspected controller on each use, cells are read with objectValue and edits written back
 * with setObjectValue. Changes of inspection and edits in cells mark the table stale through
 * setTablesNeedRefresh, and the next refresh reloads it, while the buttons and the record source
 * menu reload it at once. Selecting a row inspects that output's curve in the waveform inspector.
 * Dragged rows travel as snapshots, which acceptDrop turns into moves or copies.
 */
#include "plugins/timing/LFOSettingsControllerInsp.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/timing/LFOPlugin.h"
#include "plugins/timing/LFOSettingsController.h"
#include "plugins/timing/views/PLWaveformGLView.h"
#include "plugins/timing/views/PLWaveformInsp.h"
#include "ui/controls/views/PLTextImageCell.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace {

// The type belongs to PLWaveformGLView, whose encode and decode functions also make and read the
// payload in writeRows and acceptDrop, so the two classes have to agree on it.
const QString kDragType = QString::fromLatin1(PLWaveformGLView::kLFODragType);

// The outputs table: drags carry snapshots, and a drop goes to the inspector, which changes the
// plugin's list and re-reads the table (the view itself moves no row).
class LFOWaveformTable : public QTableWidget {
public:
    LFOWaveformTable(LFOSettingsControllerInspector* inspector, QWidget* parent)
        : QTableWidget(0, LFOSettingsControllerInspector::ColumnCount, parent), inspector_(inspector)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        // With overwrite off, the drop indicator shows a place between rows instead of a cell to
        // be replaced.
        setDragDropOverwriteMode(false);
    }

protected:
    // Replaces Qt's own drag, which would delete the selected rows from the view after a move.
    // Here the result of exec is ignored, because the plugin's list is the source of the rows and
    // acceptDrop has already changed it.
    void startDrag(Qt::DropActions) override
    {
        QList<int> rows;
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows.append(i.row());
        // The selection model may list rows in the order they were picked; sorting puts the
        // snapshots in table order, so rows picked as 3 then 1 travel as 1, 3.
        std::sort(rows.begin(), rows.end());
        QMimeData* data = inspector_->writeRows(rows);
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasFormat(kDragType))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // Answered here as well as on entry, because the base class would judge the move by the
    // model's own mime types and not by kDragType.
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasFormat(kDragType))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        // A drop onto a row goes above it; below the last row, past the end.
        const QModelIndex at = indexAt(event->position().toPoint());
        const int row = at.isValid() ? at.row() : rowCount();
        // A copy when the drag offers nothing else, or Ctrl is held (the platform's copy key).
        const bool copy = event->possibleActions() == Qt::CopyAction || (event->modifiers() & Qt::ControlModifier);
        if (inspector_->acceptDrop(event->mimeData(), row, copy)) {
            // The action is set first and then accepted with accept(); acceptProposedAction would
            // put the proposed action back in place of the one chosen above.
            event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    LFOSettingsControllerInspector* inspector_;
};

} // namespace

LFOSettingsControllerInspector::LFOSettingsControllerInspector() : InspectorObject(QStringLiteral("LFO Inspector"))
{
    setWorkspaceInspector(true);
}

LFOSettingsControllerInspector::~LFOSettingsControllerInspector()
{
    // Once the application object is gone, the view is dropped first, so prepareToBeDeleted runs
    // with none set.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

// Builds the panel once. It returns early when a view exists, off the main thread, or when the
// application has no widgets; the widget pointers then stay null, which is why the methods below
// test them before use.
void LFOSettingsControllerInspector::awakeFromNib()
{
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 20, 4, 4);
    int row = 0;

    auto* table = new LFOWaveformTable(this, panel);
    table->setObjectName(QStringLiteral("waveformTableView"));
    waveformTableView_ = table;
    // Labels are assigned by position, so their order has to match the column values that
    // objectValue and setObjectValue switch on.
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Show"), QStringLiteral("Lock"),
                                      QStringLiteral("Rec"), QStringLiteral("Record Source")});
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(RecordSrcColumn, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The handlers below hold the inspector weakly and lock it for each call, so a callback stored
    // in a widget neither keeps the inspector alive nor reaches one that is gone.
    const std::weak_ptr<LFOSettingsControllerInspector> weak =
        std::static_pointer_cast<LFOSettingsControllerInspector>(sharedInspector());
    auto* cell = CellInsp::makeSourceAddressCell(table, [weak](const PLTextImageCell::ImageClick& click) {
        if (const auto self = weak.lock())
            self->openContextualMenuAt(click.globalPosition.toPoint());
    });
    table->setItemDelegateForColumn(RecordSrcColumn, cell);
    grid->addWidget(table, row++, 0, 1, 4);

    addButton_ = new PLButton(panel);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setTitle(QStringLiteral("+"));
    removeButton_ = new PLButton(panel);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    removeButton_->setTitle(QStringLiteral("-"));
    clocksPopUpButton_ = new PLPopUpButton(panel);
    clocksPopUpButton_->setObjectName(QStringLiteral("clocksPopUpButton"));
    grid->addWidget(addButton_, row, 0);
    grid->addWidget(removeButton_, row, 1);
    grid->addWidget(clocksPopUpButton_, row++, 2, 1, 2);

    // Adds a labelled field on the next grid row; row is captured by reference and advances with
    // each call. The three fields share one action, and displayTextFieldUsed tells them apart by
    // pointer.
    const auto field = [&](const char* label, const char* name) {
        auto* f = new PLNSTextField(panel);
        f->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(QString::fromLatin1(label), panel), row, 0, 1, 2);
        grid->addWidget(f, row++, 2, 1, 2);
        f->setAction([weak](PLNSTextField* sender) {
            if (const auto self = weak.lock())
                self->displayTextFieldUsed(sender);
        });
        return f;
    };
    divisionsTextField_ = field("Divisions", "divisionsTextField");
    subdivisionsTextField_ = field("Subdivisions", "subdivisionsTextField");
    rowsTextField_ = field("Rows", "rowsTextField");

    auto* templateView = new PLPluginInspectorLoadTemplateView(panel);
    templateView->setClassName(QStringLiteral("LFOPlugin"));
    loadTemplateView_ = templateView;
    grid->addWidget(templateView, row++, 0, 1, 4);
    panel->resize(320, 360);
    setObjectView(panel);

    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{clocksPopUpButton_, addButton_, removeButton_})
        c->setPreventClickInspect(true);
    // Wraps a member function as a button action. The inner lambda captures the locked pointer, so
    // the inspector stays alive until runOnMain has run the call.
    const auto act = [weak](void (LFOSettingsControllerInspector::*fn)()) {
        return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock())
                runOnMain([self, fn] { ((*self).*fn)(); }, true);
        };
    };
    addButton_->setAction(act(&LFOSettingsControllerInspector::addWaveformButtonUsed));
    removeButton_->setAction(act(&LFOSettingsControllerInspector::removeSelectedWaveformButtonUsed));

    // itemChanged also fires for changes made in code. Without the reloading_ test, _reloadTable
    // would write each cell it fills back into the plugin.
    QObject::connect(table, &QTableWidget::itemChanged, table, [weak](QTableWidgetItem* item) {
        const auto self = weak.lock();
        // Names go through commitData: the own name typed again changes no item, yet renames.
        if (!self || self->reloading_ || !item || item->column() == NameColumn)
            return;
        // Check cells send 1 or 0, the form setObjectValue compares with 1; the others send their
        // text.
        const QVariant value = (item->flags() & Qt::ItemIsUserCheckable)
                                   ? QVariant(item->checkState() == Qt::Checked ? 1 : 0)
                                   : QVariant(item->text());
        self->setObjectValue(value, item->column(), item->row());
        // The plugin may have changed the value (a name made unique, a refused one kept).
        self->setTablesNeedRefresh(true);
    });
    // The signal carries just the editor, so the row is taken from the current index. The Record
    // Source column has its own delegate and does not come through here.
    QObject::connect(table->itemDelegate(), &QAbstractItemDelegate::commitData, table, [weak, table](QWidget* editor) {
        const auto self = weak.lock();
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const QModelIndex index = table->currentIndex();
        if (!self || !line || !index.isValid() || index.column() != NameColumn)
            return;
        self->setObjectValue(line->text(), NameColumn, index.row());
        // Marks the table stale instead of reloading it, since a reload now would delete the items
        // while the editor is still committing.
        self->setTablesNeedRefresh(true);
    });
    // Reloading clears and reselects rows; the reloading_ test keeps that from inspecting curves
    // as if the user had clicked.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [weak] {
        if (const auto self = weak.lock(); self && !self->reloading_)
            self->_tableSelectionDidChange();
    });
}

// Mirrors the inspector's state into the controller's own flag, which its inspected() reports.
// Objects of other types are ignored.
void LFOSettingsControllerInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto c = std::dynamic_pointer_cast<LFOSettingsController>(object))
        c->setInspected(inspected);
}

// Null when nothing is inspected, when the first inspected object is no LFO controller, or when
// the plugin is gone, as the controller holds it weakly. Callers keep the returned pointer in a
// local, so the plugin lives through their work.
std::shared_ptr<LFOPlugin> LFOSettingsControllerInspector::_plugin() const
{
    const auto c = std::dynamic_pointer_cast<LFOSettingsController>(firstInspectedObject());
    return c ? c->plugin() : nullptr;
}

// ---------------------------------------------------------------- inspection

void LFOSettingsControllerInspector::setTablesNeedRefresh(bool needs)
{
    // The flag is stored before the refresh is requested, so the refresh that answers finds it
    // set.
    tablesNeedRefresh_.store(needs);
    if (needs)
        setNeedsRefresh(true);
}

void LFOSettingsControllerInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    // The rows depend on which controller is inspected first, so a change of inspection marks the
    // table stale.
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void LFOSettingsControllerInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void LFOSettingsControllerInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void LFOSettingsControllerInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
}

bool LFOSettingsControllerInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    // Read and cleared in one atomic step before the reload: a request raised by another thread
    // after this point stays set for the next refresh instead of being lost.
    const bool tables = tablesNeedRefresh_.exchange(false);
    const auto controller = std::dynamic_pointer_cast<LFOSettingsController>(firstInspectedObject());
    if (controller) {
        const auto plugin = controller->plugin();
        // The title is renewed at each refresh, not just at marked ones, so it follows a rename of
        // the plugin.
        if (objectView() && plugin)
            objectView()->setRightJustifiedTitle(QStringLiteral("(%1)").arg(plugin->pluginName()));
        // The number fields are rewritten just when marked, so an ordinary refresh leaves
        // half-typed text alone. The three are made together, so testing one is enough.
        if (tables && plugin && divisionsTextField_) {
            divisionsTextField_->setStringValue(QString::number(plugin->divisions()));
            subdivisionsTextField_->setStringValue(QString::number(plugin->subdivisions()));
            rowsTextField_->setStringValue(QString::number(plugin->rows()));
        }
    }
    // Also runs with nothing inspected: numberOfRows is then 0 and the table empties.
    if (tables)
        _reloadTable();
    return changed;
}

// ---------------------------------------------------------------- table

int LFOSettingsControllerInspector::numberOfRows() const
{
    const auto plugin = _plugin();
    return plugin ? int(plugin->waveforms().size()) : 0;
}

// Gives an invalid value without a plugin or for a row out of range. The list is copied once, so
// the row is checked against the same list it is read from, even if outputs are removed meanwhile.
QVariant LFOSettingsControllerInspector::objectValue(int column, int row) const
{
    const auto plugin = _plugin();
    if (!plugin)
        return {};
    const auto outputs = plugin->waveforms();
    if (row < 0 || row >= outputs.size())
        return {};
    const auto& w = outputs.at(row);
    const auto rec = w->recordNode();
    switch (column) {
    case NameColumn: return w->nodeName();
    case ActiveColumn: return w->visible() ? 1 : 0;
    case LockedColumn: return w->locked() ? 1 : 0;
    case RecordSrcColumn: return rec ? rec->srcString() : QString();
    case RecordActiveColumn: return rec && rec->enabled() ? 1 : 0;
    default: return {};
    }
}

// The write side of objectValue, with the same column meanings and row check; a stale row is
// ignored.
void LFOSettingsControllerInspector::setObjectValue(const QVariant& value, int column, int row)
{
    const auto plugin = _plugin();
    if (!plugin)
        return;
    const auto outputs = plugin->waveforms();
    if (row < 0 || row >= outputs.size())
        return;
    const auto& w = outputs.at(row);
    const auto rec = w->recordNode();
    switch (column) {
    case NameColumn:
        // renameWaveform refuses a "/" and makes the name unique, the output's own included.
        plugin->renameWaveform(w, value.toString());
        break;
    // Visibility and lock change how the curve is shown or edited, so the plugin is told to
    // refresh as well.
    case ActiveColumn:
        w->setVisible(value.toInt() == 1);
        plugin->refresh();
        break;
    case LockedColumn:
        w->setLocked(value.toInt() == 1);
        plugin->refresh();
        break;
    // Entering a source also turns the receiver on, after the source is in place. The Rec column
    // switches the receiver without touching its source.
    case RecordSrcColumn:
        if (rec) {
            rec->setSrcString(value.toString());
            rec->setEnabled(true);
        }
        break;
    case RecordActiveColumn:
        if (rec)
            rec->setEnabled(value.toInt() == 1);
        break;
    default: break;
    }
}

void LFOSettingsControllerInspector::_reloadTable()
{
    QTableWidget* table = waveformTableView_.data();
    if (!table)
        return;
    // Stays set until the last row is reselected, since filling cells and selecting rows both emit
    // the signals handled in awakeFromNib.
    reloading_ = true;
    // Read before the row count changes, because rows removed from the table also leave its
    // selection.
    const QList<int> selected = _selectedRows();
    const int rows = numberOfRows();
    table->clearContents();
    table->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem;
            // objectValue fetches the list anew for each cell, so an output removed during the
            // loop leaves empty cells rather than a bad index.
            const QVariant v = objectValue(c, r);
            if (c == NameColumn || c == RecordSrcColumn) {
                item->setText(v.toString());
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
            } else {
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
                item->setCheckState(v.toInt() == 1 ? Qt::Checked : Qt::Unchecked);
            }
            table->setItem(r, c, item);
        }
    }
    // An old row past the new count is skipped: with three outputs left, row 3 fails the test.
    for (int r : selected)
        if (r < rows)
            table->selectRow(r);
    reloading_ = false;
}

// Ascending, so first() is the topmost selected row whatever the order of clicking. Empty while
// there is no panel.
QList<int> LFOSettingsControllerInspector::_selectedRows() const
{
    QList<int> rows;
    if (!waveformTableView_ || !waveformTableView_->selectionModel())
        return rows;
    for (const QModelIndex& i : waveformTableView_->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void LFOSettingsControllerInspector::_tableSelectionDidChange()
{
    const QList<int> rows = _selectedRows();
    // Remembers the topmost row, or -1 for an empty selection, for popLatentTableSelectionIndex.
    latentTableSelectionIndex_ = rows.isEmpty() ? -1 : rows.first();
    pushTableSelectionToInspector();
}

// Inspects the curve of the topmost selected output; further selected rows have no effect here.
// With no plugin, no selection or a row past the list, all curves are uninspected, so the waveform
// inspector does not keep showing an earlier one.
void LFOSettingsControllerInspector::pushTableSelectionToInspector()
{
    const auto plugin = _plugin();
    const QList<int> rows = _selectedRows();
    const auto outputs = plugin ? plugin->waveforms() : QList<LFOPlugin::WaveformPtr>();
    if (plugin && !rows.isEmpty() && rows.first() < outputs.size()) {
        // Set before the curve is inspected, so the index is in place when the waveform inspector
        // takes it up.
        if (const auto insp = std::dynamic_pointer_cast<PLWaveformInspector>(PLWaveform::inspectorInstance()))
            insp->setLatentNodeIndexSelection(0);
        PLWaveform::inspectThisObject(outputs.at(rows.first()));
        return;
    }
    PLWaveform::uninspectAll();
}

void LFOSettingsControllerInspector::popLatentTableSelectionIndex()
{
    if (latentTableSelectionIndex_ < 0)
        return;
    if (waveformTableView_)
        waveformTableView_->selectRow(latentTableSelectionIndex_);
    // Cleared last, because selectRow can store the index again through _tableSelectionDidChange:
    // with 2 remembered, selecting row 2 writes 2 back, and this line then makes it -1.
    latentTableSelectionIndex_ = -1;
}

// ---------------------------------------------------------------- buttons and fields

void LFOSettingsControllerInspector::addWaveformButtonUsed()
{
    const auto plugin = _plugin();
    if (!plugin)
        return;
    plugin->addWaveformOfType(0);
    _reloadTable();
}

void LFOSettingsControllerInspector::addWaveformWithType(qint64 type, const QString& title)
{
    const auto plugin = _plugin();
    if (!plugin)
        return;
    // The output is first made under a name from the plugin and then renamed, so the title passes
    // the same uniqueness check as a typed name. An empty title keeps the first name.
    const auto out = plugin->addWaveformOfType(type);
    if (out && !title.isEmpty())
        plugin->renameWaveform(out, title);
    _reloadTable();
}

void LFOSettingsControllerInspector::removeSelectedWaveformButtonUsed()
{
    const auto plugin = _plugin();
    if (!plugin)
        return;
    // Table rows serve directly as list indexes, which holds because _reloadTable fills the rows
    // in the order of waveforms(). They are collected before the removal shifts anything.
    QList<qsizetype> indexes;
    for (int r : _selectedRows())
        indexes.append(r);
    plugin->removeWaveformAtIndexes(indexes);
    _reloadTable();
}

void LFOSettingsControllerInspector::displayTextFieldUsed(PLNSTextField* field)
{
    const auto plugin = _plugin();
    if (!plugin || !field)
        return;
    // Surrounding blanks are dropped; text that is not an integer converts to 0.
    const int v = field->stringValue().trimmed().toInt();
    if (field == divisionsTextField_.data())
        plugin->setDivisions(v);
    else if (field == subdivisionsTextField_.data())
        plugin->setSubdivisions(v);
    else if (field == rowsTextField_.data())
        plugin->setRows(v);
    plugin->refresh();
}

// ---------------------------------------------------------------- record source

void LFOSettingsControllerInspector::openContextualMenuAt(const QPoint& globalPosition)
{
    // The choice is applied to the selected row, so without a selection there is no menu.
    if (!waveformTableView_ || _selectedRows().isEmpty())
        return;
    const std::weak_ptr<LFOSettingsControllerInspector> weak =
        std::static_pointer_cast<LFOSettingsControllerInspector>(sharedInspector());
    // Both kinds of choice end here: an empty address clears the receiver, another one becomes its
    // source.
    const auto chosen = [weak](const QString& address) {
        if (const auto self = weak.lock())
            self->oscNodeChosen(address);
    };
    QMenu menu(waveformTableView_.data());
    QObject::connect(menu.addAction(QStringLiteral("Clear Receiver")), &QAction::triggered, &menu, [chosen] { chosen(QString()); });
    menu.addSeparator();
    QMenu* tree = OSCAddressSpaceMenu::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), &menu, [chosen](QAction* item) {
        if (item)
            chosen(item->data().toString());
    });
    if (tree) {
        // The address items are added straight to this menu but still belong to tree, so tree has
        // to live as long as the menu is open. As a child of the local menu it is deleted with it.
        for (QAction* a : tree->actions())
            menu.addAction(a);
        // The window flags are passed on because setParent with the parent alone would reset them
        // and turn the popup into an embedded widget.
        tree->setParent(&menu, tree->windowFlags());
    }
    // Blocks until the menu closes, which keeps the local menu and its connections alive while the
    // user chooses.
    menu.exec(globalPosition);
}

void LFOSettingsControllerInspector::oscNodeChosen(const QString& address)
{
    // Selection and outputs are read again here, since either may have changed while the menu was
    // open.
    const QList<int> rows = _selectedRows();
    const auto plugin = _plugin();
    if (rows.isEmpty() || !plugin)
        return;
    const auto outputs = plugin->waveforms();
    if (rows.first() >= outputs.size())
        return;
    const auto rec = outputs.at(rows.first())->recordNode();
    if (!rec) {
        PLLog("\t\terr: receiver nil, %s", "oscNodeChosen");
        return;
    }
    if (!address.isEmpty()) {
        rec->setSrcString(address);
        rec->setEnabled(true);
    } else {
        // Turned off before the source is replaced, so clearing does not leave the receiver on
        // with kNoSrcChosen as its source, even briefly.
        rec->setEnabled(false);
        rec->setSrcString(PLNodeReceiver::kNoSrcChosen);
    }
    _reloadTable();
}

// ---------------------------------------------------------------- drag and drop

QMimeData* LFOSettingsControllerInspector::writeRows(const QList<int>& rows) const
{
    // The caller owns the returned data. Null means nothing to drag, with no plugin or no row in
    // range, and startDrag then starts no drag.
    const auto plugin = _plugin();
    if (!plugin)
        return nullptr;
    const auto outputs = plugin->waveforms();
    QVariantList snapshots;
    for (int r : rows)
        if (r >= 0 && r < outputs.size())
            snapshots.append(outputs.at(r)->createSnapshot());
    if (snapshots.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(kDragType, PLWaveformGLView::encodeLFODragPayload(snapshots));
    return data;
}

bool LFOSettingsControllerInspector::acceptDrop(const QMimeData* data, int row, bool copy)
{
    const auto plugin = _plugin();
    if (!plugin || !data || !data->hasFormat(kDragType))
        return false;
    // Checked before the loop, so a payload that cannot be decoded is refused with the plugin's
    // list untouched.
    const auto snapshots = PLWaveformGLView::decodeLFODragPayload(data->data(kDragType));
    if (!snapshots)
        return false;
    for (const QVariant& v : *snapshots) {
        const QVariantMap snap = v.toMap();
        // Outputs are matched by node name. One that this plugin does not have cannot be moved, so
        // it is inserted from its snapshot instead.
        const auto found = plugin->waveformDSWithNodeName(snap.value(QStringLiteral("nodeName")).toString());
        if (!found)
            copy = true;   // stays set for the rest of this drop
        if (copy)
            plugin->insertWaveformFromSnapshot(snap, row);
        else
            plugin->moveWaveform(found, row);
    }
    // Marked stale and not reloaded, because the table is still inside its drop event and, for a
    // drag of its own rows, inside startDrag as well.
    setTablesNeedRefresh(true);
    return true;
}
