#pragma once
// The one codec of data-source and OSC-send drags, shared by every drag source and drop target:
// the pasteboard types, the payloads (keyed archives of plain property lists, checked type by
// type on the way in), the receiver kind each payload key names and the rules a target accepts
// by, the geometry of the floating arrow window, and the drag session every source runs.
//
// Data-source payload: {receiver kind name -> receiver snapshot}; a snapshot is a dictionary whose
// "src", when present, is a string (the address the receiver is to listen to). OSC-send payload:
// {"serverName": remote server's full name, "snap": {"a" address, "i" index, "c" count}}.
//
// Threads: the codec and the tables any thread; runSession and the arrow seams main only.
#include "platform/foundation/PLSeam.h"

#include <QByteArray>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

class QMimeData;
class QObject;

namespace DataSourceDrag {

inline const QString kPasteboardType = QStringLiteral("com.palund.DataSourceDrag");
inline const QString kOSCSendValueType = QStringLiteral("com.palund.OSCSendDrag_Value");

// ---- payloads
// Empty when the dictionary holds nothing a property list can carry.
QByteArray encode(const QVariantMap& dict);
// The data-source entries that are well formed: a non-empty kind name and a dictionary whose
// "src", if any, is a string. None when the data is no archive, holds any class but the plain
// property-list ones, its root is no dictionary, or no entry is well formed.
std::optional<QVariantMap> decodeDataSourcePayload(const QByteArray& data);

struct OSCSendValue {
    QString serverName;
    QVariantMap snap;   // as archived, for the item's drop
    QString address;
    std::int32_t index = 0;
    std::int32_t count = 1;
};
// None unless "serverName" is a non-empty string and "snap" a dictionary with a string "a", an
// integral "i" of 0 or more and, when present, an integral "c" of 1 or more.
std::optional<QVariantMap> decodeOSCSendPayload(const QByteArray& data);
std::optional<OSCSendValue> oscSendValue(const QVariantMap& payload);

// The payload of `type` on `mime`, decoded; none without one.
std::optional<QVariantMap> dataSourcePayloadOf(const QMimeData* mime);
std::optional<QVariantMap> oscSendPayloadOf(const QMimeData* mime);

// ---- receiver kinds
// The receiver class a payload key stands for: the five kind names are their own classes, any
// other name is the receiver base class "PLNodeReceiver".
QString receiverClassForKind(const QString& kindName);
// Whether `receiverClass` is `ancestor` or derives from it (the receiver classes the
// application has; unknown classes derive only from the base).
bool receiverClassIsKindOf(const QString& receiverClass, const QString& ancestor);
// Whether a target that builds its receiver from entries named in `consumedKinds` takes the
// payload: some entry is named there and is a receiver of the target's class or of a class it
// derives from. A payload the target would ignore is refused here rather than accepted.
bool payloadFitsReceiver(const QVariantMap& payload, const QString& receiverClass, const QStringList& consumedKinds);

// ---- OSC-send drops
// The sender-type bit an OSC value-type code needs in an item's sender mask; 0 for codes no
// item sends (booleans among them).
std::int32_t senderTypeBitForValueType(std::int32_t valueTypeCode);
enum class OSCSendRefusal { None, NotFirstValue, NoRemoteValue, NeedsList, TypeNotSendable };
// What the remote node's value is, once found; valueCount 0: the node or its value is missing.
struct RemoteValue {
    std::int32_t valueCount = 0;
    std::int32_t valueType = 0;
};
// The decision for a value of `value` against a sender mask; logs the refusals that carry a
// message (naming `caller`).
OSCSendRefusal oscSendDecision(const OSCSendValue& value, const RemoteValue& remote, std::int32_t senderTypesMask,
                               const char* caller);

// ---- the floating arrow
struct ArrowPlacement {
    QRect frame;    // screen coordinates
    int origin = 0; // the tail's corner: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right
};
// From the drag's start `start` to the pointer `point` (screen coordinates, y down): the union of
// the two 1x1 squares grown by 12 and made integral; +1 when the pointer is left of the start, +2
// when below it.
ArrowPlacement arrowPlacement(const QPointF& start, const QPointF& point);

// ---- the drag session
// Runs one system drag with `mime` from `source` (a widget); true when a session ran. Replaceable
// for tests, which drive drops without a system drag loop.
using SessionRunner = std::function<bool(QObject* source, QMimeData* mime)>;
void setSessionRunner(SessionRunner runner);   // empty: the system drag
// Encodes `dict`, runs the session with the shared arrow following the pointer from
// `startOnScreen`, and hides the arrow when the session ends. False, with the log line naming
// `caller`, when there was nothing to put on the pasteboard or no session ran. Main thread.
bool runSession(QObject* source, const QVariantMap& dict, const QPointF& startOnScreen, const char* caller);

} // namespace DataSourceDrag

namespace DataSourceDragSeams {
// The shared arrow window (control/routing/panels sets them). Main thread.
inline const PLSeam<void(const QRect& frame, int origin)> showArrow{"DataSourceDrag.showArrow"};
inline const PLSeam<void()> hideArrow{"DataSourceDrag.hideArrow"};
} // namespace DataSourceDragSeams
