#pragma once
// The part of the curve inspector that curves call: the inspector registers under
// PLWaveform::kInspectorClassName with the inspector seams and also answers this, so a curve can
// mark the node table for reloading. Called on the thread of the change; it only sets flags.
class WaveformInspectorProtocol {
public:
    virtual ~WaveformInspectorProtocol() = default;
    virtual void setTablesNeedRefresh(bool needsRefresh) = 0;
};
