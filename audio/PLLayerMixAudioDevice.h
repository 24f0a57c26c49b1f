#pragma once
// A virtual input device that mixes the post-fader audio of a set of layers: all layers under the
// canvas ("Main Output"), or the members of a group (named after the group). Layers here carry
// no sound of their own yet, so the mix is silence; the device exists so that taps and the audio
// routing can name it.
// Made and renamed on the main thread; read from any thread.
#include "audio/PLAudioDevice.h"

#include <atomic>
#include <memory>

class LayerTreeItem;

class PLLayerMixAudioDevice : public PLAudioDevice {
public:
    // "Main Output", mixing every layer under the canvas; null without a canvas.
    static std::shared_ptr<PLLayerMixAudioDevice> createWithCanvas(const std::shared_ptr<LayerTreeItem>& canvas);
    // Mixes the group's members; null for no group or an empty name.
    static std::shared_ptr<PLLayerMixAudioDevice> createWithGroup(const std::shared_ptr<LayerTreeItem>& group,
                                                                  const QString& named);
    PLLayerMixAudioDevice(const std::shared_ptr<LayerTreeItem>& source, const QString& name);

    // Renames through the audio manager (an empty name is ignored).
    void setGroupName(const QString& name);
    bool includesInternalOnlyLayers() const { return includesInternalOnly_.load(); }
    void setIncludesInternalOnlyLayers(bool on) { includesInternalOnly_.store(on); }
    std::shared_ptr<LayerTreeItem> mixSource() const { return source_.lock(); }

    // Stops mixing and lets go of what it mixes.
    void prepareToBeDeleted() override;

private:
    std::weak_ptr<LayerTreeItem> source_;
    std::atomic<bool> includesInternalOnly_{false};
};
