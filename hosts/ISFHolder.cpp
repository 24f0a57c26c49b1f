/*
 * Runs an ISF shader as a frame generator or a frame effect, with a UI builder holding items for
 * the shader's inputs. Loading a file rebuilds the items from the scene's inputs; a render pass
 * then moves the values of triggered items into the scene, adds the live tap images and draws into
 * a pool texture. Paths that may wait take renderLock_ first and then spin on the rendering_ flag,
 * while the two render entries only try the flag and skip the pass when it is taken. Helpers whose
 * names start with an underscore expect the flag to be held already.
 */
#include "hosts/ISFHolder.h"

#include "app/canvas/PLFrame.h"
#include "hosts/GeneratorHolder.h"
#include "hosts/HolderBuilderItems.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFMSLScene.h"
#include "ui/builder/models/DMXReceiverElement.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "control/routing/PLTapReceive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A menu of whole numbers from a shader's MIN to MAX is bounded: a header asking for billions of
// entries gets the first ones only.
constexpr qint64 kMaxNumericMenuItems = 4096;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
qint32 toInt32(qint64 v)
{
    return static_cast<qint32>(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// A difference on one axis is enough. Item creation, the push to the scene and the loading of
// plain snapshots all ask this same question, and they must agree: with a range the item's point
// is normalised, without one it is in pixels.
bool hasPointRange(const ISFAttr& a)
{
    const QPointF lo = a.minVal.point2DVal(), hi = a.maxVal.point2DVal();
    return lo.x() != hi.x() || lo.y() != hi.y();
}

// Rounds to whole pixels between 1 and the largest 2D texture side, so 640.4 x 0.6 would give 640
// x 1. The callers test usableSize first, because a NaN would pass through the clamp.
QSize renderSizeOf(const QSizeF& s)
{
    const double cap = RenderProperties::global().max2DTextureSize();
    return QSize(static_cast<int>(std::lround(std::clamp(s.width(), 1.0, cap))),
                 static_cast<int>(std::lround(std::clamp(s.height(), 1.0, cap))));
}

// Looks up by tag and not by title, since the tag is the value the shader receives.
qint64 indexOfTag(const PopUpButtonUIObject& popUp, qint64 tag)
{
    return HolderBuilderItems::indexOfMenuItem(popUp, [tag](const PLMenuItemRep& item) { return item.tag() == tag; });
}

// Fills the menu so that each entry's tag is the number sent to the shader; the title is for
// display.
void fillMenu(PopUpButtonUIObject& popUp, const ISFAttr& a)
{
    popUp.removeAllItems();
    auto add = [&popUp](const QString& title, qint64 tag) {
        auto item = PLMenuItemRep::createWithTitle(title);
        item->setTag(tag);
        popUp.addItem(item);
    };
    // Labels count only if they pair one to one with the values. With three labels and two values
    // the menu falls back to the plain numbers from MIN to MAX.
    if (!a.labelArray.isEmpty() && a.labelArray.size() == a.valArray.size()) {
        for (qsizetype i = 0; i < a.labelArray.size(); ++i)
            add(a.labelArray.at(i), a.valArray.at(i).longValue());
    } else {
        // Both ends are brought into 32 bits before the sum below, which therefore cannot overflow
        // 64 bits. MIN 10 with MAX 7 lists 7, 8, 9, 10; MIN 0 with MAX 1000000 stops at 4095.
        const qint64 lo = toInt32(a.minVal.longValue()), hi = toInt32(a.maxVal.longValue());
        const qint64 from = std::min(lo, hi), to = std::min(std::max(lo, hi), from + kMaxNumericMenuItems - 1);
        for (qint64 n = from; n <= to; ++n)
            add(QString::number(n), n);
    }
    // A current value that no entry carries selects nothing here.
    const qint64 at = indexOfTag(popUp, toInt32(a.currentVal.longValue()));
    if (at >= 0)
        popUp.selectItemAtIndex(at, false);
}

// Makes the builder item of one input; an input of another type, or one whose key the builder
// refuses, gets none.
void createItemForInput(UIBuilder& builder, const ISFAttr& a, const QSize& renderSize)
{
    const QString& key = a.name;
    const bool labelled = !a.label.isEmpty();
    switch (a.type) {
    case ISFValType::Event:
    case ISFValType::Bool: {
        const auto item = a.type == ISFValType::Event ? builder.createMomentaryButtonForKey(key) : builder.createButtonForKey(key);
        if (!item)
            return;
        if (labelled) {
            item->button()->setTitle(a.label);
            item->button()->setTitle2(a.label);
        }
        // An event has no state to show, so only a Bool takes over the scene's current value.
        if (a.type == ISFValType::Bool)
            item->button()->setBoolValue(a.currentVal.boolValue(), false);
        return;
    }
    case ISFValType::Long:
        if (const auto e = builder.createPopUpElementForKey(key)) {
            if (labelled)
                e->setTitle(a.label);
            fillMenu(*e->popUpButton(), a);
        }
        return;
    case ISFValType::Float:
        if (const auto item = builder.createSliderForKey(key)) {
            const auto slider = item->slider();
            if (labelled)
                slider->setSliderName(a.label);
            // A missing bound falls back on its own: MIN 0.25 without a MAX gives 0.25 to 1.
            slider->setMinRange(a.minVal.isNull() ? 0.0 : a.minVal.doubleValue());
            slider->setMaxRange(a.maxVal.isNull() ? 1.0 : a.maxVal.doubleValue());
            // A header may give MIN above MAX, and std::clamp is undefined when its low bound is
            // the higher one. MIN 1, MAX 0 and a current value of 1.5 give 1.
            const double lo = std::min(slider->minRange(), slider->maxRange());
            const double hi = std::max(slider->minRange(), slider->maxRange());
            slider->setValueWithRangedValue(std::clamp(a.currentVal.doubleValue(), lo, hi), false);
        }
        return;
    case ISFValType::Point2D:
        if (const auto e = builder.createPositionElementForKey(key)) {
            if (labelled)
                e->setTitle(a.label);
            const QPointF def = a.defaultVal.point2DVal();
            if (hasPointRange(a)) {
                // Normalises the default into the range; _popUIItemsToFilter does the reverse. A
                // default of (5, 2) in (0, 0) to (10, 8) becomes (0.5, 0.25). The test on each
                // axis also avoids a division by zero.
                const QPointF lo = a.minVal.point2DVal(), hi = a.maxVal.point2DVal();
                // One axis without a range sits in the middle of it.
                e->setPoint(QPointF(hi.x() != lo.x() ? (def.x() - lo.x()) / (hi.x() - lo.x()) : 0.5,
                                    hi.y() != lo.y() ? (def.y() - lo.y()) / (hi.y() - lo.y()) : 0.5));
            } else {
                // The render size goes in before the point, so that the pixels are set against the
                // size the scene renders at.
                e->setSize(QSizeF(renderSize));
                e->setPointInPixels(def);
            }
        }
        return;
    case ISFValType::Color:
        if (const auto e = builder.createColorElementRGBForKey(key)) {
            if (labelled)
                e->setTitle(a.label);
            // Without colour components the item keeps the colour it was made with.
            if (const double* c = a.currentVal.colorValuePointer())
                e->setRawRGBColor(c[0], c[1], c[2], c[3]);
        }
        return;
    // These inputs get no value here. Their images reach the scene during a render pass, through
    // _pushDedicatedInputs or, for a DMX universe, _pushDMXUniverse.
    case ISFValType::Image:
    case ISFValType::Audio:
    case ISFValType::AudioFFT: {
        std::shared_ptr<ElementBox> e;
        // An image named as a DMX universe is that universe, one pixel per channel.
        if (a.type == ISFValType::Image && denotesDMXUniverseInput(key))
            e = builder.createDMXReceiverElementForKey(key);
        else if (a.type == ISFValType::Image)
            e = builder.createTapElementForKey(key);
        else if (a.type == ISFValType::Audio)
            e = builder.createAudioElementForKey(key);
        else
            e = builder.createAudioFFTElementForKey(key);
        if (e && labelled)
            e->setTitle(a.label);
        return;
    }
    default: return;
    }
}

// Holds a holder's render flag for a path that may wait, under its render lock: a generator
// render that has it gives it back within its frame.
class RenderFlagHold {
public:
    // Call it with renderLock_ held, so that waiting paths queue on the mutex and at most one of
    // them spins here. It is not re-entrant: a thread that already has the flag would spin
    // forever.
    explicit RenderFlagHold(std::atomic<bool>& flag) : flag_(flag)
    {
        // An exchange that returns true means another thread has the flag. The acquire pairs with
        // the release store on giving it back, so what the last owner wrote to the scene is
        // visible here.
        while (flag_.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~RenderFlagHold() { flag_.store(false, std::memory_order_release); }
    // A copy would give the flag back a second time, possibly while another thread owns it.
    RenderFlagHold(const RenderFlagHold&) = delete;
    RenderFlagHold& operator=(const RenderFlagHold&) = delete;

private:
    std::atomic<bool>& flag_;
};

// Gives back a render flag that a real-time entry took with one try.
class RenderFlagTaken {
public:
    // Takes nothing itself: build it only after an exchange that returned false, or its destructor
    // releases a flag that someone else holds.
    explicit RenderFlagTaken(std::atomic<bool>& flag) : flag_(flag) {}
    ~RenderFlagTaken() { flag_.store(false, std::memory_order_release); }
    RenderFlagTaken(const RenderFlagTaken&) = delete;
    RenderFlagTaken& operator=(const RenderFlagTaken&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

// Gives null for an unusable size or without a GPU device. An empty path still gives a holder,
// with a scene that has loaded nothing, and a shader that does not compile gives one whose panel
// shows the error.
std::shared_ptr<ISFHolder> ISFHolder::createWithFile(const QString& path, const QSizeF& size)
{
    static const char* method = "-[ISFHolder initWithFile:sized:]";
    const auto device = RenderProperties::global().device();
    if (!GeneratorHolder::usableSize(size) || !device) {
        GeneratorHolder::logBail(method);
        return nullptr;
    }
    auto holder = std::make_shared<ISFHolder>();
    holder->mslScene_ = std::make_shared<ISFMSLScene>(device);
    if (!path.isEmpty())
        holder->mslScene_->loadURL(path);
    // Comes after the load, because the items are made from the inputs the scene has read.
    holder->populateUIBuilder();
    return holder;
}

ISFHolder::ISFHolder()
    : uiBuilder_(UIBuilder::create()), prohibitedItemNames_(std::make_shared<MutLockArray<QString>>())
{
    // The size items are made at until a view gives the builder its own.
    uiBuilder_->setFrameSize(QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
}

// Retires the holder if its owner did not, so the builder is told in either case.
ISFHolder::~ISFHolder()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString ISFHolder::description() const
{
    const auto s = mslScene_;
    return QStringLiteral("<ISFHolder %1>").arg(s ? s->url() : QString());
}

void ISFHolder::useFile(const QString& path, bool resetTimer)
{
    if (deleted() || !mslScene_)
        return;
    // Mutex first, then flag, as in the other waiting paths. While both are held, the render
    // entries give up their passes instead of drawing a half-loaded scene.
    std::lock_guard<std::mutex> guard(renderLock_);
    const RenderFlagHold hold(rendering_);
    {
        // The old shader's effect input must not survive: _populateUIBuilder picks a new one only
        // while this name is empty.
        std::lock_guard<std::mutex> ro(readonlyLock_);
        fxInputImagePortName_.clear();
    }
    uiBuilder_->clearInterface();
    mslScene_->loadURL(path, resetTimer);
    // The variant without locking, since renderLock_ is not recursive and populateUIBuilder would
    // lock it again.
    _populateUIBuilder();
}

void ISFHolder::populateUIBuilder()
{
    std::lock_guard<std::mutex> guard(renderLock_);
    const RenderFlagHold hold(rendering_);
    _populateUIBuilder();
}

// Expects renderLock_ and the flag to be held. Rebuilds the items from nothing, so it can run
// again for the same shader, for instance after the prohibited names have changed.
void ISFHolder::_populateUIBuilder()
{
    if (deleted() || !mslScene_)
        return;
    uiBuilder_->clearInterface();
    const QSize renderSize = mslScene_->renderSize();
    const QList<ISFAttr> inputs = mslScene_->inputs();
    const QList<QString> prohibited = prohibitedItemNames_->lockCreateArrayCopy();

    if (mslScene_->compilerError()) {
        if (auto element = uiBuilder_->createISFCompilerErrorElement()) {
            element->setTitle(QStringLiteral("ISF Error"));
            element->setFailedAssetURL(mslScene_->url());
            element->setErrorMessage(mslScene_->compilerErrorLog());
        }
    } else {
        for (const ISFAttr& a : inputs) {
            if (prohibited.contains(a.name))
                continue;
            if (a.type == ISFValType::Image) {
                std::lock_guard<std::mutex> ro(readonlyLock_);
                // The first image input with a primary-input name becomes the port that
                // applyFilterToFrame feeds, and gets no item. A second one with such a name is
                // treated as an ordinary image input and does get an item.
                if (fxInputImagePortName_.isEmpty() && denotesFXPrimaryInput(a.name)) {
                    fxInputImagePortName_ = a.name;
                    continue;
                }
                // On a rebuild without a new file the port name is still set, so its input is
                // recognised here and left out again.
                if (fxInputImagePortName_ == a.name)
                    continue;
            }
            createItemForInput(*uiBuilder_, a, renderSize);
        }
    }
    if (!deleted()) {
        uiBuilder_->autoPositionInterface();
        uiBuilder_->setNeedsDisplay();
    }
}

// Waits for neither renderLock_ nor the flag: applyFilterToFrame calls this while it holds the
// flag, and a RenderFlagHold here would never return.
void ISFHolder::setSize(const QSizeF& size)
{
    if (deleted() || !mslScene_ || !GeneratorHolder::usableSize(size))
        return;
    const QSize s = renderSizeOf(size);
    // Compared after rounding, so going from 640 to 640.3 changes nothing and does not bang the
    // items.
    if (s == mslScene_->renderSize())
        return;
    mslScene_->setRenderSize(s);
    // The bang marks the values as triggered again, so that the next pass pushes points in pixels
    // that match the new size.
    HolderBuilderItems::resizeAndBangItems(*uiBuilder_, QSizeF(s));
}

// Moves waiting item values into the scene without rendering; it may wait for a pass in progress.
void ISFHolder::popUIItemsToFilter()
{
    std::lock_guard<std::mutex> guard(renderLock_);
    const RenderFlagHold hold(rendering_);
    _popUIItemsToFilter();
}

void ISFHolder::_renderSceneInto(PLFrame& frame, const QSizeF& size, PLMTLCommandBuffer* commandBuffer)
{
    auto pool = PLMTLPool::global();
    const bool ioSurface = renderToIOSurface_.load(std::memory_order_relaxed);
    // For an effect, the frame's present texture may be an input of this very draw, so the result
    // goes into another one. If the pool gives none, the frame keeps the texture it came with,
    // which is null for a generator's new frame.
    auto tex = pool ? (ioSurface ? pool->bgra8IOSurfaceBackedTexSized(size) : pool->bgra8TexSized(size)) : nullptr;
    mslScene_->renderToTexture(tex, commandBuffer);
    if (tex) {
        tex->setDrawnOnce(true);   // a new pool texture each frame, never drawn into again
        frame.setTexture(tex);
    }
}

// Call with the flag held. An input whose item was not triggered is not touched and keeps its
// value in the scene.
void ISFHolder::_popUIItemsToFilter()
{
    if (!uiBuilder_->hasTriggeredItems())
        return;
    // Taking empties the list, so a trigger is pushed once; one that arrives after this waits for
    // the next pass.
    const auto used = uiBuilder_->takeTriggeredItems();
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        const QString& key = it.key();
        UIBuilderItem* item = it.value().get();
        if (auto* slider = dynamic_cast<UIBuilderSliderItem*>(item)) {
            mslScene_->setValue(ISFMSLSceneVal::createWithFloat(slider->slider()->rangedValue()), key);
        } else if (auto* button = dynamic_cast<UIBuilderButtonItem*>(item)) {
            const auto b = button->button();
            // Type 0 is the momentary button: it sends an event, which carries no on or off state.
            mslScene_->setValue(b->buttonType() == 0 ? ISFMSLSceneVal::createWithEvent()
                                                     : ISFMSLSceneVal::createWithBool(b->boolValue()),
                                key);
        } else if (auto* popUp = dynamic_cast<PopUpElement*>(item)) {
            // With nothing selected no value is sent, and the scene keeps the one it had.
            if (const auto p = popUp->popUpButton())
                if (const auto chosen = p->selectedItem())
                    mslScene_->setValue(ISFMSLSceneVal::createWithLong(chosen->tag()), key);
        } else if (auto* position = dynamic_cast<PositionElement*>(item)) {
            // The bounds come from the scene, since the item knows only its normalised point. In a
            // range of (0, 0) to (10, 8) the point (0.5, 0.25) is sent as (5, 2).
            const ISFAttr a = mslScene_->inputNamed(key);
            if (hasPointRange(a)) {
                const QPointF lo = a.minVal.point2DVal(), hi = a.maxVal.point2DVal(), p = position->point();
                mslScene_->setValue(ISFMSLSceneVal::createWithPoint2D(QPointF(lo.x() + (hi.x() - lo.x()) * p.x(),
                                                                              lo.y() + (hi.y() - lo.y()) * p.y())),
                                    key);
            } else {
                mslScene_->setValue(ISFMSLSceneVal::createWithPoint2D(position->pointInPixels()), key);
            }
        } else if (auto* colour = dynamic_cast<ColorElementRGB*>(item)) {
            const auto c = colour->rgbaColor();
            mslScene_->setValue(ISFMSLSceneVal::createWithColorVals(c.data()), key);
        } else if (auto* dmx = dynamic_cast<DMXReceiverElement*>(item)) {
            _pushDMXUniverse(*dmx, key);
        }
        // Taps and audio inputs are pushed from the side lists.
    }
}

void ISFHolder::_pushDMXUniverse(const DMXReceiverElement& element, const QString& key)
{
    // Without a universe the input reads black.
    if (!element.readChannels(dmxBytes_))
        dmxBytes_.fill(0);
    // One image is kept per input and rewritten on later pushes. If the pool gave none, the entry
    // stays null and the next push tries again.
    auto& image = dmxImages_[key];
    if (!image) {
        const auto pool = PLMTLPool::global();
        image = pool ? pool->rgba8TexSized(QSizeF(DMXReceiverElement::kChannelCount, 1)) : nullptr;
        if (!image)
            return;
    }
    // Spreads a channel over one opaque grey pixel: 128 becomes 128, 128, 128, 255. The shader can
    // thus read the channel from red, green or blue.
    for (size_t i = 0; i < dmxBytes_.size(); ++i) {
        const std::uint8_t v = dmxBytes_[i];
        dmxPixels_[i * 4] = v;
        dmxPixels_[i * 4 + 1] = v;
        dmxPixels_[i * 4 + 2] = v;
        dmxPixels_[i * 4 + 3] = 255;
    }
    if (const auto tex = image->texture())
        tex->replaceRegion(QRect(0, 0, DMXReceiverElement::kChannelCount, 1), 0, dmxPixels_.data(),
                           qsizetype(DMXReceiverElement::kChannelCount) * 4);
    mslScene_->setValue(ISFMSLSceneVal::createWithTextureImage(image), key);
}

// Runs in every pass that renders, not on a trigger, because a receiver can have a new frame
// without its item changing. The fallback is the effect's incoming picture; the generator entry
// passes null, and a tap without a frame then leaves its input as it was.
void ISFHolder::_pushDedicatedInputs(const std::shared_ptr<PLMTLTextureImage>& fallback)
{
    const auto push = [this, &fallback](const UIBuilderItemLists::ItemList& list) {
        for (const auto& item : list) {
            const auto* tap = dynamic_cast<const TapElement*>(item.get());
            const auto receiver = tap ? tap->receiver() : nullptr;
            // Audio taps are left out of the fallback below: a picture is no substitute for sound
            // data.
            if (auto frame = receiver ? receiver->allocAndSafelyGetBuffer() : nullptr)
                mslScene_->setValue(ISFMSLSceneVal::createWithTextureImage(std::move(frame)), tap->key());
            else if (tap && fallback && !dynamic_cast<const AudioTapElement*>(tap))
                mslScene_->setValue(ISFMSLSceneVal::createWithTextureImage(fallback), tap->key());
        }
    };
    // Looked at in place: a pass neither locks the lists nor copies them.
    if (const auto taps = uiBuilder_->lookAtDedTapInputs())
        push(*taps);
    if (const auto audioTaps = uiBuilder_->lookAtDedAudioTapInputs())
        push(*audioTaps);
}

// Gives null when the holder is deleted or busy, the size is unusable, or no command buffer can be
// had. Callers must expect a missing frame as a normal result.
std::shared_ptr<PLFrame> ISFHolder::allocAndRenderFrameSized(const QSizeF& size,
                                                             const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (deleted() || !mslScene_ || !GeneratorHolder::usableSize(size))
        return nullptr;
    // Only tried: busy loading or building, this pass gets no frame. Deleted is looked at again
    // under the flag, which the teardown sets it under.
    if (rendering_.exchange(true, std::memory_order_acquire))
        return nullptr;
    std::shared_ptr<PLFrame> frame;
    std::shared_ptr<PLMTLCommandBuffer> cb = commandBuffer;
    // A command buffer made here is committed here; one passed in stays the caller's to commit.
    const bool own = !cb;
    if (!deleted()) {
        if (own) {
            const auto queue = RenderProperties::global().renderQueue();
            cb = queue ? queue->commandBuffer() : nullptr;
        }
        if (cb) {
            frame = PLFrame::createWithTexture(nullptr);
            // Tap images and item values go in before the draw, so that this frame already shows
            // them.
            _pushDedicatedInputs(nullptr);
            _popUIItemsToFilter();
            _renderSceneInto(*frame, QSizeF(renderSizeOf(size)), cb.get());
        }
    }
    // Given back before the commit, which touches only local objects, so the next pass or a
    // waiting load can start sooner.
    rendering_.store(false, std::memory_order_release);
    if (own && frame)
        cb->commit();
    return frame;
}

// Replaces the texture inside the given frame. On each early return the frame keeps its own
// texture, so the picture passes through unfiltered.
void ISFHolder::applyFilterToFrame(const std::shared_ptr<PLFrame>& frame,
                                   const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (!frame || deleted() || !mslScene_) {
        PLLog("\t\terr: bailing, %s", "-[ISFHolder applyFilterToFrame:inCommandBuffer:]");
        return;
    }
    const auto input = frame->texture();
    if (!input)
        return;
    // Only tried, as the generator entry does: busy loading or building, the frame goes on as it
    // came for this pass.
    if (rendering_.exchange(true, std::memory_order_acquire))
        return;
    const RenderFlagTaken taken(rendering_);
    // Looked at again under the flag: prepareToBeDeleted sets deleted_ while holding it, so a
    // false here stays false until this pass ends.
    if (deleted())
        return;
    std::shared_ptr<PLMTLCommandBuffer> cb = commandBuffer;
    const bool own = !cb;
    if (own) {
        const auto queue = RenderProperties::global().renderQueue();
        cb = queue ? queue->commandBuffer() : nullptr;
        if (!cb)
            return;
    }
    // The used part of the texture sets the size, not the whole texture. A size that is not usable
    // leaves the scene at its former one.
    const QSizeF size = input->srcRect().size();
    // Must precede _popUIItemsToFilter below: a resize bangs the items, and their values for the
    // new size are then pushed in this same pass.
    if (GeneratorHolder::usableSize(size) && renderSizeOf(size) != mslScene_->renderSize())
        setSize(size);
    // Written only under the flag, which this holds: read without readonlyLock_.
    if (!fxInputImagePortName_.isEmpty())
        mslScene_->setValue(ISFMSLSceneVal::createWithTextureImage(input), fxInputImagePortName_);
    _pushDedicatedInputs(input);
    _popUIItemsToFilter();
    _renderSceneInto(*frame, mslScene_->renderSize(), cb.get());
    if (own)
        cb->commit();
}

// Leans towards true: a busy holder, a waiting trigger or any dedicated tap counts as a reason to
// draw, since a tap's frame can change without a trigger. It does not take the flag, so the answer
// holds only for the moment.
bool ISFHolder::wouldRedrawSameInput() const
{
    if (deleted() || !mslScene_)
        return false;
    if (rendering_.load(std::memory_order_acquire) || uiBuilder_->hasTriggeredItems())
        return true;
    const auto taps = uiBuilder_->lookAtDedTapInputs();
    const auto audioTaps = uiBuilder_->lookAtDedAudioTapInputs();
    if ((taps && !taps->isEmpty()) || (audioTaps && !audioTaps->isEmpty()))
        return true;
    return mslScene_->wouldRenderAnew();
}

std::shared_ptr<ISFMSLScene> ISFHolder::scene() const
{
    return mslScene_;   // set once, before the holder is shared
}

QString ISFHolder::fxInputImagePortName() const
{
    // Other threads may ask while a load rewrites the string; a QString being assigned cannot be
    // read without a lock.
    std::lock_guard<std::mutex> guard(readonlyLock_);
    return fxInputImagePortName_;
}

bool ISFHolder::renderToIOSurface() const
{
    return renderToIOSurface_.load(std::memory_order_relaxed);
}

void ISFHolder::setRenderToIOSurface(bool on)
{
    // Relaxed is enough, since no other data is published through this switch. The next texture
    // taken from the pool follows it.
    renderToIOSurface_.store(on, std::memory_order_relaxed);
}

void ISFHolder::setUIItemDescription(const QString& description)
{
    if (!deleted())
        uiBuilder_->setUIItemDescription(description);
}

// Empty when the holder is deleted or the builder has no items.
QVariantMap ISFHolder::createUISnapshot() const
{
    if (deleted() || uiBuilder_->itemCount() == 0)
        return {};
    return uiBuilder_->createSnapshot();
}

// Takes both stored forms: the builder's own goes to the builder whole, while plain values are
// fitted to the present items one at a time. In the plain form a key without an item is passed
// over silently, and a value that does not fit is logged and dropped without stopping the rest.
void ISFHolder::loadUISnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (!GeneratorHolder::isPlainValueSnapshot(snapshot, {UIBuilder::kGridModeKey, UIBuilder::kGridSizeKey})) {
        uiBuilder_->loadSnapshot(snapshot);
        return;
    }
    const auto scene = mslScene_;
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        const auto item = uiBuilder_->elementForKey(it.key());
        if (!item)
            continue;
        const QVariant& v = it.value();
        bool taken = false;
        if (auto* button = dynamic_cast<UIBuilderButtonItem*>(item.get())) {
            // A momentary button has no state to restore, so a value stored for one counts as not
            // fitting.
            if (button->button()->buttonType() != 0 && v.typeId() == QMetaType::Bool) {
                button->button()->setBoolValue(v.toBool(), true);
                taken = true;
            }
        } else if (auto* popUp = dynamic_cast<PopUpElement*>(item.get())) {
            const auto d = GeneratorHolder::finiteNumber(v);
            const auto p = popUp->popUpButton();
            // Accepts whole numbers only, 3.0 but not 3.5. The bound lies below 2^53, where a
            // double still holds whole numbers exactly, and keeps the cast to 64 bits defined.
            if (p && d && *d == std::trunc(*d) && std::abs(*d) < 9.0e15) {
                const qint64 at = indexOfTag(*p, static_cast<qint64>(*d));
                if (at >= 0) {
                    p->selectItemAtIndex(at, true);
                    taken = true;
                }
            }
        } else if (auto* slider = dynamic_cast<UIBuilderSliderItem*>(item.get())) {
            if (const auto d = GeneratorHolder::finiteNumber(v)) {
                const auto s = slider->slider();
                // Ordered for std::clamp, as the range may run downwards. A stored 12 on a slider
                // from 0 to 10 comes back as 10.
                const double lo = std::min(s->minRange(), s->maxRange()), hi = std::max(s->minRange(), s->maxRange());
                s->setValueWithRangedValue(std::clamp(*d, lo, hi), true);
                taken = true;
            }
        } else if (auto* position = dynamic_cast<PositionElement*>(item.get())) {
            // The four numbers are the normalised x and y, then x and y in pixels. From 0.5, 0.25,
            // 320, 120 a ranged input takes (0.5, 0.25) and any other takes (320, 120).
            if (const auto p = GeneratorHolder::finiteNumbers(v, 4)) {
                // A ranged input kept its normalised point, the others their pixels.
                if (scene && hasPointRange(scene->inputNamed(it.key())))
                    position->setPoint(QPointF(p->at(0), p->at(1)));
                else
                    position->setPointInPixels(QPointF(p->at(2), p->at(3)));
                // Triggers the item, so that the next pass sends the restored point to the scene.
                position->bang();
                taken = true;
            }
        } else if (auto* colour = dynamic_cast<ColorElementRGB*>(item.get())) {
            if (const auto c = GeneratorHolder::finiteNumbers(v, 4)) {
                colour->setRawRGBColor(c->at(0), c->at(1), c->at(2), c->at(3));
                taken = true;
            }
        }
        if (!taken)
            PLLog("ISFHolder: the stored value of \"%s\" does not fit its item, dropped", qPrintable(it.key()));
    }
}

// A repeated call returns at once. Never call it from a thread that holds renderLock_ or the flag,
// as it waits for both.
void ISFHolder::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The builder is retired before the wait, so it is already told while a last render finishes.
    uiBuilder_->prepareToBeDeleted();
    // A render in progress ends first; none starts after.
    std::lock_guard<std::mutex> wait(renderLock_);
    const RenderFlagHold hold(rendering_);
    // Set under the flag, so a render entry that wins the flag afterwards sees it and draws
    // nothing.
    deleted_.store(true);
}
