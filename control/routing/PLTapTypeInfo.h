#pragma once
// What the tap list knows of each tap type apart from menus: which types are layer types, the
// tie-break order of taps, the per-type group titles and images, and the two small string rules
// the list uses for names and titles. Any thread; only the per-type thumbnail cache keeps state
// (its lock is held for look-up and insertion only).
#include <QImage>
#include <QString>

// True for the layer types (every value below 32).
bool TapTypeIsLayerType(qint64 type);

// Null for null; else the string with white space and line ends removed at both ends, null
// when nothing is left.
QString TrimmedStringOrNil(const QString& string);
// Both present: equal strings; otherwise true only when both are null.
bool StringsEqualOrBothNil(const QString& a, const QString& b);

// The tie-break of the tap list for taps of equal type that are not layer taps: smaller
// priority first, then a tap without group title first, then group titles (case-sensitive),
// then names (case-insensitive; a tap without name first). -1, 0 or 1.
int CompareTapOrder(qint64 priorityA, const QString& groupTitleA, const QString& nameA, qint64 priorityB,
                    const QString& groupTitleB, const QString& nameB);

// The menu group title of a tap type ("Layers", "Cameras", ...); null for none.
QString DefaultSubgroupTitleForTapType(qint64 type);
// The image name of a tap type ("photo.stack", "camera", ...); null for none.
QString ImageNameForTapType(qint64 type);
// The image of that name among the application's resources (<resources>/<name>.png or .svg);
// null when there is none.
QImage ImageForSymbolOrImageName(const QString& name);
// The shared 16-pixel-wide menu image of a tap type, made once per type; null when the type
// has no image.
QImage ThumbnailForTapType(qint64 type);

// A 16-pixel-wide copy of an image for menus (aspect kept); null for null.
QImage TapMenuIconFromImage(const QImage& image);
