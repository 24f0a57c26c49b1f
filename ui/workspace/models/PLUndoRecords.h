#pragma once
// What an undo step keeps to re-create something deleted: a workspace preset (its snapshot, its
// index in its group and the name of the preset that held it), a layer (the same for the layer
// tree) or a UI item of a plugin (the plugin's name and class, the item's key, index and snapshot,
// and `extra` for whatever else its maker needs). Plain values, owned by the undo step; any
// thread, not shared between threads while changed.
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class ProjPresetUndoObject : public MirxObject {
public:
    static std::shared_ptr<ProjPresetUndoObject> createWithPresetSnapshot(const QVariantMap& presetSnapshot,
                                                                         const QString& presetGroupName,
                                                                         quint64 presetIndex);
    ProjPresetUndoObject(const QVariantMap& presetSnapshot, const QString& presetGroupName, quint64 presetIndex);

    QVariantMap presetSnapshot() const { return presetSnapshot_; }
    void setPresetSnapshot(const QVariantMap& snapshot) { presetSnapshot_ = snapshot; }
    quint64 presetIndex() const { return presetIndex_; }
    void setPresetIndex(quint64 index) { presetIndex_ = index; }
    // Null at the top level.
    QString presetGroupName() const { return presetGroupName_; }
    void setPresetGroupName(const QString& name) { presetGroupName_ = name; }

    // "<ProjPresetUndoObject 0x…, index in group>"
    QString description() const override;

private:
    QVariantMap presetSnapshot_;
    QString presetGroupName_;
    quint64 presetIndex_;
};

class ProjLayerUndoObject : public MirxObject {
public:
    static std::shared_ptr<ProjLayerUndoObject> createWithLayerSnapshot(const QVariantMap& layerSnapshot,
                                                                       const QString& layerGroupName,
                                                                       quint64 layerIndex);
    ProjLayerUndoObject(const QVariantMap& layerSnapshot, const QString& layerGroupName, quint64 layerIndex);

    QVariantMap layerSnapshot() const { return layerSnapshot_; }
    void setLayerSnapshot(const QVariantMap& snapshot) { layerSnapshot_ = snapshot; }
    quint64 layerIndex() const { return layerIndex_; }
    void setLayerIndex(quint64 index) { layerIndex_ = index; }
    // Null at the top level of the canvas.
    QString layerGroupName() const { return layerGroupName_; }
    void setLayerGroupName(const QString& name) { layerGroupName_ = name; }

    // "<ProjLayerUndoObject 0x…, index in group>"
    QString description() const override;

private:
    QVariantMap layerSnapshot_;
    QString layerGroupName_;
    quint64 layerIndex_;
};

class UIItemUndoRecord : public MirxObject {
public:
    // Null when the plugin name, the plugin class (its class name) or the item key is missing
    // (null or empty). A missing snapshot is allowed.
    static std::shared_ptr<UIItemUndoRecord> createWithPluginName(const QString& pluginName, const QString& pluginClass,
                                                                  const QString& itemKey, std::int64_t itemIndex,
                                                                  const QVariantMap& itemSnapshot);
    UIItemUndoRecord(const QString& pluginName, const QString& pluginClass, const QString& itemKey,
                     std::int64_t itemIndex, const QVariantMap& itemSnapshot);

    QString pluginName() const { return pluginName_; }
    void setPluginName(const QString& name) { pluginName_ = name; }
    QString pluginClass() const { return pluginClass_; }
    void setPluginClass(const QString& className) { pluginClass_ = className; }
    QString itemKey() const { return itemKey_; }
    void setItemKey(const QString& key) { itemKey_ = key; }
    std::int64_t itemIndex() const { return itemIndex_; }
    void setItemIndex(std::int64_t index) { itemIndex_ = index; }
    // Empty when the item gave none.
    QVariantMap itemSnapshot() const { return itemSnapshot_; }
    void setItemSnapshot(const QVariantMap& snapshot) { itemSnapshot_ = snapshot; }
    // Starts empty; the record's maker adds what it needs to rebuild the item.
    QVariantMap& extra() { return extra_; }
    const QVariantMap& extra() const { return extra_; }

private:
    QString pluginName_;
    QString pluginClass_;
    QString itemKey_;
    std::int64_t itemIndex_;
    QVariantMap itemSnapshot_;
    QVariantMap extra_;
};
