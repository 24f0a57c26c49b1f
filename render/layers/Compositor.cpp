/*
 * Blends a list of layers into a caller's texture or a new frame, working from the last entry to
 * the first, so the first ends on top. Each entry point takes the turn, copies the list into
 * reusable buffers and hands them to runPass. There, neighbouring layers of one kind gather in a
 * blend recipe or a Core Image graph; a change of kind flushes the batch into a texture that
 * becomes the base of the next. The layers' state is also written into a byte key, which lets
 * lastFrameStillCurrent report that another pass would draw the same. The turn guards the kept
 * buffers, the last key and the last record.
 */
#include "render/layers/Compositor.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/PLFrame.h"
#include "app/outputs/CanvasWindowCompositor.h"
#include "app/outputs/OutputSeams.h"
#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/blend/MSLCompRecipe.h"
#include "platform/blend/MSLCompScene.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/CIMTLScene.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CopierMTLScene.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPixelFormat.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLTextureInterop.h"
#include "platform/gpu/RenderProperties.h"
#include "render/layers/CompositeeProtocol.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/LayerGroupUIRenderScene.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const char* kPassName = "-[Compositor renderCompositeeProtocolArray:inCanvasRect:toTexture:layerGroupSpriteManager:inCommandBuffer:]";
const char* kFrameName = "-[Compositor allocAndRenderFrameForCompositeeProtocolArray:frameSize:layerGroupSpriteManager:inCommandBuffer:]";

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Whether the step leaves nothing of what is below it showing: an opaque picture at full
// opacity, laid over as plain alpha on an upright rectangle that covers the whole canvas.
bool hidesBelow(const MSLCompRecipeStep& step, const PLMTLTextureImage& image, const QRectF& canvasRect)
{
    const auto& v = step.verts();   // strip order: bottom-left, top-left, bottom-right, top-right
    // The bounds test below is not enough by itself: a quad turned by 45 degrees can have a box
    // that contains the canvas while its edges cut off the corners. Mirrored rectangles pass, as
    // only equal coordinates are asked for.
    const bool upright = v[0].position[0] == v[1].position[0] && v[2].position[0] == v[3].position[0] &&
                         v[0].position[1] == v[2].position[1] && v[1].position[1] == v[3].position[1];
    return step.opacity() == 1.0f && image.opaque() && upright && step.vertsFinite() &&
           step.compModeName() == QLatin1String("SourceOver") && step.vertexBounds().contains(canvasRect);
}

// The pixels of the pool's texture of that size (halves rounded away from zero); empty when it
// makes none.
QSize poolPixels(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    // The limit is tested before the conversion, as a larger value would not fit an int. A width
    // of 1919.5 gives 1920, while 0.4 rounds to 0 and makes the size empty.
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9 || h > 1e9 || std::lround(w) < 1 || std::lround(h) < 1)
        return {};
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

// Shared by all compositors in the process. Its value goes into each key that inputsKey builds, so
// one noteNewLayerFrame call makes keys taken before and after it differ.
std::atomic<quint64> gLayerFrames{0};

using Compositees = std::vector<std::shared_ptr<CompositeeProtocol>>;

// The compositees among the members, in order, into a kept buffer.
template <class List>
void appendCompositees(const List& members, Compositees& into)
{
    // The cast gives null for members of another kind and for null entries, which are left out.
    // Positions in the result therefore need not match those in the list.
    for (const auto& node : members)
        if (auto item = std::dynamic_pointer_cast<CompositeeProtocol>(node))
            into.push_back(std::move(item));
}

// An array's copied under its read lock.
template <class Array>
void compositeesOf(const std::shared_ptr<Array>& array, Compositees& into)
{
    into.clear();
    if (!array)
        return;
    // The guard covers the whole copy and is released on return, before anything is drawn. The
    // copied pointers keep the layers alive even if they leave the array during the pass.
    auto g = array->readGuard();
    appendCompositees(std::as_const(*array).array(), into);
}

// The canvas's published list is never changed in place: no lock.
void compositeesOf(const CanvasPassLayers& layers, Compositees& into)
{
    into.clear();
    appendCompositees(layers, into);
}

} // namespace

// Gives the calling thread the exclusive right to run a pass. The thread that holds it may take it
// again, which is what happens when drawing one pass leads to another on the same compositor.
// Every take needs its own leave.
void Compositor::PassTurn::take()
{
    const std::thread::id me = std::this_thread::get_id();
    // A stale value does no harm: any id other than this thread's own leads to the exchange below,
    // which decides for real.
    if (owner_.load(std::memory_order_relaxed) == me) {   // only this thread sets it to itself
        ++depth_;
        return;
    }
    std::thread::id none;
    if (!owner_.compare_exchange_strong(none, me, std::memory_order_seq_cst)) {
        std::unique_lock g(waitLock_);
        // The waiter counts itself before it tests the turn, and leave frees the turn before it
        // reads the count. With sequentially consistent order at least one of them sees the other,
        // so no wake-up is lost.
        waiting_.fetch_add(1, std::memory_order_seq_cst);
        turn_.wait(g, [&] {
            // A failed exchange writes the current owner into its first argument, so each try
            // needs a new empty id to compare with.
            std::thread::id free;
            return owner_.compare_exchange_strong(free, me, std::memory_order_seq_cst);
        });
        waiting_.fetch_sub(1, std::memory_order_seq_cst);
    }
    // The depth belongs to the thread that holds the turn, so it is written only after the
    // exchange has succeeded.
    depth_ = 1;
}

void Compositor::PassTurn::leave()
{
    // A nested leave only counts down: from depth 2 it goes to 1 and the turn stays with this
    // thread.
    if (--depth_ > 0)
        return;
    owner_.store(std::thread::id(), std::memory_order_seq_cst);
    // Seen after the store: a waiter that counted itself later finds the turn free by itself.
    if (waiting_.load(std::memory_order_seq_cst) > 0) {
        // A waiter tests the turn while holding this lock, so the notification cannot fall between
        // its failed test and its going to sleep.
        std::lock_guard g(waitLock_);
        turn_.notify_all();
    }
}

// Ties the turn to a scope, so that each early return of a pass gives it back. Copying is disabled
// because a copy would leave twice for one take.
class Compositor::TurnGuard {
public:
    explicit TurnGuard(PassTurn& turn) : turn_(turn) { turn_.take(); }
    ~TurnGuard() { turn_.leave(); }
    TurnGuard(const TurnGuard&) = delete;
    TurnGuard& operator=(const TurnGuard&) = delete;

private:
    PassTurn& turn_;
};

void Compositor::Record::clear()
{
    stepNames.clear();
    recipeSizes.clear();
    imageFlushes = copies = cpuBlends = shownPictures = ownCommandBuffers = overlayVertexCapacity =
        overlayIndexCapacity = 0;
    blackFrame = false;
    ioSurfaceFlushes.clear();
}

// The buffers one pass fills, kept (capacity and step objects) for the next. Emptied at the end of
// each pass, so that nothing drawn is held past it.
struct Compositor::Work {
    std::vector<std::shared_ptr<CompositeeProtocol>> items;
    std::vector<std::shared_ptr<PLMTLTextureImage>> buffers;   // by item: the frame the key read
    std::string key;
    MSLCompRecipe recipe;
    std::vector<std::shared_ptr<MSLCompRecipeStep>> steps;   // recipe steps to reuse
    // Steps below this index are handed out for the current pass; those from it on are free to
    // reuse.
    size_t stepsUsed = 0;
    QList<std::shared_ptr<PLMTLTextureImage>> tmpTexArray;
    Record record;

    // Hands out a step from the kept list and grows the list only when all of them are in use. The
    // step is reset first, so no opacity, corners or mode of an earlier pass carries over.
    std::shared_ptr<MSLCompRecipeStep> newStep()
    {
        if (stepsUsed == steps.size())
            steps.push_back(std::make_shared<MSLCompRecipeStep>());
        auto& step = steps[stepsUsed++];
        *step = MSLCompRecipeStep();
        return step;
    }
    void release()
    {
        items.clear();
        buffers.clear();
        recipe.steps().clear();
        // The step objects outlive the pass, so their pictures have to be dropped one by one.
        // Steps past stepsUsed were not handed out since the last release and hold none.
        for (size_t i = 0; i < stepsUsed; ++i)
            steps[i]->setImg(nullptr);
        stepsUsed = 0;
        tmpTexArray.clear();
    }
};

// The working values of one pass, shared by its flush steps. At most one of pendingImage,
// pendingRecipe and working holds the composite so far.
struct Compositor::Pass {
    // tmpTexArray and summary refer into the Work passed in, so a Pass must not outlive it.
    Pass(Compositor& owner, Work& buffers) : c(owner), work(buffers), tmpTexArray(buffers.tmpTexArray), summary(buffers.record) {}
    Compositor& c;
    Work& work;
    QSizeF frameSize;
    QRectF canvasRect;
    std::shared_ptr<PLMTLTextureImage> destination;
    std::shared_ptr<CIImage> pendingImage;
    MSLCompRecipe* pendingRecipe = nullptr;   // work.recipe while it gathers steps
    std::shared_ptr<PLMTLTextureImage> working;
    // Sends the next flush to the destination instead of a pool texture. It is set once the layers
    // are through, and each flush clears it.
    bool intoDestination = false;
    // Asks for the next flush to land in a texture backed by an IOSurface, for a Quartz Composer
    // layer that follows. Each flush clears it as well.
    bool ioSurface = false;
    // Held until the batch that reads them was encoded; the Core Image path's until the GPU is done.
    QList<std::shared_ptr<PLMTLTextureImage>>& tmpTexArray;
    QList<std::shared_ptr<CIFilter>> tmpFilterArray;
    std::shared_ptr<CMVMTLDrawObject> drawObject;
    Record& summary;
    bool haveColorSpace = false;
    QColorSpace colorSpace;   // the Core Image scene's, read when a batch of that kind first needs it

    MSLCompRecipe* startRecipe()
    {
        work.recipe.steps().clear();
        pendingRecipe = &work.recipe;
        return pendingRecipe;
    }
    // The first reading serves the whole pass, so its batches agree on one colour space even if
    // the scene's changes meanwhile.
    const QColorSpace& ciColorSpace()
    {
        if (!haveColorSpace) {
            colorSpace = c.ciScene_->colorSpace();
            haveColorSpace = true;
        }
        return colorSpace;
    }

    // Gives null when there is no queue. The flushes accept that: they log the failure and still
    // move the pass's state on.
    std::shared_ptr<PLMTLCommandBuffer> newCommandBuffer()
    {
        const auto queue = RenderProperties::global().renderQueue();
        auto cb = queue ? queue->commandBuffer() : nullptr;
        if (cb)
            ++summary.ownCommandBuffers;
        return cb;
    }
    // Blocks until the GPU is done. Batches in the middle of a pass go through here because their
    // result is read by work in another command buffer, which might otherwise run first. Null is
    // ignored, so a buffer that was not needed costs nothing.
    static void commitAndWait(const std::shared_ptr<PLMTLCommandBuffer>& cb)
    {
        if (!cb)
            return;
        cb->commit();
        cb->waitUntilCompleted();
    }

    std::shared_ptr<PLMTLTextureImage> flushTarget()
    {
        // The destination takes precedence over ioSurface, and only flushes into pool textures are
        // noted in ioSurfaceFlushes.
        if (intoDestination)
            return destination;
        const auto pool = PLMTLPool::global();
        if (!pool)
            return nullptr;
        summary.ioSurfaceFlushes.push_back(ioSurface);
        return ioSurface ? pool->bgra8IOSurfaceBackedTexSized(frameSize) : pool->bgra8TexSized(frameSize);
    }

    // The image over a clear background, cropped to the destination.
    std::shared_ptr<CIImage> overClear(const std::shared_ptr<CIImage>& image) const
    {
        // An image made of one colour has no bounds, so the composite must be cropped to the frame
        // afterwards. The clear image itself never changes and is built once.
        static const auto clear = CIImage::imageWithColor(CIColor::clearColor());
        const auto over = CIBlendKernel::sourceOver()->applyWithForeground(image, clear);
        return over ? over->imageByCroppingToRect(QRectF(QPointF(0, 0), frameSize)) : nullptr;
    }

    void flushImage(PLMTLCommandBuffer* cb)
    {
        if (!pendingImage)
            return;
        const auto target = flushTarget();
        // A failure is only logged. The pass carries on with the next layers, so a single bad
        // batch does not end the frame.
        if (!target || !cb || !c.ciScene_->renderCIImage(pendingImage, target, cb))
            PLLogRepeats::shared().log("ERR: comp render failure, %s", kPassName);
        ++summary.imageFlushes;
        // The handler does nothing when it runs; its captured copies keep the textures and filters
        // alive until the GPU has finished. It must be added before the lists are cleared below.
        if (cb)
            cb->addCompletedHandler([tex = tmpTexArray, filters = tmpFilterArray] {});
        working = target;
        pendingImage.reset();
        tmpTexArray.clear();
        tmpFilterArray.clear();
        intoDestination = ioSurface = false;
    }

    void flushRecipe(PLMTLCommandBuffer* cb)
    {
        if (!pendingRecipe)
            return;
        const auto target = flushTarget();
        for (const auto& step : pendingRecipe->steps())
            summary.stepNames.push_back(step->compModeName());
        // The names of all recipes go into one flat list, and this size is what lets
        // lastPassSummary cut that list up again.
        summary.recipeSizes.push_back(int(pendingRecipe->steps().size()));
        // The scene's counters keep running across passes, so the share of this flush is the
        // difference between the values before and after it.
        const quint64 copiedBefore = c.mslCompScene_->copiedSteps();   // the scene is this pass's alone
        const quint64 blendedBefore = c.mslCompScene_->cpuBlends();
        if (!target || !cb || !c.mslCompScene_->renderRecipe(pendingRecipe, canvasRect, target, cb))
            PLLogRepeats::shared().log("ERR: comp render failure, %s", kPassName);
        summary.copies += int(c.mslCompScene_->copiedSteps() - copiedBefore);
        summary.cpuBlends += int(c.mslCompScene_->cpuBlends() - blendedBefore);
        // The command buffer holds every texture the recipe reads until the GPU is done with it.
        working = target;
        pendingRecipe = nullptr;
        tmpTexArray.clear();
        intoDestination = ioSurface = false;
    }

    // The top-level darkening, then the layout editor's published overlay, borrowed: the pass
    // neither builds nor copies it.
    void drawOverlay(PLMTLCommandBuffer* cb, const LayerGroupSpriteManager* manager)
    {
        if (!working)
            return;
        // The darkening comes first so that the editor's handles, drawn after it, keep their full
        // brightness.
        if (drawObject)
            c.uiScene_->renderDrawObject(drawObject.get(), canvasRect, working, cb);
        if (manager)
            if (const auto overlay = manager->overlayDrawObject())
                c.uiScene_->renderDrawObject(overlay.get(), canvasRect, working, cb);
    }

    // With quartzComposer set, an image on the shared surface is tried first, and the plain kind
    // serves when none can be made. The result may still be null, which callers check.
    std::shared_ptr<CIImage> ciImageOf(const std::shared_ptr<PLMTLTextureImage>& texture, bool quartzComposer,
                                       const QColorSpace& colorSpace) const
    {
        std::shared_ptr<CIImage> image;
        if (quartzComposer)
            image = CIImage::createIOSurfaceCIImageWithColorSpace(texture, colorSpace);
        if (!image)
            image = CIImage::createCIImageWithColorSpace(texture, colorSpace);
        if (image)
            image->setBackingPLMTLTextureImage(texture);
        return image;
    }

};

Compositor::Compositor() : work_(std::make_unique<Work>())
{
    const auto device = RenderProperties::global().device();
    const QVariant force = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("forceCompModeWorkaround"));
    // An unset preference is told apart from one set to false. False forces the primary scene
    // whatever the device is, and only an unset one lets the device's name decide.
    if (force.isValid()) {
        fallback_ = force.toBool();
        if (fallback_)
            PLLog("%s forcing fallback comp scene", "-[Compositor init]");
    } else {
        const QString name = device ? device->name() : QString();
        // Without a device the name is empty and contains neither word, so the fallback scene is
        // chosen.
        fallback_ = !name.contains(QLatin1String("apple"), Qt::CaseInsensitive) &&
                    !name.contains(QLatin1String("intel"), Qt::CaseInsensitive);
        if (fallback_)
            PLLog("%s making fallback comp scene", "-[Compositor init]");
    }
    mslCompScene_ = std::make_unique<MSLCompScene>(device, fallback_ ? MSLCompScene::Variant::Fallback
                                                                      : MSLCompScene::Variant::Primary);
    uiScene_ = std::make_unique<LayerGroupUIRenderScene>(device);
    ciScene_ = std::make_unique<CIMTLScene>(device);
    ciScene_->setColorSpace(RenderProperties::global().colorSpace());
    copierScene_ = std::make_unique<CopierMTLScene>(device);
}

Compositor::~Compositor()
{
    prepareToBeDeleted();
}

void Compositor::installAsCanvasCompositor()
{
    CanvasSeams::makeCompositor.set([] { return std::make_shared<Compositor>(); });
}

namespace {
// An output view's blend pass: the view commits the command buffer and shows no error.
class WindowCompositor : public CanvasWindowCompositor {
public:
    void setTopLevelAndSkippingCanvas(bool flag) override { compositor_.setTopLevelAndSkippingCanvas(flag); }
    void renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                       const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                       const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                                       const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) override
    {
        compositor_.renderCompositeeProtocolArray(array, inCanvasRect, toTexture, spriteManager, inCommandBuffer);
    }
    void prepareToBeDeleted() override { compositor_.prepareToBeDeleted(); }

private:
    Compositor compositor_;
};
} // namespace

void Compositor::installAsWindowCompositor()
{
    OutputSeams::makeWindowCompositor.set([] { return std::make_shared<WindowCompositor>(); });
}

void Compositor::prepareToBeDeleted()
{
    // Only passes and checks that start later are refused; a pass already running goes on to its
    // end.
    deleted_.store(true);
}

void Compositor::setMasterOpacityLevel(double level)
{
    // NaN fails both comparisons inside clamp and would come out unchanged, so it is dropped here.
    // A level of 1.7 is stored as 1.0.
    if (std::isnan(level))
        return;
    masterOpacityLevel_.store(std::clamp(level, 0.0, 1.0));
}

// Read without taking the turn. A pass stores its size before it draws, so this may already
// describe a frame that is still being made.
QSizeF Compositor::frameSize() const
{
    return frameRect_.load().size();
}

QRectF Compositor::canvasRect() const
{
    return canvasRect_.load();
}

Compositor::PassSummary Compositor::lastPassSummary() const
{
    // Waits for a pass that is running on another thread. Called from within a pass on its own
    // thread, it does not block and gives the record of the last pass that ended.
    TurnGuard turn(turn_);
    const Record& r = lastRecord_;
    PassSummary summary;
    size_t at = 0;
    // Cuts the flat list of names back into recipes: sizes 2 and 1 over the names A, B, C give the
    // lists A, B and C. The check on at keeps a size from reading past the names.
    for (const int n : r.recipeSizes) {
        QStringList names;
        for (int i = 0; i < n && at < r.stepNames.size(); ++i)
            names << r.stepNames[at++];
        summary.recipes << names;
    }
    summary.imageFlushes = r.imageFlushes;
    summary.copies = r.copies;
    summary.cpuBlends = r.cpuBlends;
    summary.shownPictures = r.shownPictures;
    summary.ownCommandBuffers = r.ownCommandBuffers;
    summary.blackFrame = r.blackFrame;
    summary.overlayVertexCapacity = r.overlayVertexCapacity;
    summary.overlayIndexCapacity = r.overlayIndexCapacity;
    for (const bool flush : r.ioSurfaceFlushes)
        summary.ioSurfaceFlushes << flush;
    return summary;
}

namespace {
// The pass's buffers: the kept ones, or for a pass nested in this thread's own, a set of its own.
template <class Work, class Turn, class Kept, class Fn>
bool withWork(Turn& turn, Kept& kept, const Fn& fn)
{
    // The outer pass is still walking its items and steps, and a nested one would clear them under
    // it. This is why nesting gets separate buffers at the price of allocating them.
    if (!turn.nested())
        return fn(*kept);
    Work own;
    return fn(own);
}
} // namespace

// Common path of the public render calls, whatever kind of list they bring. haveArray tells a
// missing list from an empty one: the first is refused, the second still gives a black frame.
template <class Members>
bool Compositor::renderMembers(const Members& members, bool haveArray, const QRectF& inCanvasRect,
                               const std::shared_ptr<PLMTLTextureImage>& toTexture,
                               const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                               const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer, NewFrame* newFrame)
{
    // The turn comes before the choice of buffers, because whether this pass is nested is known
    // only once the turn is held.
    TurnGuard turn(turn_);
    return withWork<Work>(turn_, work_, [&](Work& work) {
        compositeesOf(members, work.items);
        return runPass(work, inCanvasRect, toTexture, spriteManager, inCommandBuffer, haveArray, newFrame);
    });
}

bool Compositor::renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                               const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                               const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                                               const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    return renderMembers(array, array != nullptr, inCanvasRect, toTexture, spriteManager, inCommandBuffer);
}

bool Compositor::renderCompositeeProtocolArray(const std::shared_ptr<CompositeeProtocolArray>& array,
                                               const QRectF& inCanvasRect,
                                               const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                               const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                                               const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    return renderMembers(array, array != nullptr, inCanvasRect, toTexture, spriteManager, inCommandBuffer);
}

void Compositor::noteNewLayerFrame()
{
    gLayerFrames.fetch_add(1, std::memory_order_relaxed);
}

// Writes everything that decides how a blend-recipe pass looks into key, as plain bytes. Returns
// true only when the key tells the whole picture, so equal keys mean an equal frame. With
// readBuffers the loop also hands over each layer's frame, so that the pass draws the very
// pictures the key describes.
bool Compositor::inputsKey(const std::vector<std::shared_ptr<CompositeeProtocol>>& items, const QRectF& inCanvasRect,
                           const QSizeF& frameSize, const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                           std::string& key, std::vector<std::shared_ptr<PLMTLTextureImage>>* readBuffers) const
{
    // The overlay follows the mouse, and the top-level veil and the other modes' filters change
    // without a trace here: those passes always blend.
    key.clear();
    // This leaves before readBuffers is filled. runPass then finds no frames there and asks each
    // layer itself.
    if (spriteManager || topLevelAndSkippingCanvas())
        return false;
    // Values are compared by their bytes, so 0.0 and -0.0 count as different. That only costs a
    // blend which was not needed.
    auto put = [&key](auto value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    auto putRect = [&put](const QRectF& r) {
        put(r.x()), put(r.y()), put(r.width()), put(r.height());
    };
    // Read first: a frame published while the key is made shows as a change next time.
    put(gLayerFrames.load(std::memory_order_relaxed));
    putRect(inCanvasRect);
    put(frameSize.width()), put(frameSize.height());
    // One slot per item, null until read, so that an index into items is also the index of its
    // frame.
    if (readBuffers)
        readBuffers->assign(items.size(), nullptr);
    // Once it cannot be told, only the frames are still read, for the pass to draw.
    bool told = true;
    // Notes that the key is useless and returns whether to go on. The pass continues for the
    // frames' sake, while a mere check, which has no readBuffers, stops at once.
    const auto cannotTell = [&] {
        told = false;
        return readBuffers != nullptr;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // The address stands for the layer, so adding, removing or reordering layers changes the
        // key. A null entry is written too, which keeps its place visible.
        put(reinterpret_cast<quintptr>(item.get()));
        if (!item)
            continue;
        if (told && item->compMode() != CompModeKind::blendRecipe && !cannotTell())
            return false;
        // Only reached with readBuffers given, since cannotTell ends the loop otherwise.
        if (!told) {
            (*readBuffers)[i] = item->allocAndSafelyGetBuffer();
            continue;
        }
        put(item->visible());
        put(item->opacity());
        putRect(item->cropRect());
        putRect(item->layerRect());
        put(item->glQuadFlag());
        float v[8] = {};
        item->copyQuadVerticesToArray(v);
        for (float f : v)
            put(f);
        const QString mode = item->glslCompName();
        // The length goes ahead of the characters, so that the name cannot run together with the
        // bytes that follow it and match another combination.
        put(mode.size());
        key.append(reinterpret_cast<const char*>(mode.constData()), size_t(mode.size()) * sizeof(QChar));
        const auto buffer = item->allocAndSafelyGetBuffer();
        if (readBuffers)
            (*readBuffers)[i] = buffer;
        const auto texture = buffer ? buffer->texture() : nullptr;
        // A layer without a picture is written as zero and does not spoil the key: it draws
        // nothing, and a picture that arrives later changes this value.
        put(reinterpret_cast<quintptr>(texture.get()));
        if (!texture)
            continue;
        // A frame without a timestamp may hold anything by now.
        if (!buffer->hasTimestamp()) {
            if (!cannotTell())
                return false;
            continue;
        }
        // The time is needed besides the texture's address, because the same texture can come back
        // with a newer frame in it.
        put(buffer->time());
        // Taken before the pass applies the crop to this image. The crop rectangle is already in
        // the key by itself.
        putRect(buffer->srcRect());
        put(buffer->flipH()), put(buffer->flipV());
    }
    return told;
}

bool Compositor::lastFrameStillCurrent(const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
                                       const std::shared_ptr<LayerGroupSpriteManager>& spriteManager)
{
    return array && stillCurrent(array, frameSize, spriteManager);
}

bool Compositor::lastFrameStillCurrent(const CanvasPassLayers& layers, const QSizeF& frameSize,
                                       const std::shared_ptr<LayerGroupSpriteManager>& spriteManager)
{
    return stillCurrent(layers, frameSize, spriteManager);
}

// Builds the key a pass would have now and compares it with that of the last finished pass,
// without drawing. Any doubt gives false, and the caller then simply blends again.
template <class Members>
bool Compositor::stillCurrent(const Members& members, const QSizeF& frameSize,
                              const std::shared_ptr<LayerGroupSpriteManager>& spriteManager)
{
    if (deleted())
        return false;
    TurnGuard turn(turn_);
    if (!haveLastKey_)
        return false;
    // An unchanged scene gives a key of the same length, so reserving that much avoids growing the
    // string while it is written.
    checkKey_.reserve(lastKey_.size());
    return withWork<Work>(turn_, work_, [&](Work& work) {
        compositeesOf(members, work.items);
        // No list for the frames is passed, so the check ends at the first layer that cannot be
        // told. The canvas is taken to start at the origin with the frame's size, as in the calls
        // that make a new frame.
        const bool same = inputsKey(work.items, QRectF(QPointF(0, 0), frameSize), frameSize, spriteManager, checkKey_) &&
                          checkKey_ == lastKey_;
        // The kept buffer would otherwise keep the layers alive until the next pass.
        work.items.clear();
        return same;
    });
}

bool Compositor::runPass(Work& work, const QRectF& inCanvasRect, const std::shared_ptr<PLMTLTextureImage>& toTexture,
                         const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
                         const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer, bool haveArray,
                         NewFrame* newFrame)
{
    // Nothing the pass read or drew is held past it.
    struct Release {
        Work& w;
        ~Release() { w.release(); }
    } release{work};
    const auto& items = work.items;
    const auto queue = RenderProperties::global().renderQueue();
    const auto pool = newFrame ? PLMTLPool::global() : nullptr;
    // A new frame's texture is the pool's at the whole pixels of its size.
    const QSize frameSize = newFrame ? (pool ? poolPixels(newFrame->size) : QSize())
                            : toTexture && toTexture->texture() ? toTexture->size().toSize()
                                                                : QSize();
    // An empty list is not among the refusals, only a missing one is. The queue is needed only if
    // the caller brought no command buffer.
    if (deleted() || !ciScene_ || !mslCompScene_ || !uiScene_ || !haveArray || frameSize.isEmpty() ||
        (!inCommandBuffer && !queue) || !finiteRect(inCanvasRect)) {
        // A refusal at this point leaves the last key and the last record as they were, because
        // neither has been touched yet.
        PLLogRepeats::shared().log("ERR: prereqs not met, %s", kPassName);
        return false;
    }
    // Made before anything is read: what changes meanwhile makes the next pass blend again.
    haveLastKey_ = false;
    const bool keyed = inputsKey(items, inCanvasRect, QSizeF(frameSize), spriteManager, work.key, &work.buffers);
    work.record.clear();
    const bool topLevel = topLevelAndSkippingCanvas();
    // With a main canvas present, its opacity replaces whatever setMasterOpacityLevel stored
    // before, at the start of each top-level pass.
    if (topLevel)
        if (Canvas* canvas = Canvas::mainCanvas())
            setMasterOpacityLevel(canvas->masterOpacity());

    Pass p(*this, work);
    p.frameSize = QSizeF(frameSize);
    p.canvasRect = inCanvasRect;
    if (!newFrame)
        p.destination = toTexture;
    frameRect_.store(QRectF(QPointF(0, 0), p.frameSize));
    canvasRect_.store(inCanvasRect);

    if (topLevel) {
        // Room for the overlay grows with the names. One layer whose name has 5 characters gives 4
        // + 20 + 66 = 90 vertices and 5 + 25 + 81 = 111 indices; a null entry counts like an empty
        // name.
        qint64 vertices = 4, indices = 5;
        for (const auto& item : items) {
            const qint64 n = item ? item->layerName().size() : 0;
            vertices += 4 * n + 66;
            indices += 5 * n + 81;
        }
        // Beyond the limit no draw object is made: the pass still blends its layers, but without
        // the darkening, and the record shows a capacity of 0.
        if (vertices > 0 && vertices <= CMVMTLDrawObject::maxVertices)
            p.drawObject = CMVMTLDrawObject::createWithGeometryBufferCount(int(vertices), int(indices));
        p.summary.overlayVertexCapacity = p.drawObject ? int(vertices) : 0;
        p.summary.overlayIndexCapacity = p.drawObject ? int(indices) : 0;
    }

    // Canvas space to destination pixels, for the Core Image path.
    const QRectF& cr = inCanvasRect;
    QTransform T;
    bool useT = false;
    if (cr.width() > 0 && cr.height() > 0) {
        // The move applies before the scaling. With a canvas at (100, 0) of 960 by 540 and a frame
        // of 1920 by 1080, the point (580, 270) goes to (480, 270) and then to (960, 540). An
        // empty canvas is excluded above, as it would divide by zero.
        T = QTransform::fromTranslate(-cr.x(), -cr.y()) *
            QTransform::fromScale(p.frameSize.width() / cr.width(), p.frameSize.height() / cr.height());
        useT = !T.isIdentity();
    }

    // Going from last to first draws the bottom layer first. The index is signed on purpose: an
    // empty list starts it at -1 and the loop does not run.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const auto& item = items.at(i);
        if (!item)
            continue;
        double opacity = item->opacity();
        const QRectF crop = item->cropRect();
        // The comparisons are written as negations so that NaN, for which each of them is false,
        // also skips the layer.
        if (!item->visible() || !(opacity > 0.0) || !finiteRect(crop) || !(crop.width() > 0) || !(crop.height() > 0))
            continue;
        opacity = std::min(opacity, 1.0);
        // The frame the key was made of, when it read one: a layer hands out a copy per read.
        auto buffer = size_t(i) < work.buffers.size() && work.buffers[size_t(i)] ? std::move(work.buffers[size_t(i)])
                                                                              : item->allocAndSafelyGetBuffer();
        if (!buffer || !buffer->texture())
            continue;
        // Keeps the frame alive until its batch has been encoded, even when the layer moves on to
        // a newer one meanwhile.
        p.tmpTexArray << buffer;
        ApplyNormalizedCropToImage(buffer, crop);
        const QRectF visibleRect = buffer->srcRect();
        if (!(visibleRect.width() > 0) || !(visibleRect.height() > 0))
            continue;

        const qint64 mode = item->compMode();
        const QRectF layerRect = item->layerRect();
        const bool quad = item->glQuadFlag();
        // Four corners as x and y in turn. The mirrored rectangle (100, 50, -40, 20) gives (100,
        // 50), (60, 50), (60, 70), (100, 70), so the picture's left edge lands on the right.
        float v[8];
        if (quad) {
            item->copyQuadVerticesToArray(v);
        } else {
            // A negative width or height mirrors: the corners follow the rectangle's own origin.
            v[0] = float(layerRect.x()), v[1] = float(layerRect.y());
            v[2] = float(layerRect.x() + layerRect.width()), v[3] = float(layerRect.y());
            v[4] = float(layerRect.x() + layerRect.width()), v[5] = float(layerRect.y() + layerRect.height());
            v[6] = float(layerRect.x()), v[7] = float(layerRect.y() + layerRect.height());
        }
        // Tested after the conversion to float, since a finite double may be too large for a float
        // and turn into infinity.
        if (!std::all_of(std::begin(v), std::end(v), [](float f) { return std::isfinite(f); }))
            continue;
        // A layer placed by its quad does not use the rectangle, so an empty or broken one must
        // not hide it.
        if (!quad && (!finiteRect(layerRect) || layerRect.width() == 0.0 || layerRect.height() == 0.0))
            continue;
        // Bottom-left, bottom-right, top-right, top-left.
        const QPointF corners[4] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};

        std::shared_ptr<MSLCompRecipeStep> step;
        std::shared_ptr<CIImage> foreground;
        if (mode == CompModeKind::blendRecipe) {
            if (!p.pendingRecipe) {
                p.startRecipe();
                // A Core Image batch below has to be finished first, as the new recipe reads its
                // result as a texture.
                if (p.pendingImage) {
                    const auto cb = p.newCommandBuffer();
                    p.flushImage(cb.get());
                    Pass::commitAndWait(cb);
                }
                // The composite so far becomes the lowest step of the new recipe, at full opacity
                // over the whole canvas. From here on the recipe holds it, so working is emptied.
                if (p.working) {
                    auto base = work.newStep();
                    base->setImg(p.working);
                    base->populateVertexPositionsWithRect(p.canvasRect);
                    base->setOpacity(1.0f);
                    base->populateCompModeWithName(QStringLiteral("SourceAtop"));
                    p.pendingRecipe->steps() << base;
                    p.tmpTexArray << p.working;
                    p.working.reset();
                }
            }
            step = work.newStep();
            step->setImg(buffer);
            step->setOpacity(float(opacity));
            // A strip needs the corners in zigzag order: bottom-left, top-left, bottom-right,
            // top-right. hidesBelow reads the step's corners in this same order.
            const QPointF strip[4] = {corners[0], corners[3], corners[1], corners[2]};
            for (int k = 0; k < 4; ++k) {
                step->verts()[size_t(k)].position[0] = float(strip[k].x());
                step->verts()[size_t(k)].position[1] = float(strip[k].y());
            }
        } else if (mode == CompModeKind::coreImage || mode == CompModeKind::quartzComposer) {
            const bool qc = mode == CompModeKind::quartzComposer;
            // Flushes and copies for this layer share one command buffer, which is made only when
            // the first of them asks for it and is committed once below.
            std::shared_ptr<PLMTLCommandBuffer> lazy;
            auto lazyBuffer = [&] {
                if (!lazy)
                    lazy = p.newCommandBuffer();
                return lazy.get();
            };
            if (qc && (p.pendingImage || p.pendingRecipe)) {
                // A composition reads what is below from a shared surface.
                p.ioSurface = true;
                if (p.pendingImage)
                    p.flushImage(lazyBuffer());
                else
                    p.flushRecipe(lazyBuffer());
            }
            // Core Image needs what lies below as an image. A gathered recipe is rendered to a
            // texture first, and that texture is then wrapped and becomes the pending image.
            if (!p.pendingImage) {
                if (p.pendingRecipe) {
                    const auto cb = p.newCommandBuffer();
                    p.flushRecipe(cb.get());
                    Pass::commitAndWait(cb);
                }
                if (p.working) {
                    if (qc && !p.working->iosfc())
                        if (auto copy = _iosurfaceBackedCopyOfImage(p.working, lazyBuffer()))
                            p.working = copy;
                    if (auto image = p.ciImageOf(p.working, qc, p.ciColorSpace())) {
                        p.tmpTexArray << p.working;
                        p.pendingImage = p.overClear(image);
                    }
                    p.working.reset();
                }
            }
            if (qc && !buffer->iosfc())
                if (auto copy = _iosurfaceBackedCopyOfImage(buffer, lazyBuffer())) {
                    p.tmpTexArray << copy;
                    // From here on the layer is drawn from its copy, which holds just the visible
                    // part of the original.
                    buffer = copy;
                }
            // The copies must be complete before the images made from them are rendered in a later
            // command buffer.
            Pass::commitAndWait(lazy);
            foreground = p.ciImageOf(buffer, qc, p.ciColorSpace());
            if (!foreground)
                continue;
            if (quad) {
                if (auto filter = item->allocSafelyGetCIQuadFilter()) {
                    p.tmpFilterArray << filter;
                    filter->setImage(foreground);
                    if (auto out = filter->outputImage())
                        foreground = out;
                }
            } else {
                // Read again, because buffer may be the shared-surface copy by now. A source of
                // 640 by 480 in a layer of 320 by 240 is scaled by 0.5 both ways and then moved; a
                // negative width gives a negative factor and mirrors.
                const QRectF vr = buffer->srcRect();
                foreground = foreground->imageByApplyingTransform(
                    QTransform::fromScale(layerRect.width() / vr.width(), layerRect.height() / vr.height()) *
                    QTransform::fromTranslate(layerRect.x(), layerRect.y()));
            }
            // Quads and rectangles are both in canvas units up to here, so both need this step to
            // reach destination pixels.
            if (useT)
                foreground = foreground->imageByApplyingTransform(T);
            if (qc) {
                foreground = p.overClear(foreground);
            } else if (opacity != 1.0) {
                // A blend recipe carries the opacity in its step, but this path has to apply it to
                // the image. At exactly 1.0 the filter is left out.
                if (auto filter = item->allocSafelyGetCIOpacityFilter()) {
                    p.tmpFilterArray << filter;
                    filter->setValue(opacity, QStringLiteral("alphaNumber"));
                    filter->setImage(foreground);
                    if (auto out = filter->outputImage())
                        foreground = out;
                }
            }
        }

        if (mode == CompModeKind::blendRecipe) {
            // The mode has to be set before hidesBelow, which reads its name. When the name gives
            // no mode, the layer is left out and the steps below stay.
            if (step->populateCompModeWithName(item->glslCompName())) {
                // Steps it hides are not drawn: a picture under an opaque full-canvas layer costs
                // a whole pass of blending for nothing, and this one may then be copied in.
                if (hidesBelow(*step, *buffer, p.canvasRect))
                    p.pendingRecipe->steps().clear();
                p.pendingRecipe->steps() << step;
            }
        } else if (mode == CompModeKind::quartzComposer) {
            // No composition renders here: what is below stays pending for the next compositee.
            const auto holder = item->qcCompHolder();
            if (!holder || holder->deleted() || !holder->readyToRender())
                continue;
        } else if (mode == CompModeKind::coreImage && foreground) {
            if (p.pendingImage) {
                const auto holder = item->ciCompHolder();
                const auto filter = item->allocSafelyGetCICompositionFilterAndPopUIItems();
                // Without a holder or filter this layer is left out and the picture below stays as
                // it is.
                if (holder && filter) {
                    holder->setSize(p.frameSize);
                    p.tmpFilterArray << filter;
                    filter->setImage(p.pendingImage, QString::fromLatin1(kCIInputBackgroundImageKey));
                    filter->setImage(foreground, QString::fromLatin1(kCIInputImageKey));
                    if (auto out = filter->outputImage())
                        p.pendingImage = out;
                    p.working.reset();
                    p.pendingRecipe = nullptr;
                }
            } else {
                // The lowest layer has nothing to be combined with, so its composition filter is
                // not used and it is laid over clear instead.
                p.pendingImage = p.overClear(foreground);
            }
        }
    }

    // Black with the missing share of the master opacity: a level of 0.25 gives an alpha of 0.75.
    // It is drawn over the finished composite, so it dims all layers alike.
    if (topLevel && p.drawObject)
        p.drawObject->encodeQuad(p.canvasRect, QColor::fromRgbF(0, 0, 0, float(1.0 - masterOpacityLevel())));
    // Set only now, so that flushes inside the loop went to pool textures and just the final one
    // writes to the destination.
    p.intoDestination = true;
    std::shared_ptr<PLMTLCommandBuffer> own;
    PLMTLCommandBuffer* cb = inCommandBuffer.get();
    // With the caller's command buffer the pass only encodes, and the pixels exist once the caller
    // has committed it. With its own, the pass waits for the result before it returns.
    if (!cb) {
        own = p.newCommandBuffer();
        cb = own.get();
    }
    // A pass whose whole picture is one layer's, copied texel for texel with nothing drawn over
    // it, shows that picture itself when the caller lets it: a copy of it would cost a pass over
    // every texel for the very same pixels. Not a frame without a timestamp whose producer did not
    // say it draws it once: it may be redrawn in place while the composite is still shown.
    // Decided before a texture is taken for the frame: a pass that shows the picture takes none.
    const bool recipeAlone = newFrame && p.pendingRecipe && !p.drawObject && !spriteManager;
    auto sole = recipeAlone ? mslCompScene_->soleCopiedPicture(p.pendingRecipe, p.canvasRect, frameSize,
                                                               PLMTLPixelFormat::BGRA8Unorm)
                            : nullptr;
    if (sole && !sole->hasTimestamp() && !sole->drawnOnce())
        sole.reset();
    if (!sole && newFrame) {
        // A pass the CPU blends writes every byte itself: in a window's byte order, as cheaply,
        // so that the software renderer draws the frame into an output window on its fast path.
        const bool bgra = recipeAlone && mslCompScene_->blendsOnCPU(p.pendingRecipe, p.canvasRect, frameSize,
                                                                    PLMTLPixelFormat::BGRA8Unorm);
        p.destination = bgra ? pool->bgraStoredTexSized(p.frameSize) : pool->bgra8TexSized(p.frameSize);
        if (!p.destination || !p.destination->texture()) {
            // The last key was already given up above, so after this failure the next check asks
            // for a new blend.
            PLLogRepeats::shared().log("ERR: prereqs not met, %s", kPassName);
            return false;
        }
    }
    const std::shared_ptr<PLMTLTextureImage>& destination = p.destination;
    if (sole) {
        p.summary.recipeSizes.push_back(int(p.pendingRecipe->steps().size()));
        for (const auto& step : p.pendingRecipe->steps())
            p.summary.stepNames.push_back(step->compModeName());
        ++p.summary.shownPictures;
        // An image of its own: the frame is stamped, and a reader of the layer's picture or of an
        // earlier frame sees no field of its change.
        newFrame->image = sole->copy();
        p.pendingRecipe = nullptr;
    } else if (p.pendingImage) {
        p.flushImage(cb);
        p.drawOverlay(cb, spriteManager.get());
    } else if (p.pendingRecipe) {
        p.flushRecipe(cb);
        p.drawOverlay(cb, spriteManager.get());
    } else if (p.working) {
        // Nothing is pending but an earlier flush left a texture, which is carried into the
        // destination through Core Image.
        if (auto image = p.ciImageOf(p.working, false, p.ciColorSpace())) {
            p.tmpTexArray << p.working;
            p.pendingImage = p.overClear(image);
        }
        p.flushImage(cb);
        p.drawOverlay(cb, spriteManager.get());
    } else {
        // No layer left anything to draw. The destination is still written, so that it does not
        // keep its earlier contents.
        mslCompScene_->renderBlackFrameToTexture(destination, cb);
        p.summary.blackFrame = true;
        // Handles stay on the output over a picture with nothing to show.
        p.working = destination;
        p.drawOverlay(cb, spriteManager.get());
    }
    if (newFrame && !sole)
        newFrame->image = destination;
    if (own)
        Pass::commitAndWait(own);
    // Swapping passes the filled buffers over without copying. The older record that comes back is
    // cleared when the next pass starts.
    std::swap(lastRecord_, work.record);
    // The last pass to end decides, as each pass's inputs once did: an outer pass that cannot be
    // keyed leaves no key of a pass nested in it.
    if (keyed)
        std::swap(lastKey_, work.key);
    haveLastKey_ = keyed;
    return true;
}

// Runs the pass with a place for its picture and wraps the result in a frame. A refused pass gives
// null, so callers must be ready for no frame at all.
template <class RenderInto>
std::shared_ptr<PLFrame> Compositor::frameFromPass(const RenderInto& pass, const QSizeF& frameSize)
{
    NewFrame made{frameSize, nullptr};
    if (!pass(&made) || !made.image) {
        PLLogRepeats::shared().log("ERR: unable to composite, %s", kFrameName);
        return nullptr;
    }
    // Each composite is a new source frame: taps and duplicate tests tell frames apart by time.
    if (const auto pool = PLMTLPool::global())
        pool->timestampThis(made.image);
    return PLFrame::createWithTexture(std::move(made.image));
}

// The canvas rectangle starts at the origin with the frame's own size, so for a size in whole
// numbers one canvas unit is one pixel.
std::shared_ptr<PLFrame> Compositor::allocAndRenderFrameForCompositeeProtocolArray(
    const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
    const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
    const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    return frameFromPass(
        [&](NewFrame* made) {
            return renderMembers(array, array != nullptr, QRectF(QPointF(0, 0), frameSize), nullptr, spriteManager,
                                 inCommandBuffer, made);
        },
        frameSize);
}

std::shared_ptr<PLFrame> Compositor::allocAndRenderFrameForCompositeeProtocolArray(
    const CanvasPassLayers& layers, const QSizeF& frameSize,
    const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
    const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    return frameFromPass(
        [&](NewFrame* made) {
            // A reference to a list cannot be missing, hence the constant true; an empty list
            // gives a black frame.
            return renderMembers(layers, true, QRectF(QPointF(0, 0), frameSize), nullptr, spriteManager,
                                 inCommandBuffer, made);
        },
        frameSize);
}

std::shared_ptr<PLFrame> Compositor::allocAndRenderFrameForCompositeeProtocolArray(
    const std::shared_ptr<CompositeeProtocolArray>& array, const QSizeF& frameSize,
    const std::shared_ptr<LayerGroupSpriteManager>& spriteManager,
    const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    return frameFromPass(
        [&](NewFrame* made) {
            return renderMembers(array, array != nullptr, QRectF(QPointF(0, 0), frameSize), nullptr, spriteManager,
                                 inCommandBuffer, made);
        },
        frameSize);
}

// Encodes a copy of the visible part of image into an IOSurface-backed pool texture. The pixels
// are there only once cb has completed. On null the callers keep using the original image.
std::shared_ptr<PLMTLTextureImage> Compositor::_iosurfaceBackedCopyOfImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                                           PLMTLCommandBuffer* cb)
{
    if (!image || !copierScene_ || !cb)
        return nullptr;
    const auto pool = PLMTLPool::global();
    auto copy = pool ? pool->bgra8IOSurfaceBackedTexSized(image->srcRect().size()) : nullptr;
    if (!copy)
        return nullptr;
    if (!copierScene_->copyImg(image, copy, true, 4, cb))
        return nullptr;
    // The texture was sized to the visible part alone, so the copy shows all of itself, and it
    // carries no flip of its own.
    copy->setSrcRect(QRectF(0, 0, copy->width(), copy->height()));
    copy->setFlipH(false);
    copy->setFlipV(false);
    return copy;
}
