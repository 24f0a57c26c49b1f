#pragma once
// The theme editor of the data looper's colours (DataLooper::_dlColorDict, "dlColorDict"): wells
// for "timeColor" (playheads), "waveColor" (recorded curves) and "warpColor" (the editor's warp
// lines). A change of the wave colour posts "kDataLooperRedrawNotification" so the previews paint
// their curves again; every change posts "PLRedrawDRNotification". Main thread only.
#include "ui/workspace/inspectors/ThemeColorManager.h"

inline constexpr const char* kDataLooperRedrawNotification = "kDataLooperRedrawNotification";

class DLColorManager : public ThemeColorManager {
public:
    explicit DLColorManager(QVariantMap* colorDict);
    // The one editor of the shared dictionary, made on first use.
    static DLColorManager* mainInstance();
};
