/*
 * Prepares the user's template folder of a plugin class and writes a snapshot as an XML property
 * list. The folder function answers a path only when a directory is there, else a null string;
 * writeTemplate() answers whether the file was written. Failed disk work is logged and also shown
 * in an alert, whereas a class without an asset name is only logged and an empty snapshot is
 * refused silently.
 */
#include "plugins/core/models/PluginTemplateFiles.h"

#include "platform/foundation/PLPaths.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/core/models/PluginFileLists.h"
#include "project/templates/PluginTemplateManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Makes the folder and its missing parents with exactly `mode` (not subject to the umask).
bool makeFolders(const QString& folder, QFile::Permissions mode)
{
    // Climbs from the wanted folder to the nearest one that exists and puts each missing path in
    // front, since mkdir() makes one level at a time. If only "/a" exists, "/a/b/c" gives "/a/b"
    // and then "/a/b/c".
    QStringList missing;
    for (QString p = QDir::cleanPath(folder); !QFileInfo(p).exists(); p = QFileInfo(p).path()) {
        missing.prepend(p);
        // A root is its own parent, so without this stop a root that does not exist would keep the
        // loop going forever.
        if (QFileInfo(p).path() == p)
            break;
    }
    // Folders that existed before keep their permissions. A failure midway leaves the folders made
    // so far in place.
    for (const QString& p : missing)
        if (!QDir().mkdir(p) || !QFile::setPermissions(p, mode))
            return false;
    // Also catches a path that exists but is no directory: nothing is missing then, yet the answer
    // is false.
    return QFileInfo(folder).isDir();
}

void templateProblem()
{
    PLRunAlertPanel(QStringLiteral("Problem creating template"),
                    QStringLiteral("Mirx encountered a problem while creating this template- please file a Bug Report "
                                   "(\"Help\" menu -> \"Report a Bug\") and so we can fix this problem for you!"),
                    QStringLiteral("OK"));
}

} // namespace

namespace PluginTemplateFiles {

QString templateFolderForPluginClass(const QString& className)
{
    const QString asset = PluginAssetNameFromPluginClassName(className);
    if (asset.isEmpty()) {
        PLLog("ERR: %s, plugin asset name nil for class %s", __PRETTY_FUNCTION__,
              qPrintable(className));
        return QString();
    }
    const QString folder = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + QLatin1Char('/') + asset;
    const QFileInfo info(folder);
    // exists() follows a link and is false for a dangling one, hence the extra isSymLink() test. A
    // link that leads to a directory is accepted as it is.
    if ((info.exists() || info.isSymLink()) && !info.isDir()) {
        if (!PLMoveToTrash(folder)) {
            PLLog("ERR: %s, non-dir already exists at path %s, cannot delete (%s)",
                  __PRETTY_FUNCTION__, qPrintable(folder),
                  "moving to the trash failed");
            templateProblem();
            return QString();
        }
    }
    // Asks the disk afresh, because `info` may still hold what it read before the move to the
    // trash.
    if (!QFileInfo(folder).isDir()) {
        // Owner-writable only: 0755, not world-writable.
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                          | QFile::ReadOther | QFile::ExeOther;
        if (!makeFolders(folder, mode)) {
            PLLog("ERR: %s, unable to create dir (%s) because (%s)",
                  __PRETTY_FUNCTION__, qPrintable(folder),
                  "the folder could not be made");
            templateProblem();
            return QString();
        }
    }
    return folder;
}

bool writeTemplate(const QVariantMap& snapshot, const QString& file)
{
    if (snapshot.isEmpty())
        return false;
    const QFileInfo info(file);
    // Only the last suffix is replaced: "Big.Look.xml" is written as "Big.Look.plist" in the same
    // folder, and a name without a dot simply gains the extension.
    const QString path = info.dir().filePath(PluginFileLists::fileNameWithoutExtension(file) + QStringLiteral(".plist"));
    PLError error;
    if (!PLPropertyList::writeFile(path, snapshot, PLPropertyListFormat::XML, &error)) {
        PLLog("ERR: %s, unable to write template to disk (%s) because (%s)",
              __PRETTY_FUNCTION__, qPrintable(path),
              qPrintable(error.domain + QLatin1Char(' ') + QString::number(error.code)));
        templateProblem();
        return false;
    }
    return true;
}

} // namespace PluginTemplateFiles
