/*
 * Mixes the audio of the layers below a canvas or group and passes the result on as an input
 * device. Tree, device and internal-only changes, as well as start and stop, request a membership
 * update, which runs on the main thread and walks the tree for layer devices. While input runs,
 * each found device gets a PLLayerMixMember that writes its buffers into the mixer under its own
 * key; the mixer then calls back with the mixed buffer for the input delegates. runLock_ guards
 * the running state and root, membersCopyLock_ the lists that other threads read, and members_
 * stays with the update.
 */
#include "audio/PLLayerMixAudioDevice.h"

#include "app/canvas/CanvasLayerNode.h"
#include "app/canvas/LayerTreeItem.h"
#include "audio/AudioSeams.h"
#include "audio/LayerAudioTap.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "control/routing/PLTapType.h"
#include "control/routing/PLTapTypeInfo.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace {

// An unset flag counts as on, so the limiter is active by default.
bool clippingProtection() { return AudioSeams::audioClippingProtection().value_or(true); }

} // namespace

// ---------------------------------------------------------------- member

PLLayerMixMember::PLLayerMixMember(const std::shared_ptr<LayerAudioMixer>& mixer,
                                   const std::shared_ptr<PLLayerAudioDevice>& device)
    : mixer_(mixer), device_(device)
{
}

void PLLayerMixMember::layerAudioDevice(PLLayerAudioDevice* device, const PLAudioPCMBuffer& deliversMixBuffer,
                                        double atTime)
{
    (void)device;
    const auto mixer = mixer_.lock();
    if (!mixer)
        return;
    // The member object itself is the key, the same one that _updateMembership registered with the
    // mixer. The lock yields null once the member is being destroyed, and the buffer is then
    // dropped.
    const LayerAudioMixer::Key key = weak_from_this().lock();
    if (key)
        mixer->writeBuffer(&deliversMixBuffer, key, atTime);
}

// ---------------------------------------------------------------- device

QString PLLayerMixAudioDevice::canvasDeviceName() { return QStringLiteral("Main Output"); }

QString PLLayerMixAudioDevice::canvasDeviceUID() { return QStringLiteral("MirxCanvasAudio:Main Output"); }

QString PLLayerMixAudioDevice::deviceUIDForGroupNamed(const QString& name)
{
    // Groups use the post-fader layer form: a group called "Drums" gets "MirxLayerAudio:Drums".
    return PLLayerAudioDevice::deviceUIDForLayerNamed(name, false);
}

std::shared_ptr<PLLayerMixAudioDevice> PLLayerMixAudioDevice::createWithCanvas(const std::shared_ptr<LayerTreeItem>& canvas,
                                                                             LayerAudioMixer::Clock scriptedClock)
{
    if (!canvas)
        return nullptr;
    auto mixer = LayerAudioMixer::createWithFormat(LayerAudioTap::publishedFormat(), std::move(scriptedClock));
    if (!mixer)
        return nullptr;
    auto device = std::make_shared<PLLayerMixAudioDevice>(Key(), canvas, true, std::move(mixer));
    // Set-up is a separate step because it calls shared_from_this(), which works only once
    // make_shared has returned. Both factories must run it, or the device has no name, no mixer
    // delegate and no observers.
    device->_setUp(canvasDeviceName(), canvasDeviceUID());
    return device;
}

std::shared_ptr<PLLayerMixAudioDevice> PLLayerMixAudioDevice::createWithGroup(const std::shared_ptr<LayerTreeItem>& group,
                                                                            const QString& named,
                                                                            LayerAudioMixer::Clock scriptedClock)
{
    if (!group || named.isEmpty())
        return nullptr;
    auto mixer = LayerAudioMixer::createWithFormat(LayerAudioTap::publishedFormat(), std::move(scriptedClock));
    if (!mixer)
        return nullptr;
    auto device = std::make_shared<PLLayerMixAudioDevice>(Key(), group, false, std::move(mixer));
    device->_setUp(PLLayerAudioDevice::deviceNameForLayerNamed(named, false), deviceUIDForGroupNamed(named));
    return device;
}

PLLayerMixAudioDevice::PLLayerMixAudioDevice(Key, const std::shared_ptr<LayerTreeItem>& root, bool isCanvas,
                                             std::shared_ptr<LayerAudioMixer> mixer)
    : mixer_(std::move(mixer)), isCanvas_(isCanvas), root_(root)
{
    setInputFormat(LayerAudioTap::publishedFormat());
    setExpectedMaxInputFrameCount(LayerAudioMixer::maxDeliveredFrames);
}

PLLayerMixAudioDevice::~PLLayerMixAudioDevice()
{
    // Raised first, so that the teardown below cannot schedule a membership update for an object
    // that is going away.
    deallocating_.store(true);
    if (!deleted())
        prepareToBeDeleted();
    observers_.clear();
}

void PLLayerMixAudioDevice::_setUp(const QString& name, const QString& uid)
{
    const QString unique = PLAudioManager::defaultManager().uniqueNameForDeviceNamed(name);
    setDeviceName(unique);
    setMirxName(unique);
    setDeviceUID(uid);
    // The tap-menu icons of the main canvas and of layer groups.
    setDeviceThumbnail(ThumbnailForTapType(isCanvas_ ? PLTapType::MainOutput : PLTapType::Group));
    const auto self = std::static_pointer_cast<PLLayerMixAudioDevice>(shared_from_this());
    // Shares ownership with the device while pointing at its mixer delegate base.
    mixer_->setDelegate(std::shared_ptr<LayerAudioMixerDelegate>(self, static_cast<LayerAudioMixerDelegate*>(this)));
    const std::weak_ptr<PLLayerMixAudioDevice> weak = self;
    auto& center = NotificationCenter::defaultCenter();
    // The observers capture the device weakly, so a registration does not keep it alive, and a
    // late notification finds nothing to update.
    for (const QString& name : {QStringLiteral("CanvasLayersChangedNotification"),
                                QStringLiteral("PLAudioDevicesChangedNotification"),
                                QStringLiteral("MediaPlayerAudioControllerInternalOnlyChangedNotification")})
        observers_.emplace_back(center.addObserver(name, nullptr, [weak](const PLNotification&) {
            if (auto device = weak.lock())
                device->setNeedsMembershipUpdate();
        }));
    setNeedsMembershipUpdate();
}

std::shared_ptr<LayerTreeItem> PLLayerMixAudioDevice::root() const
{
    std::lock_guard g(runLock_);
    return root_.lock();
}

bool PLLayerMixAudioDevice::running() const
{
    std::lock_guard g(runLock_);
    return running_ && !deletedHere_;
}

void PLLayerMixAudioDevice::setGroupName(const QString& name)
{
    // The canvas keeps its fixed name, and an empty group name leaves the old one standing.
    if (isCanvas_ || deleted() || name.isEmpty())
        return;
    PLAudioManager::defaultManager().renameDevice(shared_from_this(), PLLayerAudioDevice::deviceNameForLayerNamed(name, false),
                                                  deviceUIDForGroupNamed(name));
}

void PLLayerMixAudioDevice::setIncludesInternalOnlyLayers(bool on)
{
    if (isCanvas_)
        return;
    // Only a real change of the flag costs a new walk of the tree.
    if (includeInternalOnly_.exchange(on) != on)
        setNeedsMembershipUpdate();
}

QList<std::shared_ptr<PLLayerAudioDevice>> PLLayerMixAudioDevice::memberDevices() const
{
    // Reads the copy, since members_ belongs to the update on the main thread and has no lock.
    std::lock_guard g(membersCopyLock_);
    return membersCopy_;
}

QList<std::shared_ptr<LayerAudioStage>> PLLayerMixAudioDevice::layerAudioStages() const
{
    std::lock_guard g(membersCopyLock_);
    QList<std::shared_ptr<LayerAudioStage>> list;
    for (const auto& weak : stages_)
        if (auto stage = weak.lock())
            list.append(stage);
    return list;
}

bool PLLayerMixAudioDevice::listedWithDefaults() const
{
    return isCanvas_ || PLAudioDevice::listedWithDefaults();
}

QString PLLayerMixAudioDevice::deviceToolTip() const
{
    QString lead;
    if (isCanvas_)
        lead = QStringLiteral("Every layer's audio mixed, after their volumes and mutes. Layers set to Internal Only are "
                              "left out.");
    else if (includeInternalOnly_.load())
        lead = QStringLiteral("The audio of the layers in this group mixed, after their volumes and mutes.");
    else
        lead = QStringLiteral("The audio of the layers in this group mixed, after their volumes and mutes. Layers set to "
                              "Internal Only are left out.");
    return toolTipWithLead(lead);
}

void PLLayerMixAudioDevice::startInput()
{
    {
        std::lock_guard g(runLock_);
        // Also makes a second start harmless: the mixer is started once for each change from
        // stopped to running.
        if (deletedHere_ || running_)
            return;
        running_ = true;
        setInputRunning(true);
        mixer_->setLimiterEnabled(clippingProtection());
        mixer_->start();
    }
    // Called after the lock is released, because the update asks running(), which takes runLock_
    // itself. Until the update has run, a freshly started mix has no layer members.
    setNeedsMembershipUpdate();
}

void PLLayerMixAudioDevice::stopInput()
{
    {
        std::lock_guard g(runLock_);
        if (!running_)
            return;
        running_ = false;
        setInputRunning(false);
        mixer_->stop();
    }
    // The update now sees a mix that is not running and detaches its members, so this device no
    // longer keeps their layer taps on.
    setNeedsMembershipUpdate();
}

void PLLayerMixAudioDevice::layerAudioMixer(LayerAudioMixer* mixer, PLAudioPCMBuffer* deliversAudioBuffer)
{
    if (!deliversAudioBuffer || deleted())
        return;
    // A change of the global flag reaches a running mix within one tick.
    if (mixer)
        mixer->setLimiterEnabled(clippingProtection());
    pushAudioBufferToInputDelegates(deliversAudioBuffer, nullptr);
    convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(deliversAudioBuffer, nullptr);
}

void PLLayerMixAudioDevice::setNeedsMembershipUpdate()
{
    // Folds bursts together: five notifications before the main thread gets to run lead to one
    // update.
    if (deallocating_.load() || updatePending_.exchange(true))
        return;
    std::weak_ptr<PLLayerMixAudioDevice> weak =
        std::static_pointer_cast<PLLayerMixAudioDevice>(weak_from_this().lock());
    if (weak.expired()) {
        // Without this reset the flag would stay up and block later requests for good.
        updatePending_.store(false);
        return;
    }
    runOnMain([weak] {
        if (auto device = weak.lock()) {
            // Cleared before the update and not after it, so a change that arrives while the tree
            // is being walked schedules another pass instead of being lost.
            device->updatePending_.store(false);
            device->_updateMembership();
        }
    });
}

std::vector<LayerAudioMixer::Key> PLLayerMixAudioDevice::extraMemberKeysForMixer(const std::shared_ptr<LayerAudioMixer>& mixer)
{
    (void)mixer;
    return {};
}

QList<std::shared_ptr<PLLayerAudioDevice>> PLLayerMixAudioDevice::_candidates() const
{
    QList<std::shared_ptr<PLLayerAudioDevice>> found;
    const auto root = this->root();
    // An item that is neither canvas nor group gives an empty list, and so does a root that is
    // gone; the update then drops existing members.
    if (deleted() || !root || !(root->isCanvas() || root->groupFlag()))
        return found;
    const bool withInternalOnly = includeInternalOnly_.load();
    const std::function<void(const LayerTreeItem&, int)> walk = [&](const LayerTreeItem& item, int depth) {
        // Bounds the recursion in a very deep tree or one that loops back on itself. The root's
        // own layers are depth 1, those of a group inside it depth 2.
        if (depth > maxWalkDepth)
            return;
        const auto list = item.layerArray();
        if (!list)
            return;
        for (const auto& layer : list->lockCreateArrayCopy()) {
            if (!layer)
                continue;
            // A group contributes the layers inside it and is not a member itself, so audio is not
            // counted once for the group and again for its layers.
            if (layer->groupFlag()) {
                walk(*layer, depth + 1);
                continue;
            }
            auto* source = dynamic_cast<PLAssociatedAudioSource*>(layer.get());
            auto device = source ? std::dynamic_pointer_cast<PLLayerAudioDevice>(source->associatedAudioDevice()) : nullptr;
            // Layers can share one device; taking it twice would give the mix a duplicate member.
            if (!device || device->deleted() || found.contains(device))
                continue;
            if (!withInternalOnly) {
                // A device without a stage, or whose stage has no internal-only setting, is
                // treated as an ordinary layer and stays in.
                const auto stage = device->stage();
                if (stage && AudioSeams::isInternalOnly(stage.get()).value_or(false))
                    continue;
            }
            found.append(device);
        }
    };
    walk(*root, 1);
    return found;
}

// Brings stages, members and mixer keys in line with the current tree. It uses members_ and
// extraKeys_ without a lock, so it must run on the main thread. Suppose the members were A and B
// and the tree now yields B and C: A loses its listener, B keeps its member and key, C gets a new
// one, and the mixer receives B, C and then the extra keys.
void PLLayerMixAudioDevice::_updateMembership()
{
    const auto candidates = _candidates();

    // The stages, for the feedback guard, whether or not anybody listens.
    std::vector<std::shared_ptr<LayerAudioStage>> stages;
    for (const auto& device : candidates)
        if (auto stage = device->stage(); stage && std::find(stages.begin(), stages.end(), stage) == stages.end())
            stages.push_back(stage);
    bool stagesChanged = false;
    {
        std::lock_guard g(membersCopyLock_);
        // Compares as sets: equal size and each new stage found among the old ones. A and B
        // turning into B and A is no change, A and C is. This works because duplicates were
        // removed above; an old stage that has expired matches nothing and so counts as a change.
        stagesChanged = stages.size() != stages_.size();
        for (size_t i = 0; !stagesChanged && i < stages.size(); ++i)
            stagesChanged = std::none_of(stages_.begin(), stages_.end(), [&](const std::weak_ptr<LayerAudioStage>& w) {
                return w.lock() == stages[i];
            });
        if (stagesChanged)
            stages_.assign(stages.begin(), stages.end());
    }
    // Posted with the lock released, so an observer may call layerAudioStages(), which takes the
    // same lock.
    if (stagesChanged)
        NotificationCenter::defaultCenter().post(QStringLiteral("LiveInputAudioLoopStateChangedNotification"));

    // Stages are tracked even when stopped, but members are attached only while input runs. After
    // deletion running() is false, so the same code detaches them.
    const bool wantsMembers = running() && !deleted();
    const QList<std::shared_ptr<PLLayerAudioDevice>> active = wantsMembers ? candidates : QList<std::shared_ptr<PLLayerAudioDevice>>{};

    bool changed = false;
    // Departing devices lose their listener before the mixer gets its new key list, so they stop
    // feeding it first.
    for (auto it = members_.begin(); it != members_.end();) {
        if (!active.contains(it->first)) {
            it->first->removeMixListener(it->second);
            it = members_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }

    // Asked on each update, also when stopped; the override then receives null in place of the
    // mixer.
    std::vector<LayerAudioMixer::Key> extra = extraMemberKeysForMixer(wantsMembers ? mixer_ : nullptr);
    bool extraChanged = extra.size() != extraKeys_.size();
    // Position by position, so unlike the stages a mere change of order counts here.
    for (size_t i = 0; !extraChanged && i < extra.size(); ++i)
        extraChanged = extra[i].get() != extraKeys_[i].get();
    extraKeys_ = extra;

    std::vector<LayerAudioMixer::Key> keys;
    std::vector<std::pair<std::shared_ptr<PLLayerAudioDevice>, std::shared_ptr<PLLayerMixMember>>> ordered, added;
    for (const auto& device : active) {
        auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == device; });
        std::shared_ptr<PLLayerMixMember> member;
        if (it != members_.end()) {
            // Reusing the member keeps its key, so the mixer sees the same source across updates.
            member = it->second;
        } else {
            member = std::make_shared<PLLayerMixMember>(mixer_, device);
            added.emplace_back(device, member);
            changed = true;
        }
        ordered.emplace_back(device, member);
        keys.push_back(member);
    }
    members_ = std::move(ordered);
    keys.insert(keys.end(), extra.begin(), extra.end());
    // Skipped when the same members remain, even if the tree now lists them in a different order.
    if (changed || extraChanged)
        mixer_->setMemberKeys(keys);
    // After the mixer knows the keys, so that the first buffers are not refused.
    for (const auto& [device, member] : added)
        device->addMixListener(member);

    std::lock_guard g(membersCopyLock_);
    membersCopy_ = active;
}

void PLLayerMixAudioDevice::prepareToBeDeleted()
{
    {
        std::lock_guard g(runLock_);
        if (deletedHere_)
            return;
        // The root goes together with the flag, so a later walk finds nothing. running_ is left
        // alone because stopInput, run by the base teardown, needs it to stop the mixer.
        deletedHere_ = true;
        root_.reset();
    }
    observers_.clear();
    // The base sets the deleted flag first thing; the update below then detaches everything.
    PLAudioDevice::prepareToBeDeleted();
    mixer_->prepareToBeDeleted();
    // The final detach has to happen on the main thread. From another thread it is posted with a
    // strong reference, which keeps the device alive until the members have been removed. During
    // destruction off the main thread no such reference can be made, so the step is left out.
    if (isMainThread()) {
        _updateMembership();
    } else if (!deallocating_.load()) {
        // Being destroyed elsewhere there is nobody left to hold: the members go with the device,
        // and the layer devices hold them only weakly.
        if (auto self = std::static_pointer_cast<PLLayerMixAudioDevice>(weak_from_this().lock()))
            runOnMain([self] { self->_updateMembership(); });
    }
}
