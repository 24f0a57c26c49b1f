#pragma once
// The rules for plugin names: which a performer may give, how a typed name is cleaned for a
// control surface (whose names become OSC addresses), and how a taken name gets a free variant.
// Threads: any.
#include <QString>

#include <functional>

namespace PluginNames {

// "ControlSurface": its names are ASCII with "_" for " ".
bool isControlSurfaceClass(const QString& className);
// A stored kind as today's class name ("DataRecorder" is the data looper's older name).
QString normalizedKind(const QString& kind);
// Not empty, no reserved data-source category, no "/".
bool nameIsAcceptable(const QString& name);
// Names no plugin may take whatever the list holds: empty, "Layers", "Mouse".
bool isReservedName(const QString& name);
// A control surface's name as ASCII (letters keep their base letter), "_" for " ", none of
// "#*,/?[]{}"; any other class's name unchanged.
QString cleanedNameForPluginClass(const QString& name, const QString& className);
// "base 2", "base 3"... (control surfaces: "base_2", spaces of the base as "_"), the first that
// `isUnique` accepts; null for an empty base.
QString uniqueNameForBaseName(const QString& base, bool formatForControlSurface,
                              const std::function<bool(const QString&)>& isUnique);

} // namespace PluginNames
