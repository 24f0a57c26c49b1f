/*
 * Works out the program's folders from environment variables, the standard locations and the place
 * of the executable. Folders to be written go through ensured(), which cleans the path and creates
 * it; installed ones are only named. Nothing is cached, so each call follows the environment as it
 * is then.
 */
#include "platform/foundation/PLPaths.h"

#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString ensured(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // mkpath() also succeeds when the folder is already there, so repeated calls are harmless.
    if (!QDir().mkpath(clean))
        PLLog("ERR: cannot create folder %s", qPrintable(clean));
    return clean;
}

QString withKind(const QString& root, const QString& kind)
{
    return kind.isEmpty() ? root : root + QLatin1Char('/') + kind;
}

QString envPath(const char* name)
{
    const QString v = qEnvironmentVariable(name);
    // A relative path counts as unset, so the result does not depend on the working folder.
    return QDir::isAbsolutePath(v) ? v : QString();
}

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString executableFolder()
{
    // Qt knows the application's folder only once the application object exists. Before that the
    // Linux link to the running executable is resolved.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString installedShare()
{
    // An executable in /opt/m/bin gives /opt/m/share/mirx.
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/mirx"));
}

} // namespace

QString PLSupportFolder(const QString& kind)
{
    QString root = envPath("MIRX_SUPPORT_DIR");
    if (root.isEmpty())
        root = dataHome() + QStringLiteral("/Mirx");
    return ensured(withKind(root, kind));
}

QString PLInstalledSupportFolder(const QString& kind)
{
    return withKind(installedShare(), kind);
}

QString PLUserFolder()
{
    // Does not look at MIRX_SUPPORT_DIR; without that variable it is the same folder as
    // PLSupportFolder() with no kind.
    return ensured(dataHome() + QStringLiteral("/Mirx"));
}

QString PLCacheFolder(const QString& kind)
{
    return ensured(withKind(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                + QStringLiteral("/Mirx"),
                            kind));
}

QString PLDocumentsFolder()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString PLProjectsFolder()
{
    return ensured(PLDocumentsFolder() + QStringLiteral("/Mirx Projects"));
}

QString PLMoviesFolder()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

QString PLResourcesFolder()
{
    // The installed folder wins over the source tree. If neither exists its path is still
    // returned, so callers get a name that may not exist.
    const QString installed = installedShare() + QStringLiteral("/resources");
    if (QFileInfo(installed).isDir())
        return installed;
#ifdef MIRX_SOURCE_DIR
    const QString source = QStringLiteral(MIRX_SOURCE_DIR "/resources");
    if (QFileInfo(source).isDir())
        return source;
#endif
    return installed;
}

bool PLMoveToTrash(const QString& path, QString* error)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Must come before moveToTrash(), which looks for the trash below this folder.
    if (data.isEmpty() || !QDir().mkpath(data)) {
        if (error)
            *error = QStringLiteral("no data folder for the trash");
        return false;
    }
    QFile file(path);
    if (file.moveToTrash())
        return true;
    // The error text is written only on failure and only if asked for.
    if (error)
        *error = file.errorString();
    return false;
}
