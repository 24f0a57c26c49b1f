/*
 * Builds the audio source menus from copies of the device lists and later interprets the items it
 * made. Tags and represented UIDs link the two halves: the builders set them, and the functions
 * for insertion, non-choices and renames read nothing else to recognise an item. The input menu
 * runs from "No Audio" through recents and default entries to submenus by type, and closes with
 * the clear item if there are recents. Recents come from their own store and are matched to the
 * present devices, so one device can appear both there and in its type's submenu.
 */
#include "audio/PLAudioDeviceMenus.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "ui/controls/additions/CreateMenuIconFromImage.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {

const QString kAudioSources = QStringLiteral("Audio Sources");
const QString kNoAudio = QStringLiteral("No Audio");

// The application's menu images are vector icons; rendered square, then made menu-sized.
QImage namedMenuImage(const QString& name)
{
    return PLAudioDeviceMenus::menuImageFromImage(PLImageNamed(name, QSize(32, 32)));
}

std::shared_ptr<PLMenuRep> newMenu()
{
    auto menu = PLMenuRep::create(kAudioSources);
    // Enabling is set by hand here: the recents header and the entries for missing inputs are
    // disabled explicitly.
    menu->setAutoenablesItems(false);
    return menu;
}

std::shared_ptr<PLMenuItemRep> makeItem(const QString& title, qint64 tag)
{
    auto item = PLMenuItemRep::createWithTitle(title);
    item->setTag(tag);
    return item;
}

std::shared_ptr<PLMenuItemRep> separator(qint64 tag = 0)
{
    auto item = PLMenuItemRep::createSeparatorItem();
    if (tag)
        item->setTag(tag);
    return item;
}

// A null UID becomes an invalid variant, which retitleInputMenu skips, so items without a UID are
// never mistaken for one another in a rename.
QVariant uidObject(const QString& uid)
{
    return uid.isNull() ? QVariant() : QVariant(uid);
}

} // namespace

QImage PLAudioDeviceMenus::menuImageFromImage(const QImage& image)
{
    return CreateMenuIconFromImage(image);
}

QImage PLAudioDeviceMenus::menuImageForDevice(const DevicePtr& device)
{
    return device ? menuImageFromImage(device->deviceThumbnail()) : QImage();
}

QImage PLAudioDeviceMenus::menuImageForDefaultOutput()
{
    return namedMenuImage(QStringLiteral("speaker.wave"));
}

QImage PLAudioDeviceMenus::menuImageForNoOutput()
{
    QImage image = namedMenuImage(QStringLiteral("speaker.slash"));
    // The microphone image stands in when the speaker image can't be had. If both are missing, the
    // result is a null image without a description.
    if (image.isNull())
        image = namedMenuImage(QStringLiteral("microphone.slash"));
    if (!image.isNull())
        image.setText(QStringLiteral("Description"), QStringLiteral("No output"));
    return image;
}

PLAudioDeviceMenus::DeviceList PLAudioDeviceMenus::visibleDevicesInDevices(const DeviceList& devices)
{
    DeviceList visible;
    for (const auto& d : devices)
        if (d && !d->hiddenAsInput())
            visible << d;
    // The loop only leaves entries out, so equal sizes mean nothing was dropped, and the original
    // list is returned to share its storage. Either way the result holds no null entries.
    return visible.size() == devices.size() ? devices : visible;
}

PLAudioDeviceMenus::DevicePtr PLAudioDeviceMenus::inputDeviceWithUID(const QString& uid, const QString& name,
                                                                     const DeviceList& devices)
{
    for (const auto& d : devices) {
        if (!d)
            continue;
        // With UID "a" and name "Mic", a device called "Mic" whose UID is "b" doesn't match. With
        // both arguments empty nothing matches, not even a device without a name.
        if (!uid.isEmpty() ? d->deviceUID() == uid : (!name.isEmpty() && d->MirxName() == name))
            return d;
    }
    return nullptr;
}

// A null device gives a null item, so callers check the device before adding the result to a menu.
std::shared_ptr<PLMenuItemRep> PLAudioDeviceMenus::menuItemForDevice(const DevicePtr& device)
{
    if (!device)
        return nullptr;
    auto item = makeItem(device->MirxName(), DeviceTag);
    item->setRepresentedObject(uidObject(device->deviceUID()));
    item->setImage(menuImageForDevice(device));
    item->setToolTip(device->deviceToolTip());
    return item;
}

std::shared_ptr<PLMenuItemRep> PLAudioDeviceMenus::noAudioMenuItem()
{
    auto item = makeItem(kNoAudio, NoAudioTag);
    item->setToolTip(QStringLiteral("No audio source is used."));
    item->setImage(namedMenuImage(QStringLiteral("microphone.slash")));
    return item;
}

std::shared_ptr<PLMenuItemRep> PLAudioDeviceMenus::createSourceAudioMenuItem()
{
    auto item = makeItem(QStringLiteral("Source Audio"), SourceAudioTag);
    // The second image is a fallback for the first, and the description is attached to whichever
    // was found.
    QImage image = namedMenuImage(QStringLiteral("video.and.waveform"));
    if (image.isNull())
        image = namedMenuImage(QStringLiteral("waveform"));
    if (!image.isNull())
        image.setText(QStringLiteral("Description"), QStringLiteral("Source Audio"));
    item->setImage(image);
    return item;
}

std::shared_ptr<PLMenuRep> PLAudioDeviceMenus::menuRepForInputs(PLAudioManager& manager, bool includeNone)
{
    const DeviceList all = manager.inputs().lockCreateArrayCopy();
    // Filtered from the same copy that the recents are looked up in, so both lists hold the same
    // pointers and contains() below can compare them. The loops over it dereference without a null
    // check.
    const DeviceList visible = visibleDevicesInDevices(all);
    auto menu = newMenu();
    if (includeNone) {
        menu->addItem(noAudioMenuItem());
        menu->addItem(separator());
    }

    // The stored entry is kept beside the device because a missing input has a null device, and
    // its item is then labelled from the entry alone.
    struct Recent {
        QVariantMap entry;
        DevicePtr device;
    };
    QList<Recent> recents;
    for (const QVariant& v : PLAudioInputRecents::recentInputs()) {
        const QVariantMap entry = v.toMap();
        const QString uid = entry.value(QStringLiteral("uid")).toString();
        const QString name = entry.value(QStringLiteral("name")).toString();
        // Searched in all devices, not just the visible ones: a hidden device is thereby found and
        // left out, where a search of the visible list would present it as not connected.
        DevicePtr device = inputDeviceWithUID(uid, name, all);
        // Kept are missing inputs and those present that are neither hidden nor among the default
        // entries, which the menu lists directly further down.
        if (!device || (!device->hiddenAsInput() && !device->listedWithDefaults()))
            recents << Recent{entry, device};
    }
    if (!recents.isEmpty()) {
        auto header = makeItem(QStringLiteral("Recent Sources"), RecentsHeaderTag);
        header->setEnabled(false);
        menu->addItem(header);
        for (const Recent& r : recents) {
            if (r.device && visible.contains(r.device)) {
                menu->addItem(menuItemForDevice(r.device));
                continue;
            }
            const QString uid = r.entry.value(QStringLiteral("uid")).toString();
            const QString name = r.entry.value(QStringLiteral("name")).toString();
            // An entry stored without a name shows its UID instead. The item has the same tag as a
            // present device, so a rename reaches it as well.
            auto missing = makeItem(name.isEmpty() ? uid : name, DeviceTag);
            missing->setEnabled(false);
            // An entry with no "uid" key gets an invalid object rather than an empty text, so no
            // rename can match it.
            missing->setRepresentedObject(uidObject(r.entry.value(QStringLiteral("uid")).isValid() ? uid : QString()));
            missing->setImage(PLAudioChannelMenu::unavailableImage());
            missing->setToolTip(QStringLiteral("This input isn't connected right now."));
            menu->addItem(missing);
        }
        menu->addItem(separator());
    }

    bool addedDefaults = false;
    for (const auto& d : visible)
        if (d->listedWithDefaults()) {
            menu->addItem(menuItemForDevice(d));
            addedDefaults = true;
        }
    if (addedDefaults)
        menu->addItem(separator());

    QString lastGroup;
    std::shared_ptr<PLMenuRep> group;
    for (const auto& d : visible) {
        if (d->listedWithDefaults())
            continue;
        QString title = d->deviceTypeName();
        if (title.isEmpty())
            title = QStringLiteral("Other");
        // A submenu covers a run of neighbours with the same type name: types A, A, B, A give
        // submenus A, B and A again. Default entries are skipped before this test and don't break
        // a run.
        if (!group || title != lastGroup) {
            group = PLMenuRep::create(title);
            group->setAutoenablesItems(false);
            auto groupItem = makeItem(title, DeviceTypeTag);
            groupItem->setSubmenu(group);
            menu->addItem(groupItem);
            lastGroup = title;
        }
        group->addItem(menuItemForDevice(d));
    }

    const qint64 n = menu->numberOfItems();
    // Each section above ends with its own separator, so the last one would be left dangling. With
    // "No Audio" and no devices or recents, the menu shrinks from two items to one. An empty menu
    // is left alone.
    if (n > 0 && menu->itemAtIndex(n - 1)->isSeparatorItem())
        menu->removeItemAtIndex(n - 1);
    if (!recents.isEmpty()) {
        // This separator and the clear item must stay the last two items, in this order, because
        // insertionIndexBelowSourcesInInputsMenu counts back over exactly that pair.
        menu->addItem(separator());
        menu->addItem(makeItem(QStringLiteral("Clear Recent Sources"), ClearRecentsTag));
    }
    return menu;
}

std::shared_ptr<PLMenuRep> PLAudioDeviceMenus::menuRepForOutputs(PLAudioManager& manager, bool includeNone)
{
    // Outputs are passed on unfiltered; being hidden as input has no effect here.
    return menuRepForDevices(manager.outputs().lockCreateArrayCopy(), includeNone);
}

std::shared_ptr<PLMenuRep> PLAudioDeviceMenus::menuRepForDevices(const DeviceList& devices, bool includeNone)
{
    auto menu = newMenu();
    if (includeNone) {
        auto none = makeItem(kNoAudio, NoAudioTag);
        none->setImage(namedMenuImage(QStringLiteral("microphone.slash")));
        menu->addItem(none);
        menu->addItem(separator());
    }
    // Kept apart from lastType because a type name may itself be empty. Without it, a first device
    // of type "USB" would differ from the empty lastType and put a separator at the top. Types
    // USB, USB, Bluetooth give one separator, before the third.
    bool first = true;
    QString lastType;
    for (const auto& d : devices) {
        if (!d)
            continue;
        const QString type = d->deviceTypeName();
        if (!first && type != lastType)
            menu->addItem(separator());
        first = false;
        lastType = type;
        auto item = makeItem(d->MirxName(), DeviceTag);
        item->setRepresentedObject(uidObject(d->deviceUID()));
        const QImage image = menuImageForDevice(d);
        if (!image.isNull())
            item->setImage(image);
        menu->addItem(item);
    }
    return menu;
}

qint64 PLAudioDeviceMenus::insertionIndexBelowSourcesInInputsMenu(const std::shared_ptr<PLMenuRep>& menu)
{
    if (!menu)
        return 0;
    const qint64 n = menu->numberOfItems();
    // In a menu of seven items the clear item is at index 6 and its separator at 5, so new items
    // go in at 5.
    if (n > 1 && menu->itemAtIndex(n - 1)->tag() == ClearRecentsTag)
        return n - 2;
    return n;
}

bool PLAudioDeviceMenus::isInputMenuNonChoice(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item)
        return false;
    const qint64 tag = item->tag();
    // A range test: a new tag for an item that chooses nothing must lie from -5 to -2, and a new
    // choice must lie outside it. A null item counts as a choice.
    return tag >= SearchTag && tag <= RecentsHeaderTag;
}

bool PLAudioDeviceMenus::handleInputMenuNonChoice(
    const std::shared_ptr<PLMenuItemRep>& item, const std::function<bool(const std::shared_ptr<PLMenuItemRep>&)>& confirmClick)
{
    if (!isInputMenuNonChoice(item))
        return false;
    // The callback is asked for the clear item only. An empty callback is tested first, since
    // calling it would throw, and leaves the recents untouched.
    if (item->tag() == ClearRecentsTag && confirmClick && confirmClick(item))
        PLAudioInputRecents::clearRecentInputs();
    return true;
}

void PLAudioDeviceMenus::retitleInputMenu(const std::shared_ptr<PLMenuRep>& menu, const QVariantMap& info)
{
    const QVariant oldName = info.value(QStringLiteral("oldName"));
    const QVariant newName = info.value(QStringLiteral("newName"));
    const QVariant oldUID = info.value(QStringLiteral("oldUID"));
    const QVariant newUID = info.value(QStringLiteral("newUID"));
    if (!menu || !newName.isValid() || !oldUID.isValid())
        return;
    // The shortcut needs all the values to compare; without an old name the items are gone
    // through.
    if (newUID.isValid() && newUID == oldUID && oldName.isValid() && oldName == newName)
        return;
    // The items are collected before any is changed: with an unchanged UID a repeated lookup would
    // find the first item again and leave a device's second item (recents and group) unrenamed.
    QList<std::shared_ptr<PLMenuItemRep>> found;
    for (const auto& item : menu->allItemsRecursively())
        if (item && item->representedObject().isValid() && item->representedObject() == oldUID && found.size() < 4)
            found << item;
    for (const auto& item : found) {
        item->setRepresentedObject(newUID);
        // Other items with the old UID take the new one but keep their title.
        if (item->tag() == DeviceTag)
            item->setTitle(newName.toString());
    }
}
