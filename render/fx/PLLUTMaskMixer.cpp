/*
 * Blends two lookup tables by a mask taken from a video tap, and forwards its four own controls to
 * the compute scene. awakeFromNib makes the controls, and createWithSharedContext then sets their
 * first values with output, so the controls must exist by then. Later uses arrive in uiItemUsed,
 * which writes the matching scene setting. For each frame _applyTables lends the scene a mask,
 * runs the base's pass and takes the mask back.
 */
#include "render/fx/PLLUTMaskMixer.h"

#include "control/routing/PLTapReceive.h"
#include "platform/foundation/PLSnapshotValue.h"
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
// The tags are the numbers handed to the scene, so a new mode also needs the 0 to 4 range check in
// uiItemUsed widened.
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
    : LUTPairFXObject(QStringLiteral("LUTMaskMixer"), std::move(library)), maskTapReceiver_(PLTapReceive::create(QString()))
{
}

PLLUTMaskMixer::~PLLUTMaskMixer()
{
    // Called here because the tap receiver has to be shut down while this class's override can
    // still run; from a base destructor the virtual call would no longer reach it.
    if (!deleted())
        prepareToBeDeleted();
}

void PLLUTMaskMixer::awakeFromNib()
{
    LUTFXObject::awakeFromNib();
    contrastSlider_ = addControl(kContrastKey, SliderUIObject::create());
    contrastSlider_->setSliderName(QStringLiteral("Contrast"));
    contrastSlider_->setMinRange(-4.0);
    contrastSlider_->setMaxRange(4.0);
    brightSlider_ = addControl(kBrightKey, SliderUIObject::create());
    brightSlider_->setSliderName(QStringLiteral("Bright"));
    brightSlider_->setMinRange(-1.0);
    brightSlider_->setMaxRange(1.0);
    showAlpha_ = addControl(kShowAlphaKey, ButtonUIObject::create());
    showAlpha_->setButtonType(1);
    maskSizingMode_ = addControl(kSizingKey, PopUpButtonUIObject::create());
    populateMaskSizingModePUB();
}

void PLLUTMaskMixer::populateMaskSizingModePUB()
{
    if (deleted() || !maskSizingMode_)
        return;
    // Emptied first, so that filling the pop-up again does not list the five modes twice.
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
    // Compares addresses through the common protocol base. A control not made yet is null and
    // cannot match, as sender is not null here.
    const auto is = [s](const auto& item) { return s == static_cast<PLUIObjectProtocol*>(item.get()); };
    // Anything that is not one of the four goes to the base class, even when there is no scene.
    if (!is(contrastSlider_) && !is(brightSlider_) && !is(showAlpha_) && !is(maskSizingMode_)) {
        LUTFXObject::uiItemUsed(sender);
        return;
    }
    if (!lutScene_)
        return;
    if (is(contrastSlider_)) {
        const double v = contrastSlider_->rangedValue();
        // A NaN or infinite value is dropped, and the scene keeps its last contrast.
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
        // An unknown tag falls back to Fit: 3 is passed on as 3, while 7 or -1 becomes 0.
        lutScene_->setMaskSizingMode(tag >= 0 && tag <= 4 ? int32_t(tag) : 0);
    }
}

void PLLUTMaskMixer::_putOwnSnapshot(QVariantMap& snap) const
{
    if (!maskTapReceiver_)
        return;
    const QVariantMap tap = maskTapReceiver_->createSnapshot();
    QVariantMap mask;
    if (!tap.isEmpty())
        mask.insert(kTapKey, tap);
    // Written even when the tap's snapshot is empty; loading such an empty dictionary matches
    // neither form below and leaves the receiver as it is.
    snap.insert(kMaskKey, mask);
}

void PLLUTMaskMixer::_loadOwnSnapshot(const QVariantMap& snapshot)
{
    const QVariant m = snapshot.value(kMaskKey);
    if (!maskTapReceiver_ || m.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap mask = m.toMap();
    const QVariant tap = mask.value(kTapKey);
    // The current form wins when a snapshot holds both.
    if (tap.typeId() == QMetaType::QVariantMap) {
        maskTapReceiver_->loadSnapshot(tap.toMap());
    } else if (mask.value(kPopUpKey).typeId() == QMetaType::QVariantMap) {
        // The older form keeps the pop-up's choice, whose title is the tap's name.
        const auto name = PLSnapshotValue::string(mask.value(kPopUpKey).toMap().value(QStringLiteral("selectedItemName")));
        if (name)
            maskTapReceiver_->setName(*name);
    }
}

bool PLLUTMaskMixer::_applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                                  const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer)
{
    auto mask = maskTapReceiver_ ? maskTapReceiver_->allocAndSafelyGetBuffer() : nullptr;
    // The mask must be in the scene before the base call, which runs the pass. Without a tap frame
    // the input serves as its own mask.
    lutScene_->setMaskImage(mask ? std::move(mask) : input);
    const bool ok = LUTPairFXObject::_applyTables(tables, input, output, commandBuffer);
    // No frame of a tap stays referenced until the next one.
    lutScene_->setMaskImage(nullptr);
    return ok;
}

void PLLUTMaskMixer::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The receiver goes before the base teardown, and the test above makes a repeated call, such
    // as the destructor's, harmless once the effect counts as deleted.
    if (maskTapReceiver_)
        maskTapReceiver_->prepareToBeDeleted();
    LUTPairFXObject::prepareToBeDeleted();
}
