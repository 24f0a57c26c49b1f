#pragma once
// The group tab of a group layer, and of the canvas (made with no layer): shows and edits the
// group's render size (the canvas size for the canvas) and, for the canvas only, the rate of the
// canvas render thread; owns the layout editor view (LayerGroupSpriteView) and the overlay sprite
// manager (canvasSpriteManager) that the compositor draws over the group's frame while the
// show-handles switch is on. Snapshot: the base's window state with "RndInt", "wide", "high".
// For the canvas it is the CanvasController group tab.
//
// Threads: made, edited, snapshotted and torn down on the main thread. showHandles and
// canvasSpriteManager are read by the render passes on their threads (showHandles under
// showHandlesLock_). _setRenderSize, _setRenderInterval and _sublayerSizePosChanged may come from
// any thread: they touch the widgets only on the main thread, through weak holders.
// Teardown: prepareToBeDeleted uninspects, tears the sprite manager down, then the base and the
// zoom buttons; the destructor runs it when it was skipped. Every entry point returns at once
// afterwards.
#include "app/canvas/CanvasController.h"
#include "render/layers/LayerTabControllerSupport.h"
#include "render/layers/LayerWinUIController.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class Canvas;
class Layer;
class LayerGroupControllerInspector;
class LayerGroupSpriteManager;
class LayerGroupSpriteView;
class PLButton;
class PLNSTextField;
class QLabel;
class QWidget;
class RenderThread;

class LayerGroupController : public LayerWinUIController, public CanvasController,
    public LayerTabClassInspection<LayerGroupController, LayerGroupControllerInspector> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    // Class set-up: makes the one inspector (once) and registers it with the inspector chain,
    // and makes every new canvas set up its own tabs (setUpCanvasControllers).
    // Inspection of tabs of this class: LayerTabClassInspection.
    static void initialize();

    // Makes the canvas's own group tab and effect tab and hands them to it (titles
    // "Canvas/Main Output controls" and "Canvas/Main Output FX", descriptions from the canvas's
    // name, the effect chain's audio source the canvas). Main thread; nothing without a
    // widget application.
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

    // ---- Fields and switches (main thread)
    // Width or height: math expressions, rounded half away from zero (else the field's integer
    // value), kept within 1...the largest texture size; the layer's (or canvas's) size follows
    // and every member recomputes its rectangle. Rate (the canvas's tab only, with its render
    // thread and without the display-driven renderer): a number or expression, else 30.
    void textFieldUsed(QWidget* sender);
    void showHandlesToggleUsed(QWidget* sender = nullptr);

    // ---- Read by the render passes (any thread)
    bool showHandles() const override;
    // Null once torn down.
    std::shared_ptr<LayerGroupSpriteManager> canvasSpriteManager() const override;

    // ---- Titles and descriptions
    void setControllerTabTitle(const QString& title) override;
    void updateUIItemDescriptionsWithLayerName(const QString& name) override;

    // ---- Snapshot (CanvasController too)
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- Widgets (main thread; owned by the content view)
    PLNSTextField* widthField() const;
    PLNSTextField* heightField() const;
    PLNSTextField* fpsField() const;
    QLabel* fpsLabel() const;
    LayerGroupSpriteView* sublayerSpriteView() const;
    PLButton* zoomInButton() const;
    PLButton* zoomOutButton() const;
    QLabel* showHandlesLabel() const;
    PLButton* showHandlesToggle() const;

private:
    void generalInit(const std::shared_ptr<LayerGroupController>& self);
    void buildInterface();
    // The rate field's visibility: hidden for a group; for the canvas hidden and disabled under
    // the display-driven renderer. Main thread.
    void _applyRateFieldVisibility();
    // The layer's own render thread, or the canvas render thread; null without one.
    RenderThread* _renderThread() const;
    QSizeF _currentSize() const;
    void _applySize(const QSizeF& size);
    Canvas* _canvas() const;

    std::weak_ptr<LayerGroupController> self_;
    const bool forCanvas_;
    Canvas* const canvas_;   // non-owning; the canvas owns this tab and tears it down first

    mutable std::mutex showHandlesLock_;   // showHandles_ (a leaf)
    bool showHandles_ = false;

    mutable std::mutex managerLock_;   // canvasSpriteManager_ (a leaf)
    std::shared_ptr<LayerGroupSpriteManager> canvasSpriteManager_;

    // Main thread only; the widgets belong to the content view.
    QPointer<PLNSTextField> widthField_;
    QPointer<PLNSTextField> heightField_;
    QPointer<PLNSTextField> fpsField_;
    QPointer<QLabel> fpsLabel_;
    QPointer<LayerGroupSpriteView> sublayerSpriteView_;
    QPointer<PLButton> zoomInButton_;
    QPointer<PLButton> zoomOutButton_;
    QPointer<QLabel> showHandlesLabel_;
    QPointer<PLButton> showHandlesToggle_;
};

// The inspector of LayerGroupController: one per process, made by LayerGroupController::initialize().
class LayerGroupControllerInspector : public LayerTabControllerInspector<LayerGroupController> {
public:
    LayerGroupControllerInspector() : LayerTabControllerInspector<LayerGroupController>(QStringLiteral("LayerGroupController")) {}
};
