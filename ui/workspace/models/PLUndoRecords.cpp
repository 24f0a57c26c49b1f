/*
 * Builds the records that keep a snapshot of a preset, a layer or a plugin's item together with
 * where it belongs, and gives the first two a readable description. The preset and layer factories
 * take what they are given, while the item factory refuses incomplete identification by returning
 * null.
 */
#include "ui/workspace/models/PLUndoRecords.h"

namespace {

QString recordDescription(const char* className, const void* self, quint64 index, const QString& groupName)
{
    // The group name is filled in last, so a percent marker inside it can't be replaced by a later
    // argument. Index 3 in group Intro ends in "3 in Intro>". Only a null name prints "(null)"; an
    // empty one that is not null leaves nothing after "in".
    return QStringLiteral("<%1 0x%2, %3 in %4>")
        .arg(QLatin1String(className))
        .arg(quintptr(self), 0, 16)
        .arg(index)
        .arg(groupName.isNull() ? QStringLiteral("(null)") : groupName);
}

} // namespace

// Nothing is checked here: an empty snapshot or group name still gives a record, and the result is
// not null.
std::shared_ptr<ProjPresetUndoObject> ProjPresetUndoObject::createWithPresetSnapshot(const QVariantMap& presetSnapshot,
                                                                                     const QString& presetGroupName,
                                                                                     quint64 presetIndex)
{
    return std::make_shared<ProjPresetUndoObject>(presetSnapshot, presetGroupName, presetIndex);
}

ProjPresetUndoObject::ProjPresetUndoObject(const QVariantMap& presetSnapshot, const QString& presetGroupName,
                                           quint64 presetIndex)
    : presetSnapshot_(presetSnapshot), presetGroupName_(presetGroupName), presetIndex_(presetIndex)
{
}

QString ProjPresetUndoObject::description() const
{
    return recordDescription("ProjPresetUndoObject", this, presetIndex_, presetGroupName_);
}

std::shared_ptr<ProjLayerUndoObject> ProjLayerUndoObject::createWithLayerSnapshot(const QVariantMap& layerSnapshot,
                                                                                  const QString& layerGroupName,
                                                                                  quint64 layerIndex)
{
    return std::make_shared<ProjLayerUndoObject>(layerSnapshot, layerGroupName, layerIndex);
}

ProjLayerUndoObject::ProjLayerUndoObject(const QVariantMap& layerSnapshot, const QString& layerGroupName,
                                         quint64 layerIndex)
    : layerSnapshot_(layerSnapshot), layerGroupName_(layerGroupName), layerIndex_(layerIndex)
{
}

// Shows the index and the group but not the snapshot, which keeps the text short however large the
// layer is.
QString ProjLayerUndoObject::description() const
{
    return recordDescription("ProjLayerUndoObject", this, layerIndex_, layerGroupName_);
}

// The three strings identify the item, so if one of them is empty the result is null and callers
// must test for it. The index and the snapshot are not checked: -1 or an empty map is accepted.
std::shared_ptr<UIItemUndoRecord> UIItemUndoRecord::createWithPluginName(const QString& pluginName,
                                                                         const QString& pluginClass,
                                                                         const QString& itemKey, std::int64_t itemIndex,
                                                                         const QVariantMap& itemSnapshot)
{
    if (pluginName.isEmpty() || pluginClass.isEmpty() || itemKey.isEmpty())
        return nullptr;
    return std::make_shared<UIItemUndoRecord>(pluginName, pluginClass, itemKey, itemIndex, itemSnapshot);
}

// Stores its arguments without the checks made in createWithPluginName(), so a record constructed
// directly may have empty names.
UIItemUndoRecord::UIItemUndoRecord(const QString& pluginName, const QString& pluginClass, const QString& itemKey,
                                   std::int64_t itemIndex, const QVariantMap& itemSnapshot)
    : pluginName_(pluginName), pluginClass_(pluginClass), itemKey_(itemKey), itemIndex_(itemIndex),
      itemSnapshot_(itemSnapshot)
{
}
