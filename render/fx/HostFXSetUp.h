#pragma once
// Registers the effect kinds that wrap a filter or a composition host, and the crop effect, with
// the chain manager: Core Image (class "CIFXObject", library type 1), Quartz Composer (2),
// Vuo (13), TouchDesigner (14), and "VidFXObjectCrop" for chain snapshots only.
// Main thread, at start-up; calling it again registers the same factories again.
namespace HostFXSetUp {
void registerEffectKinds();
}
