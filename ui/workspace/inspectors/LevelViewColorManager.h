#pragma once
// The editor of the level-meter theme (ThemeColorStore::levelViewColorDict): background and level
// colours of the simple, title-bar and preview meters, each stored only where that meter's entry
// exists. Every change posts "PLRedrawLevelsNotification". Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

class LevelViewColorManager : public ThemeColorManager {
public:
    explicit LevelViewColorManager(QVariantMap* colorDict);
    static LevelViewColorManager* mainInstance();
};
