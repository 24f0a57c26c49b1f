#pragma once
// Layer and group snapshots come from files: a key whose value cannot be used (a wrong type, a
// NaN) is ignored, its default stays, and one log line names it. Any thread.
#include "platform/foundation/PLLog.h"

#include <QVariant>

inline void logIgnoredSnapshotKey(const char* method, const char* key, const QVariant& value)
{
    PLLog("\t\terr: %s ignores \"%s\": unusable %s", method, key, value.typeName() ? value.typeName() : "value");
}
