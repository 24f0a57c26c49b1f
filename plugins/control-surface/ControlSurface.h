#pragma once
// The Control Surface plugin (kind "ControlSurface", base name "Control Surface"): a panel of
// user-built items and expressions (its ControlSurfaceView) and a local-preset item that stores
// and recalls whole panel states. Items and expressions publish below "/<name>" in the
// application-wide OSC space and, while OSCQuery publishing is on, below "/OSCQUERY/<name>" in the
// OSCQuery space; the plugin moves and removes both roots and tells the OSCQuery clients.
//
// Snapshot: the plugin's keys plus "oscq" (on when missing), "state" (the panel's layout) and
// "lclPrsts" (the local presets, each storing the layout under "ctlSfcView").
//
// Class-wide: a locked list of every live surface (held weakly); classSetUp registers the kind
// and the publish pass on "ControlSurfaceDS" (RoutingSeams::publishCallback "ControlSurface").
//
// Threads: made, named, switched, snapshotted, restored and torn down on main; the publish pass on
// "ControlSurfaceDS"; csItemUsed on the thread of the change. snapRestoring_ pauses the pass.
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "plugins/core/PLPlugin.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class CSExpressionGraph;
class ControlSurfaceView;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;

class ControlSurface : public PLPlugin, public ControlSurfaceItemOwner {
public:
    using Ptr = std::shared_ptr<ControlSurface>;
    static constexpr const char* kClassName = "ControlSurface";
    static const QString kOSCQueryKey;       // "oscq"
    static const QString kStateKey;          // "state"
    static const QString kLocalPresetsKey;   // "lclPrsts"
    static const QString kPresetTargetKey;   // "ctlSfcView"

    static Ptr create();
    ~ControlSurface() override;
    // Registers the kind's factory and its publish pass; harmless to repeat.
    static void classSetUp();
    // Every live surface, in creation order.
    static QList<Ptr> allSurfaces();
    // The publish pass of every live surface ("ControlSurfaceDS").
    static void classPublishCallback();
    static void classLeaveInspOfCSItems();

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }
    void prepareToBeDeleted() override;

    std::shared_ptr<ControlSurfaceView> controlSurfaceView() const;   // null once deleted
    // The panel's expressions (the panel reaches them through its hooks); null once deleted.
    std::shared_ptr<CSExpressionGraph> expressionGraph() const;
    std::shared_ptr<LocalPresetUIObject> localPresetItem() const;
    bool snapRestoring() const { return snapRestoring_.load(); }
    // Switching rebuilds the panel from its own layout, so every item keeps or drops its node.
    void setOSCQueryEnableState(bool on);
    void publishCallback();

    // ---- PLPlugin
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    // The panel joins (or leaves) the "Control Surface Options" inspector with the plugin.
    void setInspected(bool inspected) override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- what items ask of their plugin
    QString pluginName() const override;
    bool oscQueryEnableState() const override { return oscQueryEnableState_.load(); }
    bool ownerDeleted() const override;
    void csItemUsed(const std::shared_ptr<UIBuilderItem>& item) override;
    void addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item) override;
    void uninspectCSItems() override { classLeaveInspOfCSItems(); }

    ControlSurface();   // use create()

private:
    void _finishCreation();
    void _buildPanel();
    Ptr _self();

    std::atomic<bool> snapRestoring_{false};
    std::atomic<bool> oscQueryEnableState_{false};
    std::shared_ptr<ControlSurfaceView> view_;
    std::shared_ptr<CSExpressionGraph> exprGraph_;
    std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    std::shared_ptr<LocalPresetTargetProtocol> presetTarget_;
};
