#pragma once
// The PCM-buffer gain ramp of the audio kit: scales a buffer from one gain at its first frame to
// another at its end, so volume changes never click. Any thread; neither allocates nor locks.
class PLAudioPCMBuffer;

// Frame i of n gets from + (to - from) * (i + 1) / n; equal gains scale every frame alike.
void PLAudioAdjustVolume(PLAudioPCMBuffer& buffer, float fromLevel, float toLevel);
