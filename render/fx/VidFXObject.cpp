/*
 * Runs an effect's engine over the frame of a pass and mixes the result with the untouched input
 * by the wet/dry amount. A pass enters _processFrame, which records the settings it ran with,
 * calls the engine, and for a partial amount lets the compositor draw output over input into a new
 * texture. The on/off button, slider and blend menu made in awakeFromNib change those settings
 * through their actions, possibly while a frame is in progress, so the amount is read once for the
 * mix. wouldRedrawSameInput compares the recorded settings with the present ones to tell whether
 * an unchanged picture needs another pass. prepareToBeDeleted takes down compositor, controls and
 * panel.
 */
#include "render/fx/VidFXObject.h"

#include "app/canvas/PLFrame.h"
#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/fx/VidFXChain.h"
#include "render/layers/CompModeButtonController.h"
#include "render/layers/Compositee.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerFXChain.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/controls/models/CIQCWarning.h"

#include <algorithm>
#include <utility>

namespace {

// createSnapshot writes these names and loadSnapshot reads them, so after a rename values saved
// under the old name are ignored.
const QString kResourcePathKey = QStringLiteral("resourcePath");
const QString kEnableButtonKey = QStringLiteral("enableButton");
const QString kWetDrySliderKey = QStringLiteral("wetDrySlider");
const QString kCompModeButtonKey = QStringLiteral("compModeButton");

// "/a/b/Blur.fs" gives "Blur.fs"; a path without a slash comes back whole.
QString lastPathComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// 1.4 becomes 1.0 and -0.2 becomes 0.0, but NaN comes through unchanged, so callers must screen it
// first, as wetDrySliderUsed does.
double clamp01(double v)
{
    return std::min(std::max(v, 0.0), 1.0);
}

// The control actions reach the effect through the target the item holds weakly.
template <class Fn> PLUIAction effectAction(Fn fn)
{
    // A target that is gone, or is no VidFXObject, makes the action do nothing.
    return [fn](const std::shared_ptr<MirxObject>& target, const PLUISender& sender) {
        if (auto* effect = dynamic_cast<VidFXObject*>(target.get()))
            fn(*effect, sender.item);
    };
}

} // namespace

VidFXObject::VidFXObject()
    : compositor_(std::make_shared<Compositor>()), topCompositee_(Compositee::create()),
      bottomCompositee_(Compositee::create()), compositeeArray_(std::make_shared<CompositeeProtocolArray>())
{
    localCIQCWarningType_ = CIQCWarning::warningType();
    topCompositee_->setSizeMode(0);
    bottomCompositee_->setSizeMode(0);
    // The compositor draws the last element first: the input is the base, the output goes over it.
    const auto g = compositeeArray_->writeGuard();
    compositeeArray_->addObject(topCompositee_);
    compositeeArray_->addObject(bottomCompositee_);
}

// Derived parts are already destroyed here, so only this class's teardown can run. A subclass that
// needs its own must have prepareToBeDeleted called before the last reference goes.
VidFXObject::~VidFXObject()
{
    if (!deleted())
        VidFXObject::prepareToBeDeleted();
}

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// effect. Until this has run the three controls are null, which is why the snapshot, description
// and teardown code tests them.
void VidFXObject::awakeFromNib()
{
    ObjectChainObject::awakeFromNib();
    const auto self = std::static_pointer_cast<MirxObject>(shared_from_this());

    enableButton_ = ButtonUIObject::create();
    enableButton_->setButtonType(1);
    enableButton_->setTitle(QStringLiteral("Off"));
    enableButton_->setTitle2(QStringLiteral("On"));
    enableButton_->setTarget(self);
    enableButton_->setAction(effectAction([](VidFXObject& e, const auto& item) { e.enableButtonUsed(item); }));

    wetDrySlider_ = SliderUIObject::create();
    wetDrySlider_->setSliderName(QStringLiteral("Wet/Dry"));
    wetDrySlider_->setTarget(self);
    wetDrySlider_->setAction(effectAction([](VidFXObject& e, const auto& item) { e.wetDrySliderUsed(item); }));

    compModeButton_ = PopUpButtonUIObject::create();
    compModeButton_->setTarget(self);
    compModeButton_->setAction(effectAction([](VidFXObject& e, const auto& item) { e.compModeButtonUsed(item); }));
    compModeButtonController_ = CompModeButtonController::create();
    compModeButtonController_->setDisplayQuadDeform(false);
    compModeButtonController_->setPopUpButton(compModeButton_);

    // At 0 _processFrame leaves frames untouched. wetDrySliderUsed is what raises the amount, so
    // target and action are wired before the slider gets its 1.0.
    opacity_.store(0.0);
    enableButton_->setBoolValue(true, true);
    wetDrySlider_->setDoubleValue(1.0, true);
    compModeButton_->selectItemWithTitle(QString::fromLatin1(kDefaultCompModeTitle), true);
}

// ---------------------------------------------------------------- the panel

std::shared_ptr<VidFXObjectViewDelegate> VidFXObject::viewDelegate() const
{
    std::lock_guard g(sizeLock_);
    return viewDelegate_.lock();
}

void VidFXObject::setViewDelegate(const std::weak_ptr<VidFXObjectViewDelegate>& delegate)
{
    std::lock_guard g(sizeLock_);
    viewDelegate_ = delegate;
}

// Swaps the delegate out under the lock, so viewDelegate() gives null from then on, and calls the
// panel outside it. The queued call holds the panel weakly and does not capture the effect, so it
// may run after the effect is gone and does nothing if the panel went first.
void VidFXObject::_tearDownObjectView()
{
    previewTap_->setWatched(false);
    std::weak_ptr<VidFXObjectViewDelegate> delegate;
    {
        std::lock_guard g(sizeLock_);
        delegate = std::exchange(viewDelegate_, {});
    }
    // The panel may be mid-event (its delete cross freed the effect): it goes on main.
    runOnMain([delegate] {
        if (const auto d = delegate.lock())
            d->effectWillBeDeleted();
    }, true);
}

// ---------------------------------------------------------------- snapshot

QVariantMap VidFXObject::createSnapshot() const
{
    QVariantMap snap = ObjectChainObject::createSnapshot();
    const QString path = resourcePath();
    // Only a null path is left out; an empty but non-null one is stored.
    if (!path.isNull())
        snap.insert(kResourcePathKey, path);
    // A control that does not exist yet, or has nothing to save, gets no key, and loadSnapshot
    // leaves such a control as it is.
    const auto put = [&](const QString& key, const auto& item) {
        if (!item)
            return;
        const QVariantMap s = item->createSnapshot();
        if (!s.isEmpty())
            snap.insert(key, s);
    };
    put(kEnableButtonKey, enableButton_);
    put(kWetDrySliderKey, wetDrySlider_);
    put(kCompModeButtonKey, compModeButton_);
    return snap;
}

void VidFXObject::loadSnapshot(const QVariantMap& snapshot)
{
    ObjectChainObject::loadSnapshot(snapshot);
    // Makes wouldRedrawSameInput answer true until the next pass, even if the loaded values equal
    // the old ones.
    modeChanges_.fetch_add(1, std::memory_order_release);
    if (deleted())
        return;
    // A missing key or a value that is not a map leaves the control at its present setting, so a
    // partial snapshot changes just what it names.
    const auto load = [&](const QString& key, const auto& item) {
        const QVariant v = snapshot.value(key);
        if (item && v.typeId() == QMetaType::QVariantMap)
            item->loadSnapshot(v.toMap(), true);
    };
    load(kEnableButtonKey, enableButton_);
    load(kWetDrySliderKey, wetDrySlider_);
    load(kCompModeButtonKey, compModeButton_);
}

// Needs the base's match and the same full path; an item without a stored path never matches.
bool VidFXObject::resourceMatchesSnap(const QVariantMap& item) const
{
    if (!ObjectChainObject::matchesSnap(item))
        return false;
    const auto path = PLSnapshotValue::string(item.value(kResourcePathKey));
    return path && *path == resourcePath();
}

// Looser than resourceMatchesSnap: "/a/Blur.fs" and "/b/Blur.fs" count as similar because just the
// file names are compared. An effect without a path is similar to nothing.
bool VidFXObject::resourceVerySimilarToSnap(const QVariantMap& item) const
{
    if (!ObjectChainObject::matchesSnap(item))
        return false;
    const auto path = PLSnapshotValue::string(item.value(kResourcePathKey));
    const QString mine = resourcePath();
    return path && !mine.isNull() && lastPathComponent(*path) == lastPathComponent(mine);
}

// ---------------------------------------------------------------- the frame

void VidFXObject::processPassedPtr(ObjectChainMessage* message)
{
    (void)message;
    _setCompositeeOpacities(opacity());
}

void VidFXObject::_setCompositeeOpacities(double a)
{
    // At full amount _processFrame skips the mix, so the opacities are not read and may keep older
    // values.
    if (a == 1.0)
        return;
    const qint64 mode = topCompositee_->compMode();
    if (mode == CompModeKind::blendRecipe || mode == CompModeKind::coreImage) {
        // Below half the output fades in over the full input; above it the input fades out.
        topCompositee_->setOpacity(clamp01(2.0 * a));
        bottomCompositee_->setOpacity(clamp01(2.0 - 2.0 * a));
    } else {
        // In the other modes the input stays full and the amount is the output's own opacity: 0.25
        // gives 0.25 over 1.0.
        topCompositee_->setOpacity(a);
        bottomCompositee_->setOpacity(1.0);
    }
}

// Follows the size of the incoming picture and calls setSize only on a change: an effect made at
// 80 x 60 that meets 1920 x 1080 frames is resized on the first and left alone on the rest. No
// frame or no texture counts as 0 x 0.
void VidFXObject::_checkPassedPtrSize(PLFrame* frame)
{
    const auto texture = frame ? frame->texture() : nullptr;
    const QSizeF wanted = texture ? texture->srcRect().size() : QSizeF(0.0, 0.0);
    if (wanted != size())
        setSize(wanted);
}

// The engine draws from the input and leaves its result as the frame's texture, which is read back
// from there for the mix. With needsInput false the engine also runs when there is no frame or no
// picture, so it must accept a null input.
void VidFXObject::_processFrame(ObjectChainMessage* message, const Engine& engine, bool needsInput)
{
    auto* msg = dynamic_cast<VidFXChainMsgPtr*>(message);
    if (!msg || deleted() || !engine)
        return;
    // Both are held for the whole call: the engine may replace the frame's texture while the input
    // is still needed as the base of the mix.
    const std::shared_ptr<PLFrame> frame = msg->frame();
    const std::shared_ptr<PLMTLTextureImage> input = frame ? frame->texture() : nullptr;
    // The preview gets the input now and whatever the frame holds when this returns; unwatched
    // that is one atomic load each.
    VidFXPreviewTap* tap = previewTap_.get();
    if (tap->watched())
        tap->put(0, input);
    // Its destructor runs at every return below, so a bypassed effect also fills the second
    // preview, with the untouched input. It is declared after frame and so destroyed before it,
    // which keeps the raw pointer valid.
    struct SecondPreview {
        VidFXPreviewTap* tap;
        PLFrame* frame;
        ~SecondPreview()
        {
            if (tap->watched())
                tap->put(1, frame ? frame->texture() : nullptr);
        }
    } secondPreview{tap, frame.get()};
    // Stored before the bypass test, so a pass that does nothing still counts as run and
    // wouldRedrawSameInput can settle to false. A mode change that arrives after this load leaves
    // the counts unequal and asks for another pass.
    ranModeChanges_.store(modeChanges_.load(std::memory_order_acquire), std::memory_order_relaxed);
    ranBypass_.store(bypass(), std::memory_order_relaxed);
    ranOpacity_.store(opacity(), std::memory_order_relaxed);
    if (bypass() || opacity() == 0.0)
        return;
    if (needsInput && (!frame || !input))
        return;

    _checkPassedPtrSize(frame.get());
    // One amount for the whole frame, even when the slider moves meanwhile.
    const double a = opacity();
    _setCompositeeOpacities(a);
    const bool mix = a != 1.0;
    QSizeF mixSize;
    // The input's size decides the mix: with a 1920 x 1080 input and a 640 x 480 output both layer
    // rects and the mixed frame are 1920 x 1080. Without an input, mixSize stays empty and the
    // output's size is taken after the engine has run.
    if (mix && input) {
        mixSize = input->srcRect().size();
        bottomCompositee_->safelySetBuffer(input);
        bottomCompositee_->setLayerRect(QRectF(QPointF(0.0, 0.0), mixSize));
    }

    engine(*msg, input);

    // Nothing is left bound by this return: the base is bound only when mixing with an input, and
    // an input implies a frame.
    if (!mix || !frame)
        return;
    if (const auto output = frame->texture()) {
        if (mixSize.isEmpty())
            mixSize = output->srcRect().size();
        topCompositee_->safelySetBuffer(output);
        topCompositee_->setLayerRect(QRectF(QPointF(0.0, 0.0), mixSize));
    }
    // Still empty when there was neither input nor output; then there is nothing to mix.
    if (!mixSize.isEmpty()) {
        // No frame back (the compositor logs why): the frame keeps the unmixed output.
        if (const auto mixed = compositor_->allocAndRenderFrameForCompositeeProtocolArray(compositeeArray_, mixSize,
                                                                                           nullptr, msg->commandBuffer()))
            if (const auto texture = mixed->texture())
                frame->setTexture(texture);
    }
    // No image of this frame stays referenced until the next one.
    topCompositee_->safelySetBuffer(nullptr);
    bottomCompositee_->safelySetBuffer(nullptr);
}

// For use outside a pass: it goes through this effect's own reference to its chain and holds the
// next effect while asking it. False without a VidFXChain or without a later acting effect.
bool VidFXObject::nextEnabledEffectUsesQC() const
{
    const auto chain = std::dynamic_pointer_cast<VidFXChain>(this->chain());
    if (!chain)
        return false;
    const auto next = std::dynamic_pointer_cast<VidFXObject>(chain->findEnabledObjectAfterThis(this));
    return next && next->usesQC();
}

// The passing chain is set only while VidFXChain::passPtrThruChain runs, so the message must not
// be kept for later. When it carries no such chain, the slower lookup answers.
bool VidFXObject::nextEnabledEffectUsesQC(const VidFXChainMsgPtr& message) const
{
    const auto* chain = dynamic_cast<const VidFXChain*>(message.passingChain());
    if (!chain)
        return nextEnabledEffectUsesQC();
    return chain->nextEnabledAfterUsesQC(this);
}

// ---------------------------------------------------------------- controls

void VidFXObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // For an effect named Blur, "Layer 1" gives "Layer 1 -> Vid. FX 'Blur'" and a null description
    // gives "Vid. FX 'Blur'". The two-argument arg() fills both places at once, so a "%2" inside
    // the description is not replaced.
    const QString mine = description.isNull() ? QStringLiteral("Vid. FX '%1'").arg(name())
                                              : QStringLiteral("%1 -> Vid. FX '%2'").arg(description, name());
    ObjectChainObject::setUIItemDescription(mine);
    if (wetDrySlider_)
        wetDrySlider_->setUIItemDescription(mine);
    if (enableButton_)
        enableButton_->setUIItemDescription(mine);
    if (compModeButton_)
        compModeButton_->setUIItemDescription(QStringLiteral("%1 -> Comp. Mode").arg(mine));
}

void VidFXObject::enableButtonUsed(const std::shared_ptr<PLUIObjectProtocol>& sender)
{
    const auto button = std::dynamic_pointer_cast<ButtonUIObjectProtocol>(sender);
    if (!button || deleted())
        return;
    // The button says on, the field says off, hence the negation.
    setBypass(!button->boolValue());
}

void VidFXObject::wetDrySliderUsed(const std::shared_ptr<PLUIObjectProtocol>& sender)
{
    const auto slider = std::dynamic_pointer_cast<SliderUIObjectProtocol>(sender);
    if (!slider || deleted())
        return;
    const double v = slider->doubleValue();
    // NaN and infinity keep the previous amount. No change count is needed, since
    // wouldRedrawSameInput compares the amount itself.
    if (std::isfinite(v))
        opacity_.store(clamp01(v));
}

void VidFXObject::compModeButtonUsed(const std::shared_ptr<PLUIObjectProtocol>& sender)
{
    const char* where = "-[VidFXObject compModeButtonUsed:]";
    const auto popUp = std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(sender);
    if (!popUp || deleted())
        return;
    const auto item = popUp->selectedItem();
    if (!item)
        return;
    // The blend settings live in topCompositee_, where wouldRedrawSameInput does not look, so this
    // count stands for them. It rises for any selected item, including one that turns out to have
    // no asset.
    modeChanges_.fetch_add(1, std::memory_order_release);
    const auto asset = CompModeButtonController::assetRefFromRepresentedObject(item->representedObject());
    if (!asset) {
        PLLog("ERR: asset ref's nil in %s", where);
        return;
    }
    // A type without a case keeps the mode set before.
    switch (asset->type) {
    case 11:
        topCompositee_->setCompMode(CompModeKind::blendRecipe);
        topCompositee_->setGLSLCompName(asset->resourceName);
        break;
    case 2: {
        // The mode changes before the holder is fetched, so without a holder the new mode stays
        // and the file is not loaded. The Core Image case below works the same way.
        topCompositee_->setCompMode(CompModeKind::quartzComposer);
        const auto holder = topCompositee_->qcCompHolder();
        if (!holder) {
            PLLog("\t\terr: no comp holder %s", where);
            break;
        }
        holder->useFile(asset->resourceName);
        if (asset->assetSnapDict && !holder->hasUIBuilder())
            PLLog("\t\tERR: couldn't find UIBuilder %s", where);
        break;
    }
    case 1: {
        topCompositee_->setCompMode(CompModeKind::coreImage);
        const auto holder = topCompositee_->ciCompHolder();
        if (!holder) {
            PLLog("\t\terr: no CI comp holder %s", where);
            break;
        }
        holder->setFilter(CIFilter::filterWithName(asset->resourceName));
        if (asset->assetSnapDict)
            holder->loadUISnapshot(*asset->assetSnapDict);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- fields

QSizeF VidFXObject::size() const
{
    return size_.load().size();
}

// True once after a change, until a pass records the new state: run at 0.5 and now at 0.7 gives
// true, and after the next pass the two are equal again. With equal settings, an effect that is
// off answers false, as its frames pass untouched; one that acts leaves the answer to its kind,
// which may change by itself.
bool VidFXObject::wouldRedrawSameInput() const
{
    if (deleted())
        return false;
    const double amount = opacity();
    const bool off = bypass() || amount == 0.0;
    // A NaN of no run yet never equals.
    if (ranModeChanges_.load(std::memory_order_relaxed) != modeChanges_.load(std::memory_order_acquire) ||
        ranBypass_.load(std::memory_order_relaxed) != bypass() || !(ranOpacity_.load(std::memory_order_relaxed) == amount))
        return true;
    return !off && kindWouldRedrawSameInput();
}

void VidFXObject::setSize(const QSizeF& size)
{
    // The size travels as a rect at the origin, in one store, so size() on another thread does not
    // pair an old width with a new height.
    size_.store(QRectF(QPointF(), size));
}

QString VidFXObject::resourcePath() const
{
    // The lock that guards the view delegate also covers the path; the caller gets its own
    // QString, usable after the lock is released.
    std::lock_guard g(sizeLock_);
    return resourcePath_;
}

void VidFXObject::setResourcePath(const QString& path)
{
    std::lock_guard g(sizeLock_);
    resourcePath_ = path;
}

void VidFXObject::prepareToBeDeleted()
{
    // Makes a repeated call harmless, such as an explicit one followed by the destructor's.
    if (deleted())
        return;
    compositor_->prepareToBeDeleted();
    topCompositee_->prepareToBeDeleted();
    bottomCompositee_->prepareToBeDeleted();
    if (compModeButtonController_)
        compModeButtonController_->prepareToBeDeleted();
    // Casting a null pointer gives null, so an effect torn down before awakeFromNib passes through
    // here with nothing to do.
    for (PLUIObjectProtocol* item : {static_cast<PLUIObjectProtocol*>(enableButton_.get()),
                                     static_cast<PLUIObjectProtocol*>(wetDrySlider_.get()),
                                     static_cast<PLUIObjectProtocol*>(compModeButton_.get())})
        if (item)
            item->prepareToBeDeleted();
    _tearDownObjectView();
    ObjectChainObject::prepareToBeDeleted();
}
