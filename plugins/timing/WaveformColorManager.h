#pragma once
// The theme editor of the curve colours (colour-manager tag 12 of the theme preferences): the
// wells of PLWaveform's colour dictionary ("background", "division", "curve", "inspectedCurve",
// "recordingStroke", "handleFill", "controlPointFill", "handleStroke", "currentTime",
// "levelFill", "levelSelectedFill", and the text colour and font of "textAttribs"). Every change
// posts "PLRedrawWaveformNotification", on which the curve views re-read their colours and the
// curves their drawing colours. Without "textAttribs" the font controls store nothing and the
// size label shows zero. Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class WaveformColorManager : public ThemeColorManager {
public:
    explicit WaveformColorManager(QVariantMap* colorDict);
    // The one editor of PLWaveform::_waveformColorDict (PLWaveform's _waveformColorManager).
    static WaveformColorManager* mainInstance();
};
