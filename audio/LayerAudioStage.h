#pragma once
// What the layer audio devices ask of the audio stage whose sound they carry. The stage (the
// layer's audio controller) implements it.
// Threads: called on any thread, never with a device's lock held; the stage moves to the main
// thread itself.
class LayerAudioStage {
public:
    virtual ~LayerAudioStage() = default;
    // A layer device's listeners changed: the stage re-reads its taps' holdsOutput.
    virtual void layerAudioSourceListeningChanged() = 0;
};
