#include "hosts/ISFShaderFolders.h"

#include "platform/foundation/PLPaths.h"
#include "platform/isf/ISFMSLDoc.h"

#include <QDir>
#include <QFileInfo>

namespace ISFShaderFolders {

QStringList isfsInDirectory(const QString& folder, int kind)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.fs")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : entries) {
        const auto doc = ISFMSLDoc::createWithURL(f.absoluteFilePath());
        const bool wanted = !doc || (kind == Filters ? doc->isFilter() : !doc->isFilter());
        if (wanted)
            out << f.absoluteFilePath();
    }
    return out;
}

QStringList defaultISFs(int kind)
{
    return isfsInDirectory(PLResourcesFolder() + QStringLiteral("/ISF"), kind);
}

QStringList searchFolders()
{
    QString user = PLUserFolder();
    if (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    return {user + QStringLiteral("/ISF"), PLSupportFolder(QStringLiteral("ISF")),
            PLInstalledSupportFolder(QStringLiteral("ISF"))};
}

QStringList generatorSourceFolders(const QString& userFolder)
{
    QString user = userFolder;
    if (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    return {user + QStringLiteral("/ISF"), PLSupportFolder(QStringLiteral("ISF")),
            PLInstalledSupportFolder(QStringLiteral("ISF")), PLUserFolder() + QStringLiteral("/ISF")};
}

QStringList allISFs(int kind)
{
    QStringList out = defaultISFs(kind);
    for (const QString& folder : searchFolders())
        out << isfsInDirectory(folder, kind);
    return out;
}

QString findShaderNamed(const QString& fileName, int kind)
{
    if (fileName.isEmpty())
        return {};
    for (const QString& path : allISFs(kind))
        if (QFileInfo(path).fileName() == fileName)
            return path;
    return {};
}

} // namespace ISFShaderFolders
