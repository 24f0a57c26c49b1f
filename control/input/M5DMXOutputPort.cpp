/*
 * Turns a dedicated DMX output's address into a log text and a small map, and reads such a map
 * back. The port index appears in the text only.
 */
#include "control/input/M5DMXOutputPort.h"

#include "platform/foundation/PLSnapshotValue.h"

QString M5DMXOutputPort::description() const
{
    return QStringLiteral("<M5DMXOutputPort %1, %2:%3>").arg(portIndex()).arg(subNet()).arg(universe());
}

QVariantMap M5DMXOutputPort::createSnapshot() const
{
    return {{QStringLiteral("subNet"), qint64(subNet())}, {QStringLiteral("universe"), qint64(universe())}};
}

// Each field is checked by itself, so a refused universe still leaves a good subnet applied.
void M5DMXOutputPort::loadSnapshot(const QVariantMap& snapshot)
{
    // As for inputs: subnets past 15 come from the free-address rule and stay unsent.
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("subNet")), 0, 255))
        setSubNet(int(*v));
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("universe")), 0, 15))
        setUniverse(int(*v));
}
