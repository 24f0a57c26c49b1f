#pragma once
// The preset inspector's restore tree as an outline model: the layers and plugins roots of the
// shown preset, the rows under the toggles (roots, layers, groups), a name column and a value
// column (the root's restore flag, the layer's fade mark, the four restore states). An edit of the
// value column goes back to the source after the delegate is done with the index, since it
// rebuilds the preset's trees.
// Main thread.
#include "project/presets/PLMasterPreset.h"
#include "project/presets/panels/PLPresetTreeModel.h"

#include <QStringList>

class PLMasterPresetRestoreModel : public PLPresetTreeModel<PLPresetNode> {
public:
    enum Column { NameColumn = 0, ValueColumn = 1 };

    // What the model shows and edits (the inspector).
    class Source {
    public:
        virtual ~Source() = default;
        // Null when nothing is shown.
        virtual PLMasterPreset::Ptr shownPreset() const = 0;
        virtual int nodeValue(const PLPresetNode::Ptr& node) const = 0;
        virtual bool setNodeValue(const PLPresetNode::Ptr& node, int value) = 0;
    };

    // Non-owning: the source outlives the model (it owns the outline that owns the model).
    PLMasterPresetRestoreModel(Source& source, QObject* parent) : PLPresetTreeModel(parent), source_(source) {}

    // The titles of the four restore states.
    static const QStringList& stateTitles();
    // Nodes whose value is a toggle and whose rows open: roots, layers and groups.
    static bool isToggleType(std::int64_t type);

    void reload();
    PLPresetNode::Ptr nodeAt(const QModelIndex& index) const { return objectOf(index); }
    QModelIndex indexOfName(const QString& name) const;

    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Source& source_;
};
