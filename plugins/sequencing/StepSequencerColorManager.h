#pragma once
// The theme editor of the step views' colours ("stepSequencerColorDict"): wells for
// "background", "division", "currentTime", the fills of the float, index and boolean steps and
// of their level meters, and the labels' text colour and font ("textAttribs"). Every change posts
// "PLRedrawStepSeqNotification". Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class StepSequencerColorManager : public ThemeColorManager {
public:
    explicit StepSequencerColorManager(QVariantMap* colorDict);
};
