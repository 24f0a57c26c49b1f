#pragma once
// The note velocities an item echoes for on and off ("echNOn", default 127; "echNOff", default
// 0), kept in its snapshot only when they differ from the defaults; stored values are read as
// MIDI velocities (0-127). Any thread: the two values are atomics.
#include "platform/foundation/PLSnapshotValue.h"

#include <QVariantMap>

#include <atomic>

class PLEchoNoteVelocities {
public:
    qint32 on() const { return on_.load(); }
    qint32 off() const { return off_.load(); }

    void setOn(qint32 velocity) { on_.store(velocity); }
    void setOff(qint32 velocity) { off_.store(velocity); }

    void writeTo(QVariantMap& snapshot) const
    {
        if (on_.load() != 127)
            snapshot.insert(QStringLiteral("echNOn"), on_.load());
        if (off_.load() != 0)
            snapshot.insert(QStringLiteral("echNOff"), off_.load());
    }
    void readFrom(const QVariantMap& snapshot)
    {
        on_.store(qint32(PLSnapshotValue::integer(snapshot.value(QStringLiteral("echNOn")), 0, 127).value_or(127)));
        off_.store(qint32(PLSnapshotValue::integer(snapshot.value(QStringLiteral("echNOff")), 0, 127).value_or(0)));
    }

private:
    std::atomic<qint32> on_{127};
    std::atomic<qint32> off_{0};
};
