/*
 * Turns a template file into a workspace change in stages: read, version check or conversion,
 * extraction of the two snapshots, undo registration, replacement. The checks on the file all come
 * before the undo registration, so a rejected file leaves both the workspace and the undo stack as
 * they were.
 */
#include "project/templates/windows/TemplateWorkspaceApplier.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "project/templates/TemplateSnapshots.h"
#include "project/templates/windows/TemplateOldMidiConversion.h"
#include "project/templates/windows/TemplateProject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QFileInfo>

#include <optional>

void TemplateWorkspaceApplier::apply(const QString& path, const void* undoTarget)
{
    if (path.isEmpty())
        return;
    const QVariant read = PLPropertyList::readFile(path);
    if (read.typeId() != QMetaType::QVariantMap)
        return;
    QVariantMap dict = read.toMap();
    const QString tvnKey = QStringLiteral("tvn");
    if (dict.contains(tvnKey)) {
        bool ok = false;
        const int tvn = dict.value(tvnKey).toInt(&ok);
        // A value that does not convert to an integer leaves ok false and is refused just as 2
        // would be.
        if (!ok || tvn != 1) {
            PLLog("err: Attempted to load template %s with tvn %d", PLLogBoundedPath(path).constData(), tvn);
            PLRunAlertPanel(QStringLiteral("Template Loading Error"),
                            QStringLiteral("This template file was created by an unrecognized version of Mirx, and can't be "
                                           "opened.  Please open a bug report (\"Help\" menu->\"Report a bug\")."),
                            QStringLiteral("Sorry!"));
            return;
        }
    } else {
        dict = TemplateOldMidiConversion::convertTemplate(dict);
    }
    const std::optional<TemplateSnapshots> snaps = TemplateSnapshots::read(dict);
    if (!snaps)
        return;

    // The extension stays in the name: Intro.plist gives "Intro.plist Template".
    const QString undoName = QStringLiteral("%1 Template").arg(QFileInfo(path).fileName());
    TemplateProject& project = TemplateProject::current();
    // Has to be taken before the template is triggered, since the old state is gone afterwards.
    const std::optional<QVariantMap> before = project.createWorkspaceSnapshot();
    const auto workspace = WorkspaceInspector::mainInstance();
    PLUndoManager* undo = workspace ? workspace->undoManager() : nullptr;
    // Without an earlier snapshot or an undo manager the template is still applied, only with no
    // undo step.
    if (before && undo) {
        const QVariantMap snapshot = *before;
        // The action keeps its own copy of the snapshot and looks up the current project when undo
        // runs, rather than holding on to today's reference.
        undo->registerUndoWithTarget(undoTarget, [snapshot, undoName] {
            TemplateProject::current().triggerWorkspaceSnapshot(snapshot, undoName);
        });
        undo->setActionName(undoName);
    }
    if (!project.triggerTemplateSnapshots(snaps->layers, snaps->plugins))
        PLLog("\t\terr: no preset list to apply the template with %s", "-[TemplateWCAllTemplatesController _triggerTemplateAtURL:]");
}
