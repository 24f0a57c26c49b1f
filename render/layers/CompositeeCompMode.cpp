/*
 * Carries a blend mode between the mode pop-up, the compositee and the settings sliders. choose()
 * reads the entry's asset reference, sets the compositee's mode number and fills the resource
 * which that mode uses. The Core Image path goes on to installSettings() and the others can end in
 * clearSettings(); both change settingsItems_ on main, through the host. showModeIn() runs the
 * other way, from the compositee's current mode to a pop-up title.
 */
#include "render/layers/CompositeeCompMode.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLLog.h"
#include "render/layers/CompModeButtonController.h"
#include "render/layers/Compositee.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QFileInfo>

namespace {

// One slider per input the holder shows, ranged by the filter's slider (else plain) limits, named
// by its display name and setting that input when moved.
QList<std::shared_ptr<SliderUIObjectProtocol>> makeSettingsItems(const std::shared_ptr<CIFilterHolder>& holder)
{
    QList<std::shared_ptr<SliderUIObjectProtocol>> items;
    const auto filter = holder->filter();
    const QVariantMap attrs = filter ? filter->attributes() : QVariantMap();
    for (const QString& key : holder->uiItemKeys()) {
        const QVariantMap a = attrs.value(key).toMap();
        auto item = SliderUIObject::create();
        // Each end picks its limit by itself: an input with a slider maximum of 10 but only a
        // plain minimum of -5 runs from -5 to 10. An end with neither falls back to 0 or 1.
        const QVariant lo = a.value(QString::fromLatin1(kCIAttributeSliderMin), a.value(QString::fromLatin1(kCIAttributeMin)));
        const QVariant hi = a.value(QString::fromLatin1(kCIAttributeSliderMax), a.value(QString::fromLatin1(kCIAttributeMax)));
        item->setMinRange(lo.isValid() ? lo.toDouble() : 0.0);
        item->setMaxRange(hi.isValid() ? hi.toDouble() : 1.0);
        item->setSliderName(a.value(QString::fromLatin1(kCIAttributeDisplayName), key).toString());
        // The value is in the input's own units, so both range ends have to be set before it.
        item->setValueWithRangedValue(holder->uiItemValue(key).toDouble(), false);
        // The action keeps only a weak holder and gets its slider from the target argument, so a
        // slider that outlives the holder moves without effect.
        const std::weak_ptr<CIFilterHolder> weakHolder = holder;
        item->setTarget(item);
        item->setAction([weakHolder, key](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
            const auto h = weakHolder.lock();
            const auto s = std::dynamic_pointer_cast<SliderUIObject>(target);
            if (h && s)
                h->setUIItemValue(key, s->rangedValue());
        });
        items.append(item);
    }
    return items;
}

} // namespace

bool CompositeeCompMode::choose(const std::shared_ptr<PLMenuItemRep>& selectedItem)
{
    const auto compositee = host_.compositee();
    if (!compositee || !selectedItem || selectedItem->isSeparatorItem() || selectedItem->isSearchItem())
        return false;
    const auto ref = CompModeButtonController::assetRefFromRepresentedObject(selectedItem->representedObject());
    // An entry without an asset reference changes nothing but still counts as handled, so the
    // caller goes on as it does after a change.
    if (!ref) {
        PLLog("ERR: asset ref nil in %s", "-[CompositeeController compModeButtonUsed:]");
        return true;
    }
    switch (ref->type) {
    case 11:
        host_.onPanel([](CompositeePanelDelegate& p) { p.compModeArrowCleared(); });
        compositee->setCompMode(CompModeKind::blendRecipe);
        // An empty name would clear the compositee's recipe, so a nameless entry switches the mode
        // and keeps the recipe already held.
        if (!ref->resourceName.isEmpty())
            compositee->setGLSLCompName(ref->resourceName);
        clearSettings();
        break;
    case 2:
        compositee->setCompMode(CompModeKind::quartzComposer);
        if (const auto qc = compositee->qcCompHolder()) {
            qc->useFile(ref->resourceName);
            if (!qc->hasUIBuilder()) {
                PLLog("\t\tERR: couldn't find UIBuilder %s", "-[CompositeeController compModeButtonUsed:]");
                clearSettings();
            }
        }
        break;
    case 1:
        compositee->setCompMode(CompModeKind::coreImage);
        if (const auto ci = compositee->ciCompHolder()) {
            // The filter has to be in the holder before installSettings(), which loads the stored
            // settings into that holder and builds the sliders from its filter's attributes.
            ci->setFilter(CIFilter::filterWithName(ref->resourceName));
            installSettings(ref->assetSnapDict);
        }
        break;
    default: break;
    }
    return true;
}

void CompositeeCompMode::installSettings(const std::optional<QVariantMap>& assetSnapDict)
{
    const auto compositee = host_.compositee();
    const auto ci = compositee ? compositee->ciCompHolder() : nullptr;
    if (!ci)
        return;
    // The mode's stored settings go into the holder at once; the panel shows them.
    if (assetSnapDict)
        ci->loadUISnapshot(*assetSnapDict);
    // The bare this holds because the host owns this object and runs the function only while it
    // lives. The holder is fetched anew, as the function may run later than the choice.
    host_.onMainWhileLive([this] {
        const auto c = host_.compositee();
        const auto holder = c ? c->ciCompHolder() : nullptr;
        if (!holder)
            return;
        settingsItems_ = makeSettingsItems(holder);
        host_.onPanel([](CompositeePanelDelegate& p) { p.settingsItemsChanged(); });
    });
}

void CompositeeCompMode::clearSettings()
{
    host_.onMainWhileLive([this] {
        // The panel drops its settings view first, then the items go.
        const auto items = std::move(settingsItems_);
        // A moved-from list has no promised content. Clearing it makes settingsItems() answer an
        // empty list when the panel asks during the callback.
        settingsItems_.clear();
        host_.onPanel([](CompositeePanelDelegate& p) { p.settingsItemsChanged(); });
        for (const auto& item : items)
            item->prepareToBeDeleted();
    });
}

void CompositeeCompMode::showModeIn(PopUpButtonUIObjectProtocol& popUp) const
{
    const auto compositee = host_.compositee();
    if (!compositee)
        return;
    switch (compositee->compMode()) {
    case CompModeKind::coreImage:
        if (const auto f = compositee->allocSafelyGetCICompositionFilterAndPopUIItems())
            popUp.selectItemWithTitle(f->attributes().value(QString::fromLatin1(kCIAttributeFilterDisplayName)).toString(), false);
        break;
    case CompModeKind::quartzComposer:
        // The title is the last path component with its extension: /a/b/Mix.qtz is looked up as
        // Mix.qtz.
        if (const auto qc = compositee->qcCompHolder(); qc && !qc->filePath().isEmpty())
            popUp.selectItemWithTitle(QFileInfo(qc->filePath()).fileName(), false);
        break;
    case CompModeKind::blendRecipe:
        // Recipe entries carry an extension in their titles, so the recipe Addition is looked up
        // as Addition.metal. Without a name the selection stays as it is.
        if (const QString name = compositee->glslCompName(); !name.isEmpty())
            popUp.selectItemWithTitle(QStringLiteral("%1.metal").arg(name), false);
        break;
    default: break;
    }
}

void CompositeeCompMode::prepareToBeDeleted()
{
    for (const auto& item : std::as_const(settingsItems_))
        item->prepareToBeDeleted();
    settingsItems_.clear();
}
