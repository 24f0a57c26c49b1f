#pragma once
// The group tab of a group layer, and of the canvas (made with no layer): shows and edits the
// group's render size (the canvas size for the canvas) and, for the canvas only, the rate of the
// canvas render thread; owns the overlay sprite manager (canvasSpriteManager) that the compositor
// draws over the group's frame while the show-handles switch is on. Its panel
// (LayerGroupControllerPanel) shows the fields, the switch and the layout editor view. Snapshot: the base's window state with "RndInt", "wide", "high".
// For the canvas it is the CanvasController group tab.
//
// Threads: made, edited, snapshotted and torn down on the main thread. showHandles and
// canvasSpriteManager are read by the render passes on their threads without a lock; while the
// handles show, a main-thread timer has the overlay manager publish its draw list (30 a second). _setRenderSize, _setRenderInterval and _sublayerSizePosChanged may come from
// any thread: what the fields show changes under fieldLock_ and the panel, held weakly, hears of
// it on the main thread.
// Teardown: prepareToBeDeleted uninspects, tears the sprite manager down, then the base and the
// zoom buttons; the destructor runs it when it was skipped. Every entry point returns at once
// afterwards.
#include "app/canvas/CanvasController.h"
#include "render/layers/LayerTabController.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class ButtonUIObjectProtocol;
class Canvas;
class Layer;
class LayerGroupSpriteManager;
class RenderThread;
class QTimer;

// What the group tab's panel hears besides LayerTabPanelDelegate (its layout editor). Main thread.
class LayerGroupPanelDelegate {
public:
    virtual ~LayerGroupPanelDelegate() = default;
    virtual void groupSizeChanged(const QSizeF& size) = 0;
    // A member moved or was resized.
    virtual void sublayersChanged() = 0;
};

class LayerGroupController : public LayerTabController, public CanvasController,
    public LayerTabModelInspection<LayerGroupController> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // Class set-up: makes every new canvas set up its own tabs (setUpCanvasControllers). The
    // inspector of this class is registered by the layer panels; inspection of tabs of this
    // class: LayerTabModelInspection.
    static void initialize();
    static constexpr const char* kInspectorClassName = "LayerGroupControllerInspector";

    // Makes the canvas's own group tab and effect tab and hands them to it (titles
    // "Canvas/Main Output controls" and "Canvas/Main Output FX", descriptions from the canvas's
    // name, the effect chain's audio source the canvas). Main thread.
    static void setUpCanvasControllers(Canvas& canvas);

    // A new tab for a group layer, or for the canvas with null (main thread). The canvas's tab
    // reads the canvas from Canvas::mainCanvas() unless given one.
    static std::shared_ptr<LayerGroupController> create(const std::shared_ptr<Layer>& layer, Canvas* canvas = nullptr);
    LayerGroupController(Key, const std::shared_ptr<Layer>& layer, Canvas* canvas);
    ~LayerGroupController() override;

    void prepareToBeDeleted() override;

    // ---- Render size and interval (any thread; the fields follow on the main thread)
    // To the editor view and the sprite manager, then the width and height fields.
    void _setRenderSize(const QSizeF& size);
    void setRenderSize(const QSizeF& size) override { _setRenderSize(size); }
    // The rate field shows 1/interval (0 for exactly 0).
    void _setRenderInterval(double interval) override;
    // A member moved or was resized: the editor view and the sprite manager rebuild.
    void _sublayerSizePosChanged() override;

    // ---- What the panel's fields and switch set (main thread) and show (any thread)
    // Width or height: math expressions, rounded half away from zero (else the field's integer
    // value), kept within 1...the largest texture size; the layer's (or canvas's) size follows
    // and every member recomputes its rectangle. Rate (the canvas's tab only, with its render
    // thread and without the display-driven renderer): a number or expression, else 30.
    void renderSizeTextEntered(const QString& width, const QString& height);
    void renderRateTextEntered(const QString& rate);
    // The show-handles item (a toggle) was used.
    void showHandlesToggleUsed();
    QString widthText() const;
    QString heightText() const;
    double shownFPS() const;   // NaN until a rate was shown
    // The rate field: shown only for the canvas without the display-driven renderer.
    bool rateFieldShown() const;
    bool forCanvas() const { return forCanvas_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& showHandlesItem() const { return showHandlesItem_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& zoomInItem() const { return zoomInItem_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& zoomOutItem() const { return zoomOutItem_; }

    // ---- Read by the render passes (any thread)
    bool showHandles() const override;
    // Null once torn down. Neither reads lock.
    std::shared_ptr<LayerGroupSpriteManager> canvasSpriteManager() const override;
    // The canvas this tab edits (the canvas's own tab), else null.
    Canvas* groupCanvas() const { return _canvas(); }

    // ---- Titles and descriptions
    void setControllerTabTitle(const QString& title) override;
    void updateUIItemDescriptionsWithLayerName(const QString& name) override;

    // ---- Snapshot (CanvasController too)
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;


private:
    void generalInit(const std::shared_ptr<LayerGroupController>& self);
    void makeItems();
    // The rate field's visibility: hidden for a group; for the canvas hidden and disabled under
    // the display-driven renderer.
    void _applyRateFieldVisibility();
    void _onGroupPanel(std::function<void(LayerGroupPanelDelegate&)> f);
    // The layer's own render thread, or the canvas render thread; null without one.
    RenderThread* _renderThread() const;
    QSizeF _currentSize() const;
    void _applySize(const QSizeF& size);
    Canvas* _canvas() const;

    std::weak_ptr<LayerGroupController> self_;
    const bool forCanvas_;
    Canvas* const canvas_;   // non-owning; the canvas owns this tab and tears it down first

    // Read by the render passes: an atomic, and a manager set once before any pass can see
    // this tab and only torn down (never replaced) afterwards.
    std::atomic<bool> showHandles_{false};
    std::shared_ptr<LayerGroupSpriteManager> canvasSpriteManager_;
    // Main: while the handles show, the overlay manager publishes its draw list at this pace.
    std::unique_ptr<QTimer> overlayTimer_;
    void _applyOverlayTimer();

    std::shared_ptr<ButtonUIObjectProtocol> showHandlesItem_, zoomInItem_, zoomOutItem_;   // set once

    mutable std::mutex fieldLock_;   // what the fields show (a leaf)
    QString widthText_;
    QString heightText_;
    double shownFPS_;
    bool rateFieldShown_ = false;
};
