#pragma once
// What the composition-mode pop-ups ask of the composition-mode asset library, which sits above
// this folder. The library sets the seam at its class set-up; until it does, the pop-ups list the
// built-in modes (CompModeButtonController::createBuiltInMenuRep).
// Any thread; the function answers a new menu model the caller owns.
//
// Each leaf item's represented object is the mode's asset reference as a QVariantMap:
//   "type"          qint64: 1 Core Image filter, 2 Quartz Composer composition, 11 blend recipe
//   "resourceName"  QString: the filter name, the composition's path or the recipe name
//   "name"          QString: the asset's name, the item's title ("Addition.metal")
//   "assetSnapDict" QVariantMap, optional: the mode's stored settings panel snapshot
#include "platform/foundation/PLSeam.h"

#include <memory>

class PLMenuRep;

namespace CompModeSeams {

// AssetMgrCompModes mainInstance, createMenuRepForAssetsWithTarget:action:includeMapping: with
// no target and no action.
inline const PLSeam<std::shared_ptr<PLMenuRep>(bool includeMapping)> createMenuRepForAssets{"CompMode.createMenuRepForAssets"};

} // namespace CompModeSeams
