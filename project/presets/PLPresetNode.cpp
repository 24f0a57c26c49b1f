/*
 * Links preset nodes into a tree and answers questions by walking it: upward through weak parent
 * links to find the root, downward through the owned sub-nodes to find a name or print the tree.
 * Snapshots look at one level only, so a layer's map is built from its direct sub-nodes.
 */
#include "project/presets/PLPresetNode.h"

PLPresetNode::Ptr PLPresetNode::createWithType(std::int64_t type)
{
    // The shared_ptr made here is what lets addNode, highestParentNode and subNodeNamed call
    // shared_from_this, which throws on a node no shared_ptr owns.
    return std::make_shared<PLPresetNode>(type);
}

PLPresetNode::PLPresetNode(std::int64_t type) : presetType_(type) {}

void PLPresetNode::addNode(const Ptr& node)
{
    if (!node)
        return;
    node->setParentNode(shared_from_this());
    subNodes_.append(node);
}

void PLPresetNode::removeAllSubNodes()
{
    subNodes_.clear();
}

PLPresetNode::Ptr PLPresetNode::highestParentNode()
{
    const std::shared_ptr<MirxObject> parent = parentNode();
    if (!parent)
        return nullptr;
    const auto node = std::dynamic_pointer_cast<PLPresetNode>(parent);
    // The parent is alive but no node, so this is the root. For holder > root > layer > fx, a call
    // on fx climbs to root and stops here.
    if (!node)
        return shared_from_this();
    return node->highestParentNode();
}

PLPresetNode::Ptr PLPresetNode::subNodeNamed(const QString& name)
{
    // Qt compares null and empty strings as equal, so without this check a null name would match
    // the first unnamed node.
    if (name.isNull())
        return nullptr;
    if (propertyName_ == name)
        return shared_from_this();
    for (const Ptr& sub : subNodes_)
        if (Ptr hit = sub->subNodeNamed(name))
            return hit;
    return nullptr;
}

std::optional<QVariantMap> PLPresetNode::createSnapshot() const
{
    switch (presetType_) {
    case TypeLayer:
    case TypeGroup: {
        QVariantMap snap;
        for (const Ptr& sub : subNodes_) {
            const char* key = nullptr;
            switch (sub->presetType()) {
            case TypeSource: key = "src"; break;
            case TypeEffects: key = "fx"; break;
            case TypeComposition: key = "comp"; break;
            case TypeGroupController: key = "grp"; break;
            default: break;
            }
            // State 0 is stored too. With two sub-nodes of one type, the later state replaces the
            // earlier.
            if (key)
                snap.insert(QString::fromLatin1(key), qint64(sub->state()));
        }
        return snap;
    }
    case TypePlugin:
        return QVariantMap{{QStringLiteral("state"), qint64(state_)}};
    default:
        return std::nullopt;
    }
}

QString PLPresetNode::description() const
{
    return _descriptionAtDepth(0);
}

QString PLPresetNode::_descriptionAtDepth(int depth) const
{
    // Indexed by the state as two bits: 1 is "UI", 2 is "state", 3 both.
    static const char* const stateNames[] = {"none", "UI", "state", "all"};
    const QString stateName = (state_ >= 0 && state_ <= 3) ? QString::fromLatin1(stateNames[state_]) : QString();
    // Passing both strings to one arg call keeps a "%3" inside the name from being replaced by the
    // state.
    QString out = QString(depth, QLatin1Char('\t'))
                  + QStringLiteral("<PLPresetNode %1 %2, %3>").arg(presetType_).arg(propertyName_, stateName);
    for (const Ptr& sub : subNodes_)
        out += QLatin1Char('\n') + sub->_descriptionAtDepth(depth + 1);
    return out;
}
