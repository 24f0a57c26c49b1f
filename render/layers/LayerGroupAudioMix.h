#pragma once
// A group layer's audio mix device: made when a named group publishes it, renamed with the group,
// and taken out of the audio registry when the group stops being one or goes; whether the mix
// includes its internal-only members is kept across devices.
//
// Threads: publish and setIncludesInternalOnly on main; retire from any thread (the registry
// hears of it on main); device() from any. lock_ is a leaf.
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class Layer;
class PLLayerMixAudioDevice;

class LayerGroupAudioMix {
public:
    std::shared_ptr<PLLayerMixAudioDevice> device() const;
    // Renames the device, or makes it for `group` and adds it to the audio registry.
    void publish(const std::shared_ptr<Layer>& group, const QString& name);
    // Takes the device out at once, so that the layer no longer publishes it.
    void retire();
    bool includesInternalOnly() const { return includesInternalOnly_.load(); }
    void setIncludesInternalOnly(bool on);

private:
    mutable std::mutex lock_;   // device_
    std::shared_ptr<PLLayerMixAudioDevice> device_;
    std::atomic<bool> includesInternalOnly_{false};
};
