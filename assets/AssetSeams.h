#pragma once
// What the asset libraries ask of code above them. Any thread.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QVariantMap>

namespace AssetSeams {
// An older project's composition-mode name in today's form ("OpenGL- Add" -> "Addition.metal"),
// as the project conversion gives it. Unset: the name stays.
inline const PLSeam<QString(const QString& olderName)> convertOlderCompModeName{"Asset.convertOlderCompModeName"};
// An older saved chain's effect snapshot in today's form, as the project conversion gives it.
// Unset: the snapshot stays.
inline const PLSeam<QVariantMap(const QVariantMap& olderEffect)> convertOlderVidFXSnapshot{"Asset.convertOlderVidFXSnapshot"};
} // namespace AssetSeams
