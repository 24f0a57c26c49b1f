#pragma once
// Answers what the audio engine asks of the layer audio stage (audio/AudioSeams.h): the global
// clipping-protection flag, whether a stage plays internal-only, and the device output an audio
// monitor plays through. Set once at the layers' class set-up.
class MediaPlayerAudioSeams {
public:
    static void install();

    MediaPlayerAudioSeams() = delete;
};
