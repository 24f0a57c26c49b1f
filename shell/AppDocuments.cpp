/*
 * Decides what becomes of a project or media file that reaches the application, and carries out
 * the File menu's commands by handing them to the one ProjectFileManager. Paths that arrive before
 * launching has finished are parked in loadFileOnLaunch_; later ones are opened or imported at
 * once, unless the lock screen is active. setLaunchOptions() has to run before
 * openStartingPointWindow(), because the launchContentGiven_ flag it sets decides whether the
 * starting point appears at all. After the starting point, a timer checks that the launch ended
 * with some content and otherwise makes a new project. The menu commands do nothing while the
 * screen is locked.
 */
#include "shell/AppDocuments.h"

#include "app/canvas/Canvas.h"
#include "app/services/ModalVisibility.h"
#include "app/services/TheApplication.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/core/ProjPlugins.h"
#include "project/MyDocument.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectParts.h"
#include "project/StartingPointWindow.h"
#include "project/templates/windows/TemplateWindowController.h"
#include "shell/AppController.h"
#include "shell/AppWindows.h"
#include "shell/LaunchOptions.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/InspWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kEnsureWorkspaceMs = 1000;   // after the starting point's deferred open has run
const QString kCloseWarningTitle = QStringLiteral("Warning!");
const QString kCloseWarning = QStringLiteral("This will close the current project.  Are you sure you want to continue?");

bool userConfirmsClosingTheProject()
{
    // Any result other than 1000 counts as a refusal, and the callers then leave the project as it
    // is.
    return PLRunAlertPanel(kCloseWarningTitle, kCloseWarning, QStringLiteral("Yes"), QString(), QStringLiteral("No")) == 1000;
}

bool locked()
{
    return TheApplication::isLockScreenActive();
}

// The first half of update-and-save: false, and nothing done, when there is no preset list to update.
bool updateSelectedPreset(ProjectFileManager* manager)
{
    // The part is optional, so it is tested before the call. The result tells the two callers
    // whether to go on and save.
    if (!manager->parts().updateSelectedPreset)
        return false;
    manager->parts().updateSelectedPreset();
    return true;
}

} // namespace

AppDocuments::AppDocuments(AppController& controller, AppWindows& windows) : controller_(controller), windows_(windows) {}

AppDocuments::~AppDocuments() = default;

bool AppDocuments::isProjectFile(const QString& path)
{
    // suffix() takes what follows the last dot and works on the name alone, so the file need not
    // exist: "show.v2.MIRX" gives "MIRX", which the case-insensitive comparison accepts.
    const QString ext = QFileInfo(path).suffix();
    return MyDocument::isProjectType(ext) || ext.compare(QLatin1String("mirx"), Qt::CaseInsensitive) == 0;
}

void AppDocuments::setUpProjectManager()
{
    // Works on the parts the manager already holds and gives them back at the end. The title part
    // is put in before fillUnset(), so it counts as set by then. Its lambda looks the controller
    // and the workspace up on each call, so a title may arrive while either is absent.
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    // What the launch wiring set wins; the rest is the application's.
    ProjectFileManager::Parts parts = manager->parts();
    // The workspace window and the workspace panel's title both show the project's name.
    if (!parts.setProjectTitle)
        parts.setProjectTitle = [](const QString& title) {
            if (AppController* c = AppController::mainInstance())
                c->windows().setTitle(title);
            if (const auto workspace = WorkspaceInspector::mainInstance(); workspace && workspace->objectView())
                workspace->objectView()->setRightJustifiedTitle(title);
        };
    ProjectParts::fillUnset(parts, ProjectParts::application());
    manager->setParts(std::move(parts));
}

void AppDocuments::setLaunchOptions(const LaunchOptions& options)
{
    launchContentGiven_ = options.givesLaunchContent();
    // Before launch has finished only one path survives. For "a.mov", "show.mirx6", "b.mov": the
    // first fills the empty slot, the project replaces it, and "b.mov" is passed over because a
    // project is already held. Among media files alone, or among several projects, the last one
    // wins. Paths are made absolute here, against the current directory of this moment.
    for (const QString& path : options.openFiles) {
        if (controller_.finishedLaunching()) {
            application_openFile(path);
            continue;
        }
        // A project handed over wins; media files wait for the first page.
        if (isProjectFile(path) || loadFileOnLaunch_.isEmpty() || !isProjectFile(loadFileOnLaunch_))
            loadFileOnLaunch_ = QFileInfo(path).absoluteFilePath();
    }
}

bool AppDocuments::application_openFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Tested before the lock, so a file handed over during launch is kept even if the screen is
    // locked. Unlike setLaunchOptions(), this replaces the held path whatever its type.
    if (!controller_.finishedLaunching()) {
        loadFileOnLaunch_ = path;
        return true;
    }
    // The path is dropped, not queued for the unlock, yet it is still reported as handled.
    if (locked())
        return true;
    if (isProjectFile(path))
        ProjectFileManager::mainInstance()->_openProject(path, std::nullopt, false);
    else
        addFilesToFirstPage({path});
    return true;
}

bool AppDocuments::application_openFileWithoutUI(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!controller_.finishedLaunching()) {
        loadFileOnLaunch_ = path;
        return true;
    }
    if (!locked())
        ProjectFileManager::mainInstance()->_openProject(path, std::nullopt, false);
    return true;
}

void AppDocuments::openProjectFile(const QString& path)
{
    ProjectFileManager::mainInstance()->_openProject(path, std::nullopt, false);
}

void AppDocuments::addFilesToFirstPage(const QStringList& paths)
{
    // Without a page controller, a first page or any paths this does nothing. The insert position
    // is the page's current count, so on a page of 5 items the new files start at index 5, after
    // the existing ones.
    const auto pages = PLPageController::defaultController();
    const auto page = pages ? pages->firstPage() : nullptr;
    if (!page || paths.isEmpty())
        return;
    page->copyFilesAtPaths(paths, page->contentsCount());
}

void AppDocuments::openStartingPointWindow()
{
    // Layers the command line put on the canvas are the launch's content: no project replaces them.
    if (launchContentGiven_) {
        // No starting point window will run its restoreOutputMode action on this path, so the
        // output is restored directly.
        controller_.restoreOutputMode();
        return;
    }
    StartingPointWindow::Actions actions;
    // Passes false so that no closing question is asked during launch.
    actions.newProject = [this] { newUsed(false); };
    actions.restoreOutputMode = [this] { controller_.restoreOutputMode(); };
    actions.workspaceTemplates = [] { return TemplateWindowController::global()->startingPointTemplates(); };
    actions.applyWorkspaceTemplate = [](const QVariant& item) {
        TemplateWindowController::global()->workspaceTemplateItemChosen(item.toUrl());
    };
    StartingPointWindow::openStartingPointWindow(*ProjectFileManager::mainInstance(), actions);
    // Only starts a timer and returns; the check itself runs later from the event loop.
    ensureLaunchWorkspace();
}

// Whatever the starting point's choice came to (an Open cancelled, a file that did not open,
// "don't show again"), the launch does not end on an empty workspace: a new project then.
void AppDocuments::ensureLaunchWorkspace()
{
    // Passing this as the context object drops the pending call if the documents are destroyed
    // first.
    QTimer::singleShot(kEnsureWorkspaceMs, this, [this] {
        // A timer callback under the main loop alone sees level 1; a dialog's exec() nests another
        // loop and makes it 2. The level therefore catches nested loops that activeModalWidget()
        // does not report. Each retry is a new single shot, so nothing blocks meanwhile.
        if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1) {
            // Polled: a panel or an alert of the choice is still up, and it ends when the
            // performer answers it.
            ensureLaunchWorkspace();
            return;
        }
        Canvas* canvas = Canvas::mainCanvas();
        // A missing canvas, a missing layer array and an empty one all count as having no layers.
        const bool noLayers = !canvas || !canvas->layerArray() || canvas->layerArray()->lockCreateArrayCopy().isEmpty();
        const auto plugins = ProjPlugins::mainInstance();
        const bool noPlugins = !plugins || plugins->plugins().isEmpty();
        // All three conditions must hold. A project that was opened but is itself empty still has
        // a path, so it is not replaced.
        if (noLayers && noPlugins && ProjectFileManager::mainInstance()->pathToOpenProject().isEmpty())
            newUsed(false);
    });
}

bool AppDocuments::closeStartingPointWindowIfModal()
{
    return StartingPointWindow::closeStartingPointWindowIfModal();
}

void AppDocuments::newUsed(bool fromMenu)
{
    // The lock comes before the question, so no alert appears over a locked screen. With fromMenu
    // false the question is skipped altogether.
    if (locked())
        return;
    if (fromMenu && !userConfirmsClosingTheProject())
        return;
    ProjectFileManager::mainInstance()->newProject();
}

void AppDocuments::openUsed()
{
    // The confirmation comes before open(), so a refusal means the opening never starts.
    if (locked() || !userConfirmsClosingTheProject())
        return;
    ProjectFileManager::mainInstance()->open();
}

QString AppDocuments::demoProjectPath()
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mirx/Demo.mirx6"));
}

void AppDocuments::openDemo()
{
    if (locked())
        return;
    // When the demo is not installed the path is empty and the command ends without an alert.
    const QString demo = demoProjectPath();
    if (!demo.isEmpty())
        ProjectFileManager::mainInstance()->_openProject(demo, std::nullopt, true);
}

void AppDocuments::saveUsed()
{
    if (!locked())
        ProjectFileManager::mainInstance()->save();
}

void AppDocuments::saveAsUsed()
{
    if (!locked())
        ProjectFileManager::mainInstance()->saveAs();
}

void AppDocuments::updateAndSaveUsed()
{
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    // The order matters: under the lock the preset is left untouched, and without a preset list
    // nothing is saved either.
    if (!locked() && updateSelectedPreset(manager))
        manager->save();
}

void AppDocuments::updateAndSaveAsUsed()
{
    ProjectFileManager* manager = ProjectFileManager::mainInstance();
    if (!locked() && updateSelectedPreset(manager))
        manager->saveAs();
}

void AppDocuments::revertUsed()
{
    if (!locked())
        ProjectFileManager::mainInstance()->revert();
}

void AppDocuments::revealCurrentProjectInFinderUsed()
{
    if (locked())
        return;
    // The alert needs both a failed reveal and a false answer from PLWillFullscreenHideAModal(),
    // since a modal panel that nobody can see would hold up the application.
    if (!ProjectFileManager::mainInstance()->revealProjectInFinder() && !PLWillFullscreenHideAModal())
        PLRunAlertPanel(QStringLiteral("No Open Project"),
                        QStringLiteral("There is no project to reveal in the Finder. Try saving the current project."),
                        QStringLiteral("Ok"));
}

void AppDocuments::fileImportUsed()
{
    if (locked())
        return;
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("lastImportLocation"));
    // With nothing stored, a home of "/home/user" starts the dialog in "/home/user/Documents".
    const QString start = stored.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : stored;
    QFileDialog dialog(nullptr, QStringLiteral("Import Files"), start);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // A chosen symbolic link is handed on under its own path, not its target's.
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setToolTip(QStringLiteral("Select files to add to the first page"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    addFilesToFirstPage(dialog.selectedFiles());
}
