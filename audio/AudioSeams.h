#pragma once
// What the audio engine asks of the layer audio stage, which lives in a folder built on this one
// (media/players). The stage sets these at its class set-up; unset, clipping protection is on, no
// stage is internal-only and a monitor without an output of its own plays nowhere.
#include "platform/foundation/PLSeam.h"

#include <QList>
#include <QtGlobal>

#include <memory>

class LayerAudioStage;

namespace AudioSeams {

// The process-wide clipping-protection flag (the output peak limiters); any thread, also the mix
// queue, so it must not block.
inline const PLSeam<bool()> audioClippingProtection{"Audio.audioClippingProtection"};
// Whether the stage's layer plays on no device ("<Internal Only>"); main thread.
inline const PLSeam<bool(const LayerAudioStage*)> isInternalOnly{"Audio.isInternalOnly"};

} // namespace AudioSeams

class PLAudioMonitorOutput;

namespace AudioSeams {

// The device output a monitor plays through when it was given none (the audio kit's output unit,
// which lives with the layer audio stage).
inline const PLSeam<std::shared_ptr<PLAudioMonitorOutput>()> makeMonitorOutput{"Audio.makeMonitorOutput"};

} // namespace AudioSeams

class MirxObject;

namespace AudioSeams {

// What the audio engine asks of the layers (render/layers, built on this one): every live layer in
// the registry's order, and one layer's last pre- or post-fader levels (left, right, mono) with
// the channel count of their measurement. Any thread; neither blocks for long. The layers' class
// set-up sets both; unset, there are no layers.
inline const PLSeam<QList<std::shared_ptr<MirxObject>>()> liveLayers{"Audio.liveLayers"};
inline const PLSeam<quint64(MirxObject* layer, float* levels, bool preFader)> layerAudioLevels{"Audio.layerAudioLevels"};

} // namespace AudioSeams
