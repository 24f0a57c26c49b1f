/*
 * Shows one element of a list in its inspector while hiding its neighbours, and builds the
 * dictionaries from which OSC senders are loaded. The inspect functions walk the whole list and
 * look up the pane by each element's own class name, so one list may involve several panes. For a
 * drop, the dictionary is checked, resolved through the seam and passed to
 * senderSnapshotForOSCValue, after which the output port, address and label are added.
 */
#include "ui/items/PLItemLists.h"

#include "control/routing/DataSender.h"
#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/SenderPaneProtocol.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLUIObject.h"

#include <cmath>

namespace PLItemLists {

void inspectOnlyReceiverAt(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, qint64 index)
{
    for (qsizetype i = 0; i < receivers.size(); ++i) {
        const auto& r = receivers.at(i);
        if (!r)
            continue;
        // An element whose class has no pane is passed over and its inspected state stays as it
        // is.
        auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName());
        if (!pane)
            continue;
        if (i == index) {
            // An element already on show is not inspected a second time.
            if (!r->inspected())
                pane->inspectThisObject(r);
        } else if (r->inspected()) {
            pane->uninspectThisObject(r.get());
        }
    }
}

void inspectOnlySenderAt(const QList<std::shared_ptr<DataSender>>& senders, qint64 index, const SenderPart& partOf)
{
    for (qsizetype i = 0; i < senders.size(); ++i) {
        // A null holder never reaches `partOf`, which takes a reference.
        const auto part = senders.at(i) ? partOf(*senders.at(i)) : nullptr;
        if (!part)
            continue;
        auto pane = MIDIOSCDMXSender::inspectorNamed(part->inspectorClassName());
        if (!pane)
            continue;
        if (i == index) {
            if (!part->inspected())
                pane->inspectThisObject(part);
        } else if (part->inspected()) {
            pane->uninspectThisObject(part.get());
        }
    }
}

QVariantMap senderSnapshotForOSCValue(const QString& address, qint32 valType, std::optional<double> minimum, std::optional<double> maximum)
{
    QVariantMap s{{QStringLiteral("dataSenderType"), 2}, {QStringLiteral("enabled"), true}, {QStringLiteral("msgAddress"), address}};
    // A range counts only with both ends present and finite: llround has no defined result for NaN
    // or infinity, and the expression below would contain text that is not a number.
    const bool ranged = minimum && maximum && std::isfinite(*minimum) && std::isfinite(*maximum);
    switch (valType) {
    case 1:
    case 5:
        s.insert(QStringLiteral("senderType"), 2);
        if (ranged) {
            // llround takes halves away from zero: 0.5 becomes 1 and -0.5 becomes -1.
            s.insert(QStringLiteral("lowIntVal"), qint64(std::llround(*minimum)));
            s.insert(QStringLiteral("highIntVal"), qint64(std::llround(*maximum)));
        }
        s.insert(QStringLiteral("intInvertFlag"), false);
        if (valType == 5)
            s.insert(QStringLiteral("sendAsLongLong"), true);
        break;
    case 2:
    case 6:
        s.insert(QStringLiteral("senderType"), 4);
        s.insert(QStringLiteral("floatInvertFlag"), false);
        s.insert(QStringLiteral("normalizeFlag"), true);
        if (ranged) {
            // Stretches 0..1 over the range. For -10 to 30 the text is "($VAL * 40.000000) +
            // -10.000000", which gives -10 at 0 and 30 at 1.
            s.insert(QStringLiteral("expr"), QString::asprintf("($VAL * %f) + %f", *maximum - *minimum, *minimum));
            s.insert(QStringLiteral("exprF"), true);
        }
        if (valType == 6)
            s.insert(QStringLiteral("sendAsDouble"), true);
        break;
    case 3: s.insert(QStringLiteral("senderType"), 8); break;
    case 8: s.insert(QStringLiteral("senderType"), 16); break;
    case 11:
        s.insert(QStringLiteral("senderType"), 32);
        s.insert(QStringLiteral("momentarySenderType"), 0);
        break;
    case 12:
        s.insert(QStringLiteral("senderType"), 32);
        s.insert(QStringLiteral("momentarySenderType"), 1);
        break;
    // A code without a case leaves just the three common entries, with no "senderType".
    default: break;
    }
    return s;
}

std::optional<QVariantMap> senderSnapshotForOSCSendDrop(const QVariantMap& dict, const std::function<qint32(qint32)>& typeFor)
{
    const auto server = PLSnapshotValue::string(dict.value(QStringLiteral("serverName")));
    const QVariant ref = dict.value(QStringLiteral("snap"));
    // The type is tested because toMap() on anything else would quietly give an empty map and the
    // lookup would go on with it.
    if (!server || ref.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const auto found = UIItemsSeams::resolveOSCSendDrop(*server, ref.toMap());
    // Either level can be empty, and the double dereference below needs both filled.
    if (!found || !*found)
        return std::nullopt;
    const PLUIObjectOSCSendTarget& t = **found;
    // `typeFor` may be an empty function, and calling one throws; the value's own type is then
    // used unchanged.
    QVariantMap s = senderSnapshotForOSCValue(t.address, typeFor ? typeFor(t.valType) : t.valType, t.minimum, t.maximum);
    s.insert(QStringLiteral("outputPort"), int(t.port));
    if (!t.ipAddress.isEmpty())
        s.insert(QStringLiteral("outputIPAddress"), t.ipAddress);
    if (!t.label.isEmpty())
        s.insert(QStringLiteral("outputLabel"), t.label);
    return s;
}

} // namespace PLItemLists
