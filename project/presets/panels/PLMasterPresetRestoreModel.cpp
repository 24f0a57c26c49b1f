/*
 * Feeds the inspector's restore tree from a Source: reload takes the shown preset's layer and
 * plugin roots into the row tree, and data asks the source for each row's value on demand, so no
 * value is kept here. An edit travels the other way, through setData and a queued call to the
 * source. Nothing here reloads the rows after an edit; that is left to the model's owner calling
 * reload.
 */
#include "project/presets/panels/PLMasterPresetRestoreModel.h"

#include <QMetaObject>

// The order is the encoding: a state's stored value is its position here, so value 2 shows as
// "state". The value cell fills its pop-up from the same list.
const QStringList& PLMasterPresetRestoreModel::stateTitles()
{
    static const QStringList titles = {QStringLiteral("none"), QStringLiteral("UI"), QStringLiteral("state"),
                                       QStringLiteral("all")};
    return titles;
}

bool PLMasterPresetRestoreModel::isToggleType(std::int64_t type)
{
    return type == PLPresetNode::TypeRoot || type == PLPresetNode::TypeLayer || type == PLPresetNode::TypeGroup;
}

void PLMasterPresetRestoreModel::reload()
{
    beginResetModel();
    // With no preset shown the roots stay empty and the reset leaves an outline without rows.
    const auto preset = source_.shownPreset();
    QList<PLPresetNode::Ptr> roots;
    if (preset)
        roots = {preset->layersNode(), preset->pluginsNode()};
    // Only the toggles' rows open; a leaf's own nodes are not shown.
    rebuildTree(roots, [](const PLPresetNode::Ptr& node) {
        return isToggleType(node->presetType()) ? node->subNodes() : QList<PLPresetNode::Ptr>();
    });
    endResetModel();
}

QModelIndex PLMasterPresetRestoreModel::indexOfName(const QString& name) const
{
    return findIndex([&name](const PLPresetNode::Ptr& node) { return node->propertyName() == name; });
}

QVariant PLMasterPresetRestoreModel::data(const QModelIndex& index, int role) const
{
    const auto node = nodeAt(index);
    if (!node)
        return {};
    if (index.column() == NameColumn)
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(node->propertyName()) : QVariant();
    const int value = source_.nodeValue(node);
    // The raw number goes out for toggles and states alike; only states also have a display text,
    // and a value outside 0 to 3 gives an empty one.
    if (role == Qt::EditRole)
        return value;
    if (role == Qt::DisplayRole && !isToggleType(node->presetType()))
        return stateTitles().value(value);
    return {};
}

bool PLMasterPresetRestoreModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const auto node = nodeAt(index);
    if (!node || role != Qt::EditRole || index.column() != ValueColumn)
        return false;
    // The edit rebuilds the preset's trees: reload after the delegate is done with the index.
    QMetaObject::invokeMethod(this, [weak = std::weak_ptr<PLPresetNode>(node), v = value.toInt(), this] {
        // The queued call holds the node weakly, so an edit whose node has gone by then is
        // dropped. The true returned below means only that the edit was queued.
        if (const auto n = weak.lock())
            source_.setNodeValue(n, v);
    }, Qt::QueuedConnection);
    return true;
}

Qt::ItemFlags PLMasterPresetRestoreModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    if (index.column() == ValueColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant PLMasterPresetRestoreModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? QStringLiteral("Name") : QStringLiteral("Restore");
}
