/*
 * Decides which audio device feeds a recorder's VCAudioIn, and moves that delegate from device to
 * device as things change. The choice is either a device picked in the pop-up or the audio that
 * goes with the video source's tap. Picks, loaded snapshots and most notifications end in
 * setNeedsApply(), which folds requests into one apply() on the main thread; there the wanted
 * device is compared with the attached one. The lock guards the attached device and the attached
 * and chosen UIDs. After tearDown(), nothing is attached again.
 */
#include "io/video-out/VCAudioSource.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioDeviceMenus.h"
#include "audio/PLAudioInputRecents.h"
#include "audio/PLAudioManager.h"
#include "audio/panels/PLAudioInputPopUps.h"
#include "control/routing/PLTapSend.h"
#include "io/video-out/models/VCAudioIn.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {
const QString kCaptureInputAudioChanged = QStringLiteral("CaptureInputAudioSourceChangedNotification");
const QString kSourceAudioLead = QStringLiteral("Records the audio that goes with the video source.");
} // namespace

VCAudioSource::VCAudioSource(PLPopUpButton* popUp, std::shared_ptr<VCAudioIn> in, Recorder recorder)
    : popUp_(popUp), in_(std::move(in)), recording_(std::move(recorder.recording)), audioOn_(std::move(recorder.audioOn)),
      tapName_(std::move(recorder.tapName))
{
}

// Set up in two steps because loading and applying use weak_from_this(), which gives nothing until
// a shared_ptr owns the object, so the constructor cannot do it.
std::shared_ptr<VCAudioSource> VCAudioSource::create(PLPopUpButton* popUp, std::shared_ptr<VCAudioIn> in, Recorder recorder)
{
    std::shared_ptr<VCAudioSource> made(new VCAudioSource(popUp, std::move(in), std::move(recorder)));
    made->loadDevices();
    made->updateEnabled();
    const std::weak_ptr<VCAudioSource> weak = made;
    auto& center = NotificationCenter::defaultCenter();
    // Wraps a step so that it runs on main with a weak hold. The torn-down flag is tested when the
    // step runs, not when the notification is posted, so one still queued at tearDown() does
    // nothing. Steps are plain function pointers: they cannot capture the object and keep it
    // alive.
    const auto onMain = [weak](void (*step)(VCAudioSource&, const PLNotification&)) {
        return [weak, step](const PLNotification& n) {
            runOnMain([weak, step, n] {
                if (const auto m = weak.lock(); m && !m->tornDown_.load())
                    step(*m, n);
            }, true);
        };
    };
    made->observers_.emplace_back(center.addObserver(PLAudioDevicesChangedNotification, nullptr, onMain([](VCAudioSource& m, const PLNotification&) {
        m.loadDevices();
        m.setNeedsApply();
    })));
    // Recents change the menu but not the choice, so the menu is rebuilt and no apply is asked
    // for.
    made->observers_.emplace_back(center.addObserver(PLAudioInputRecentsChangedNotification, nullptr, onMain([](VCAudioSource& m, const PLNotification&) {
        const std::weak_ptr<VCAudioSource> w = m.weak_from_this();
        PLAudioInputPopUps::rebuildInputMenuOfPopUp(m.popUp_, [w] {
            if (const auto r = w.lock(); r && !r->tornDown_.load() && r->popUp_)
                r->popUp_->updateButtonMenuRepWithContentsOfMenuRep(r->menuRep());
        });
    })));
    made->observers_.emplace_back(center.addObserver(PLAudioDeviceRenamedNotification, nullptr, onMain([](VCAudioSource& m, const PLNotification& n) {
        m.deviceRenamed(n.userInfo);
    })));
    made->observers_.emplace_back(center.addObserver(kCaptureInputAudioChanged, nullptr, onMain([](VCAudioSource& m, const PLNotification&) {
        m.refreshToolTip();
        m.setNeedsApply();
    })));
    made->setNeedsApply();
    return made;
}

void VCAudioSource::tearDown()
{
    observers_.clear();
    // Set before detach(), so that an apply() already queued returns early and cannot attach a
    // device again after the delegate was removed.
    tornDown_.store(true);
    detach();
}

void VCAudioSource::loadPopUpSnapshot(const QVariantMap& snapshot)
{
    if (tornDown_.load() || !popUp_)
        return;
    // Enabled for the load only; updateEnabled() below puts back the state the recorder allows.
    popUp_->setEnabled(true);
    popUp_->loadSnapshot(snapshot, false);
    if (!popUp_->selectedItem())
        selectSourceAudio(false);
    // The choice that a wrong pick puts back follows the loaded one.
    const auto item = popUp_->selectedItem();
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // An empty chosen UID means source audio, here and in the rest of the class.
        chosenUID_ = item && item->tag() != PLAudioDeviceMenus::SourceAudioTag ? item->representedObject().toString() : QString();
    }
    updateEnabled();
    setNeedsApply();
}

std::shared_ptr<PLAudioDevice> VCAudioSource::attachedDevice() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Null when nothing is attached and also when the device itself is gone. attachedUID() can
    // still name it in the second case, which apply() uses to recognise its rebuilt form.
    return attached_.lock();
}

QString VCAudioSource::attachedUID() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return attachedUID_;
}

QString VCAudioSource::chosenUID() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return chosenUID_;
}

QString VCAudioSource::sourceAudioToolTip() const
{
    const QString name = tapName_ ? tapName_() : QString();
    const auto tap = name.isEmpty() ? nullptr : PLTapSend::findTapNamed(name);
    if (!tap)
        return kSourceAudioLead + QStringLiteral(" No video source is selected right now.");
    const auto device = tap->suggestedAudioDevice();
    if (device && !device->MirxName().isEmpty())
        return QStringLiteral("%1 Right now that is \"%2\".").arg(kSourceAudioLead, device->MirxName());
    return kSourceAudioLead + QStringLiteral(" Right now that is nothing: this video source has no audio, so a recording has video only.");
}

std::shared_ptr<PLMenuRep> VCAudioSource::menuRep() const
{
    auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), false);
    if (!menu)
        return menu;
    auto source = PLAudioDeviceMenus::createSourceAudioMenuItem();
    // The tool tip is worked out on main only. When loadDevices() runs elsewhere the item goes in
    // without one, and the refreshToolTip() queued there fills it in.
    if (isMainThread())
        source->setToolTip(sourceAudioToolTip());
    menu->insertItem(source, 0);
    PLAudioInputPopUps::addSearchItemToInputsMenu(menu, popUp_.data());
    return menu;
}

void VCAudioSource::loadDevices()
{
    if (tornDown_.load() || !popUp_)
        return;
    // Taken before the menu is replaced, as the selection would otherwise be lost with the old
    // items. A pop-up in its default state gives an empty map and is reset to default below.
    const QVariantMap kept = popUp_->defaultState() ? QVariantMap() : popUp_->createSnapshot();
    const auto menu = menuRep();
    if (!menu)
        return;
    popUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    if (!isMainThread())
        refreshToolTip();   // queues itself to main
    if (!kept.isEmpty())
        popUp_->loadSnapshot(kept, false);
    else
        popUp_->resetToDefault(false);
    // The chosen device, found by its UID when its title moved or changed.
    const QString chosen = chosenUID();
    const auto item = popUp_->selectedItem();
    if (!chosen.isEmpty() && (!item || item->representedObject().toString() != chosen))
        if (const auto rep = popUp_->buttonMenuRep())
            if (const auto found = rep->hierItemWithRepresentedObject(chosen))
                popUp_->selectItem(found, false);
    // The last resort when neither the snapshot nor the UID led to an item. It clears the chosen
    // UID too, so the device is no longer remembered as the choice.
    if (!popUp_->selectedItem())
        selectSourceAudio(false);
}

void VCAudioSource::refreshToolTip()
{
    if (!isMainThread()) {
        if (tornDown_.load())
            return;
        const std::weak_ptr<VCAudioSource> weak = weak_from_this();
        runOnMain([weak] {
            // Runs the same method again on main, where the torn-down flag and the pop-up are
            // checked afresh.
            if (const auto m = weak.lock())
                m->refreshToolTip();
        });
        return;
    }
    if (tornDown_.load() || !popUp_)
        return;
    if (const auto rep = popUp_->buttonMenuRep())
        if (const auto item = rep->hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag))
            item->setToolTip(sourceAudioToolTip());
}

bool VCAudioSource::sourceAudioIsSelected() const
{
    const auto item = popUp_ ? popUp_->selectedItem() : nullptr;
    // No selection counts as source audio, the same reading popUpUsed() gives it.
    return !item || item->tag() == PLAudioDeviceMenus::SourceAudioTag;
}

void VCAudioSource::selectSourceAudio(bool andOutput)
{
    if (popUp_)
        if (const auto rep = popUp_->buttonMenuRep())
            if (const auto item = rep->hierItemWithTag(PLAudioDeviceMenus::SourceAudioTag))
                popUp_->selectItem(item, andOutput);
    // Cleared even if the pop-up or its item is missing, so the stored choice is source audio in
    // either case.
    std::lock_guard<std::recursive_mutex> g(lock_);
    chosenUID_.clear();
}

void VCAudioSource::popUpUsed()
{
    if (tornDown_.load() || !popUp_)
        return;
    const auto item = popUp_->selectedItem();
    // The handler is asked first, so it sees the item even if that is disabled. An item it takes,
    // or a disabled one, is not a choice of device.
    if (item && (PLAudioInputPopUps::handleInputMenuNonChoice(item, popUp_) || !item->enabled())) {
        // Nothing was chosen: the choice before comes back.
        const QString chosen = chosenUID();
        if (!chosen.isEmpty())
            if (const auto rep = popUp_->buttonMenuRep())
                if (const auto back = rep->hierItemWithRepresentedObject(chosen))
                    popUp_->selectItem(back, false);
        const auto now = popUp_->selectedItem();
        // Checks that the way back ended on a usable item. If the chosen device has left the menu
        // or is disabled, source audio takes over and has to be applied; if it was restored, the
        // attached device is still right and no apply is needed.
        if (chosen.isEmpty() || !now || PLAudioDeviceMenus::isInputMenuNonChoice(now) || !now->enabled()) {
            selectSourceAudio(false);
            setNeedsApply();
        }
        return;
    }
    const QString uid = !item || item->tag() == PLAudioDeviceMenus::SourceAudioTag ? QString() : item->representedObject().toString();
    QString before;
    {
        // The old UID is read and the new one stored under one lock, so no other thread can change
        // it in between. Picking the same device again, or source audio, adds nothing to the
        // recents.
        std::lock_guard<std::recursive_mutex> g(lock_);
        before = chosenUID_;
        chosenUID_ = uid;
    }
    if (!uid.isEmpty() && uid != before)
        PLAudioInputRecents::noteInputDeviceChosenWithUID(PLAudioManager::defaultManager(), uid, item->title());
    setNeedsApply();
}

void VCAudioSource::setNeedsApply()
{
    if (tornDown_.load())
        return;
    // Only the first request queues a block: three calls before main gets to it give one apply().
    if (applyPending_.exchange(true))
        return;
    const std::weak_ptr<VCAudioSource> weak = weak_from_this();
    runOnMain([weak] {
        if (const auto m = weak.lock()) {
            // Cleared before apply(), so a request made while it runs queues another pass instead
            // of being lost.
            m->applyPending_.store(false);
            m->apply();
        }
    });
}

// Works out the wanted device from scratch and swaps only if it differs from the attached one.
// With audio off, or with no audio function given, the wanted device stays null and the current
// one is let go, unless a recording is running.
void VCAudioSource::apply()
{
    if (tornDown_.load() || !popUp_)
        return;
    const bool recording = recording_ && recording_();
    std::shared_ptr<PLAudioDevice> attached;
    QString srcUID;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        attached = attached_.lock();
        srcUID = attachedUID_;
    }
    std::shared_ptr<PLAudioDevice> wanted;
    if (audioOn_ && audioOn_()) {
        if (sourceAudioIsSelected()) {
            const QString name = tapName_ ? tapName_() : QString();
            wanted = name.isEmpty() ? nullptr : PLTapSend::suggestedAudioDeviceForTapNamed(name);
        } else if (const auto item = popUp_->selectedItem()) {
            const QString uid = item->representedObject().toString();
            if (!uid.isEmpty())
                wanted = PLAudioManager::defaultManager().deviceWithUID(uid, item->title());
        }
    }
    // Compares objects, not UIDs, so a device rebuilt under the same UID counts as different.
    // While recording from "mic1", a new object with UID "mic1" is taken, but "mic2" or nothing is
    // refused and waits for an apply() made outside a recording.
    if (wanted == attached)
        return;
    // A recording keeps its device; only the same device, rebuilt, takes its place.
    if (recording && !(wanted && !srcUID.isEmpty() && wanted->deviceUID() == srcUID))
        return;
    // The delegate leaves the old device before it joins the new one, so the two never feed it
    // together. Both calls are made outside the lock, which covers just the fields.
    if (attached)
        attached->removeInputDelegate(in_);
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        attached_ = wanted;
        attachedUID_ = wanted ? wanted->deviceUID() : QString();
    }
    if (wanted)
        wanted->addInputDelegate(in_);   // runs the device's input
}

// Lets the device go without asking whether a recording runs. The fields are cleared under the
// lock first, and the delegate is removed after it is released.
void VCAudioSource::detach()
{
    std::shared_ptr<PLAudioDevice> attached;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        attached = attached_.lock();
        attached_.reset();
        attachedUID_.clear();
    }
    if (attached)
        attached->removeInputDelegate(in_);
}

void VCAudioSource::updateEnabled()
{
    if (!popUp_)
        return;
    // Usable only with audio on and no recording under way. A missing audio function counts as
    // off, a missing recording function as not recording.
    popUp_->setEnabled(audioOn_ && audioOn_() && !(recording_ && recording_()));
}

void VCAudioSource::deviceRenamed(const QVariantMap& info)
{
    const QString oldUID = info.value(QStringLiteral("oldUID")).toString();
    const QString newUID = info.value(QStringLiteral("newUID")).toString();
    if (!oldUID.isEmpty() && !newUID.isEmpty()) {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // The attached UID has to follow the rename, or apply() would not recognise the same
        // device, rebuilt under its new UID, during a recording. The chosen UID follows so that
        // loadDevices() still finds the item. If either UID is empty, both stay as they are and
        // only the titles and tool tip are updated.
        if (attachedUID_ == oldUID)
            attachedUID_ = newUID;
        if (chosenUID_ == oldUID)
            chosenUID_ = newUID;
    }
    PLAudioInputPopUps::retitleInputMenuOfPopUp(popUp_, info);
    refreshToolTip();
}

