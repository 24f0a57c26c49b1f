/*
 * Finds a node's name by trying sources in a fixed order until one is not empty. The functions
 * differ in that order and in whether the extension is cut. Since PLFileMetadata::string answers
 * null for an attribute that is no string, such an attribute counts as missing and the next source
 * is tried.
 */
#include "media/library/PLFileNaming.h"

#include "media/library/PLFileMetadata.h"
#include "media/library/PLLibraryPaths.h"

#include <QStorageInfo>

using namespace PLLibraryPaths;

namespace {

// The file system's root has no last component; the volumes node lists it as the system volume,
// named by its label, else "/".
QString fileSystemRootName()
{
    const QString label = QStorageInfo::root().name();
    return label.isEmpty() ? QStringLiteral("/") : label;
}

} // namespace

namespace PLFileNaming {

QString forPath(const PLMetadataItem& item, const QString& path)
{
    // The item's names are taken as they stand here; only the fallback from the path loses its
    // extension, so "/a/clip.mov" without either attribute gives "clip".
    QString name = PLFileMetadata::string(item, QStringLiteral("kMDItemFSName"));
    if (name.isEmpty())
        name = PLFileMetadata::string(item, QStringLiteral("kMDItemDisplayName"));
    if (name.isEmpty())
        name = deletingPathExtension(lastPathComponent(path));
    if (name.isEmpty() && path == QLatin1String("/"))
        name = fileSystemRootName();
    return name;
}

// Keeps the extension: "/a/clip.mov" gives "clip.mov".
QString forPathWithoutItem(const QString& path)
{
    return path == QLatin1String("/") ? fileSystemRootName() : lastPathComponent(path);
}

QString forMetadataItem(const PLMetadataItem& item, const QString& path)
{
    // The display name is cut before the test, so one that leaves nothing also falls through to
    // the file-system name, which is kept whole.
    QString name = deletingPathExtension(PLFileMetadata::string(item, QStringLiteral("kMDItemDisplayName")));
    if (name.isEmpty())
        name = PLFileMetadata::string(item, QStringLiteral("kMDItemFSName"));
    if (name.isEmpty())
        name = deletingPathExtension(lastPathComponent(path));
    return name;
}

QString forRefresh(const PLMetadataItem& item, const QString& itemPath)
{
    // The display name is not consulted here; a caller left with an empty answer can ask
    // displayName() for it.
    QString name = deletingPathExtension(PLFileMetadata::string(item, QStringLiteral("kMDItemFSName")));
    if (name.isEmpty() && !itemPath.isEmpty())
        name = deletingPathExtension(lastPathComponent(itemPath));
    return name;
}

QString displayName(const PLMetadataItem& item)
{
    return deletingPathExtension(PLFileMetadata::string(item, QStringLiteral("kMDItemDisplayName")));
}

} // namespace PLFileNaming
