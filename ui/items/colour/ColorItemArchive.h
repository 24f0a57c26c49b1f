#pragma once
// The stored form of the colour items' value: "colorData", a keyed archive of one device-RGB
// colour object ("NSColor" with "NSColorSpace" 2 and "NSRGB" "r g b a"), and the older "color", a
// colour stored in the snapshot itself (a QColor, or an archived colour object read from a file).
// Components keep full precision and are not clamped; a colour whose components are not all
// finite numbers is unreadable. Any thread.
#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <optional>

namespace ColorItemArchive {
using RGBA = std::array<double, 4>;

QByteArray archiveDeviceRGB(const RGBA& rgba);
// An archived colour object ("NSRGB" of three or four components, or grey "NSWhite" of one or
// two; a missing alpha is 1).
std::optional<RGBA> unarchiveColor(const QByteArray& data);
// A colour value of a snapshot: a QColor or an archived colour object.
std::optional<RGBA> colorFromValue(const QVariant& value);
// "colorData" when it reads, else "color"; none when neither does.
std::optional<RGBA> colorFromSnapshot(const QVariantMap& snapshot);
} // namespace ColorItemArchive
