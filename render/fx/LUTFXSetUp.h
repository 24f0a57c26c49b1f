#pragma once
// Registers the cube-LUT effects with the chain manager: the classes "PLLUTVidFXObject",
// "PLLUTMixer" and "PLLUTMaskMixer" for chain snapshots, and library type 10 (class effects),
// whose entries name one of those classes as resource. Any other class name makes nothing and
// logs. The LUT library is built when the first of these effects is made, not here, so that its
// tables get textures on the render device. Their entries go to the video-effect library
// (AssetMgrVidFX::registerClassEffect).
// Main thread, at start-up; calling it again registers the same factories again.
#include <QVariantList>

namespace LUTFXSetUp {
void registerEffectKinds();
// The video-effect library's entries of these effects (type 10, resourceName the class name,
// "name", "description", "categories", "deletable" NO), in the order the library lists them.
QVariantList libraryEntries();
}
