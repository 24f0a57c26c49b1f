/*
 * Builds a new menu on each call from the builder's current fields and the shared audio manager's
 * current outputs, and reads a picked item back into its kind, UID or name. The readers are static
 * and rely on nothing but the tag, represented object and title that menuRep put on the item, so
 * both sides must change together.
 */
#include "audio/PLAudioOutputMenu.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

std::shared_ptr<PLMenuRep> PLAudioOutputMenu::menuRep() const
{
    auto menu = PLMenuRep::create();
    menu->setAutoenablesItems(false);
    const auto addItem = [&](const QString& title, int64_t kind, const QVariant& represented, bool marked,
                             const QImage& image) {
        auto item = PLMenuItemRep::createWithTitle(title, represented);
        item->setTag(kind);
        item->setState(marked ? 1 : 0);
        item->setImage(image);
        menu->addItem(item);
        return item;
    };
    // Tests for null, not empty: a title set to a non-null empty string still yields an item.
    if (!offTitle_.isNull())
        addItem(offTitle_, KindOff, {}, checkedKind_ == KindOff, PLAudioDeviceMenus::menuImageForNoOutput());
    if (!defaultTitle_.isNull())
        addItem(defaultTitle_, KindDefault, {}, checkedKind_ == KindDefault, PLAudioDeviceMenus::menuImageForDefaultOutput());
    if (!offTitle_.isNull() || !defaultTitle_.isNull())
        menu->addSeparatorItem();

    auto& manager = PLAudioManager::defaultManager();
    const bool requested = !requestedName_.isEmpty() || !requestedUID_.isEmpty();
    // Null both when nothing was requested and when the lookup finds no device; the requested flag
    // tells the two apart below.
    const auto requestedDevice = requested ? manager.outputDeviceWithUID(requestedUID_, requestedName_) : nullptr;
    // Either device kind marks the request, so a choice saved as KindDevice keeps its mark when
    // its item turns into a KindMissingDevice one.
    const bool markRequested = checkedKind_ == KindDevice || checkedKind_ == KindMissingDevice;
    for (const auto& device : manager.outputs().lockCreateArrayCopy()) {
        const QString name = device ? device->MirxName() : QString();
        if (name.isEmpty())
            continue;
        addItem(name, KindDevice, device->deviceUID(), markRequested && device == requestedDevice,
                PLAudioDeviceMenus::menuImageForDevice(device));
    }
    if (requested && !requestedDevice) {
        menu->addSeparatorItem();
        auto item = addItem(requestedName_.isEmpty() ? requestedUID_ : requestedName_, KindMissingDevice, requestedUID_,
                            markRequested, PLAudioChannelMenu::unavailableImage());
        item->setToolTip(missingToolTip_.isNull() ? QStringLiteral("This device isn't connected.") : missingToolTip_);
    }
    return menu;
}

int64_t PLAudioOutputMenu::kindOfItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item || item->isSeparatorItem())
        return KindNone;
    const qint64 tag = item->tag();
    // The range test relies on the kinds staying contiguous; a foreign tag such as 7 gives
    // KindNone.
    return tag >= KindOff && tag <= KindMissingDevice ? tag : KindNone;
}

QString PLAudioOutputMenu::deviceUIDOfItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    const int64_t kind = kindOfItem(item);
    if (kind != KindDevice && kind != KindMissingDevice)
        return {};
    const QVariant v = item->representedObject();
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString PLAudioOutputMenu::deviceNameOfItem(const std::shared_ptr<PLMenuItemRep>& item)
{
    const int64_t kind = kindOfItem(item);
    if (kind != KindDevice && kind != KindMissingDevice)
        return {};
    const QString title = item->title();
    // menuRep titles a nameless request with its UID, so a title equal to the UID is not reported
    // as a name.
    if (kind == KindMissingDevice && title == deviceUIDOfItem(item))
        return {};
    return title;
}
