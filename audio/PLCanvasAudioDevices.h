#pragma once
// The canvas's own mix devices: "Main Output" (every layer) and, right after it, the hidden
// "<Other Apps + Main Output>" (every layer with every other program's audio), both registered
// with the audio manager as inputs. The canvas set-up publishes them and its teardown retires them.
// Main thread for publish and retire; the accessors from any thread.
#include <memory>

class LayerTreeItem;
class PLAudioDevice;
class PLLayerMixAudioDevice;
class PLOtherAppsAndMainOutputAudioDevice;

class PLCanvasAudioDevices {
public:
    // With the running-applications capture's other-apps device.
    static void publishForCanvas(const std::shared_ptr<LayerTreeItem>& canvas);
    // Retires what an earlier call published first. Nothing without a canvas.
    static void publishForCanvas(const std::shared_ptr<LayerTreeItem>& canvas,
                                 const std::shared_ptr<PLAudioDevice>& otherAppsDevice);
    static void retire();

    static std::shared_ptr<PLLayerMixAudioDevice> mainOutputAudioDevice();
    static std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice> otherAppsAndMainOutputAudioDevice();

    PLCanvasAudioDevices() = delete;
};
