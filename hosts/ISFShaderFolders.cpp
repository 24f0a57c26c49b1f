/*
 * Builds lists of shader paths by walking folders in a fixed order and reading each candidate's
 * header to decide which list it belongs to. The listing of a single folder does the real work;
 * the wider lists join its results, and nothing is kept here between calls. The order matters to
 * the search by name, which stops at the first match, so a default shader hides a user's shader of
 * the same file name.
 */
#include "hosts/ISFShaderFolders.h"

#include "platform/foundation/PLPaths.h"
#include "platform/isf/ISFMSLDoc.h"
#include "platform/files/PLNativeFileName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ISFShaderFolders {

QStringList isfsInDirectory(const QString& folder, int kind)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    // Listed by the real names: QDir would lose the bytes of names that are no UTF-8.
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList names = PLNativeFileName::entryNames(base);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : names) {
        const QString path = base + QLatin1Char('/') + name;
        // The name tests come first, so the disk is asked only about visible ".fs" entries. A
        // directory named "x.fs" passes them and is dropped by isFile.
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".fs"), Qt::CaseInsensitive)
            || !PLNativeFileName::isFile(path) || !PLNativeFileName::isReadable(path))
            continue;
        const auto doc = ISFMSLDoc::createWithURL(path);
        // Any kind other than Filters is treated as Generators.
        const bool wanted = !doc || (kind == Filters ? doc->isFilter() : !doc->isFilter());
        if (wanted)
            out << path;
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
    // The match is case-sensitive, unlike the listing: "blur.fs" does not find "Blur.fs".
    for (const QString& path : allISFs(kind))
        if (QFileInfo(path).fileName() == fileName)
            return path;
    return {};
}

} // namespace ISFShaderFolders
