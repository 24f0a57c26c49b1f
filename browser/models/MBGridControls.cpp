/*
 * Turns choices in three pop-ups and presses of four buttons into calls on a host that is held
 * weakly. An action locks its weak references first and ends quietly when the controls or the host
 * are gone. The layer pop-up works in both directions: a menu or title is pushed in, then
 * layerMenuUsed() reads the selection back and makes it the current layer. The quantisation pop-up
 * has to be filled from quantizationModeTitles(), because its selected index is taken as the mode
 * number.
 */
#include "browser/models/MBGridControls.h"

#include "browser/models/BrowserModelsSeams.h"
#include "browser/models/MBLayerTargets.h"
#include "control/routing/BoolNodeReceiver.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuRep.h"

std::shared_ptr<MBGridControls> MBGridControls::create(std::weak_ptr<MBGridControlsHost> host)
{
    std::shared_ptr<MBGridControls> controls(new MBGridControls(std::move(host)));
    // Wiring waits until a shared_ptr owns the object: weak_from_this() called in the constructor
    // would give an empty pointer, and no action would ever find its controls.
    controls->wireActions();
    return controls;
}

MBGridControls::MBGridControls(std::weak_ptr<MBGridControlsHost> host)
    : host_(std::move(host)),
      layerPopUpButton_(PopUpButtonUIObject::create()),
      pagesPopUpButton_(PopUpButtonUIObject::create()),
      quantizationPopUpButton_(PopUpButtonUIObject::create()),
      quantizedTriggerButton_(ButtonUIObject::create()),
      playNextButton_(ButtonUIObject::create()),
      playPrevButton_(ButtonUIObject::create()),
      playRandButton_(ButtonUIObject::create())
{
}

QStringList MBGridControls::quantizationModeTitles()
{
    // The position is the mode number, and quantizationMenuUsed() tests bare numbers: "Manual" is
    // 1, "On Beat" 5 and "On Measure" 6. Reordering or inserting titles shifts those meanings.
    return {QStringLiteral("Immediately"),       QStringLiteral("Manual"),  QStringLiteral("Movie End"),
            QStringLiteral("Next on Movie End"), QStringLiteral("Random on Movie End"),
            QStringLiteral("On Beat"),           QStringLiteral("On Measure")};
}

void MBGridControls::wireActions()
{
    // The actions are kept by the controls, which may outlive this: they hold it weakly.
    const std::weak_ptr<MBGridControls> weak = weak_from_this();
    layerPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto c = weak.lock())
            c->layerMenuUsed();
    });
    pagesPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        const auto c = weak.lock();
        const auto host = c ? c->host_.lock() : nullptr;
        if (host && !host->isDeleted())
            host->showPageOfEntryNamed(c->pagesPopUpButton_->titleOfSelectedItem());
    });
    quantizationPopUpButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto c = weak.lock())
            c->quantizationMenuUsed();
    });
    // Buttons act on their press only, so a click is one step. A momentary button fires on its
    // press alone and keeps no value; a toggle fires both ways and holds the new value.
    const auto onPress = [weak](std::shared_ptr<ButtonUIObject> MBGridControls::*button,
                                void (MBGridControlsHost::*used)()) {
        return [weak, button, used](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            const auto c = weak.lock();
            const auto host = c ? c->host_.lock() : nullptr;
            // The conditional yields a temporary shared_ptr whose life the reference extends, so
            // the button stays alive through the host call.
            const auto& b = host ? c.get()->*button : nullptr;
            // A type 1 button counts only when its new value is true, so turning it on and off
            // again is one step; other types pass without a look at their value.
            if (b && (b->buttonType() != 1 || b->boolValue()))
                (host.get()->*used)();
        };
    };
    quantizedTriggerButton_->setAction(
        onPress(&MBGridControls::quantizedTriggerButton_, &MBGridControlsHost::quantizedTriggerButtonUsed));
    playNextButton_->setAction(onPress(&MBGridControls::playNextButton_, &MBGridControlsHost::playNextButtonUsed));
    playPrevButton_->setAction(onPress(&MBGridControls::playPrevButton_, &MBGridControlsHost::playPrevButtonUsed));
    playRandButton_->setAction(onPress(&MBGridControls::playRandButton_, &MBGridControlsHost::playRandButtonUsed));
}

void MBGridControls::fillQuantizationMenu()
{
    // Emptied first, so a second call does not double the titles; index 0 can be selected only
    // once the loop has added them.
    quantizationPopUpButton_->removeAllItems();
    for (const QString& title : quantizationModeTitles())
        quantizationPopUpButton_->addItemWithTitle(title);
    quantizationPopUpButton_->selectItemAtIndex(0, true);
}

void MBGridControls::setUIItemDescription(const QString& d)
{
    for (const auto& b : {playNextButton_, playPrevButton_, playRandButton_, quantizedTriggerButton_})
        b->setUIItemDescription(d);
    // The buttons share the bare description while each pop-up gets a suffix: "Grid" gives "Grid
    // Pages", "Grid Layer" and "Grid Quantization".
    pagesPopUpButton_->setUIItemDescription(QStringLiteral("%1 Pages").arg(d));
    layerPopUpButton_->setUIItemDescription(QStringLiteral("%1 Layer").arg(d));
    quantizationPopUpButton_->setUIItemDescription(QStringLiteral("%1 Quantization").arg(d));
}

void MBGridControls::prepareToBeDeleted()
{
    for (const auto& b : {playNextButton_, playPrevButton_, playRandButton_})
        b->prepareToBeDeleted();
    for (const auto& p : {quantizationPopUpButton_, layerPopUpButton_, pagesPopUpButton_})
        p->prepareToBeDeleted();
    quantizedTriggerButton_->prepareToBeDeleted();
}

void MBGridControls::layerMenuUsed()
{
    const auto host = host_.lock();
    if (!host)
        return;
    const QString title = layerPopUpButton_->titleOfSelectedItem();
    const auto targets = host->layerTargets();
    // An empty title or missing targets clears the current layer. The layer is set before the
    // refresh is requested, so a refresh that runs at once already sees the new one.
    host->setCurrentLayer(title.isEmpty() || !targets ? nullptr : targets->findLayerNamed(title));
    host->rowStatesNeedRefresh();
    host->requestRedraw();
}

void MBGridControls::quantizationMenuUsed()
{
    const auto host = host_.lock();
    if (!host)
        return;
    // Read before setQuantizationMode() overwrites it; the step from a beat mode to Manual cannot
    // be recognised otherwise.
    const qint32 previous = host->quantizationMode();
    const qint64 index = quantizationPopUpButton_->indexOfSelectedItem();
    // Seven titles let 0 to 6 through; no selection, or an index of 7 or more, becomes -1.
    const qint32 mode = index >= 0 && index < quantizationModeTitles().size() ? static_cast<qint32>(index) : -1;
    host->setQuantizationMode(mode);
    host->requestRedraw();
    // Going from 5 or 6 to 1 loads the button with a plain generic snapshot that gets no clock
    // source here. Going from 5 to 0 loads nothing.
    if ((previous == 5 || previous == 6) && mode == 1)
        quantizedTriggerButton_->loadReceiverSnapArray({BoolNodeReceiver::createGenericValFromInputSnapshot()});
    if (mode == 5 || mode == 6) {
        // Mode 6 asks for the source with true, mode 5 with false. A null or empty source leaves
        // the button's receivers as they are.
        const auto src = BrowserModelsSeams::clockTriggerSource(mode == 6);
        if (src && !src->isEmpty()) {
            QVariantMap snap = BoolNodeReceiver::createGenericValFromInputSnapshot();
            snap.insert(QStringLiteral("src"), *src);
            quantizedTriggerButton_->loadReceiverSnapArray({snap});
        }
    }
}

void MBGridControls::showLayerMenu(const std::shared_ptr<PLMenuRep>& menu)
{
    layerPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // A selection that survived the menu update is kept; the first item is chosen only when there
    // is none.
    if (layerPopUpButton_->indexOfSelectedItem() < 0 && layerPopUpButton_->numberOfItems() > 0)
        layerPopUpButton_->selectItemAtIndex(0, true);
    // Runs even when the selection did not change, because the layer is looked up afresh by name
    // and the same title may now lead to another layer or to none.
    layerMenuUsed();
}

void MBGridControls::selectLayerTitle(const QString& title)
{
    layerPopUpButton_->selectItemWithTitle(title, true);
    // Selecting the title already chosen fires no action; the current layer follows it anyway.
    const auto host = host_.lock();
    // When the selection's action has already set the layer, the names match and the work is not
    // done twice. If they differ, the layer follows whatever the pop-up shows, which need not be
    // the requested title.
    if (host && host->currentLayerName() != title)
        layerMenuUsed();
}

void MBGridControls::selectFirstLayerItem()
{
    // With an empty menu nothing happens, and the current layer stays as it is.
    if (layerPopUpButton_->numberOfItems() > 0) {
        layerPopUpButton_->selectItemAtIndex(0, true);
        const auto host = host_.lock();
        if (host && host->currentLayerName() != layerPopUpButton_->titleOfSelectedItem())
            layerMenuUsed();
    }
}

bool MBGridControls::layerMenuHasSelection() const
{
    return layerPopUpButton_->indexOfSelectedItem() >= 0;
}

QString MBGridControls::layerMenuDescription() const
{
    return layerPopUpButton_->description();
}

void MBGridControls::showPagesMenu(const std::shared_ptr<PLMenuRep>& menu, const std::optional<QString>& shownPage)
{
    pagesPopUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // Without a shown page no selection is made here, so the pop-up stays as the menu update left
    // it.
    if (shownPage)
        pagesPopUpButton_->selectItemWithTitle(*shownPage, false);
}
