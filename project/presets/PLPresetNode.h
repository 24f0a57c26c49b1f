#pragma once
// One node of a workspace preset's structure trees: what a trigger of the preset restores. A root
// ("Restore Layers", "Restore Plugins") holds one node per layer, group or plugin; a layer or group
// node holds its controllers. A layer node's state is its fade mark (1 fades), a controller's or a
// plugin's the restore flags (1 window, 2 content, 3 both). The preset rebuilds its trees from its
// stored snapshots whenever they change; the trees are never saved.
//
// Threads: built by the preset on the thread that loads it (main), read by the preset inspector on
// main; not locked. A node owns its sub-nodes; the parent link is weak (a root's parent is the
// preset that holds it).
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

class PLPresetNode : public MirxObject, public std::enable_shared_from_this<PLPresetNode> {
public:
    using Ptr = std::shared_ptr<PLPresetNode>;

    enum Type : std::int64_t {
        TypeRoot = 0,
        TypeLayer = 1,
        TypeGroup = 2,          // a group of layers, or the canvas
        TypeSource = 3,         // "Src"
        TypeEffects = 4,        // "FX"
        TypeComposition = 5,    // "Orientation/Composition"
        TypeGroupController = 6,   // "Grp"
        TypePlugin = 7,
    };
    // Restore flags of a controller or plugin node.
    enum RestoreFlag : std::int32_t { RestoreWindow = 1, RestoreContent = 2 };

    static Ptr createWithType(std::int64_t type);
    explicit PLPresetNode(std::int64_t type);   // use createWithType

    std::int64_t presetType() const { return presetType_; }
    void setPresetType(std::int64_t type) { presetType_ = type; }
    // A node, or for a root the preset that holds it.
    std::shared_ptr<MirxObject> parentNode() const { return parent_.lock(); }
    void setParentNode(const std::shared_ptr<MirxObject>& parent) { parent_ = parent; }
    QString propertyName() const { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    std::int32_t state() const { return state_; }
    void setState(std::int32_t state) { state_ = state; }
    const QList<Ptr>& subNodes() const { return subNodes_; }

    // Appends the node below this one and becomes its parent; null does nothing.
    void addNode(const Ptr& node);
    void removeAllSubNodes();
    // The root of this node's tree: this node when its parent is no node (a preset), null when it
    // has no parent, else the parent's highestParentNode.
    Ptr highestParentNode();
    // This node when its name equals `name`, else the first match below, depth first; null for a
    // null name.
    Ptr subNodeNamed(const QString& name);
    // Layer and group nodes: the states of the controller nodes directly below under "src",
    // "fx", "comp", "grp" (possibly none); plugin nodes: "state"; any other type: nothing.
    std::optional<QVariantMap> createSnapshot() const;

    // "<PLPresetNode type name, state>", then the sub-nodes one tab deeper, a line each.
    QString description() const override;

private:
    QString _descriptionAtDepth(int depth) const;

    std::int64_t presetType_;
    std::weak_ptr<MirxObject> parent_;
    QString propertyName_;
    std::int32_t state_ = 1;
    QList<Ptr> subNodes_;
};
