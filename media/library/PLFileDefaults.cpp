/*
 * Reads the preferences into a plain struct, with fallbacks for values that are missing.
 */
#include "media/library/PLFileDefaults.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

PLFileDefaults PLFileDefaults::fromUserDefaults()
{
    const UserDefaults& d = UserDefaults::standardUserDefaults();
    PLFileDefaults out;
    qint64 mode = PLSnapshotValue::integer(d.objectForKey(QStringLiteral("FileMaxImageSizeMode"))).value_or(0);
    // Mode -1 leaves the size at 0 by 0; otherwise a missing width or height becomes 640 or 480.
    if (mode != -1) {
        const auto w = PLSnapshotValue::integer(d.objectForKey(QStringLiteral("FileDefaultSizeWidth")), 0, 1 << 20);
        const auto h = PLSnapshotValue::integer(d.objectForKey(QStringLiteral("FileDefaultSizeHeight")), 0, 1 << 20);
        out.size = QSizeF(double(w.value_or(640)), double(h.value_or(480)));
    }
    out.fps = PLSnapshotValue::number(d.objectForKey(QStringLiteral("FileDefaultFPS"))).value_or(30.0);
    out.locked = PLSnapshotValue::boolean(d.objectForKey(QStringLiteral("FileDefaultLockState")));
    // Read after the size is settled, so this value replaces the sizing mode without affecting
    // that choice.
    if (const auto m = PLSnapshotValue::integer(d.objectForKey(QStringLiteral("FileDefaultSizeMode"))))
        mode = *m;
    // Only a stored 0 turns reverting off; a missing value keeps it on.
    if (const auto r = PLSnapshotValue::integer(d.objectForKey(QStringLiteral("FileDefaultRevertState"))); r && *r == 0)
        out.revertOnEject = false;
    out.sizingMode = mode;
    return out;
}
