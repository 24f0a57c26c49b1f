#pragma once
// Settings, caches and thumbnails of one benchmark run, away from the user's: every folder the
// program reads its state from points into `dir`. Call before the application object is made.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline void benchPrivateFolders(const QTemporaryDir& dir)
{
    for (const char* name : {"MIRX_CONFIG_DIR", "MIRX_SUPPORT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (dir.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
}

// Mirx6's settings under the config folder `configRoot`: no starting-point window, the output
// window's frame at `width` x `height` at (x, y). False when the file could not be written.
inline bool benchWriteOutputWindowSettingsIn(const QString& configRoot, int x, int y, int width, int height)
{
    const QString configDir = configRoot + QStringLiteral("/Mirx");
    QDir().mkpath(configDir);
    QFile f(configDir + QStringLiteral("/Defaults.plist"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString plist = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "<key>showStartingPointWindow</key><integer>0</integer>\n"
        "<key>outputWinFrame</key><string>{{%1, %2}, {%3, %4}}</string>\n"
        "</dict></plist>\n").arg(x).arg(y).arg(width).arg(height);
    return f.write(plist.toUtf8()) > 0;
}

// The same in the folders benchPrivateFolders gave `dir`.
inline bool benchWriteOutputWindowSettings(const QTemporaryDir& dir, int x, int y, int width, int height)
{
    return benchWriteOutputWindowSettingsIn(dir.path() + QStringLiteral("/MIRX_CONFIG_DIR"), x, y, width, height);
}
