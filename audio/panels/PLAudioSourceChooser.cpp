/*
 * Keeps the pop-up and the receiver in step in both directions. Each rebuild, whatever set it off,
 * goes through populateDeviceMenu, which makes the whole menu anew and selects the item for the
 * receiver's current mode. A choice travels the other way through updateDeviceToSelection, which
 * carries the selected item's tag and represented object into the receiver. Tasks bound for the
 * main thread hold the chooser weakly, and the rebuilds among them also check deleted(), so a late
 * one does nothing after teardown. A shared_ptr must own the chooser before a receiver or pop-up
 * is attached, since both are handed shared_from_this().
 */
#include "audio/panels/PLAudioSourceChooser.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "audio/panels/PLAudioInputPopUps.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

// The constructor is private, so the object is made with new rather than make_shared. The receiver
// is attached only afterwards, because shared_from_this() throws std::bad_weak_ptr while no
// shared_ptr owns the chooser.
std::shared_ptr<PLAudioSourceChooser> PLAudioSourceChooser::create()
{
    std::shared_ptr<PLAudioSourceChooser> chooser(new PLAudioSourceChooser());
    chooser->setAudioSourceReceiver(PLAudioSourceReceiver::create());
    std::weak_ptr<PLAudioSourceChooser> weak = chooser;
    // The callback holds the chooser weakly: a strong capture would keep it alive as long as the
    // observation lasts, and the observation is ended by the chooser's own teardown.
    chooser->recentsObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLAudioInputRecentsChangedNotification, nullptr, [weak](const PLNotification&) {
            if (auto self = weak.lock())
                self->audioInputRecentsChanged();
        }));
    return chooser;
}

PLAudioSourceChooser::~PLAudioSourceChooser()
{
    // Covers an owner that let go without calling prepareToBeDeleted. The weak pointers have
    // already expired here, so a rebuild asked for during this call is dropped.
    if (!deleted())
        prepareToBeDeleted();
}

void PLAudioSourceChooser::setAudioSourceReceiver(const std::shared_ptr<PLAudioSourceReceiver>& receiver)
{
    // Null is stored as it is, and the methods that use the receiver check for it. A real receiver
    // gets its controller before receiver_ makes it visible to other threads.
    if (receiver)
        receiver->setController(shared_from_this());
    receiver_.store(receiver);
}

QString PLAudioSourceChooser::sourceAudioToolTip() const
{
    std::lock_guard g(monitor_);
    return sourceAudioToolTip_;
}

void PLAudioSourceChooser::setSourceAudioToolTip(const QString& toolTip)
{
    {
        std::lock_guard g(monitor_);
        sourceAudioToolTip_ = toolTip;
    }
    // Owners may update it from any thread; the pop-up is only looked at on main.
    std::weak_ptr<PLAudioSourceChooser> weak = weak_from_this();
    // The task reads the tool tip again instead of capturing toolTip, so when calls from two
    // threads cross, the item ends with the text stored last. The final true lets the task run at
    // once when the caller is already on main.
    runOnMain(
        [weak] {
            const auto self = weak.lock();
            PLPopUpButton* popUp = self ? self->devicesPUB() : nullptr;
            if (const auto menu = popUp ? popUp->buttonMenuRep() : nullptr)
                if (const auto item = menu->hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag))
                    item->setToolTip(self->sourceAudioToolTip());
        },
        true);
}

void PLAudioSourceChooser::setDevicesPUB(PLPopUpButton* popUp)
{
    devicesPUB_ = popUp;
    if (!popUp)
        return;
    if (const auto item = popUp->myObject()) {
        item->setTarget(shared_from_this());
        item->setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
            if (auto* self = dynamic_cast<PLAudioSourceChooser*>(target.get()))
                self->devicesPUBUsed();
        });
    }
}

void PLAudioSourceChooser::populateDeviceMenu()
{
    PLPopUpButton* popUp = devicesPUB();
    if (!popUp)
        return;
    qint64 mode = PLAudioSourceReceiver::NoDevice;
    QString title;
    QString toolTip;
    const bool showNone = showNoDeviceOption();
    const bool showSource = showSourceAudioOption();
    {
        std::lock_guard g(monitor_);
        if (const auto receiver = audioSourceReceiver()) {
            mode = receiver->deviceMode();
            // A chosen device that has no device object at the moment is still looked for by the
            // name the receiver holds for it.
            if (const auto device = receiver->audioDevice())
                title = device->MirxName();
            else if (mode == PLAudioSourceReceiver::ChosenDevice)
                title = receiver->deviceName();
        }
        toolTip = sourceAudioToolTip_;
    }
    auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), showNone);
    if (showSource) {
        auto source = PLAudioDeviceMenus::createSourceAudioMenuItem();
        if (!toolTip.isEmpty())
            source->setToolTip(toolTip);
        menu->insertItem(source, 0);
    }
    // Must follow the insertion of the source item at index 0, so that the search item ends up
    // above it.
    PLAudioInputPopUps::addSearchItemToInputsMenu(menu, popUp);
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);

    const auto own = popUp->buttonMenuRep();
    std::shared_ptr<PLMenuItemRep> select;
    // An option that is hidden has no item to select, so the title decides. With mode SourceAudio,
    // showSource off and a source device named "Mic B", select stays null and the "Mic B" device
    // item is selected.
    if (own && mode == PLAudioSourceReceiver::SourceAudio && showSource)
        select = own->hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag);
    else if (own && mode == PLAudioSourceReceiver::NoDevice && showNone)
        select = own->hierItemWithTag(PLAudioDeviceMenus::NoAudioTag);
    if (select)
        popUp->selectItem(select, false);
    else
        popUp->selectItemWithTitle(title, false);
}

void PLAudioSourceChooser::updateDeviceToSelection()
{
    PLPopUpButton* popUp = devicesPUB();
    if (!popUp)
        return;
    const auto item = popUp->selectedItem();
    // The non-choice handler is asked before the enabled check, so it also sees disabled items. In
    // all three cases the receiver is left alone, and the rebuild puts the selection back on its
    // current choice.
    if (!item || PLAudioInputPopUps::handleInputMenuNonChoice(item, popUp) || !item->enabled()) {
        // Rebuilt on the next turn: the pop-up is still handling the click on its old menu.
        std::weak_ptr<PLAudioSourceChooser> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock(); self && !self->deleted())
                self->populateDeviceMenu();
        });
        return;
    }
    const auto receiver = audioSourceReceiver();
    std::shared_ptr<PLAudioDevice> before;
    {
        std::lock_guard g(monitor_);
        // Taken before the switch below, which replaces it; the recents check at the end compares
        // against this device.
        before = receiver ? receiver->audioDevice() : nullptr;
    }
    const qint64 tag = item->tag();
    const QString title = item->title();
    const QVariant represented = item->representedObject();
    // Tags in this range name no input. Beyond this point the tag itself is passed on as the
    // receiver's mode, so the tags of real choices must equal the mode values.
    if (tag >= PLAudioDeviceMenus::SearchTag && tag <= PLAudioDeviceMenus::RecentsHeaderTag)
        return;
    PLAudioManager& manager = PLAudioManager::defaultManager();
    std::shared_ptr<PLAudioDevice> device;
    if (tag == PLAudioDeviceMenus::DefaultInputTag)
        device = manager.defaultInputDevice();
    else if (tag == PLAudioDeviceMenus::DeviceTag)
        device = manager.deviceWithUID(represented.toString(), title);
    {
        // Mode and device change under one lock, so another thread that takes monitor_ does not
        // meet the new mode with the old device. The UID follows only when the item represents a
        // string.
        std::lock_guard g(monitor_);
        if (receiver) {
            receiver->switchToDeviceMode(tag);
            if (represented.typeId() == QMetaType::QString)
                receiver->switchToDeviceWithUID(represented.toString());
        }
    }
    // Only a listed device that differs from the previous one is recorded: choosing Mic A while
    // Mic A is in use leaves the recent inputs as they were.
    if (tag == PLAudioDeviceMenus::DeviceTag && device && device != before)
        PLAudioInputRecents::noteInputDeviceChosen(device);
}

QVariantMap PLAudioSourceChooser::createSnapshot() const
{
    QVariantMap snapshot;
    if (PLPopUpButton* popUp = devicesPUB())
        if (const auto item = popUp->myObject()) {
            const QVariantMap devs = item->createSnapshot();
            if (!devs.isEmpty())
                snapshot.insert(QStringLiteral("devs"), devs);
        }
    if (const auto receiver = audioSourceReceiver())
        snapshot.insert(QStringLiteral("rxr"), receiver->createSnapshot());
    return snapshot;
}

void PLAudioSourceChooser::loadSnapshot(const QVariantMap& snapshot)
{
    // A key that is absent leaves its part unchanged. The menu is filled last, so the selection
    // shown comes from the restored receiver.
    if (PLPopUpButton* popUp = devicesPUB())
        if (const auto item = popUp->myObject())
            if (snapshot.contains(QStringLiteral("devs")))
                item->loadSnapshot(snapshot.value(QStringLiteral("devs")).toMap(), false);
    if (const auto receiver = audioSourceReceiver())
        if (snapshot.contains(QStringLiteral("rxr")))
            receiver->loadSnapshot(snapshot.value(QStringLiteral("rxr")));
    populateDeviceMenu();
}

void PLAudioSourceChooser::prepareToBeDeleted()
{
    // Observation ends first, so a change of the recent inputs starts no new rebuild. receiver_
    // keeps its pointer; only the mode is reset.
    recentsObserver_.reset();
    if (const auto receiver = audioSourceReceiver()) {
        std::lock_guard g(monitor_);
        receiver->switchToDeviceMode(PLAudioSourceReceiver::NoDevice);
    }
    deleted_.store(true);
}

// The argument is not used: the rebuild reads whichever receiver is set when it runs.
void PLAudioSourceChooser::audioDeviceListChanged(PLAudioSourceReceiver*)
{
    // The receiver may call from any thread, holding its own lock: the pop-up is filled on main.
    std::weak_ptr<PLAudioSourceChooser> weak = weak_from_this();
    runOnMain(
        [weak] {
            if (auto self = weak.lock(); self && !self->deleted())
                self->populateDeviceMenu();
        },
        true);
}

void PLAudioSourceChooser::audioInputRecentsChanged()
{
    if (deleted())
        return;
    std::weak_ptr<PLAudioSourceChooser> weak = weak_from_this();
    // The rebuild may be held back until an open menu closes, so deleted() is checked again when
    // the closure runs.
    PLAudioInputPopUps::rebuildInputMenuOfPopUp(devicesPUB(), [weak] {
        if (auto self = weak.lock(); self && !self->deleted())
            self->populateDeviceMenu();
    });
}
