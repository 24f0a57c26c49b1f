#pragma once
// A gain ramp across a PCM buffer: frame i of every channel is scaled by from + (to - from) × i / n,
// so consecutive buffers ramped from the last level to the next join without a step.
// The buffer's owner thread; safe on an audio thread (no allocation, no lock).
class PLAudioPCMBuffer;

// Non-finite levels leave the buffer as it is.
void PLAudioPCMBufferAdjustVolume(PLAudioPCMBuffer& buffer, float fromLevel, float toLevel);
