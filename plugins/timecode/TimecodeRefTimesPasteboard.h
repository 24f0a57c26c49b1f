#pragma once
// Reference times on the pasteboard: "com.palund.Mirx.TimecodeRefTimes" carries an XML property
// list {"fps": the plugin's rate (30 when not positive), "refTimes": [{"name" (left out when
// none), "time" (seconds)}]}, and plain text beside it has one line "<timecode>\t<name>\n" per
// reference (timecode at ceil of that rate). Reading is outside input: only a plain property list
// of that shape is taken, each entry keeps a string "name" and a finite number "time" (other
// entries and keys are dropped), the list's own "fps" goes into every entry when it is a finite
// number above 0, and payloads above kMaxBytes or entries past kMaxEntries are refused or cut.
// Pure functions; any thread.
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

class QMimeData;

namespace TimecodeRefTimesPasteboard {

inline constexpr const char* kType = "com.palund.Mirx.TimecodeRefTimes";
inline constexpr qsizetype kMaxBytes = qsizetype(16) << 20;
inline constexpr qsizetype kMaxEntries = 100000;

struct Entry {
    QString name;   // null: none
    double time = 0;
};

// The payload of both types; null for an empty list.
QMimeData* makeMimeData(const QList<Entry>& refTimes, double fps);
// The text alone (also what the plain-text type holds).
QString textForRefTimes(const QList<Entry>& refTimes, double fps);
// The entries the plugin's addRefTimes takes ({"name", "time", "fps"}); nullopt when the data
// does not hold the type or it is not of the shape above.
std::optional<QVariantList> readEntries(const QMimeData* data);
std::optional<QVariantList> readEntries(const QByteArray& plist);

} // namespace TimecodeRefTimesPasteboard
