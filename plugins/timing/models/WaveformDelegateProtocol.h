#pragma once
// What a curve's owner hears of it: one call after each change of a node or of the inspected flag,
// on the thread of the change and possibly while the curve's node list is read-locked, so the
// owner only marks its views for update and never edits the curve's nodes from the call.
class PLWaveform;

class WaveformDelegateProtocol {
public:
    virtual ~WaveformDelegateProtocol() = default;
    virtual void waveformDidChange(PLWaveform* waveform) = 0;
};
