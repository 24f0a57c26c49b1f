#pragma once
// Tap menus: the menu models of the tap list, the per-type group titles and images, the
// tie-break order of taps, and the matching helpers a rebuilt pop-up uses to keep its state.
// Every function may run on any thread; only the per-type thumbnail cache keeps state (its
// lock is held for look-up and insertion only).
#include "control/routing/PLTapMenuEntry.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class PLMenuItemRep;
class PLMenuRep;
class QAction;

// A menu model of the entries (in tap-list order), titled "ASDF", items not auto-enabled. With
// submenus allowed and at least minCount entries, entries are gathered under one submenu per
// group title at the place of the group's first entry; otherwise the menu is flat, with a
// separator wherever the type changes (all layer types count as one, and the count starts from
// startingType, the type of the first tap of the whole list).
std::shared_ptr<PLMenuRep> CreateMenuRepForTaps(const QList<std::shared_ptr<PLTapMenuEntry>>& entries,
                                                qint64 startingType, bool allowSubmenus, quint64 minCount);
// An item titled with the entry's title, carrying the tap name as represented object; tool tip:
// the entry's, else the tap name; image: the entry's, when it has one.
std::shared_ptr<PLMenuItemRep> CreateMenuItemRepForTapEntry(const std::shared_ptr<PLTapMenuEntry>& entry);
// The tap name an item stands for: its represented object when that is a string, else its tool
// tip when it has one, else its title. Null for null.
QString TapNameForMenuItem(const std::shared_ptr<PLMenuItemRep>& item);
QString TapNameForMenuItem(const QAction* item);
// The leaf of menu that stands for a chosen item (of this or an older menu): the item itself
// when the menu holds it, else the first leaf of the same title, else the first whose title
// matches without leading indents. Null for null arguments and for an item with a submenu.
std::shared_ptr<PLMenuItemRep> FindMatchingMenuItemRep(const std::shared_ptr<PLMenuRep>& menu,
                                                       const std::shared_ptr<PLMenuItemRep>& item);

// True for the layer types (every value below 32).
bool TapTypeIsLayerType(qint64 type);

// Null for null; else the string with white space and line ends removed at both ends, null
// when nothing is left.
QString TrimmedStringOrNil(const QString& string);
// Both present: equal strings; otherwise true only when both are null.
bool StringsEqualOrBothNil(const QString& a, const QString& b);

// The string without its leading run of spaces and tabs (only these two characters).
QString StringByRemovingLeadingIndent(const QString& string);

// "Not found" in the index lists below: the largest signed 64-bit value.
inline constexpr qint64 PLTapMenuIndexNotFound = std::numeric_limits<qint64>::max();
// For each new title, the index of the old title it carries on from, or PLTapMenuIndexNotFound:
// exact matches first, then matches that ignore leading indents; each old index is used once.
// Lets a rebuilt pop-up keep the state of the items that are still there.
QList<qint64> IndicesOfMatchingMenuTitles(const QStringList& oldTitles, const QStringList& newTitles);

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
