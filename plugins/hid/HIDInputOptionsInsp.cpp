/*
 * Shows the data sources of the inspected HID plugin's engine in a table and writes edited logical
 * limits back to them. The plugin is looked up afresh on each access, from the first inspected
 * options object through its weak link, so an empty table is the normal result when either is
 * gone. Edits travel from the table's change signal to setObjectValue, and the refresh requested
 * afterwards reads the sources again. A flag separates the user's edits from the table's own
 * refill.
 */
#include "plugins/hid/HIDInputOptionsInsp.h"

#include "platform/foundation/MainThread.h"
#include "plugins/hid/HIDInputOptionsController.h"
#include "plugins/hid/HIDInputPlugin.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>

#include <limits>

HIDInputOptionsInspector::HIDInputOptionsInspector() : InspectorObject(QStringLiteral("HID Input Options Inspector"))
{
    setWorkspaceInspector(true);
}

HIDInputOptionsInspector::~HIDInputOptionsInspector()
{
    // Without an application object the view is let go before the teardown below runs.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
}

void HIDInputOptionsInspector::awakeFromNib()
{
    // A second call finds the view and returns. Widgets need a QApplication and the main thread;
    // without them no panel is made, and the other methods cope with a null table.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView;
    panel->setInspector(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 20, 4, 4);
    auto* table = new QTableWidget(0, ColumnCount, panel);
    table->setObjectName(QStringLiteral("tableView"));
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Min"), QStringLiteral("Max")});
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    tableView_ = table;
    grid->addWidget(table, 0, 0);
    auto* templateView = new PLPluginInspectorLoadTemplateView(panel);
    templateView->setClassName(QStringLiteral("HIDInputPlugin"));
    loadTemplateView_ = templateView;
    grid->addWidget(templateView, 1, 0);
    panel->resize(320, 300);
    setObjectView(panel);

    // Empty unless this inspector has already been stored as the shared one, in which case the
    // handler would ignore each edit. Being weak, it does not keep the inspector alive through its
    // own table.
    const std::weak_ptr<HIDInputOptionsInspector> weak =
        std::static_pointer_cast<HIDInputOptionsInspector>(HIDInputOptionsController::optionsInsp());
    // The table is also the context object, so the connection ends with it.
    QObject::connect(table, &QTableWidget::itemChanged, table, [weak](QTableWidgetItem* item) {
        const auto self = weak.lock();
        // Filling the table emits itemChanged as well; the flag keeps those changes from being
        // written back as edits.
        if (!self || self->reloading_ || !item)
            return;
        self->setObjectValue(item->text(), item->column(), item->row());
        // Requested even when the text was refused, so the cell returns to the value the source
        // holds.
        self->setNeedsRefresh(true);
    });
}

void HIDInputOptionsInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto c = std::dynamic_pointer_cast<HIDInputOptionsController>(object))
        c->setInspected(inspected);
}

std::shared_ptr<HIDInputPlugin> HIDInputOptionsInspector::_plugin() const
{
    const auto c = std::dynamic_pointer_cast<HIDInputOptionsController>(firstInspectedObject());
    return c ? c->hidInput() : nullptr;
}

bool HIDInputOptionsInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    // Not under the user's typing.
    const QWidget* focus = QApplication::focusWidget();
    // Focus on a child of the table means an open cell editor, which a reload would destroy. Focus
    // on the table itself does not hold the reload back.
    if (tableView_ && !(focus && focus != tableView_ && tableView_->isAncestorOf(focus)))
        _reloadTable();
    return changed;
}

int HIDInputOptionsInspector::numberOfRows() const
{
    const auto plugin = _plugin();
    return plugin && plugin->engine() ? int(plugin->engine()->dataSources().size()) : 0;
}

QVariant HIDInputOptionsInspector::objectValue(int column, int row) const
{
    const auto plugin = _plugin();
    if (!plugin || !plugin->engine())
        return {};
    const auto sources = plugin->engine()->dataSources();
    // The source list is read anew for each cell and may have become shorter since the rows were
    // counted; such a cell stays empty.
    if (row < 0 || row >= sources.size())
        return {};
    const auto& ds = sources.at(row);
    switch (column) {
    case NameColumn: return ds->lengthyDescription();
    case TypeColumn:
        if (ds->elementType() == PLHIDElementButton)
            return QStringLiteral("Button");
        if (ds->elementType() == PLHIDElementAxis)
            return QStringLiteral("Axis");
        // Sources that are neither button nor axis are named by their usage.
        return ds->usageName();
    case MinColumn: return qint64(ds->logicalMin());
    case MaxColumn: return qint64(ds->logicalMax());
    default: return {};
    }
}

void HIDInputOptionsInspector::setObjectValue(const QVariant& value, int column, int row)
{
    // Name and type are read-only; only the two limits can be written.
    if (column != MinColumn && column != MaxColumn)
        return;
    const auto plugin = _plugin();
    if (!plugin || !plugin->engine())
        return;
    const auto sources = plugin->engine()->dataSources();
    if (row < 0 || row >= sources.size())
        return;
    bool ok = false;
    // Parsed as 64 bits so that a number too large for the field is seen and refused instead of
    // wrapping: 2147483648 parses but fails the range check, while "12x" does not parse at all.
    const qint64 v = value.toString().trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return;
    if (column == MinColumn)
        sources.at(row)->setLogicalMin(int32_t(v));
    else
        sources.at(row)->setLogicalMax(int32_t(v));
}

void HIDInputOptionsInspector::_reloadTable()
{
    QTableWidget* table = tableView_.data();
    if (!table)
        return;
    // Raised before the first change to the table and lowered after the last, so the whole refill
    // is covered.
    reloading_ = true;
    const int rows = numberOfRows();
    table->clearContents();
    table->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(objectValue(c, r).toString());
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (c == MinColumn || c == MaxColumn)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            // The table takes ownership of the item, and clearContents() deletes it at the next
            // reload.
            table->setItem(r, c, item);
        }
    reloading_ = false;
}
