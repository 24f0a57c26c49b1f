#pragma once
// A virtual input device that mixes the post-fader audio of a set of layers: every layer under
// the canvas ("Main Output"), or the layers inside a group (named after the group). While it has
// input delegates it attaches a mix member to the layer audio device of each layer it covers; the
// members write into its LayerAudioMixer, whose output it pushes to its delegates. Idle, it holds
// no members and its mixer's timer is stopped. It also tracks the stages of the layers it covers,
// for the live-input feedback guard.
// Threads: membership updates run on the main thread (requests from any thread are coalesced);
// start/stop input and settings on any thread; the mix arrives on the mixer's queue; the member
// devices and stages are read from any thread.
#include "audio/LayerAudioMixer.h"
#include "audio/LiveInputAudioLayerSource.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLLayerAudioDevice.h"
#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class LayerTreeItem;
class PLLayerMixAudioDevice;

// The glue between one layer audio device and one mixer; the member itself is its layer's mixer
// key. Called on the layer tap's thread.
class PLLayerMixMember : public MirxObject, public PLLayerAudioMixListener,
                         public std::enable_shared_from_this<PLLayerMixMember> {
public:
    PLLayerMixMember(const std::shared_ptr<LayerAudioMixer>& mixer, const std::shared_ptr<PLLayerAudioDevice>& device);
    void layerAudioDevice(PLLayerAudioDevice* device, const PLAudioPCMBuffer& deliversMixBuffer, double atTime) override;
    std::shared_ptr<PLLayerAudioDevice> device() const { return device_.lock(); }

private:
    std::weak_ptr<LayerAudioMixer> mixer_;
    std::weak_ptr<PLLayerAudioDevice> device_;
};

class PLLayerMixAudioDevice : public PLAudioDevice, public LayerAudioMixerDelegate, public LiveInputAudioLayerSource {
protected:
    struct Key {
        explicit Key() = default;
    };

public:
    // Lists nested deeper than this (the root's own list is the first) are not walked.
    static constexpr int maxWalkDepth = 65;

    static QString canvasDeviceName();   // "Main Output"
    static QString canvasDeviceUID();    // "MirxCanvasAudio:Main Output"
    static QString deviceUIDForGroupNamed(const QString& name);

    // "Main Output", mixing every layer under the canvas; null without a canvas. A scripted
    // clock gives a mixer without a timer (tests drive it with mixer()->tick()).
    static std::shared_ptr<PLLayerMixAudioDevice> createWithCanvas(const std::shared_ptr<LayerTreeItem>& canvas,
                                                                   LayerAudioMixer::Clock scriptedClock = {});
    // Mixes the group's members; null for no group or an empty name.
    static std::shared_ptr<PLLayerMixAudioDevice> createWithGroup(const std::shared_ptr<LayerTreeItem>& group,
                                                                  const QString& named,
                                                                  LayerAudioMixer::Clock scriptedClock = {});
    PLLayerMixAudioDevice(Key, const std::shared_ptr<LayerTreeItem>& root, bool isCanvas,
                          std::shared_ptr<LayerAudioMixer> mixer);
    ~PLLayerMixAudioDevice() override;

    // Renames through the audio manager, with the group UID for the name (an empty name is
    // ignored; nothing for the canvas device).
    void setGroupName(const QString& name);
    bool includesInternalOnlyLayers() const { return includeInternalOnly_.load(); }
    // Ignored for the canvas device.
    void setIncludesInternalOnlyLayers(bool on);
    bool isCanvas() const { return isCanvas_; }
    // Null once torn down.
    std::shared_ptr<LayerTreeItem> root() const;
    // Kept for callers of the earlier name.
    std::shared_ptr<LayerTreeItem> mixSource() const { return root(); }
    const std::shared_ptr<LayerAudioMixer>& mixer() const { return mixer_; }

    QList<std::shared_ptr<PLLayerAudioDevice>> memberDevices() const;
    std::shared_ptr<LayerAudioStage> layerAudioStage() const override { return nullptr; }
    QList<std::shared_ptr<LayerAudioStage>> layerAudioStages() const override;

    void startInput() override;
    void stopInput() override;

    QString deviceTypeName() const override { return QStringLiteral("Layers"); }
    qint64 deviceListingPriority() const override { return 0; }
    bool listedWithDefaults() const override;
    QString deviceToolTip() const override;

    void layerAudioMixer(LayerAudioMixer* mixer, PLAudioPCMBuffer* deliversAudioBuffer) override;

    // Asks for a membership update on the main thread (coalesced).
    void setNeedsMembershipUpdate();
    // The update itself (main thread); public for tests that have no event loop to wait on.
    void _updateMembership();
    void prepareToBeDeleted() override;

protected:
    // Extra mixer keys after the layers; a mixer when the device wants members, else null.
    virtual std::vector<LayerAudioMixer::Key> extraMemberKeysForMixer(const std::shared_ptr<LayerAudioMixer>& mixer);
    // The common set-up once shared: the manager's unique form of the name, the UID, the mixer's
    // delegate, the observers and a first update.
    void _setUp(const QString& name, const QString& uid);
    bool running() const;

private:
    QList<std::shared_ptr<PLLayerAudioDevice>> _candidates() const;

    const std::shared_ptr<LayerAudioMixer> mixer_;
    const bool isCanvas_;
    mutable std::mutex runLock_;   // running_, root_ and the deletion as seen here
    std::weak_ptr<LayerTreeItem> root_;
    bool running_ = false;
    bool deletedHere_ = false;
    std::atomic<bool> updatePending_{false};
    std::atomic<bool> deallocating_{false};
    std::atomic<bool> includeInternalOnly_{false};
    // Main thread only.
    std::vector<std::pair<std::shared_ptr<PLLayerAudioDevice>, std::shared_ptr<PLLayerMixMember>>> members_;
    std::vector<LayerAudioMixer::Key> extraKeys_;
    mutable std::mutex membersCopyLock_;   // membersCopy_ and stages_
    QList<std::shared_ptr<PLLayerAudioDevice>> membersCopy_;
    std::vector<std::weak_ptr<LayerAudioStage>> stages_;
    std::vector<PLObserverToken> observers_;
};
