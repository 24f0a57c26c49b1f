#pragma once
// The model side of a layer's tab (source, effects, composition, group): its layer (held weakly;
// none for the canvas's own tabs), its title, whether it is inspected, and where its tab lives.
// The tab's widgets are a panel above this folder (render/layers/panels), made by whoever shows
// the tab; the model reaches it only through LayerTabPanelDelegate, held weakly, so a panel torn
// down while the layer renders or loads leaves nothing behind.
//
// The placement keys of a tab's snapshot ("RestWin", "RestContent", "lastWinFrameSnap", "wind",
// "tbIndx", "tabSnap", "tbSlctd") belong to the panel's window; the model keeps the last ones it
// was given or its panel answered, so a tab that was never shown saves them unchanged. A loaded
// placement that puts the tab in a window asks for a panel through LayerSeams::showLayerTab.
//
// Threads: made, loaded and torn down on main; the title, flags and layer from any thread. The
// panel is told on main.
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspSeams.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class Layer;
class LayerTabController;

// What a tab's panel hears from its model, and what it answers for it. Main thread.
class LayerTabPanelDelegate {
public:
    virtual ~LayerTabPanelDelegate() = default;
    // The model the panel shows (null once the model is gone).
    virtual std::shared_ptr<LayerTabController> tabModel() const = 0;
    // The panel's own placement keys as the tab's snapshot holds them.
    virtual QVariantMap tabPlacementSnapshot() = 0;
    virtual void loadTabPlacementSnapshot(const QVariantMap& snapshot) = 0;
    virtual void tabTitleChanged() = 0;
    virtual void selectTab() = 0;
    // The window holding the tab redraws.
    virtual void redrawTabWindow() = 0;
    // The model's values changed: the panel re-reads what it shows.
    virtual void tabContentChanged() = 0;
    // The model was torn down: the panel leaves its window.
    virtual void tabModelDeleted() = 0;
};

class LayerTabController : public MirxObject, public std::enable_shared_from_this<LayerTabController> {
public:
    explicit LayerTabController(const std::shared_ptr<Layer>& layer);
    ~LayerTabController() override;

    // The layer, or null once it is gone (and for the canvas's tabs).
    std::shared_ptr<Layer> layer() const { return layer_.lock(); }

    // ---- Title ("nil title" at first); the panel hears of a change
    QString controllerTabTitle() const;
    virtual void setControllerTabTitle(const QString& title);
    virtual QString controllerWindowTitle() const { return controllerTabTitle(); }
    // The description of the panel's tab-select receiver ("<text> -> Window Tab").
    QString tabReceiverDescription() const;
    void setTabReceiverDescription(const QString& description);
    // Subclasses set their items' descriptions from the layer's name; the base does nothing.
    virtual void updateUIItemDescriptionsWithLayerName(const QString& layerName);

    // ---- Panel (main thread), held weakly
    std::shared_ptr<LayerTabPanelDelegate> panel() const;
    void setPanel(const std::weak_ptr<LayerTabPanelDelegate>& panel);
    // The panel selects its window's tab; its window redraws. Nothing without a panel.
    void selectMyWindowTab();
    void redrawTabWindow();
    // Tells the panel (on main) that the values it shows changed.
    void tabContentChanged();

    // ---- Inspection
    bool inspected() const { return inspected_.load(); }
    virtual void setInspected(bool inspected) { inspected_.store(inspected); }

    // ---- Snapshot: the placement keys (the panel's when it has one)
    bool restoreContent() const { return restoreContent_.load(); }
    // Whether the tab's snapshot asks for its content to be restored ("RestContent").
    void setRestoreContent(bool restore);
    virtual QVariantMap createSnapshot();
    // A panel going away leaves its last placement here.
    void setTabPlacement(const QVariantMap& placement);
    // Keeps the placement, tells the panel or asks for one when the placement is in a window.
    virtual void loadSnapshot(const QVariantMap& snapshot);

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    std::weak_ptr<Layer> layer_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> restoreContent_{true};

    mutable std::mutex fieldLock_;   // a leaf: the fields below
    QString title_ = QStringLiteral("nil title");
    QString receiverDescription_;
    QVariantMap placement_;
    std::weak_ptr<LayerTabPanelDelegate> panel_;
};

// Runs f(panel) on main when the tab has a panel then; holds the model weakly.
void LayerTabOnPanel(const std::weak_ptr<LayerTabController>& model,
                     std::function<void(LayerTabPanelDelegate&)> f);

// The class-level inspection of a tab model class C: forwarded to the inspector registered under
// C::kInspectorClassName (the layer panels register it; without it nothing is shown). The
// inspector shows panels: the first inspected one answers its model.
template <class C>
class LayerTabModelInspection {
public:
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance()
    {
        const auto i = InspectionSeams::inspectorNamed(QString::fromLatin1(C::kInspectorClassName));
        return i ? *i : nullptr;
    }
    static void inspectThisObject(const std::shared_ptr<C>& controller)
    {
        if (const auto i = controller ? inspectorInstance() : nullptr)
            i->inspectThisObject(controller);
    }
    static void inspectThisObjectToo(const std::shared_ptr<C>& controller)
    {
        if (const auto i = controller ? inspectorInstance() : nullptr)
            i->inspectThisObjectToo(controller);
    }
    static void uninspectThisObject(const std::shared_ptr<C>& controller)
    {
        if (const auto i = controller ? inspectorInstance() : nullptr)
            i->uninspectThisObject(controller);
    }
    static void uninspectAll()
    {
        if (const auto i = inspectorInstance())
            i->uninspectAll();
    }
    static std::shared_ptr<C> firstInspectedObject()
    {
        const auto i = inspectorInstance();
        const auto first = i ? i->firstInspectedObject() : nullptr;
        if (const auto c = std::dynamic_pointer_cast<C>(first))
            return c;
        const auto panel = std::dynamic_pointer_cast<LayerTabPanelDelegate>(first);
        return panel ? std::dynamic_pointer_cast<C>(panel->tabModel()) : nullptr;
    }
};
