#pragma once
// What the cue-list inspectors decide without their widgets: the data-source table's type and
// interpolation columns, the time fields that show per time mode and time source, the colour-mode
// bits, which dragged data sources are copied, and what the data-source inspector's first tab
// enables and shows per kind. Pure functions; any thread.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace CuesInspRules {

// The type column's items in order: float, index, bool, colour, string, event.
QStringList typeColumnTitles();
// Item index of a kind, -1 for a kind the column has no item for.
int typeColumnIndexForType(std::int64_t type);
// The kind of an item, -1 outside the column.
std::int64_t typeForTypeColumnIndex(int index);
// Bool, string and event targets switch; they have no fade curve.
bool typeHasInterpolation(std::int64_t type);

// Which of the options inspector's time fields show, for time mode `mode` and time source
// `source` (0 none, 1 a clock, 2 a timecode).
struct TimeFields {
    bool displayFPSShown = false;
    bool clockFieldsShown = false;
    bool unitsShown = false;
    QString unitsText;
    bool clockFieldsEditable = true;
    bool syncOffsetAsTimecode = false;
    bool startTimeAsTimecode = false;
};
TimeFields timeFields(std::int64_t mode, std::int64_t source);

// Bit 0 RGBA, bit 1 HSVA.
std::int64_t colorModeFor(bool rgba, bool hsva);

// For each dragged data source, in order: copied (true) or moved (false). Copied when the drag
// only offers copying, when this list has no data source of that name, and for every one after
// the first that had no match.
QList<bool> dataSourceDropCopies(const QStringList& draggedNames, const QSet<QString>& ownNames, bool copyOnly);

// The data-source inspector's first tab for a kind: whether the mode pop-up and the range
// controls are enabled, and the texts of the two range fields.
struct RangeControls {
    bool modeEnabled = false;
    bool rangeEnabled = false;
};
RangeControls rangeControls(std::int64_t type);
QString rangeFieldText(std::int64_t type, double value);

} // namespace CuesInspRules
