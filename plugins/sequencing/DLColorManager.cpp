/*
 * Hands the data looper's colour dictionary by address to a theme editor with three wells, of
 * which only the one for recorded curves names a redraw notification of its own.
 */
#include "plugins/sequencing/DLColorManager.h"

#include "plugins/sequencing/DataLooper.h"
#include "ui/controls/models/RedrawNotifications.h"

DLColorManager::DLColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kDR,
                        {
                            {"timeColor", "Play position", {"timeColor"}, nullptr},
                            {"waveColor", "Recorded values", {"waveColor"}, kDataLooperRedrawNotification},
                            {"warpColor", "Warp points", {"warpColor"}, nullptr},
                        },
                        {})
{
    view_->setObjectName(QStringLiteral("DLColorManager"));
}

DLColorManager* DLColorManager::mainInstance()
{
    // Never deleted here, so it may be kept as a plain pointer.
    static auto* manager = new DLColorManager(&DataLooper::_dlColorDict());
    return manager;
}
