#pragma once
// The single main composition: root of the layer tree (named "Canvas/Main Output", always a
// group), canvas size and rates, master opacity, the canvas's own group and effect tabs, the
// process-wide canvas settings, and the canvas pass that publishes the main output tap
// "Main Output". Displays and windows hang off it in their own folder.
//
// Threads: any thread may call the model operations. Tree edits (insert, delete, delete-all) are
// serialised by the canvas's edit lock, which is held across the calls into layers that an edit
// makes (teardown included) but never while a notification is posted; notifications go out on the
// calling thread after the edit. Lock order: edit lock, then a member array's lock; member arrays
// are never locked two at once.
// The pass (renderCallback) and the upkeep (renderUpkeep) run on the driving display's
// display-link thread or on the canvas render thread, never on the main thread. The pass walks and
// blends a copy of the top-level array that every edit publishes (it neither locks nor copies), so it never
// waits for a tree edit and an edit never waits for a frame; a second thread that calls renderCallback while a pass runs skips its pass
// (an atomic claim) instead of waiting. The main thread never waits for a pass, except once at
// teardown when the canvas render thread is stopped. What the pass reads of the canvas (size,
// group and effect tabs) is published by its writers and read without a lock.
#include "app/canvas/CanvasController.h"
#include "app/canvas/CanvasLayerNode.h"
#include "app/canvas/CanvasSettings.h"
#include "app/canvas/CanvasThumbRequests.h"
#include "app/canvas/LayerTimingDescriptor.h"
#include "platform/basics/PLAtomicRect.h"
#include "platform/basics/PLPublished.h"
#include "platform/basics/PLStopwatch.h"

#include <QSizeF>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CanvasCompositor;
class CanvasThumbGenerator;
class EasterEggGammaWave;
class LayerThumbGenObj;
class LayerThumbGenResults;
class PLBufferPool;
class PLMTLDevice;
class PLMTLPool;
class PLMTLTextureImage;
class PLTapSend;
class QOpenGLContext;
class RenderThread;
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
    // A canvas that is not the main one (tests, tools). Made on the main thread; it sets up the
    // shared render context too when nothing has yet.
    static std::shared_ptr<Canvas> create();
    static QSizeF mainCanvasSize();                // the main canvas's size; 80 x 60 without one

    // ---- Process-wide settings (CanvasSettings), read once by initialize() and written live by
    // the preferences
    static void readSettings(const UserDefaults& defaults) { CanvasSettings::readSettings(defaults); }
    static float canvasDefaultFPS() { return CanvasSettings::canvasDefaultFPS(); }
    static bool setCanvasDefaultFPS(double fps) { return CanvasSettings::setCanvasDefaultFPS(fps); }
    static QSizeF canvasDefaultSize() { return CanvasSettings::canvasDefaultSize(); }
    static void setCanvasDefaultSize(const QSizeF& size) { CanvasSettings::setCanvasDefaultSize(size); }
    static bool displayDrivenRendererFlag() { return CanvasSettings::displayDrivenRendererFlag(); }
    static void setDisplayDrivenRendererFlag(bool on) { CanvasSettings::setDisplayDrivenRendererFlag(on); }
    static bool applyFXToDuplicateFramesFlag() { return CanvasSettings::applyFXToDuplicateFramesFlag(); }
    static void setApplyFXToDuplicateFramesFlag(bool on) { CanvasSettings::setApplyFXToDuplicateFramesFlag(on); }
    static bool skipCanvasRenderFlag() { return CanvasSettings::skipCanvasRenderFlag(); }
    static void setSkipCanvasRenderFlag(bool on) { CanvasSettings::setSkipCanvasRenderFlag(on); }
    static double max2DTextureSize() { return CanvasSettings::max2DTextureSize(); }
    static void setMax2DTextureSize(double size) { CanvasSettings::setMax2DTextureSize(size); }
    static QString canvasDisabledImagePath() { return CanvasSettings::canvasDisabledImagePath(); }
    static void setCanvasDisabledImagePath(const QString& path) { CanvasSettings::setCanvasDisabledImagePath(path); }

    // ---- The shared render context, as the main canvas holds it (null without a main canvas or
    // without a GPU; CanvasRenderContext answers it for other canvases)
    static QOpenGLContext* sharedContext();
    static std::shared_ptr<PLMTLDevice> sharedDevice();
    static std::shared_ptr<PLBufferPool> glBufferPool();
    static std::shared_ptr<PLMTLPool> mtlBufferPool();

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
    // Thumbnails are only seen in the layer list's cells: each cell counts itself in while it
    // exists and while it is shown (main thread). A thumbnail pass draws its atlas while a cell
    // is shown, or while there is no cell at all (no layer list: nothing tells either way).
    static void noteLayerThumbCell(int madeDelta, int shownDelta);
    static bool layerThumbsWanted();
    std::shared_ptr<CanvasController> groupController() const;
    void setGroupController(std::shared_ptr<CanvasController> controller);
    std::shared_ptr<CanvasController> fxController() const;
    void setFXController(std::shared_ptr<CanvasController> controller);
    // The display gamma wave: the upkeep updates it after every pass; toggleShrugFlag switches
    // it on or off (main thread), classToggleShrugFlag does so on the main canvas.
    EasterEggGammaWave& gammaWave() const { return *gammaWave_; }
    void toggleShrugFlag();
    static void classToggleShrugFlag();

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

    // Resets size, render period and the group tab's render size and interval for a new project
    // (main thread).
    void newProject();

    // ---- Render side
    // One canvas pass: the layers render (last first), the compositor blends them at canvasSize
    // (or, when it tells that nothing the blend reads changed since, the last composite is taken
    // again, as the same frame), the canvas effect chain runs and the result goes to "Main
    // Output"; in render-thread mode the upkeep follows; then thumbnails and pool housekeeping.
    // Rendering thread only.
    void renderCallback();
    // The per-frame duties of other subsystems and every top-level layer (CanvasSeams).
    void renderUpkeep();
    // Schedules the control tick (CanvasSeams::controlTick) 100 microseconds from now on the
    // control-tick queue; false when either is missing. One per upkeep: the serial queue runs
    // them one after another, so a slow tick delays the next one instead of overlapping it.
    static bool scheduleControlTick();
    // Queues a thumbnail request of this pass; null is ignored. At most kMaxLayerThumbObjects
    // wait; beyond them the oldest is dropped. On the thread running the pass it takes no lock;
    // from any other thread (a layer rendered outside a pass) it waits apart, under a lock, until
    // the next pass starts, and no atlas draws it.
    static constexpr qsizetype kMaxLayerThumbObjects = CanvasThumbRequests::kMax;
    void addLayerThumbGenObj(const std::shared_ptr<LayerThumbGenObj>& object);
    // The same for a layer's name (a null one is ignored) and picture: on the thread running the
    // pass the request is one of the pass's own, reused from pass to pass, so once warmed it
    // neither locks nor allocates.
    void addLayerThumbRequest(const QString& name, const std::shared_ptr<PLMTLTextureImage>& tex);
    // Copies of the requests of the pass under way or the last one, then those waiting from
    // other threads. The rendering thread, or any thread while no pass runs.
    QList<std::shared_ptr<LayerThumbGenObj>> layerThumbObjects() const;
    // Cuts a finished atlas into each named item's colour or alpha thumbnail (UI-item render thread).
    void processLayerThumbResults(const std::shared_ptr<LayerThumbGenResults>& results);
    // "Canvas" and every layer's name, each with a copy of its last pass's timing. Any thread.
    LayerTimingDescriptorDict assembleTimingDescriptors() const;

    // The render mode, fixed when the canvas was made from displayDrivenRendererFlag: a display
    // link drives the pass (true) or the canvas render thread does (false).
    bool displayDrivenRenderer() const { return displayDriven_; }
    // Calls renderCallback every 1/canvasDefaultFPS seconds once started (render-thread mode);
    // made stopped. Never null after set-up.
    RenderThread* canvasRenderThread() const { return canvasRenderThread_.get(); }
    std::shared_ptr<PLTapSend> sTap() const { return sTap_; }
    std::shared_ptr<CanvasCompositor> compositor() const { return compositor_; }
    std::shared_ptr<PLMTLTextureImage> canvasDisabledImage() const { return canvasDisabledImage_; }
    const LayerTimingDescriptor& timingDescriptor() const { return timingDescriptor_; }
    qint64 glslRecipeHousekeepingThrottle() const { return glslRecipeHousekeepingThrottle_.load(); }

private:
    // The initialiser's steps that need the canvas held by its shared pointer (the tap keeps a
    // weak reference to it).
    void generalInit();
    void loadCanvasDisabledImage();
    void renderThumbnailAtlas();
    void renderTopLevelLayers();
    bool onPassThread() const { return passThread_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    std::shared_ptr<Canvas> selfCanvas() const;
    using PassLayers = const QList<std::shared_ptr<CanvasLayerNode>>;
    using DroppedPassLayers = std::vector<std::shared_ptr<PassLayers>>;
    // Under editLock_; what they let go is handed to `dropped`, for the caller to release once
    // the lock is left (a layer's last reference may go with it).
    int _insertLayers(const QList<std::shared_ptr<CanvasLayerNode>>& layers, qsizetype atIndex,
                      const std::shared_ptr<CanvasLayerNode>& inLayer, bool fromSnapshot, DroppedPassLayers& dropped);
    void _recalculateTree(DroppedPassLayers& dropped);
    void publishPassLayers(DroppedPassLayers& dropped);
    void postLayersChanged(int times);
    QString uniqueName(const QString& pattern) const;
    void tearDown();

    std::atomic<bool> deleted_{false};
    const bool registeredAsMain_;
    std::recursive_mutex editLock_;   // serialises tree edits; taken before any array lock
    std::shared_ptr<CanvasLayerArray> layerArray_;
    // layerArray_ as the pass reads it. A publish while a pass walks the old list keeps that list
    // (and the layers only it still holds) until the main thread's look after the pass finds it
    // free.
    PLPublished<PassLayers> passLayers_{std::make_shared<PassLayers>()};
    std::atomic<quint64> treeEdits_{0};   // counts the publishes: the thumbnails' owners may have changed
    std::mutex sizeLock_;             // one size change at a time
    PLAtomicRect canvasSize_;         // origin 0, 0; read by the pass
    std::atomic<double> masterOpacity_{1.0};
    std::atomic<double> nominalRenderingFPS_{30.0};
    std::atomic<double> nominalNonDropRenderingFPS_{30.0};
    std::atomic<bool> renderLayerThumbsNextPass_{false};
    std::atomic<bool> renderLayerThumbsThisPass_{false};
    // Writers of the two tabs take it (so teardown takes the last ones set); readers read the
    // published values without it.
    std::mutex controllerLock_;
    PLPublished<CanvasController> groupController_;
    PLPublished<CanvasController> fxController_;

    // ---- Render side. Set once by generalInit() before any pass can run; not changed after.
    const bool displayDriven_;
    std::unique_ptr<RenderThread> canvasRenderThread_;
    std::shared_ptr<PLTapSend> sTap_;
    std::shared_ptr<CanvasCompositor> compositor_;
    std::shared_ptr<CanvasThumbGenerator> layerThumbGenerator_;
    std::shared_ptr<PLMTLTextureImage> canvasDisabledImage_;
    const std::unique_ptr<EasterEggGammaWave> gammaWave_;
    // Rendering thread only (one pass at a time, see passRunning_).
    PLStopwatch stopwatch_;
    LayerTimingDescriptor timingDescriptor_;
    std::atomic<qint64> glslRecipeHousekeepingThrottle_{0};
    std::atomic<bool> passRunning_{false};        // one pass at a time: claimed, never waited for
    std::atomic<std::thread::id> passThread_{};   // the thread running the pass, while one runs
    std::shared_ptr<PLMTLTextureImage> lastComposite_;   // the pass's: the last blend, before effects
    std::shared_ptr<PLMTLTextureImage> lastOutput_;      // the pass's: the last blend after them
    const void* lastOutputFx_ = nullptr;                   // the effects that made it: others run anew
    // The passes' thumbnail requests: the pass's thread adds them without a lock (see
    // layerThumbObjects).
    CanvasThumbRequests thumbRequests_;
};
