/*
 * Builds and refreshes the source and channels pop-ups of a receiver's audio. A source rebuild
 * makes a new input menu, adds the fixed items and an absent chosen device, disables looping
 * inputs, hands the result to the pop-up, selects the choice and then rebuilds the channels. The
 * choice is only read here; the host supplies what is loaded, and its answers can change between
 * calls, so tool tips are worked out anew on each rebuild or refresh.
 */
#include "media/players/ReceiverAudioMenus.h"

#include "audio/LiveInputAudioProvider.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioManager.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/ReceiverAudioChoice.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <functional>

namespace {
using Mode = ReceiverAudioChoice::Mode;

const QString kLoopToolTip = QStringLiteral("Playing this layer's audio here would feed it back into itself.");
const QString kUnavailableToolTip = QStringLiteral("This input isn't available right now. The layer plays nothing until it is.");
const QString kSourceAudioLead = QStringLiteral("Plays the audio that comes with the layer's video source.");
const QString kDefaultBase = QStringLiteral("Follows Preferences > Audio, which sets what a layer plays for each kind of video source.");
const QString kNoSourceLoaded = QStringLiteral(" No source is loaded right now.");

QString kindLead(qint64 kind)
{
    switch (kind) {
    case 1: return QStringLiteral("For a camera");
    case 2: return QStringLiteral("For a layer or group tap");
    case 3: return QStringLiteral("For a display or window capture");
    case 4: return QStringLiteral("For a capture device");
    case 5: return QStringLiteral("For a network stream");
    default: return {};
    }
}

// Depth first, in menu order.
std::shared_ptr<PLMenuItemRep> findMenuItem(const std::shared_ptr<PLMenuRep>& menu,
                                            const std::function<bool(const std::shared_ptr<PLMenuItemRep>&)>& matches)
{
    // A null menu ends the loop at once. An item with a submenu is searched through but never
    // offered to matches, so the callback sees leaf items only and never a null or a separator.
    for (qint64 i = 0; menu && i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        if (!item || item->isSeparatorItem())
            continue;
        if (auto sub = item->submenu()) {
            if (auto found = findMenuItem(sub, matches))
                return found;
        } else if (matches(item)) {
            return item;
        }
    }
    return nullptr;
}
} // namespace

QString ReceiverAudioMenus::noAudioToolTip() { return QStringLiteral("The layer plays no audio with its video source."); }

QString ReceiverAudioMenus::sourceAudioToolTip() const
{
    if (!host_.menuHasSource())
        return kSourceAudioLead + kNoSourceLoaded;
    const auto device = host_.menuSourceDevice();
    if (!device || device->MirxName().isEmpty())
        return kSourceAudioLead + QStringLiteral(" Right now that is nothing: this source has no audio.");
    // Both values go into one arg call, which fills the places in a single pass, so a device name
    // that itself contains %1 is shown as it is.
    QString tip = QStringLiteral("%1 Right now that is \"%2\".").arg(kSourceAudioLead, device->MirxName());
    if (auto stage = host_.menuAudioStage();
        stage && LiveInputAudioProvider::stageWouldLoopWithDevice(stage, device, host_.menuAudioProvider()))
        tip += QStringLiteral(" It can't play on this layer: that would feed the layer's audio back into itself.");
    return tip;
}

QString ReceiverAudioMenus::defaultItemToolTipForResolution(qint64 resolution) const
{
    if (resolution == -1)
        return kDefaultBase + kNoSourceLoaded;
    const qint64 kind = host_.menuSourceKind();
    // Kind 1 with SourceAudio gives the base text followed by: For a camera that is "Source Audio"
    // right now.
    if (kind >= 1 && kind <= 5)
        return QStringLiteral("%1 %2 that is \"%3\" right now.")
            .arg(kDefaultBase, kindLead(kind), resolution == Mode::SourceAudio ? QStringLiteral("Source Audio") : QStringLiteral("No Audio"));
    // Kinds outside 1 to 5 are described as fixed, so resolution is not looked at here.
    return kDefaultBase + QStringLiteral(" This kind of source always plays its %1.").arg(QStringLiteral("Source Audio"));
}

// Only ever disables items, so it needs a freshly built menu; on a reused one an input that no
// longer loops would stay disabled.
void ReceiverAudioMenus::disableLoopingItems(const std::shared_ptr<PLMenuRep>& menu)
{
    const auto stage = host_.menuAudioStage();
    if (!stage)
        return;
    QStringList looping;
    // The loop test runs once per input here, and the walk then compares UIDs only. Inputs with an
    // empty UID are left out, because an empty entry in looping would match every device item that
    // carries no UID.
    for (const auto& d : PLAudioManager::defaultManager().visibleInputs())
        if (!d->deviceUID().isEmpty() && LiveInputAudioProvider::stageWouldLoopWithDevice(stage, d, host_.menuAudioProvider()))
            looping << d->deviceUID();
    std::function<void(const std::shared_ptr<PLMenuRep>&)> walk = [&](const std::shared_ptr<PLMenuRep>& m) {
        for (qint64 i = 0; i < m->numberOfItems(); ++i) {
            const auto item = m->itemAtIndex(i);
            if (item->submenu())
                walk(item->submenu());
            else if (item->tag() == Mode::InputDevice && looping.contains(item->representedObject().toString())) {
                item->setEnabled(false);
                item->setToolTip(kLoopToolTip);
            }
        }
    };
    if (!looping.isEmpty())
        walk(menu);
}

void ReceiverAudioMenus::rebuildSourceMenu()
{
    // The registry's input menu ("No Audio", recents, defaults, a submenu per device type), with
    // "Default" and "Source Audio" on top.
    auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), true);
    auto sourceItem = PLAudioDeviceMenus::createSourceAudioMenuItem();
    sourceItem->setToolTip(sourceAudioToolTip());
    // Both items go in at 0, so Default, inserted last, ends up at 0, Source Audio at 1, and the
    // registry's own first item at 2, where the tool tip code below looks for No Audio.
    menu->insertItem(sourceItem, 0);
    auto defaultItem = PLMenuItemRep::createWithTitle(QStringLiteral("Default"));
    defaultItem->setTag(Mode::Default);
    defaultItem->setImage(PLAudioDeviceMenus::menuImageFromImage(PLImageNamed(QStringLiteral("gearshape"), QSize(32, 32))));
    defaultItem->setToolTip(defaultItemToolTipForResolution(host_.menuDefaultResolution()));
    menu->insertItem(defaultItem, 0);
    if (menu->numberOfItems() > 2) {
        const auto none = menu->itemAtIndex(2);
        if (!none->isSeparatorItem() && none->tag() == Mode::NoAudio)
            none->setToolTip(noAudioToolTip());
    }
    disableLoopingItems(menu);

    const qint64 mode = choice_.mode();
    const QString uid = choice_.uid(), name = choice_.name();
    // The name counts only for a choice without a UID, so two devices with one title are told
    // apart whenever the UID is known.
    const auto isChosen = [&](const std::shared_ptr<PLMenuItemRep>& item) {
        return uid.isEmpty() ? item->title() == name : item->representedObject().toString() == uid;
    };
    if (mode == Mode::InputDevice && (!uid.isEmpty() || !name.isEmpty())) {
        const auto found = findMenuItem(menu, isChosen);
        // The tag is tested too: a choice with no UID and the name "Default" would find the
        // Default item first, and must still be listed as a missing device.
        if (!found || found->tag() != Mode::InputDevice) {
            qint64 at = PLAudioDeviceMenus::insertionIndexBelowSourcesInInputsMenu(menu);
            menu->insertItem(PLMenuItemRep::createSeparatorItem(), at++);
            auto missing = PLMenuItemRep::createWithTitle(name.isEmpty() ? uid : name, uid);
            missing->setTag(Mode::InputDevice);
            missing->setImage(PLAudioChannelMenu::unavailableImage());
            missing->setToolTip(kUnavailableToolTip);
            menu->insertItem(missing, at);
        }
    }
    sourcePopUp_.updateButtonMenuRepWithContentsOfMenuRep(menu);
    qint64 select = -1;
    for (qint64 i = 0; i < sourcePopUp_.numberOfItems() && select < 0; ++i) {
        const auto item = sourcePopUp_.itemAtIndex(i);
        if (!item || item->isSeparatorItem())
            continue;
        // The conditional binds more loosely than the logical and: a device choice needs both the
        // tag and isChosen, while another mode is settled by the tag alone.
        if (mode == Mode::InputDevice ? item->tag() == Mode::InputDevice && isChosen(item) : item->tag() == mode)
            select = i;
    }
    sourcePopUp_.selectItemAtIndex(select, false);
    rebuildChannelsMenu();
}

void ReceiverAudioMenus::rebuildChannelsMenu()
{
    const auto chosen = choice_.channelSelection();
    const auto current = chosen ? chosen : PLAudioChannelSelection::automaticSelection();
    PLAudioChannelMenu builder;
    builder.setChannelCount(host_.menuAudioProvider()->sourceChannelCount());
    builder.setKinds(PLAudioChannelMenu::KindAutomatic | PLAudioChannelMenu::KindStereoPairs | PLAudioChannelMenu::KindMonoChannels);
    builder.setAutomaticTitle(QStringLiteral("All"));
    builder.setCurrentSelection(current);
    auto menu = builder.menuRep();
    if (menu->numberOfItems() > 0) {
        auto first = menu->itemAtIndex(0);
        if (!first->isSeparatorItem() && first->toolTip().isEmpty())
            first->setToolTip(QStringLiteral("Every channel of the audio source, mixed together."));
    }
    channelsPopUp_.setEnabled(true);
    channelsPopUp_.updateButtonMenuRepWithContentsOfMenuRep(menu);
    qint64 match = -1;
    for (qint64 i = 0; i < channelsPopUp_.numberOfItems() && match < 0; ++i)
        if (PLAudioChannelSelectionsEqual(PLAudioChannelMenu::selectionOfItem(channelsPopUp_.itemAtIndex(i)), current))
            match = i;
    // Falls back to the first entry when none equals the chosen selection; only the display falls
    // back, since choice_ is not written.
    channelsPopUp_.selectItemAtIndex(match >= 0 ? match : 0, false);
    // Uses the resolved mode, so Default also disables the pop-up when it currently means no
    // audio.
    channelsPopUp_.setEnabled(host_.menuResolvedMode() != Mode::NoAudio);
}

void ReceiverAudioMenus::refreshForClip()
{
    const auto menu = sourcePopUp_.buttonMenuRep();
    if (!menu)
        return;
    // Rewrites tool tips in place rather than rebuilding, which leaves the selection, the disabled
    // items and the order as they are.
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        if (item->tag() == Mode::SourceAudio && !item->isSeparatorItem())
            item->setToolTip(sourceAudioToolTip());
        else if (item->tag() == Mode::Default && !item->isSeparatorItem())
            item->setToolTip(defaultItemToolTipForResolution(host_.menuDefaultResolution()));
    }
}
