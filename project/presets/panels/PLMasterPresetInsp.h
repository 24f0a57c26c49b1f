#pragma once
// "Preset Inspector": the workspace inspector of workspace presets. For one preset it shows and
// edits the name, lock, fade-out and fade-in durations (seconds, 0 to 2; the fields take math
// expressions), description and thumbnail, and the restore tree: whether the preset restores the
// layers and the plugins, which layers fade, and for each layer controller and plugin whether a
// trigger restores its window, its content, both or neither. Every edit of the tree changes a copy
// of the preset's stored snapshot and hands the whole copy back to the preset. Several presets
// inspected at once show only a second page. Copy and paste move restore settings (not fade
// marks) between presets through the "copypasta" pasteboard under "PLMasterPreset".
// The controls are laid out by PLMasterPresetInspControls, the tree is PLMasterPresetRestoreModel
// (this inspector its source) with PLMasterPresetValueCell's value column, and the edits of the
// snapshots are PLMasterPresetRestoreEdits'.
//
// One instance (registerInstance), registered with the inspector chain under its class name
// "PLMasterPresetInspector", which the preset class reaches through InspectionSeams.
// Threads: inspect / uninspect / setTablesNeedRefresh from any thread; reloadTables runs on main
// (queued there from elsewhere); everything else on main.
#include "project/presets/PLMasterPreset.h"
#include "project/presets/panels/PLMasterPresetInspControls.h"
#include "project/presets/panels/PLMasterPresetRestoreModel.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>
#include <QStackedWidget>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>


class PLMasterPresetInspector : public InspectorObject, private PLMasterPresetRestoreModel::Source {
public:
    enum Column { NameColumn = PLMasterPresetRestoreModel::NameColumn, ValueColumn = PLMasterPresetRestoreModel::ValueColumn };
    static constexpr const char* kInspectorClassName = "PLMasterPresetInspector";
    static constexpr double kMaxFadeDuration = 2.0;
    static constexpr const char* kNoDescription = "<No Description>";

    // Made on the first call, set up and registered with the inspector chain.
    static std::shared_ptr<PLMasterPresetInspector> registerInstance();

    PLMasterPresetInspector();   // "Preset Inspector", a workspace inspector
    ~PLMasterPresetInspector() override;
    QString className() const override { return QString::fromLatin1(kInspectorClassName); }

    void awakeFromNib();
    void setUIItemDescription(const QString& description) override;
    bool refresh() override;
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    void copyFirstInspectedObject() override;
    void pasteFirstInspectedObject() override;
    void pasteLocalFirstInspectedObject() override { pasteFirstInspectedObject(); }
    void prepareToBeDeleted() override;
    // A preset whose snapshots changed asks for a refresh: the tables are read again too.
    using InspectorObject::setNeedsRefresh;
    void setNeedsRefresh(bool needs) override;

    // The preset when exactly one is inspected; the first inspected one.
    PLMasterPreset::Ptr inspectedPreset() const;
    PLMasterPreset::Ptr firstInspectedPreset() const;

    // ---- tables
    void reloadTables();
    void setTablesNeedRefresh() { setTablesNeedRefresh(true); }
    void setTablesNeedRefresh(bool needs);
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }
    void fixExpandStates();
    void tableRedrawNotification();

    // ---- control actions (each reads its control)
    void selectedItemNameChanged();
    void lockBoxUsed();
    void fadeDurationFieldUsed(PLNSTextField* sender);
    void updateThumbButtonUsed();
    void descriptionFieldUsed();

    // ---- the restore tree (rows of the outline; a null parent is the root)
    QList<PLPresetNode::Ptr> childNodes(const PLPresetNode::Ptr& parent) const;
    // The value column's value of a node: the restore flag of a root, else the node's state.
    int nodeValue(const PLPresetNode::Ptr& node) const override;
    // An edit of the value column (the lock question first); true when the preset took it.
    bool setNodeValue(const PLPresetNode::Ptr& node, int value) override;
    void itemExpansionChanged(const PLPresetNode::Ptr& node, bool expanded);
    bool rememberedExpansion(const QString& propertyName) const;

    // ---- what the edits do, without widgets (PLMasterPresetRestoreEdits)
    // Writes a node's new value into copies of the preset's snapshots and gives them back;
    // false (and a log line) when the node's snapshot could not be found or the node changes
    // nothing.
    static bool applyNodeValue(PLMasterPreset& preset, const PLPresetNode::Ptr& node, int value);
    // The copy format: "layers" and "plugins" of the sub-nodes' snapshots (each only when not
    // empty).
    static QVariantMap createRestoreCopy(const PLMasterPreset& preset);
    // Applies a copy's controller and plugin flags; names the preset lacks are ignored.
    static void applyRestoreCopy(PLMasterPreset& preset, const QVariantMap& copy);
    // A fade text as seconds: a math expression first, then a localised decimal number; clamped
    // to 0 ... kMaxFadeDuration. Nothing when neither reads it.
    static std::optional<double> parseFadeDuration(const QString& text);

    // ---- views
    QStackedWidget* multiplePresetsTabView() const { return controls_.pages; }
    PLNSTextField* selectedItemName() const { return controls_.nameField; }
    PLNSOutlineView* outlineView() const { return controls_.outline; }
    QCheckBox* lockBox() const { return controls_.lockBox; }
    PLNSTextField* fadeOutDurationField() const { return controls_.fadeOutField; }
    PLNSTextField* fadeInDurationField() const { return controls_.fadeInField; }
    PLButton* updateThumbButton() const { return controls_.updateThumbButton; }
    PLNSTextField* descriptionField() const { return controls_.descriptionField; }

private:
    // The restore tree's source: the first inspected preset while any is inspected.
    PLMasterPreset::Ptr shownPreset() const override;

    // The lock question; true when the preset is (now) unlocked.
    bool askToUnlock(const PLMasterPreset::Ptr& preset);
    void reloadKeepingScroll();

    std::atomic<bool> tablesNeedRefresh_{true};
    QVariantMap expDict_;
    PLMasterPresetInspControls controls_;
    PLMasterPresetRestoreModel* model_ = nullptr;   // owned by the outline
    std::uint64_t redrawToken_ = 0;
};
