/*
 * Offers a menu of sources in a pop-up and tells the delegate when one is chosen. generalInit
 * connects and fills the menu, so it comes before anything that selects. A choice arrives in
 * popUpButtonUsed and goes on through bang to the delegate, while the caution arrow is brought in
 * line with the selected item on the way.
 */
#include "ui/builder/models/SrcCompositionElement.h"

#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/models/CIQCWarning.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {
// Compared with the tag of the selected menu item.
constexpr qint64 kQuartzComposerAssetType = 2;
} // namespace

SrcCompositionElement::SrcCompositionElement(const QRectF& frame, const QString& descriptionFormat, bool images,
                                             qint64 creationIndex)
    : ElementBoxWithPopUp(frame, descriptionFormat)
    , images_(images)
    , creationIndex_(creationIndex)
{
}

void SrcCompositionElement::generalInit()
{
    ElementBoxWithPopUp::generalInit();
    const auto popUp = popUpButton();
    popUp->setPreventClickInspect(true);
    // The controller is null when no service answers.
    controller_ = ElementServiceSeams::connectSourceMenu(popUp, images_).value_or(nullptr);
    // Selected after connecting, since the index counts the connected menu's items, and without
    // output.
    popUp->selectItemAtIndex(creationIndex_, false);
}

QString SrcCompositionElement::key() const
{
    const auto popUp = popUpButton();
    return popUp ? popUp->key() : QString();
}

// Written to both, because key() reads the pop-up's copy.
void SrcCompositionElement::setKey(const QString& key)
{
    ElementBoxWithPopUp::setKey(key);
    if (const auto popUp = popUpButton())
        popUp->setKey(key);
}

void SrcCompositionElement::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
    if (deleted())
        return;
    _updateCIQCWarningVisibility();
    bang();
}

void SrcCompositionElement::bang()
{
    if (deleted())
        return;
    const auto popUp = popUpButton();
    // With nothing selected, the first item is taken quietly; output here would lead back into
    // bang.
    if (!popUp->selectedItem())
        popUp->selectItemAtIndex(0, false);
    _updateCIQCWarningVisibility();
    _tellDelegate();
}

void SrcCompositionElement::pubSelectSourceNamed(const QString& name, bool andOutput)
{
    if (deleted())
        return;
    popUpButton()->selectItemWithTitle(name, andOutput);
    // Also with output: choosing the title already chosen fires no action.
    _updateCIQCWarningVisibility();
}

void SrcCompositionElement::_updateCIQCWarningVisibility()
{
    if (deleted())
        return;
    const auto item = popUpButton()->selectedItem();
    // An item without an asset ("<Direct Playback>") leaves the arrow as it is.
    if (!item || !item->representedObject().isValid())
        return;
    const bool caution = item->tag() == kQuartzComposerAssetType && CIQCWarning::warningType() == 1;
    // The exchange stores the new state and returns the old one in a single step, so a redraw is
    // requested only on a real change.
    if (cautionArrow_.exchange(caution) != caution)
        setNeedsDisplay();
}

QVariantMap SrcCompositionElement::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    _addPopUpSnapshot(snap);
    return snap;
}

void SrcCompositionElement::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    // A snapshot without the pop-up's part leaves the selection alone.
    if (const auto pub = _popUpSnapshot(snapshot))
        popUpButton()->loadSnapshot(*pub, andOutput);
    // A quiet load fires no action, so popUpButtonUsed does not run and the arrow is updated here.
    if (!andOutput)
        _updateCIQCWarningVisibility();
}
