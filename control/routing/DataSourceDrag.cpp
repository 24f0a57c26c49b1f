/*
 * Turns drag dictionaries into keyed archives, validates them again when they come back from a
 * drop, decides which receivers may take them, and runs the drag itself. The decoders answer
 * std::nullopt for unusable data, so a drop target can test the result and ignore the drag.
 * runSession encodes the payload, then polls the pointer with a timer to move the arrow window
 * while either the installed runner or the system drag blocks the call. The runner slot is shared
 * and guarded by its own lock.
 */
#include "control/routing/DataSourceDrag.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QCursor>
#include <QDrag>
#include <QHash>
#include <QMimeData>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

namespace DataSourceDrag {

namespace {

const QString kSrc = QStringLiteral("src");
const QString kBaseClass = QStringLiteral("PLNodeReceiver");

std::optional<QVariantMap> decodeRoot(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    // No class is allowed: an archive naming any other than the plain ones fails as a whole.
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data);
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root.toMap();
}

// An integral number that fits an int32; stricter than snapshots: a boolean or a fraction is none.
std::optional<std::int32_t> int32Of(const QVariant& v)
{
    const auto d = PLSnapshotValue::number(v);
    // The trunc test refuses fractions, since 2.5 truncates to 2, and NaN too, because it never
    // equals itself. Booleans are refused by type.
    if (v.typeId() == QMetaType::Bool || !d || *d != std::trunc(*d))
        return std::nullopt;
    const auto n = PLSnapshotValue::integer(v, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max());
    if (!n)
        return std::nullopt;
    return std::int32_t(*n);
}

// Maps a receiver class to its direct parent; receiverClassIsKindOf climbs it one step at a time,
// as from MBTriggerReceiver to BoolNodeReceiver to PLNodeReceiver.
const QHash<QString, QString>& superclasses()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("FloatNodeReceiver"), kBaseClass},
        {QStringLiteral("SliderFloatNodeReceiver"), QStringLiteral("FloatNodeReceiver")},
        {QStringLiteral("BoolNodeReceiver"), kBaseClass},
        {QStringLiteral("MBTriggerReceiver"), QStringLiteral("BoolNodeReceiver")},
        {QStringLiteral("StringNodeReceiver"), kBaseClass},
        {QStringLiteral("ColorNodeReceiver"), kBaseClass},
    };
    return table;
}

SessionRunner& runnerSlot()
{
    static SessionRunner runner;
    return runner;
}
QMutex& runnerLock()
{
    static QMutex lock;
    return lock;
}

bool systemSession(QObject* source, QMimeData* mime)
{
    auto* drag = new QDrag(source);
    drag->setMimeData(mime);
    // The arrow window shows the drag; the system's image stays invisible.
    QPixmap blank(1, 1);
    if (blank.isNull()) {
        PLLog("\t\terr: couldn't make drag image, %s", __func__);
    } else {
        blank.fill(Qt::transparent);
        drag->setPixmap(blank);
    }
    // exec runs a nested event loop in which the drag object can be deleted, with its parent for
    // example, so it is touched afterwards only through the guard.
    const QPointer<QDrag> guard(drag);
    drag->exec(Qt::CopyAction);
    if (guard)
        guard->deleteLater();
    // The drop action is not looked at: a cancelled drag counts as a session that ran.
    return true;
}

} // namespace

// ---- payloads

QByteArray encode(const QVariantMap& dict)
{
    if (dict.isEmpty())
        return {};
    return PLKeyedArchive::archivedDataWithRootObject(dict);
}

std::optional<QVariantMap> decodeDataSourcePayload(const QByteArray& data)
{
    const auto root = decodeRoot(data);
    if (!root)
        return std::nullopt;
    QVariantMap out;
    for (auto it = root->cbegin(); it != root->cend(); ++it) {
        // A bad entry is skipped on its own, so of three entries with one that isn't a map, two
        // can survive. If none survive, the result is nullopt.
        if (it.key().isEmpty() || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = it.value().toMap();
        if (snap.contains(kSrc) && snap.value(kSrc).typeId() != QMetaType::QString)
            continue;
        out.insert(it.key(), snap);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<OSCSendValue> oscSendValue(const QVariantMap& payload)
{
    const QVariant server = payload.value(QStringLiteral("serverName"));
    const QVariant snap = payload.value(QStringLiteral("snap"));
    if (server.typeId() != QMetaType::QString || server.toString().isEmpty() || snap.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap ref = snap.toMap();
    const QVariant address = ref.value(QStringLiteral("a"));
    const auto index = int32Of(ref.value(QStringLiteral("i")));
    if (address.typeId() != QMetaType::QString || address.toString().isEmpty() || !index || *index < 0)
        return std::nullopt;
    std::int32_t count = 1;
    // The count is optional and taken as 1 when absent. When present it has to be at least 1, so 0
    // refuses the whole payload instead of falling back.
    if (ref.contains(QStringLiteral("c"))) {
        const auto c = int32Of(ref.value(QStringLiteral("c")));
        if (!c || *c < 1)
            return std::nullopt;
        count = *c;
    }
    return OSCSendValue{server.toString(), ref, address.toString(), *index, count};
}

std::optional<QVariantMap> decodeOSCSendPayload(const QByteArray& data)
{
    const auto root = decodeRoot(data);
    if (!root || !oscSendValue(*root))
        return std::nullopt;
    return root;
}

std::optional<QVariantMap> dataSourcePayloadOf(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(kPasteboardType))
        return std::nullopt;
    return decodeDataSourcePayload(mime->data(kPasteboardType));
}

std::optional<QVariantMap> oscSendPayloadOf(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(kOSCSendValueType))
        return std::nullopt;
    return decodeOSCSendPayload(mime->data(kOSCSendValueType));
}

// ---- receiver kinds

QString receiverClassForKind(const QString& kindName)
{
    static const QStringList kinds = {QStringLiteral("FloatNodeReceiver"), QStringLiteral("BoolNodeReceiver"),
                                      QStringLiteral("StringNodeReceiver"), QStringLiteral("ColorNodeReceiver"),
                                      QStringLiteral("MBTriggerReceiver")};
    // A kind outside the list maps to the base class, so payloadFitsReceiver lets it fit any named
    // receiver that lists it among its consumed kinds.
    return kinds.contains(kindName) ? kindName : kBaseClass;
}

bool receiverClassIsKindOf(const QString& receiverClass, const QString& ancestor)
{
    if (receiverClass.isEmpty() || ancestor.isEmpty())
        return false;
    QString c = receiverClass;
    // The table has no loops; the bound only guards against a future one.
    for (int depth = 0; depth < 8 && !c.isEmpty(); ++depth) {
        // Tested before the base-class stop, so PLNodeReceiver matches itself.
        // SliderFloatNodeReceiver reaches FloatNodeReceiver on the second pass.
        if (c == ancestor)
            return true;
        if (c == kBaseClass)
            return false;
        c = superclasses().value(c, kBaseClass);
    }
    return false;
}

bool payloadFitsReceiver(const QVariantMap& payload, const QString& receiverClass, const QStringList& consumedKinds)
{
    for (auto it = payload.cbegin(); it != payload.cend(); ++it) {
        if (consumedKinds.contains(it.key()) && receiverClassIsKindOf(receiverClass, receiverClassForKind(it.key())))
            return true;
    }
    return false;
}

// ---- OSC-send drops

std::int32_t senderTypeBitForValueType(std::int32_t code)
{
    // The results are single bits for the sender's type mask: a mask of 6 takes codes 1, 5, 2 and
    // 6, and refuses 3, whose bit is 8. Zero marks a code that no mask can accept.
    switch (code) {
    case 1:
    case 5: return 2;
    case 2:
    case 6: return 4;
    case 3: return 8;
    case 8: return 16;
    case 11:
    case 12: return 32;
    default: return 0;
    }
}

OSCSendRefusal oscSendDecision(const OSCSendValue& value, const RemoteValue& remote, std::int32_t senderTypesMask,
                               const char* caller)
{
    if (value.index != 0) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", caller);
        return OSCSendRefusal::NotFirstValue;
    }
    // A count of 0 is refused without a log line, unlike a list. The type is looked at only once
    // the count is known to be exactly 1.
    if (remote.valueCount < 1)
        return OSCSendRefusal::NoRemoteValue;
    if (remote.valueCount >= 2) {
        PLLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", caller);
        return OSCSendRefusal::NeedsList;
    }
    const std::int32_t bit = senderTypeBitForValueType(remote.valueType);
    if (bit == 0 || !(senderTypesMask & bit))
        return OSCSendRefusal::TypeNotSendable;
    return OSCSendRefusal::None;
}

// ---- the floating arrow

ArrowPlacement arrowPlacement(const QPointF& start, const QPointF& point)
{
    // The 1 by 1 rectangles matter because united() ignores a null rectangle. From (100, 100) to
    // (150, 80) the union plus the margin of 12 spans 88 to 163 across and 68 to 113 down.
    const QRectF united = QRectF(start, QSizeF(1, 1)).united(QRectF(point, QSizeF(1, 1))).adjusted(-12, -12, 12, 12);
    // QRect's second corner is inclusive, hence the minus 1: that example ends at (162, 112),
    // which makes it 75 wide and 45 high.
    const QRect frame(QPoint(int(std::floor(united.left())), int(std::floor(united.top()))),
                      QPoint(int(std::ceil(united.right())) - 1, int(std::ceil(united.bottom())) - 1));
    // Screen y runs down: "below" is a larger y.
    const int origin = (point.x() < start.x() ? 1 : 0) + (point.y() > start.y() ? 2 : 0);
    return {frame, origin};
}

// ---- the drag session

void setSessionRunner(SessionRunner runner)
{
    QMutexLocker g(&runnerLock());
    runnerSlot() = std::move(runner);
}

bool runSession(QObject* source, const QVariantMap& dict, const QPointF& startOnScreen, const char* caller)
{
    if (!source)
        return false;
    const QByteArray data = encode(dict);
    if (data.isEmpty()) {
        PLLog("\t\terr: dragging pb nil in %s", caller);
        return false;
    }
    auto* mime = new QMimeData;
    mime->setData(kPasteboardType, data);
    SessionRunner runner;
    {
        QMutexLocker g(&runnerLock());
        // Copied so that the lock isn't held during the drag; a runner installed meanwhile serves
        // the next session.
        runner = runnerSlot();
    }
    // The arrow follows the pointer while the system drag loop runs (it reports no moves).
    QTimer follow;
    // No real pointer position matches this, so the first tick draws the arrow.
    QPoint last(std::numeric_limits<int>::min(), 0);
    QObject::connect(&follow, &QTimer::timeout, [&] {
        const QPoint p = QCursor::pos();
        if (p == last)
            return;
        last = p;
        const ArrowPlacement a = arrowPlacement(startOnScreen, p);
        DataSourceDragSeams::showArrow(a.frame, a.origin);
    });
    follow.start(16);
    bool ran = false;
    // An installed runner only borrows the mime data, which is deleted here; systemSession hands
    // it to the QDrag, which takes ownership.
    if (runner) {
        ran = runner(source, mime);
        delete mime;
    } else {
        ran = systemSession(source, mime);
    }
    // Stopped before hiding, so that no later tick can show the arrow again.
    follow.stop();
    DataSourceDragSeams::hideArrow();
    if (!ran)
        PLLog("\t\terr: dragging session nil in %s", caller);
    return ran;
}

} // namespace DataSourceDrag
