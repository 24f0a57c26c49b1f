/*
 * Ties one HIDInputEngine to its pop-up, status line and inspector. Control runs both ways: a pick
 * in the pop-up goes through deviceButtonUsed to the engine, and the engine's device-changed
 * callback comes back through _showDevice, which brings the widgets into line with the device
 * actually held. A change of the HID layer's list rebuilds the menu before the engine relinks.
 * Objects are made through create, since the wiring needs a shared_ptr to the plugin, and
 * callbacks hold weak pointers and do nothing once the plugin is gone or deleted.
 */
#include "plugins/hid/HIDInputPlugin.h"

#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/hid/HIDInputOptionsController.h"
#include "plugins/hid/HIDInputOptionsInsp.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString kDeviceButton = QStringLiteral("deviceButton");

} // namespace

void HIDInputPlugin::classSetUp()
{
    PLPlugin::classSetUp();
    HIDInputOptionsController::classSetUp();
    PLRegisterPluginFactory(QStringLiteral("HIDInputPlugin"), [] { return std::static_pointer_cast<PLPlugin>(HIDInputPlugin::create()); });
}

// Creation takes two steps because shared_from_this cannot be used in a constructor: no shared_ptr
// owns the object until the first line here is done.
HIDInputPlugin::Ptr HIDInputPlugin::create()
{
    Ptr plugin(new HIDInputPlugin);
    plugin->_finishCreation();
    return plugin;
}

HIDInputPlugin::HIDInputPlugin()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("HID Input"));
    // Runs this class's setPluginName while engine_ is still null, so only the base stores the
    // name; _finishCreation passes it to the engine.
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(220, 60));
}

HIDInputPlugin::~HIDInputPlugin()
{
    // Covers a plugin dropped without an explicit teardown. The weak pointers no longer lock at
    // this point, so the engine's last callback does not reach the dying object.
    if (!deleted())
        prepareToBeDeleted();
}

void HIDInputPlugin::_finishCreation()
{
    engine_ = HIDInputEngine::create(PLHIDManager::mainManager(), pluginName());
    // The engine, the button and the observer token belong to the plugin, so a strong pointer in
    // their callbacks would form a cycle and keep it alive for good.
    const std::weak_ptr<HIDInputPlugin> weak = std::static_pointer_cast<HIDInputPlugin>(shared_from_this());
    optionsController_ = std::make_shared<HIDInputOptionsController>();
    optionsController_->setHIDInput(std::static_pointer_cast<HIDInputPlugin>(shared_from_this()));
    engine_->setDeviceChangedCallback([weak] {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->_showDevice();
    });

    deviceButton_ = PopUpButtonUIObject::create();
    deviceButton_->setAction(PLUIAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto p = weak.lock(); p && !p->deleted())
            p->deviceButtonUsed();
    }));

    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("HIDInputPlugin"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    devicePopUp_ = new PLPopUpButton(view);
    devicePopUp_->setObjectName(QStringLiteral("deviceButton"));
    devicePopUp_->setMinimumHeight(22);
    devicePopUp_->setPreventClickInspect(true);
    deviceButton_->addView(devicePopUp_);
    column->addWidget(devicePopUp_);
    statusLabel_ = new PLNSTextLabel(view);
    statusLabel_->setObjectName(QStringLiteral("statusText"));
    column->addWidget(statusLabel_);
    column->addStretch(1);
    setContentView(view);

    // The layer's list changes on the HID thread; the menu follows on main.
    devicesToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLHIDDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
            if (const auto p = weak.lock(); p && !p->deleted())
                p->devicesChangedNotification();
        }));
    // The observer reports later changes only, so the devices already present are read once here.
    _updateDeviceMenu();
    deviceButton_->selectItemAtIndex(0, false);
    pushUIItemDescriptionToItems(uiItemDescription());
}

// Without a list there is no menu, and the old menu and the device stay as they are.
void HIDInputPlugin::_updateDeviceMenu()
{
    if (deleted() || !engine_)
        return;
    const auto menu = engine_->deviceMenu();
    if (!menu)
        return;
    // The new menu goes in before the relink, because devicesChanged calls back into _showDevice,
    // which selects by an index counted in the new list.
    deviceButton_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    engine_->devicesChanged();
    _showDevice();
}

void HIDInputPlugin::devicesChangedNotification()
{
    _updateDeviceMenu();
}

void HIDInputPlugin::_showDevice()
{
    if (deleted() || !engine_)
        return;
    // Without a device in use the index is -1 and the selection is left alone; the status line
    // then tells what is missing.
    if (const qint64 index = engine_->menuIndexOfCurrentDevice(); index >= 0)
        deviceButton_->selectItemAtIndex(index, false);
    if (statusLabel_)
        statusLabel_->setStringValue(engine_->statusText());
    OSCAddressSpaceMenu::refreshMenu();
    if (inspected())
        if (const auto insp = HIDInputOptionsController::optionsInsp())
            insp->setNeedsRefresh(true);
}

void HIDInputPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (deleted() || !optionsController_)
        return;
    if (inspected)
        HIDInputOptionsController::inspectThisObject(optionsController_);
    else
        HIDInputOptionsController::uninspectThisObject(optionsController_);
}

QString HIDInputPlugin::statusText() const
{
    return engine_ ? engine_->statusText() : QString();
}

void HIDInputPlugin::deviceButtonUsed()
{
    if (deleted() || !engine_)
        return;
    const auto item = deviceButton_->selectedItem();
    // No selected item is passed on as tag -1 with an empty title, which the engine treats like
    // "Disabled": it lets the device go and forgets the choice.
    engine_->deviceChosen(item ? item->tag() : -1, item ? item->title() : QString());
}

void HIDInputPlugin::setPluginName(const QString& name)
{
    if (deleted())
        return;
    PLPlugin::setPluginName(name);
    // The name is read back from the base, so the engine's address follows what was really stored,
    // not what was asked for.
    if (engine_)
        engine_->setPluginName(pluginName());
}

void HIDInputPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (deviceButton_)
        deviceButton_->setUIItemDescription(description);
}

void HIDInputPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Stopped first, so that no list change rebuilds the menu during the teardown.
    devicesToken_.reset();
    if (optionsController_)
        optionsController_->prepareToBeDeleted();
    // Letting the device go calls the device-changed callback once more, and that can run
    // _showDevice; the button and the base are therefore torn down afterwards.
    if (engine_)
        engine_->prepareToBeDeleted();
    if (deviceButton_)
        deviceButton_->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
}

QVariantMap HIDInputPlugin::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted() || !engine_)
        return s;
    s.insert(kDeviceButton, deviceButton_->createSnapshot());
    engine_->addToSnapshot(s);
    return s;
}

void HIDInputPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted() || !engine_)
        return;
    PLPlugin::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    // The button is restored before the engine, whose load ends in the device-changed callback: if
    // a device is held, its item replaces the saved selection.
    if (snapshot.value(kDeviceButton).typeId() == QMetaType::QVariantMap)
        deviceButton_->loadSnapshot(snapshot.value(kDeviceButton).toMap(), false);
    engine_->loadFromSnapshot(snapshot);
}
