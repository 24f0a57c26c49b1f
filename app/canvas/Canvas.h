#pragma once
// The single main composition: root of the layer tree (named "Canvas/Main Output", always a
// group), canvas size and rates, master opacity, the canvas's own group and effect tabs, and the
// process-wide canvas settings. The render pass, displays, windows and the GPU context hang off it
// in their own files.
//
// Threads: any thread may call any operation. Tree edits (insert, delete, delete-all) are
// serialised by the canvas's edit lock, which is held across the calls into layers that an edit
// makes (teardown included) but never while a notification is posted; notifications go out on the
// calling thread after the edit. The render thread reads the top-level array through
// layerArray()->lockCreateArrayCopy() (a constant-time shared copy) and never waits for an edit.
// Lock order: edit lock, then a member array's lock; member arrays are never locked two at once.
#include "app/canvas/CanvasController.h"
#include "app/canvas/CanvasLayerNode.h"

#include <QSizeF>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

class UserDefaults;

class Canvas : public LayerTreeItem {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Class level
    static const QString& canvasName();            // "Canvas/Main Output"
    static Canvas* mainCanvas();                   // null until initialize() has made it
    // Class set-up: reads the settings from the standard user defaults, then makes the main canvas.
    // Runs its body once, while no main canvas exists. The statistics checker's set-up (which may
    // write default rendering settings) must have run before.
    static void initialize();
    // A canvas that is not the main one (tests, tools).
    static std::shared_ptr<Canvas> create();
    static QSizeF mainCanvasSize();                // the main canvas's size; 80 x 60 without one

    // ---- Process-wide settings, read once by initialize() and written live by the preferences
    static void readSettings(const UserDefaults& defaults);
    static float canvasDefaultFPS();
    static bool setCanvasDefaultFPS(double fps);   // refuses 0, negative or non-finite rates
    static QSizeF canvasDefaultSize();
    static void setCanvasDefaultSize(const QSizeF& size);   // clamped to 1 ... max2DTextureSize()
    static bool displayDrivenRendererFlag();
    static void setDisplayDrivenRendererFlag(bool on);
    static bool applyFXToDuplicateFramesFlag();
    static void setApplyFXToDuplicateFramesFlag(bool on);
    // Largest texture side the renderer takes; 16384 until the GPU context says otherwise.
    static double max2DTextureSize();
    static void setMax2DTextureSize(double size);

    // ---- Seams filled in by later set-ups (plain function pointers: read on render threads)
    using FadeFactorFn = double (*)();
    static void setPresetFadingOpacityModifier(FadeFactorFn fn);   // the preset list's fade factor
    using SortTapsFn = void (*)();
    static void setSortTapsHook(SortTapsFn fn);    // re-sorts the tap list after renumbering

    Canvas(Key, bool registerAsMain);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // First phase of teardown: tears every layer and both tabs down; later calls return early.
    void prepareToBeDeleted();

    // ---- The canvas as root group
    QString layerName() const override { return canvasName(); }
    bool groupFlag() const override { return true; }
    bool isCanvas() const override { return true; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return layerArray_; }
    QString description() const override;

    // ---- Properties
    QSizeF canvasSize() const;
    // Each side clamped to 1 ... max2DTextureSize() (a NaN side keeps its value); an equal size
    // does nothing; otherwise the group tab and every top-level layer get it, then
    // "CanvasSizeChangedNotification" is posted.
    void setCanvasSize(const QSizeF& size);
    double masterOpacity() const;                  // times the preset fade factor when fadeSnapshot()
    void setMasterOpacity(double opacity);         // non-finite values are refused
    double nominalRenderingFPS() const { return nominalRenderingFPS_.load(); }
    void setNominalRenderingFPS(double fps) { nominalRenderingFPS_.store(fps); }
    double nominalNonDropRenderingFPS() const { return nominalNonDropRenderingFPS_.load(); }
    void setNominalNonDropRenderingFPS(double fps) { nominalNonDropRenderingFPS_.store(fps); }
    bool renderLayerThumbsNextPass() const { return renderLayerThumbsNextPass_.load(); }
    void setRenderLayerThumbsNextPass(bool on) { renderLayerThumbsNextPass_.store(on); }
    bool renderLayerThumbsThisPass() const { return renderLayerThumbsThisPass_.load(); }
    void setRenderLayerThumbsThisPass(bool on) { renderLayerThumbsThisPass_.store(on); }
    std::shared_ptr<CanvasController> groupController() const;
    void setGroupController(std::shared_ptr<CanvasController> controller);
    std::shared_ptr<CanvasController> fxController() const;
    void setFXController(std::shared_ptr<CanvasController> controller);

    // ---- Layer tree (each change posts "CanvasLayersChangedNotification" with the canvas as object)
    // Moves or adds `layers`, in their order, to position `atIndex` of `inLayer` (null: the top
    // level). Refused, with a log line, when `inLayer` lies inside one of the layers.
    void insertLayers(const QList<std::shared_ptr<CanvasLayerNode>>& layers, qsizetype atIndex,
                      const std::shared_ptr<CanvasLayerNode>& inLayer, bool fromSnapshot = false);
    // A group's members take its place first; then the layer is torn down and removed.
    void deleteLayer(const std::shared_ptr<CanvasLayerNode>& layer);
    void deleteAllLayers();
    // A layer anywhere in the tree, or the canvas itself for canvasName(); null for a null name.
    std::shared_ptr<LayerTreeItem> findLayerNamed(const QString& name) const;
    std::shared_ptr<LayerTreeItem> findGroupNamed(const QString& name) const;   // the canvas counts
    std::shared_ptr<CanvasLayerNode> findNonGroupNamed(const QString& name) const;
    std::shared_ptr<CanvasLayerNode> findImmediateSublayerNamed(const QString& name) const;
    std::shared_ptr<CanvasLayerNode> findImmediateSublayerBefore(const CanvasLayerNode* layer) const;
    std::shared_ptr<CanvasLayerNode> findImmediateSublayerAfter(const CanvasLayerNode* layer) const;
    // "Layer N" / "Group N" with the smallest N >= 1 that no layer or group in the tree carries.
    QString generateUniqueLayerName() const;
    QString generateUniqueGroupName() const;
    void calculateLayerDepths();
    void calculateParentLayers();
    void calculateLayerIndices();                  // 1 ... n in pre-order, then the tap list is sorted
    QList<std::shared_ptr<LayerTreeItem>> flatLayerArray() const;   // the canvas first, then pre-order
    QStringList assembleLayerNameArray() const;    // "Canvas", then every layer in pre-order
    void _sublayerSizePosChanged();

    // ---- Snapshots
    QVariantMap createSnapshot();
    QVariantMap createStructureSnapshot();
    // Applies "fdSnp" (true when absent or unusable) and the two tabs' snapshots; the layers under
    // "lyrs" are rebuilt by the layer list, not here.
    void loadSnapshot(const QVariantMap& snapshot);
    void _threadedLoadSnapshot(const QVariantMap& snapshot);

    // Resets size and the group tab's render size and interval for a new project (main thread).
    void newProject();

private:
    std::shared_ptr<Canvas> selfCanvas() const;
    int _insertLayers(const QList<std::shared_ptr<CanvasLayerNode>>& layers, qsizetype atIndex,
                      const std::shared_ptr<CanvasLayerNode>& inLayer, bool fromSnapshot);
    void _recalculateTree();
    void postLayersChanged(int times);
    QString uniqueName(const QString& pattern) const;
    void tearDown();

    std::atomic<bool> deleted_{false};
    const bool registeredAsMain_;
    std::recursive_mutex editLock_;   // serialises tree edits; taken before any array lock
    std::shared_ptr<CanvasLayerArray> layerArray_;
    mutable std::mutex sizeLock_;     // canvasSize_
    QSizeF canvasSize_;
    std::atomic<double> masterOpacity_{1.0};
    std::atomic<double> nominalRenderingFPS_{30.0};
    std::atomic<double> nominalNonDropRenderingFPS_{30.0};
    std::atomic<bool> renderLayerThumbsNextPass_{false};
    std::atomic<bool> renderLayerThumbsThisPass_{false};
    mutable std::mutex controllerLock_;   // groupController_, fxController_
    std::shared_ptr<CanvasController> groupController_;
    std::shared_ptr<CanvasController> fxController_;
};
