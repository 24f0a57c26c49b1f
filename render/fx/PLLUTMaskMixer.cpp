#include "render/fx/PLLUTMaskMixer.h"

#include "control/routing/PLTapReceive.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "render/fx/lut/PLLUTMTLMaskMixerComputeScene.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {

const QString kMaskKey = QStringLiteral("mask");
const QString kTapKey = QStringLiteral("rTap");
const QString kPopUpKey = QStringLiteral("PUB");
const QString kContrastKey = QStringLiteral("contrastSlider");
const QString kBrightKey = QStringLiteral("brightSlider");
const QString kShowAlphaKey = QStringLiteral("showAlpha");
const QString kSizingKey = QStringLiteral("maskSizingMode");

struct SizingMode {
    const char* title;
    qint64 tag;
};
constexpr SizingMode kSizingModes[] = {{"Fit", 0}, {"Fit Width", 1}, {"Fill", 2}, {"Stretch", 3}, {"Copy", 4}};

} // namespace

std::shared_ptr<PLLUTMaskMixer> PLLUTMaskMixer::createWithSharedContext(const std::shared_ptr<PLMTLDevice>&,
                                                                        const QSizeF&,
                                                                        std::shared_ptr<M5CubeLUTLibrary> library)
{
    auto effect = createEffect<PLLUTMaskMixer>(std::move(library));
    // With output, so that the scene follows.
    effect->contrastSlider_->setValueWithRangedValue(1.0, true);
    effect->brightSlider_->setValueWithRangedValue(0.0, true);
    effect->showAlpha_->setBoolValue(false, true);
    if (const auto item = effect->maskSizingMode_->buttonMenuRep()->hierItemWithTag(0))
        effect->maskSizingMode_->selectItem(item, true);
    return effect;
}

PLLUTMaskMixer::PLLUTMaskMixer(std::shared_ptr<M5CubeLUTLibrary> library)
    : LUTFXKind(2, QStringLiteral("LUTMaskMixer"), std::move(library)),
      lutScene_(PLLUTMTLMaskMixerComputeScene::create(renderDevice())),
      maskTapReceiver_(PLTapReceive::create(QString()))
{
}

PLLUTMaskMixer::~PLLUTMaskMixer()
{
    if (!deleted())
        prepareToBeDeleted();
}

void PLLUTMaskMixer::awakeFromNib()
{
    LUTFXObject::awakeFromNib();
    const auto self = std::static_pointer_cast<MirxObject>(shared_from_this());
    const auto wire = [&](const auto& item) {
        item->setTarget(self);
        item->setAction(lutFXAction());
    };
    contrastSlider_ = SliderUIObject::create();
    contrastSlider_->setSliderName(QStringLiteral("Contrast"));
    contrastSlider_->setMinRange(-4.0);
    contrastSlider_->setMaxRange(4.0);
    wire(contrastSlider_);
    brightSlider_ = SliderUIObject::create();
    brightSlider_->setSliderName(QStringLiteral("Bright"));
    brightSlider_->setMinRange(-1.0);
    brightSlider_->setMaxRange(1.0);
    wire(brightSlider_);
    showAlpha_ = ButtonUIObject::create();
    showAlpha_->setButtonType(1);
    wire(showAlpha_);
    maskSizingMode_ = PopUpButtonUIObject::create();
    wire(maskSizingMode_);
    populateMaskSizingModePUB();
}

void PLLUTMaskMixer::populateMaskSizingModePUB()
{
    if (deleted() || !maskSizingMode_)
        return;
    maskSizingMode_->removeAllItems();
    for (const SizingMode& m : kSizingModes) {
        auto item = PLMenuItemRep::createWithTitle(QString::fromLatin1(m.title));
        item->setTag(m.tag);
        maskSizingMode_->addItem(item);
    }
}

void PLLUTMaskMixer::uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender)
{
    if (deleted() || !sender)
        return;
    const auto* s = sender.get();
    const auto is = [s](const auto& item) { return s == static_cast<PLUIObjectProtocol*>(item.get()); };
    if (!is(contrastSlider_) && !is(brightSlider_) && !is(showAlpha_) && !is(maskSizingMode_)) {
        LUTFXObject::uiItemUsed(sender);
        return;
    }
    if (!lutScene_)
        return;
    if (is(contrastSlider_)) {
        const double v = contrastSlider_->rangedValue();
        if (std::isfinite(v))
            lutScene_->setContrast(v);
    } else if (is(brightSlider_)) {
        const double v = brightSlider_->rangedValue();
        if (std::isfinite(v))
            lutScene_->setBright(v);
    } else if (is(showAlpha_)) {
        lutScene_->setShowAlpha(showAlpha_->boolValue());
    } else if (const auto item = maskSizingMode_->selectedItem()) {
        const qint64 tag = item->tag();
        lutScene_->setMaskSizingMode(tag >= 0 && tag <= 4 ? int32_t(tag) : 0);
    }
}

QVariantMap PLLUTMaskMixer::createSnapshot() const
{
    QVariantMap snap = LUTFXObject::createSnapshot();
    if (snap.isEmpty())
        return snap;
    if (maskTapReceiver_) {
        const QVariantMap tap = maskTapReceiver_->createSnapshot();
        QVariantMap mask;
        if (!tap.isEmpty())
            mask.insert(kTapKey, tap);
        snap.insert(kMaskKey, mask);
    }
    putControlSnapshot(snap, kContrastKey, contrastSlider_.get());
    putControlSnapshot(snap, kBrightKey, brightSlider_.get());
    putControlSnapshot(snap, kShowAlphaKey, showAlpha_.get());
    putControlSnapshot(snap, kSizingKey, maskSizingMode_.get());
    return snap;
}

void PLLUTMaskMixer::loadSnapshot(const QVariantMap& snapshot)
{
    LUTFXObject::loadSnapshot(snapshot);
    if (deleted())
        return;
    const QVariant m = snapshot.value(kMaskKey);
    if (maskTapReceiver_ && m.typeId() == QMetaType::QVariantMap) {
        const QVariantMap mask = m.toMap();
        const QVariant tap = mask.value(kTapKey);
        if (tap.typeId() == QMetaType::QVariantMap) {
            maskTapReceiver_->loadSnapshot(tap.toMap());
        } else if (mask.value(kPopUpKey).typeId() == QMetaType::QVariantMap) {
            // The older form keeps the pop-up's choice, whose title is the tap's name.
            const auto name = PLSnapshotValue::string(mask.value(kPopUpKey).toMap().value(QStringLiteral("selectedItemName")));
            if (name)
                maskTapReceiver_->setName(*name);
        }
    }
    loadControlSnapshot(snapshot, kContrastKey, contrastSlider_.get());
    loadControlSnapshot(snapshot, kBrightKey, brightSlider_.get());
    loadControlSnapshot(snapshot, kShowAlphaKey, showAlpha_.get());
    loadControlSnapshot(snapshot, kSizingKey, maskSizingMode_.get());
}

bool PLLUTMaskMixer::_applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                                  const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer)
{
    auto mask = maskTapReceiver_ ? maskTapReceiver_->allocAndSafelyGetBuffer() : nullptr;
    lutScene_->setLutA(tables[0]);
    lutScene_->setLutB(tables[1]);
    lutScene_->setMaskImage(mask ? std::move(mask) : input);
    const bool ok = lutScene_->applyLUTToImg(input, output, commandBuffer);
    // No frame of a tap stays referenced until the next one.
    lutScene_->setMaskImage(nullptr);
    return ok;
}

void PLLUTMaskMixer::prepareToBeDeleted()
{
    if (deleted())
        return;
    for (PLUIObjectProtocol* item : {static_cast<PLUIObjectProtocol*>(contrastSlider_.get()),
                                     static_cast<PLUIObjectProtocol*>(brightSlider_.get()),
                                     static_cast<PLUIObjectProtocol*>(showAlpha_.get()),
                                     static_cast<PLUIObjectProtocol*>(maskSizingMode_.get())})
        if (item)
            item->prepareToBeDeleted();
    if (maskTapReceiver_)
        maskTapReceiver_->prepareToBeDeleted();
    LUTFXObject::prepareToBeDeleted();
}

QList<std::shared_ptr<PLUIObjectProtocol>> PLLUTMaskMixer::_contentItems() const
{
    auto items = LUTFXObject::_contentItems();
    for (const std::shared_ptr<PLUIObjectProtocol>& item : {std::shared_ptr<PLUIObjectProtocol>(contrastSlider_), std::shared_ptr<PLUIObjectProtocol>(brightSlider_), std::shared_ptr<PLUIObjectProtocol>(showAlpha_), std::shared_ptr<PLUIObjectProtocol>(maskSizingMode_)})
        if (item)
            items.append(item);
    return items;
}
