#pragma once
// The blend pass: draws an ordered array of compositees (the first on top, the last at the
// bottom) onto one destination texture by each one's composition mode, opacity, placement
// (rectangle or quad, canvas space, y up) and crop, then, in top-level mode, a darkening quad for
// the master opacity and the layout editor's overlay: the draw list its manager published on the
// main thread, borrowed for the draw (the pass builds none of it). Consecutive compositees of one
// kind form one batch: blend-recipe steps (mode 5) gather into one recipe rendered in one
// call, Core Image compositees (mode 2) into one lazy image graph; a batch is rendered into a
// pool texture only when the kind changes, and the last one straight into the destination.
// Quartz Composer compositees (mode 3) flush what is below into a shared texture and are then
// skipped: their holder never renders here. When nothing is drawn the destination is black.
// Values that cannot be drawn (NaN or infinite opacity, rectangles, corners; an empty crop or
// visible rectangle) skip their compositee.
// A pass runs on its caller's thread (a display-link thread, the canvas render thread, an
// effect's render path). One pass at a time per compositor (PassTurn: no lock unless another
// thread's pass runs, then it waits; the same thread may nest). A canvas pass hands the list of
// layers it published, read without a lock; an array's members are copied under its read lock
// first, so the main thread may edit it meanwhile. What a pass builds (the
// member list, the recipe and its steps, the inputs key, the summary) lives in buffers kept from
// pass to pass, so a warmed pass allocates none of it.
#include "app/canvas/CanvasCompositor.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLAtomicRect.h"

#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CIMTLScene;
class CompositeeProtocol;
class CopierMTLScene;
class LayerGroupUIRenderScene;
class MSLCompScene;
class PLMTLTextureImage;

using CompositeeProtocolArray = MutLockArray<std::shared_ptr<CompositeeProtocol>>;

class Compositor : public CanvasCompositor {
public:
    // What the last pass did, for tests and diagnostics.
    struct PassSummary {
        QList<QStringList> recipes;     // each rendered recipe's step mode names, in render order
        int imageFlushes = 0;           // Core Image batches rendered
        int copies = 0;                 // layers copied into their target in place of their blend
        int cpuBlends = 0;              // recipes blended on the CPU from kept pictures, in place of drawn
        int shownPictures = 0;          // frames that are a layer's picture itself (nothing else to draw)
        int ownCommandBuffers = 0;      // command buffers the pass made (and committed)
        bool blackFrame = false;        // nothing was drawn
        int overlayVertexCapacity = 0;  // room of the overlay draw object (0: none)
        int overlayIndexCapacity = 0;
        QList<bool> ioSurfaceFlushes;   // per mid-pass flush: whether it rendered to a shared texture
    };

    // Reads the user default "forceCompModeWorkaround" and the render device's name to choose
    // the blend scene variant (see MSLCompScene).
    Compositor();
    ~Compositor() override;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Makes new canvases own a compositor of this class (their blend pass).
    static void installAsCanvasCompositor();
    // Makes output views that bypass the canvas pass own one in top-level mode.
    static void installAsWindowCompositor();

    // Renders the array into `toTexture`, whose whole area shows `inCanvasRect` of canvas space.
    // A given command buffer is encoded into and not committed; without one the pass commits
    // its own and waits for it. False only when a prerequisite is missing (logged
    // "ERR: prereqs not met, %s"). Members of a layer array that are not compositees are skipped.
    bool renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                       const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                       const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
                                       const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer);
    // The same for bare compositees (effects that mix their result with their input, previews).
    bool renderCompositeeProtocolArray(const std::shared_ptr<CompositeeProtocolArray>& array, const QRectF& inCanvasRect,
                                       const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                       const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
                                       const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer);
    // A new frame of frameSize rendered with the canvas rectangle (0, 0, width, height) and
    // stamped with the current time; null with "ERR: unable to composite, %s" when the pass fails.
    // When all it shows is one opaque layer's whole picture at its size, stamped or drawn once
    // (PLMTLTextureImage::drawnOnce), the frame is a new image of that picture's texture (the
    // pixels a copy would give), and nothing is drawn.
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
        const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer);
    // The canvas pass's: its published layers, which no lock guards.
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers& layers, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
        const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) override;
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const std::shared_ptr<CompositeeProtocolArray>& array, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
        const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer);
    // True only when this compositor's last pass read exactly what a pass of `array` at
    // frameSize would read now, and no layer published a new frame since (see noteNewLayerFrame).
    // Never for passes with the layout overlay, top-level mode, or a compositee of a mode other
    // than blend recipes (their filters change without telling), nor for frames without a
    // timestamp.
    bool lastFrameStillCurrent(const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
                               const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager);
    bool lastFrameStillCurrent(const CanvasPassLayers& layers, const QSizeF& frameSize,
                               const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager) override;

    // Counts the frames layers publish on their output taps (any thread): a frame drawn again
    // into the same texture with the same timestamp still makes the next pass blend.
    static void noteNewLayerFrame();

    // A new shared-surface texture the size of the image's visible rectangle holding it, with
    // srcRect (0, 0, width, height) and no flips; null for no image or when none can be made.
    std::shared_ptr<PLMTLTextureImage> _iosurfaceBackedCopyOfImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                                   PLMTLCommandBuffer* inCommandBuffer);

    // Top-level mode: the pass reads the main canvas's master opacity and darkens by it.
    bool topLevelAndSkippingCanvas() const { return topLevelAndSkippingCanvas_.load(); }
    void setTopLevelAndSkippingCanvas(bool flag) { topLevelAndSkippingCanvas_.store(flag); }
    double masterOpacityLevel() const { return masterOpacityLevel_.load(); }
    void setMasterOpacityLevel(double level);   // NaN is refused; clamped to 0...1

    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }
    bool usesFallbackCompScene() const { return fallback_; }
    // The destination size and canvas rectangle of the last pass.
    QSizeF frameSize() const;
    QRectF canvasRect() const;
    PassSummary lastPassSummary() const;

    struct Pass;
    struct Work;

private:
    // One pass at a time. take() waits only for another thread's pass; nested() tells a take
    // inside this thread's own pass. Not copyable.
    class PassTurn {
    public:
        void take();
        void leave();
        bool nested() const { return depth_ > 1; }   // the owner's question

    private:
        std::atomic<std::thread::id> owner_{};
        int depth_ = 0;   // the owner's
        std::atomic<int> waiting_{0};
        std::mutex waitLock_;   // only for a pass that finds another running
        std::condition_variable turn_;
    };
    class TurnGuard;

    // What the last finished pass did, in buffers kept between passes (PassSummary is built from
    // it on request, off the pass).
    struct Record {
        std::vector<QString> stepNames;   // every recipe's, in render order
        std::vector<int> recipeSizes;     // how many of stepNames each recipe has
        int imageFlushes = 0;
        int copies = 0;
        int cpuBlends = 0;
        int shownPictures = 0;
        int ownCommandBuffers = 0;
        bool blackFrame = false;
        int overlayVertexCapacity = 0;
        int overlayIndexCapacity = 0;
        std::vector<bool> ioSurfaceFlushes;
        void clear();
    };

    // A new frame's picture: the pass takes a pool texture of `size` only once it knows it draws;
    // `image` is what the frame holds (that texture, or an image of the one picture it shows).
    struct NewFrame {
        QSizeF size;
        std::shared_ptr<PLMTLTextureImage> image;
    };
    // A pass, or a still-current check, of what `members` holds (an array or the canvas's list).
    template <class Members>
    bool renderMembers(const Members& members, bool haveArray, const QRectF& inCanvasRect,
                       const std::shared_ptr<PLMTLTextureImage>& toTexture,
                       const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                       const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer, NewFrame* newFrame = nullptr);
    template <class Members>
    bool stillCurrent(const Members& members, const QSizeF& frameSize,
                      const std::shared_ptr<LayerGroupSpriteManager>& spriteManager);
    // Under the turn, with the members of the array in work.items. Into toTexture, or given
    // `newFrame` (toTexture then unused) into a texture of its own, unless all it would do is copy
    // one layer's whole picture in: then the new frame is an image of that picture.
    bool runPass(Work& work, const QRectF& inCanvasRect, const std::shared_ptr<PLMTLTextureImage>& toTexture,
                 const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                 const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer, bool haveArray,
                 NewFrame* newFrame = nullptr);
    // Writes what a pass of these arguments reads into `key`, in a form that compares equal only
    // when it would draw the same; false when that cannot be told. Each compositee's frame it read
    // goes to readBuffers (by index; null where it read none), for the pass to draw. Under the turn.
    bool inputsKey(const std::vector<std::shared_ptr<CompositeeProtocol>>& compositees, const QRectF& inCanvasRect,
                   const QSizeF& frameSize, const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                   std::string& key, std::vector<std::shared_ptr<PLMTLTextureImage>>* readBuffers = nullptr) const;
    template <class RenderInto>
    std::shared_ptr<PLFrame> frameFromPass(const RenderInto& pass, const QSizeF& frameSize);

    std::atomic<bool> deleted_{false};
    bool fallback_ = false;
    std::unique_ptr<CIMTLScene> ciScene_;
    std::unique_ptr<MSLCompScene> mslCompScene_;
    std::unique_ptr<LayerGroupUIRenderScene> uiScene_;
    std::unique_ptr<CopierMTLScene> copierScene_;
    mutable PassTurn turn_;
    PLAtomicRect frameRect_;    // (0, 0) and the last pass's destination size
    PLAtomicRect canvasRect_;
    // Under turn_: the buffers of a pass (a nested one uses its own), the last finished pass's
    // record and inputs key (haveLastKey_: it could be told), and the key a still-current check makes.
    std::unique_ptr<Work> work_;
    Record lastRecord_;
    std::string lastKey_;
    bool haveLastKey_ = false;
    std::string checkKey_;
    std::atomic<bool> topLevelAndSkippingCanvas_{false};
    std::atomic<double> masterOpacityLevel_{0.0};
};
