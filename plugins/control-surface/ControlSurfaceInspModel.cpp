/*
 * Answers the view's questions from the inspector on each call and stores no rows itself: a view
 * row goes to the inspector, which finds the item or expression shown there. Columns are told
 * apart by the string from columnKey, so reading, editing and flags agree on what a column is.
 * Edits go back to the inspector, a check box at once and a typed name through the event loop.
 */
#include "plugins/control-surface/ControlSurfaceInspModel.h"

#include "plugins/control-surface/models/CSExpression.h"
#include "plugins/control-surface/models/ControlSurfaceInspRules.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <algorithm>
#include <optional>

QString ControlSurfaceInspModel::columnKey(Table table, int column)
{
    // The order must match the titles in headerData, and the lengths must match the counts in
    // columnCount and the bounds below.
    static const char* const items[] = {"key", "index", "type", "sendEnabled"};
    static const char* const exprs[] = {"key", "sendEnabled"};
    if (table == Table::Items)
        return column >= 0 && column < 4 ? QString::fromLatin1(items[column]) : QString();
    return column >= 0 && column < 2 ? QString::fromLatin1(exprs[column]) : QString();
}

bool ControlSurfaceInspModel::isCheckColumn(Table table, int column)
{
    return columnKey(table, column) == QLatin1String("sendEnabled");
}

ControlSurfaceInspModel::ControlSurfaceInspModel(ControlSurfaceViewInspector& insp, Table table, QObject* parent)
    : QAbstractTableModel(parent), insp_(insp), table_(table)
{
}

void ControlSurfaceInspModel::reload()
{
    // The rows live in the inspector, so nothing is changed between the two calls. The reset makes
    // the view drop its indexes and selection and read everything again.
    beginResetModel();
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ControlSurfaceInspModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : insp_.rowCount(table_); }

int ControlSurfaceInspModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (table_ == Table::Items ? 4 : 2);
}

QVariant ControlSurfaceInspModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString key = columnKey(table_, index.column());
    const int listIndex = insp_.listIndexAtRow(table_, index.row());
    // Empty means that no check state is returned and the view draws no box, while false still
    // gives an unchecked box.
    std::optional<bool> sending;
    QString name, type;
    if (table_ == Table::Items) {
        const auto item = insp_._itemAtRow(index.row());
        if (!item)
            return {};
        name = item->key();
        type = ControlSurfaceInspRules::itemTypeString(*item);
        sending = ControlSurfaceInspRules::sendEnabled(*item);
    } else {
        const auto e = insp_._expressionAtRow(index.row());
        if (!e)
            return {};
        name = e->key();
        sending = e->sendEnabled();
    }
    // The text roles get nothing here, so no word appears beside the box.
    if (key == QLatin1String("sendEnabled")) {
        if (role == Qt::CheckStateRole && sending)
            return *sending ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    // This is the place in the panel's list, counted from 0, so under a sort it can differ from
    // the row number.
    if (key == QLatin1String("index"))
        return QString::number(listIndex);
    if (key == QLatin1String("key"))
        return name;
    return type;
}

bool ControlSurfaceInspModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (isCheckColumn(table_, index.column()) && role == Qt::CheckStateRole) {
        // Qt::Checked is 2, so both 0 and the partial state 1 switch sending off.
        insp_.setRowSendEnabled(table_, index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (columnKey(table_, index.column()) == QLatin1String("key") && role == Qt::EditRole) {
        // The row and text are copied because the index may be stale when the queued call runs.
        // With the model as context, the call is dropped if the model is destroyed first.
        // Returning true says only that the edit was taken, since renameRow can still refuse it.
        const int row = index.row();
        const QString typed = value.toString();
        // The rename rebuilds the tables; the editor closes first.
        QMetaObject::invokeMethod(this, [this, row, typed] { insp_.renameRow(table_, row, typed); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

QVariant ControlSurfaceInspModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const items[] = {"Name", "#", "Type", "Send"};
    static const char* const exprs[] = {"Name", "Publish"};
    if (table_ == Table::Items)
        return section >= 0 && section < 4 ? QString::fromLatin1(items[section]) : QVariant();
    return section >= 0 && section < 2 ? QString::fromLatin1(exprs[section]) : QVariant();
}

Qt::ItemFlags ControlSurfaceInspModel::flags(const QModelIndex& index) const
{
    // The invalid index keeps this flag too: it stands for the empty area around the rows, where a
    // drop may also land.
    Qt::ItemFlags f = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return f;
    f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (columnKey(table_, index.column()) == QLatin1String("key"))
        f |= Qt::ItemIsEditable;
    if (isCheckColumn(table_, index.column()))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QStringList ControlSurfaceInspModel::mimeTypes() const { return {QString::fromLatin1(ControlSurfaceViewInspector::kDragType)}; }

QMimeData* ControlSurfaceInspModel::mimeData(const QModelIndexList& indexes) const
{
    // With null, Qt starts no drag.
    if (indexes.isEmpty())
        return nullptr;
    // Selecting a whole row gives one index per column, so row 3 of the items arrives as four
    // indexes and is written once, as {"row":3}. The payload holds the view row, not the list
    // index.
    int first = indexes.first().row();
    for (const QModelIndex& i : indexes)
        first = std::min(first, i.row());
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ControlSurfaceViewInspector::kDragType),
                  QJsonDocument(QJsonObject{{QStringLiteral("row"), first}}).toJson(QJsonDocument::Compact));
    return data;
}
