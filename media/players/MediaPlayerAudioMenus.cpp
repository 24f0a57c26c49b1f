/*
 * Rebuilds the output and channel pop-ups from the stored request, and turns a performer's pick
 * back into that request. The request, not the pop-ups, is what a rebuild starts from, so a pick
 * has to be stored before the menus are refreshed. An output refresh ends with a channel refresh,
 * because the channel list depends on the output, and that in turn ends with the stage applying
 * its output. The rebuild and pick methods do nothing once the stage is deleted.
 */
#include "media/players/MediaPlayerAudioMenus.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/MediaPlayerAudioRequest.h"
#include "media/players/PLHostClockAudioOutput.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {

const QString kNotConnectedToolTip = QStringLiteral("This device isn't connected. The default output is used until it is.");
const QString kInternalOnlyToolTip =
    QStringLiteral("Renders this layer's audio for analysis, recording, other layers and Previews, without playing it on "
                   "any device. It isn't part of Main Output or of any group's mix.");

using Selection = std::shared_ptr<const PLAudioChannelSelection>;
using Stage = MediaPlayerAudioController;

Selection automatic()
{
    return PLAudioChannelSelection::automaticSelection();
}

} // namespace

void MediaPlayerAudioMenus::refreshAudioChannelsAndApply()
{
    // The menu comes first because building it can overwrite the stored selection with automatic;
    // applying earlier would miss that change.
    updateAudioChannelsMenu();
    stage_.applyAudioOutput();
}

void MediaPlayerAudioMenus::updateAudioOutputsMenu()
{
    if (stage_.deleted())
        return;
    const QString name = request_.desiredAudioOutputName();
    const auto outputs = stage_.audioOutputsPopUpButton();
    PLAudioManager& registry = PLAudioManager::defaultManager();
    auto menu = PLMenuRep::create();
    // The default output has to stay the first item: a null name selects index 0 here, and
    // audioOutputMenuUsed reads index 0 as the default.
    menu->addItemWithTitle(Stage::kDefaultOutputTitle);
    menu->addSeparatorItem();
    bool found = false;
    for (const auto& device : registry.outputs().lockCreateArrayCopy()) {
        if (!device)
            continue;
        const QString title = device->MirxName();
        menu->addItem(PLMenuItemRep::createWithTitle(title, device->deviceUID()));
        // Devices are matched by title, since the request holds a name and not a UID. A null name
        // asks for the default output and so matches no device.
        found = found || (!name.isNull() && title == name);
    }
    if (stage_.layerMode()) {
        menu->addSeparatorItem();
        auto item = PLMenuItemRep::createWithTitle(Stage::kInternalOnlyTitle);
        item->setToolTip(kInternalOnlyToolTip);
        menu->addItem(item);
        found = found || name == Stage::kInternalOnlyTitle;
    }
    // A requested name that nothing above matched gets its own marked entry, so the selection by
    // title below has an item to find and the request is kept.
    if (!name.isNull() && !found) {
        menu->addSeparatorItem();
        auto item = PLMenuItemRep::createWithTitle(name);
        item->setImage(PLAudioChannelMenu::unavailableImage());
        item->setToolTip(kNotConnectedToolTip);
        menu->addItem(item);
    }
    outputs->updateButtonMenuRepWithContentsOfMenuRep(menu);
    if (name.isNull())
        outputs->selectItemAtIndex(0, false);
    else
        outputs->selectItemWithTitle(name, false);
    refreshAudioChannelsAndApply();
}

void MediaPlayerAudioMenus::updateAudioChannelsMenu()
{
    if (stage_.deleted())
        return;
    const QString name = request_.desiredAudioOutputName();
    const bool named = Stage::IsNamedOutputRequest(name);
    const bool internal = name == Stage::kInternalOnlyTitle;
    // Internal-only mode has no device to ask, so it keeps this constant as its channel count.
    uint32_t channelCount = kPLHostClockAudioDefaultChannelCount;
    if (!internal) {
        PLAudioManager& registry = PLAudioManager::defaultManager();
        std::shared_ptr<PLAudioDevice> device = named ? registry.deviceNamed(name) : nullptr;
        // A named device that isn't found borrows the default output's channel count. Without a
        // device or a format the count is 2.
        if (!device)
            device = registry.defaultOutputDevice();
        const auto format = device ? device->outputFormat() : std::nullopt;
        channelCount = format ? format->streamDescription.channelsPerFrame : 2;
    }
    // Without a named output, a selection left from an earlier device is replaced in the request
    // itself, not just in the menu.
    if (!named)
        request_.storeSelection(automatic());
    const Selection current = request_.desiredChannelSelection() ? request_.desiredChannelSelection() : automatic();
    const auto channels = stage_.audioChannelsPopUpButton();
    PLAudioChannelMenu builder;
    builder.setChannelCount(channelCount);
    builder.setCurrentSelection(current);
    channels->setEnabled(true);
    channels->updateButtonMenuRepWithContentsOfMenuRep(builder.menuRep());
    qint64 match = -1;
    // Stops at the first equal item: a match at index 3 ends the loop with match 3. If none is
    // equal, match stays -1 and item 0 is selected.
    for (qint64 i = 0; i < channels->numberOfItems() && match < 0; ++i)
        if (PLAudioChannelSelectionsEqual(PLAudioChannelMenu::selectionOfItem(channels->itemAtIndex(i)), current))
            match = i;
    channels->selectItemAtIndex(match >= 0 ? match : 0, false);
    // Channels can be picked only for a named output; the others stay on automatic.
    channels->setEnabled(named);
}

std::shared_ptr<const PLAudioChannelSelection> MediaPlayerAudioMenus::_selectedChannelSelection() const
{
    return PLAudioChannelMenu::selectionOfItem(stage_.audioChannelsPopUpButton()->selectedItem());
}

void MediaPlayerAudioMenus::audioOutputMenuUsed()
{
    if (stage_.deleted())
        return;
    const auto outputs = stage_.audioOutputsPopUpButton();
    const qint64 index = outputs->indexOfSelectedItem();
    // Index 0 stores a null name, not the item's title. A negative index, meaning no selected
    // item, stores nothing, yet the channels are still refreshed and the output applied.
    if (index == 0) {
        request_.store(QString(), automatic());
    } else if (index > 0) {
        const QString title = outputs->titleOfSelectedItem();
        request_.store(title, Stage::IsNamedOutputRequest(title) ? nullptr : automatic());
    }
    refreshAudioChannelsAndApply();
}

void MediaPlayerAudioMenus::audioChannelsMenuUsed()
{
    if (stage_.deleted())
        return;
    // An item that carries no selection leaves the request as it was; the output is applied either
    // way.
    if (auto selection = _selectedChannelSelection())
        request_.storeSelection(selection);
    stage_.applyAudioOutput();
}

void MediaPlayerAudioMenus::restoreOutputSnapshot(const QVariant& outputs, const QVariant& channels, bool resetMissing)
{
    const auto outputsPopUp = stage_.audioOutputsPopUpButton();
    const auto channelsPopUp = stage_.audioChannelsPopUpButton();
    // Each pop-up is handled on its own: a map is loaded, anything else resets the pop-up if
    // resetMissing is set and otherwise leaves it alone. This method neither stores a request nor
    // applies the output itself.
    if (outputs.typeId() == QMetaType::QVariantMap)
        outputsPopUp->loadSnapshot(outputs.toMap(), false);
    else if (resetMissing)
        outputsPopUp->resetToDefault(false);
    if (channels.typeId() == QMetaType::QVariantMap)
        channelsPopUp->loadSnapshot(channels.toMap(), false);
    else if (resetMissing)
        channelsPopUp->resetToDefault(false);
}
