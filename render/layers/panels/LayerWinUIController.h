#pragma once
// The base of a layer's four tab controllers (source, effects, composition, group): a
// DragTabViewController tied to its layer, held weakly (none for the canvas's own tabs). The
// inspect button is shown.
//
// Threads: as DragTabViewController (made and torn down on main); layer() from any thread.
#include "ui/workspace/DragTabViewController.h"

#include <atomic>
#include <memory>

class Layer;

class LayerWinUIController : public DragTabViewController {
public:
    LayerWinUIController();
    explicit LayerWinUIController(const std::shared_ptr<Layer>& layer);
    ~LayerWinUIController() override;

    // The layer, or null once it is gone (and for the canvas's tabs).
    std::shared_ptr<Layer> layer() const { return layer_.lock(); }

    // The layer list of the workspace inspector re-reads its selection (LayerSeams).
    void postCloseWindowCallback() override;
    // The Layers tab with the layer selected (the canvas for the canvas's own tabs).
    void showInWorkspaceInspector(WorkspaceInspector& inspector) override;
    // Subclasses set their items' descriptions from the layer's name; the base does nothing.
    virtual void updateUIItemDescriptionsWithLayerName(const QString& layerName);

    // ---- Inspection
    bool inspected() const { return inspected_.load(); }
    // Clearing it takes the content view out of the inspector that showed it (on main).
    void setInspected(bool inspected) override;

private:
    std::weak_ptr<Layer> layer_;
    std::atomic<bool> inspected_{false};
};
