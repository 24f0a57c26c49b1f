/*
 * Renames template files and moves them to the Trash, with guards placed before each step that
 * touches the disk. Both operations take the path from the node and change only the file: the node
 * itself isn't updated. The user's workspace and plugin template folders, asked from the two
 * managers at each call, decide what moveToTrash may touch. Failures of the disk operations end in
 * an alert, while refusals for location or fullscreen are only logged.
 */
#include "project/templates/windows/TemplateFileOps.h"

#include "platform/foundation/PLPaths.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/templates/windows/TemplateWindowController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
// Gives an empty string for a URL that isn't a local file. cleanPath drops a trailing slash, so a
// folder URL written with or without one yields the same root.
QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

void showAlert(const QString& message, const QString& text)
{
    PLRunAlertPanel(message, text, QStringLiteral("OK"));
}
} // namespace

QString TemplateFileOps::withPlistExtension(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.fileName();
    // The dot is sought in the file name alone, so "/a.b/Show" gives "/a.b/Show.plist". Requiring
    // dot > 0 keeps a name whose only dot leads it: ".show" gives ".show.plist".
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? file.left(dot) : file;
    return QDir(info.path()).filePath(base + QStringLiteral(".plist"));
}

bool TemplateFileOps::userCanChange(const TemplateObject& node)
{
    const QString path = node.path();
    return pathHasRootDirPath(path, pathOf(WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL()))
           || pathHasRootDirPath(path, pathOf(PluginTemplateManager::userLibraryPluginTemplatesURL()));
}

bool TemplateFileOps::rename(const TemplateObject& node, const QString& newName)
{
    if (newName.isEmpty() || newName == node.name())
        return false;
    // A slash would make the name a path into another folder when it is joined to the template's
    // directory below.
    if (newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char(':'))) {
        const bool slash = newName.contains(QLatin1Char('/'));
        showAlert(QStringLiteral("Couldn’t rename template."),
                  (slash ? QStringLiteral("The name “%1” can’t contain a slash.") : QStringLiteral("The name “%1” can’t contain a colon."))
                      .arg(newName));
        return false;
    }
    const QString from = node.path();
    if (from.isEmpty())
        return false;
    // The new name is placed in the old file's folder: "/T/Show.plist" renamed to "Intro" gives
    // "/T/Intro.plist". Typing "Show.txt" for that file gives the old path again, which the next
    // test treats as unchanged, without an alert.
    const QString to = withPlistExtension(QFileInfo(from).dir().filePath(newName));
    if (to == from)
        return false;
    QFile file(from);
    // The existence test comes first, so rename isn't tried on a taken name. The test is repeated
    // to choose the message, and otherwise the text comes from the same QFile object, which holds
    // the error of the failed rename.
    if (QFileInfo::exists(to) || !file.rename(to)) {
        const QString why = QFileInfo::exists(to) ? QStringLiteral("“%1” couldn’t be moved because an item with the same name already exists.")
                                                        .arg(QFileInfo(from).fileName())
                                                  : (file.errorString().isEmpty() ? QStringLiteral("Unknown error.") : file.errorString());
        showAlert(QStringLiteral("Couldn’t rename template."), why);
        return false;
    }
    return true;
}

void TemplateFileOps::moveToTrash(const TemplateObject& node)
{
    if (!node.isTemplateFile() || node.path().isEmpty())
        return;
    if (!userCanChange(node)) {
        PLLog("\t\trefusing to delete system-library template at %s %s", PLLogBoundedPath(node.path()).constData(),
              "-[TemplateWCAllTemplatesController bar:minusSpriteAction:]");
        return;
    }
    // Tested before the suppression setting, so in this state nothing is deleted even if no
    // confirmation would have been shown.
    if (TemplateWindowController::willFullscreenHideAModal()) {
        PLLog("\t\terr: canvas is fullscreen, can't display delete confirmation %s",
              "-[TemplateWCAllTemplatesController bar:minusSpriteAction:]");
        return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString suppressKey = QString::fromLatin1(kSuppressDeleteWarningKey);
    if (!defaults.boolForKey(suppressKey)) {
        PLAlertRequest request;
        request.title = QStringLiteral("Delete template?");
        request.message = QStringLiteral("This will move the template “%1” to the Trash. To undo, you’ll need to recover it from the Trash manually.")
                              .arg(node.name());
        request.button1 = QStringLiteral("Move to Trash");
        request.button2 = QStringLiteral("Cancel");
        request.suppressionButton = true;
        const PLAlertAnswer answer = PLRunAlert(request);
        // Stored before the button is examined, so ticking the suppression box takes effect even
        // when the user then cancels. Any answer but 1000 leaves the file alone.
        if (answer.suppressed)
            defaults.setBool(true, suppressKey);
        if (answer.button != 1000)
            return;
    }
    QString error;
    if (!PLMoveToTrash(node.path(), &error))
        showAlert(QStringLiteral("Couldn’t move template to Trash."), error);
}
