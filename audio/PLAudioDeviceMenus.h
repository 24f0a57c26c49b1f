#pragma once
// The registry's audio device menus as thread-safe menu models (PLMenuRep): the input menu ("No
// Audio", the recent inputs, the default entries, one submenu per device type), the flat device
// menu of outputs, their items and images, and what the pop-ups that show them rely on. A device
// item carries the device's UID as represented object and its name as title, so that a choice is
// resolved through the registry (deviceWithUID) and survives renames.
//
// Tags: 0 "No Audio", 2 a device (present or remembered), 100 "Source Audio", and the non-choices
// -2 header "Recent Sources", -3 a device-type item with its submenu, -4 "Clear Recent Sources",
// -5 the search item and the separator below it.
//
// Any thread: the registry's lists are read as snapshot copies. The pop-up side (search, rebuild
// while closed, renames) needs widgets: PLAudioInputPopUps in audio/panels.
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class PLAudioDevice;
class PLAudioManager;
class PLMenuItemRep;
class PLMenuRep;

class PLAudioDeviceMenus {
public:
    using DevicePtr = std::shared_ptr<PLAudioDevice>;
    using DeviceList = QList<DevicePtr>;

    enum Tag : qint64 {
        NoAudioTag = 0,
        DefaultInputTag = 1,
        DeviceTag = 2,
        SourceAudioTag = 100,
        RecentsHeaderTag = -2,
        DeviceTypeTag = -3,
        ClearRecentsTag = -4,
        SearchTag = -5,
    };

    static std::shared_ptr<PLMenuRep> menuRepForInputs(PLAudioManager& manager, bool includeNone = true);
    static std::shared_ptr<PLMenuRep> menuRepForOutputs(PLAudioManager& manager, bool includeNone = true);
    // A flat menu: "No Audio" and a separator when asked, then the devices in order with a
    // separator wherever the type name changes.
    static std::shared_ptr<PLMenuRep> menuRepForDevices(const DeviceList& devices, bool includeNone);

    // The devices without those hidden as input.
    static DeviceList visibleDevicesInDevices(const DeviceList& devices);
    // With a UID the first device with that UID (none when none has it: no fallback to the name);
    // without one, the first with that name.
    static DevicePtr inputDeviceWithUID(const QString& uid, const QString& name, const DeviceList& devices);

    static std::shared_ptr<PLMenuItemRep> menuItemForDevice(const DevicePtr& device);
    static std::shared_ptr<PLMenuItemRep> noAudioMenuItem();
    // "Source Audio", tag 100.
    static std::shared_ptr<PLMenuItemRep> createSourceAudioMenuItem();

    // The menu form of an image: 16 points wide, height in proportion; an image of width 0 is
    // copied unscaled, a missing image gives none.
    static QImage menuImageFromImage(const QImage& image);
    static QImage menuImageForDevice(const DevicePtr& device);
    static QImage menuImageForDefaultOutput();
    static QImage menuImageForNoOutput();

    // Where a pop-up puts its own items below the sources: above the separator and "Clear Recent
    // Sources" when they end the menu, else at the end.
    static qint64 insertionIndexBelowSourcesInInputsMenu(const std::shared_ptr<PLMenuRep>& menu);
    // True for the items that choose nothing (tags -5 to -2).
    static bool isInputMenuNonChoice(const std::shared_ptr<PLMenuItemRep>& item);
    // False for a choice. For a non-choice true; "Clear Recent Sources" clears the recents first,
    // but only when `confirmClick` says the user really clicked it (a programmatic selection of
    // the item clears nothing).
    static bool handleInputMenuNonChoice(const std::shared_ptr<PLMenuItemRep>& item,
                                         const std::function<bool(const std::shared_ptr<PLMenuItemRep>&)>& confirmClick);
    // Follows a device's rename in a menu: up to 4 items carrying the old UID get the new UID and,
    // for device items, the new name. Nothing without a menu, a new name or an old UID, or when
    // neither changed. The user info of "PLAudioDeviceRenamedNotification".
    static void retitleInputMenu(const std::shared_ptr<PLMenuRep>& menu, const QVariantMap& renameUserInfo);

    PLAudioDeviceMenus() = delete;
};
