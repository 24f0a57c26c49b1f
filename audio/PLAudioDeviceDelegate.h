#pragma once
// What consumers of an audio device implement: input delegates get every PCM input buffer, sample-
// buffer (CM) input delegates every input buffer as a PLAudioSampleBuffer, output delegates fill
// every output buffer. A device holds its delegates strongly until they remove themselves or it
// is deleted, when each gets audioDeviceWasRemoved once.
// Threads: the buffer calls come on the thread the device's audio arrives or is needed on (often
// a real-time one: no allocation, lock, log or wait there); audioDeviceWasRemoved on the thread
// that deletes the device. A time is null when the device has none to give.
#include <memory>

class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioSampleBuffer;
class PLAudioTime;

class PLAudioInputDeviceDelegate {
public:
    virtual ~PLAudioInputDeviceDelegate() = default;
    // Valid during the call only.
    virtual void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                                  const PLAudioTime* atTime) = 0;
    // Nothing sends these two yet.
    virtual void audioDeviceStartOfStream(PLAudioDevice* device, const PLAudioTime* atTime) { (void)device, (void)atTime; }
    virtual void audioDeviceDescriptionDidChange(PLAudioDevice* device) { (void)device; }
    virtual void audioDeviceWasRemoved(PLAudioDevice* device) = 0;
};

class PLAudioCMInputDeviceDelegate {
public:
    virtual ~PLAudioCMInputDeviceDelegate() = default;
    // The sample buffer carries its own timing; a delegate may keep it.
    virtual void audioDeviceDidReceiveCMSampleBufferRef(PLAudioDevice* device,
                                                        const std::shared_ptr<const PLAudioSampleBuffer>& sampleBuffer) = 0;
    virtual void audioDeviceDescriptionDidChange(PLAudioDevice* device) { (void)device; }
    virtual void audioDeviceWasRemoved(PLAudioDevice* device) = 0;
};

class PLAudioOutputDeviceDelegate {
public:
    virtual ~PLAudioOutputDeviceDelegate() = default;
    // Writes into the buffer; every delegate writes into the same one, which is not cleared
    // between them.
    virtual void audioDeviceWillOutputAudioBuffer(PLAudioDevice* device, PLAudioPCMBuffer& buffer,
                                                  const PLAudioTime* atTime) = 0;
    // Before a buffer, on the IO thread, to every delegate before the first writes: a delegate may
    // ask for the memory it will read (no lock, no allocation), so the waits of all overlap.
    virtual void audioDeviceWillOutputSoon(PLAudioDevice* device) { (void)device; }
    virtual void audioDeviceDescriptionDidChange(PLAudioDevice* device) { (void)device; }
    virtual void audioDeviceWasRemoved(PLAudioDevice* device) = 0;
};
