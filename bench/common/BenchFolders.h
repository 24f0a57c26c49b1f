#pragma once
// Settings, caches and thumbnails of one benchmark run, away from the user's: every folder the
// program reads its state from points into `dir`. Call before the application object is made.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

inline void benchPrivateFolders(const QTemporaryDir& dir)
{
    for (const char* name : {"MIRX_CONFIG_DIR", "MIRX_SUPPORT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (dir.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
}
