/*
 * Supplies the functions through which ProjectFileManager reaches the rest of the application:
 * presets, layers, plugins, media, pages, dialogs and converters. application() builds a set of
 * small lambdas that look up their singleton when called, not when the set is built, so the set
 * can exist before those objects do. fillUnset completes a partly filled set from another one and
 * leaves the entries already there alone. One macro list names the entries for both fillUnset and
 * a compile-time count, so a new entry belongs in that list as well as in application().
 */
#include "project/ProjectParts.h"

#include "app/services/TheApplication.h"
#include "assets/AssetManager.h"
#include "platform/files/PLFileReveal.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "media/library/PLThumbnailCache.h"
#include "plugins/core/ProjPlugins.h"
#include "project/StartingPointWindow.h"
#include "project/conversion/ProjectConversion.h"
#include "project/presets/PLMasterPreset.h"
#include "project/presets/ProjPresets.h"
#include "project/relink/FileRelinkingController.h"
#include "render/layers/ProjLayers.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QUrl>

// Every entry of ProjectFileManager::Parts.
#define MIRX_PROJECT_PARTS(X) \
    X(workspaceExists) X(uninspectEverything) X(removeAllUndoActions) X(pauseMediaLoading) X(resumeMediaLoading) \
    X(drainMediaLoading) X(beginBulkFileLoad) X(endBulkFileLoad) X(cancelRelinking) X(openLoadingProgressForProject) \
    X(closeLoadingProgress) X(offerRelinkingOfMissingMedia) X(setProjectTitle) X(presetsNewProject) X(pluginsNewProject) \
    X(layersNewProject) X(canvasNewProject) X(videoInputsNewProject) X(pagesRemoveAll) X(createNewProjectContent) \
    X(refreshAllPages) X(saveSideFiles) X(presetsSnapshot) X(videoInputsSnapshot) X(pagesSnapshot) \
    X(loadPresets) X(loadVideoInputs) X(loadPages) X(clearTriggeredPreset) X(presetExists) \
    X(triggerPresetNamed) X(triggerFirstPreset) X(triggerWorkspaceSnapshot) X(convertB7ProjectFile) X(convertM5ProjectFile) \
    X(convertOldMidiChProjectFile) X(runOpenPanel) X(runSavePanel) X(revealInFileManager) X(closeStartingPointWindowIfModal) \
    X(isLockScreenActive) X(updateSelectedPreset) X(keepWorkspaceInAPreset) X(presetBehindChangedWorkspace) \
    X(updatePresetWithWorkspace) X(workspaceSnapshot) X(layersNewProjectKeepingLayers) X(startingPresetRebuildsLayers) \
    X(layersAwaitStartingRestore)

// Turns each listed entry into +1, so a list of three would expand to (0 +1 +1 +1), which is 3.
// The struct must be exactly that many std::functions in size, so an entry added to Parts but not
// to the list stops the build. The check does not see whether application() assigns the entry.
#define MIRX_COUNT(f) +1
// A new entry of Parts must be added above.
static_assert(sizeof(ProjectFileManager::Parts) == (0 MIRX_PROJECT_PARTS(MIRX_COUNT)) * sizeof(std::function<void()>));
#undef MIRX_COUNT

namespace ProjectParts {

// Entries already set in parts win, so a caller can replace a few and take the rest from another
// set. An entry that is empty in both stays empty.
void fillUnset(ProjectFileManager::Parts& parts, const ProjectFileManager::Parts& from)
{
// An empty std::function tests false. X(loadPages), for example, becomes: if (!parts.loadPages)
// parts.loadPages = from.loadPages; and a listed name that Parts lacks fails to compile here.
#define MIRX_FILL(f) if (!parts.f) parts.f = from.f;
    MIRX_PROJECT_PARTS(MIRX_FILL)
#undef MIRX_FILL
}


// Gives an empty string when the user cancels. The extensions are listed in both cases because
// name filters can be case-sensitive on some platforms.
QString runOpenPanel(const QString& startFolder)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Open Project"), startFolder,
                                        QStringLiteral("Mirx projects (*.mirx6 *.mirx5 *.mirx *.MIRX6 *.MIRX5 *.MIRX)"));
}

// Gives an empty string on cancel, and the path may come without its extension. If the user types
// "show", the dialog could only ask about "show", while the file to be replaced would be
// "show.mirx6".
QString runSavePanel(const QString& startFolder)
{
    // The manager asks about replacing a file itself, after the extension is added.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Save Project"), startFolder,
                                        QStringLiteral("Mirx projects (*.mirx6)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

// The lambdas capture nothing, so the returned set can be copied and kept without tying it to the
// life of an object.
ProjectFileManager::Parts application()
{
    ProjectFileManager::Parts p;
    p.workspaceExists = [] { return WorkspaceInspector::mainInstance() != nullptr; };
    p.uninspectEverything = [] {
        TheApplication::uninspectFuckingEverything();
        // The asset panels show what belonged to the project too.
        TheApplication::uninspectAssets();
    };
    // The inspector and its undo manager may each be absent, in which case there is nothing to
    // clear.
    p.removeAllUndoActions = [] {
        if (const auto w = WorkspaceInspector::mainInstance(); w && w->undoManager())
            w->undoManager()->removeAllActions();
    };
    // No count is kept here: the caller has to match each pause with a resume, and each bulk begin
    // with an end, also when an open fails.
    p.pauseMediaLoading = [] { PLFileManager::defaultManager()->pauseFileLoading(); };
    p.resumeMediaLoading = [] { PLFileManager::defaultManager()->resumeFileLoading(); };
    p.drainMediaLoading = [](double s) { PLFileManager::defaultManager()->drainLoadingQueuesWithTimeout(s); };
    p.beginBulkFileLoad = [] { PLFileManager::defaultManager()->beginBulkFileLoad(); };
    p.endBulkFileLoad = [] { PLFileManager::defaultManager()->endBulkFileLoad(); };

    // The presets: the list holds the layers and plugins of every preset.
    p.presetsNewProject = [] { ProjPresets::mainInstance()->newProject(); };
    // Always holds a value. The optional is there because the entry's type allows for no snapshot,
    // as pagesSnapshot below can return.
    p.presetsSnapshot = []() -> std::optional<QVariantMap> { return ProjPresets::mainInstance()->createSnapshot(); };
    // As an update with an empty list does: the workspace becomes the first preset.
    p.keepWorkspaceInAPreset = [] {
        const auto presets = ProjPresets::mainInstance();
        // With one preset or more the list is left as it is, so changes in the workspace are not
        // written over an existing preset.
        if (presets->presets().isEmpty())
            presets->updateSelectedPreset(false);
    };
    p.loadPresets = [](const QVariantMap& s) { ProjPresets::mainInstance()->loadSnapshot(s); };
    // Takes the same path as triggering a real preset, with null standing for none.
    p.clearTriggeredPreset = [] { ProjPresets::mainInstance()->_actuallyTriggerPreset(nullptr); };
    p.presetExists = [](const QString& name) { return ProjPresets::mainInstance()->findPresetWithName(name) != nullptr; };
    // The open's starting preset: the open empties the undo list after it, so no step is made.
    p.triggerPresetNamed = [](const QString& name) {
        // An unknown name does nothing and reports nothing; a caller that wants to fall back to
        // another preset asks presetExists first.
        const auto presets = ProjPresets::mainInstance();
        if (const auto preset = presets->findPresetWithName(name))
            presets->triggerPreset(preset, false);
    };
    p.triggerFirstPreset = [] { ProjPresets::mainInstance()->triggerFirstPreset(false); };
    p.triggerWorkspaceSnapshot = [](const QVariantMap& s) { ProjPresets::mainInstance()->triggerWorkspaceSnapshot(s); };
    p.updateSelectedPreset = [] { ProjPresets::mainInstance()->updateSelectedPreset(false); };
    // An empty string means that no preset is behind the changed workspace. The entry hands out a
    // name, not the preset, and updatePresetWithWorkspace takes a name and looks the preset up
    // again.
    p.presetBehindChangedWorkspace = [] {
        const auto preset = ProjPresets::mainInstance()->presetBehindChangedWorkspace();
        return preset ? preset->presetName() : QString();
    };
    p.updatePresetWithWorkspace = [](const QString& name) {
        const auto presets = ProjPresets::mainInstance();
        presets->updatePresetWithWorkspace(presets->findPresetWithName(name));
    };
    p.workspaceSnapshot = []() -> std::optional<QVariantMap> {
        const auto presets = ProjPresets::mainInstance();
        // No workspace gives nullopt, which a caller can tell from a workspace whose layers and
        // plugins are empty.
        if (!presets->workspace())
            return std::nullopt;
        return QVariantMap{{QStringLiteral("layers"), ProjPresets::asPerformerSet(presets->workspace()->layersSnapshot())},
                           {QStringLiteral("plugins"), ProjPresets::asPerformerSet(presets->workspace()->pluginsSnapshot())}};
    };
    // Older files: each converter writes its copy beside the file and tells the user itself.
    p.convertB7ProjectFile = [](const QString& path) { return ProjectConversion::_convertB7ProjectFile(path); };
    p.convertM5ProjectFile = [](const QString& path) { return ProjectConversion::_convertM5ProjectFile(path); };
    p.convertOldMidiChProjectFile = [](const QString& path) { return ProjectConversion::_convertOldMidiChProjectFile(path); };
    // Relinking and the loading-progress window.
    p.cancelRelinking = [] { FileRelinkingController::mainInstance()->cancel(); };
    // The path is read from the main manager at the time of the call, so it has to be set there
    // before the window opens. That holds even when a different manager carries this entry.
    p.openLoadingProgressForProject = [] {
        FileRelinkingController::mainInstance()->openLoadingProgressWindowForProjectLoad(
            ProjectFileManager::mainInstance()->pathToOpenProject());
    };
    p.closeLoadingProgress = [] { FileRelinkingController::mainInstance()->closeLoadingProgressWindow(); };
    p.offerRelinkingOfMissingMedia = [] { FileRelinkingController::mainInstance()->doMissingFileModalIfNeeded(); };
    p.layersNewProject = [] {
        if (const auto layers = ProjLayers::mainInstance())
            layers->newProject();
    };
    // Unlike layersNewProject, this leaves the old layers in place for the next restore, which
    // reuses those it can and drops the others.
    p.layersNewProjectKeepingLayers = [] {
        if (const auto layers = ProjLayers::mainInstance())
            layers->newProjectKeepingLayers();
    };
    p.layersAwaitStartingRestore = [] {
        if (const auto layers = ProjLayers::mainInstance())
            layers->awaitRestoreOfKeptLayers();
    };
    // Answers for the preset that is queued at this moment, so it is only meaningful after the
    // starting preset has been triggered and before its restore has taken it off the queue.
    p.startingPresetRebuildsLayers = [] {
        // The queued restore's preset; its layers go through ProjLayers::loadSnapshot.
        const auto preset = ProjPresets::mainInstance()->presetToTrigger();
        // A snapshot without the key yields an invalid QVariant, which converts to 0, so such a
        // preset counts as one that does not restore layers. Without a layer list the answer is
        // false too.
        return preset && ProjLayers::mainInstance()
               && preset->layersSnapDict().value(QStringLiteral("RestLayers")).toLongLong() == 1;
    };
    p.pluginsNewProject = [] {
        if (const auto plugins = ProjPlugins::mainInstance())
            plugins->newProject();
    };
    p.videoInputsNewProject = [] { ProjVideoInputs::mainInstance()->newProject(); };
    p.pagesRemoveAll = [] {
        if (const auto pages = PLPageController::defaultController())
            pages->removeAllPages();
    };
    p.createNewProjectContent = [] {
        // One layer, without an undo step, selected.
        if (const auto layers = ProjLayers::mainInstance()) {
            layers->createLayer(false);
            // Has to follow the creation, since the row to select does not exist before it.
            layers->selectRowIndex(1);
        }
        if (const auto plugins = ProjPlugins::mainInstance())
            plugins->createNewProjectPlugins();
    };
    p.refreshAllPages = [] {
        if (const auto pages = PLPageController::defaultController())
            pages->forceUpdateAllPageContentsSync();
    };
    // Writes what is stored outside the project file: the asset libraries, the window inputs and
    // the thumbnail cache.
    p.saveSideFiles = [] {
        // Every asset library, so the libraries are never older than a project that uses them.
        AssetManager::saveAll();
        WindowInput::saveToAppSupport();
        PLThumbnailCache::global()._save();
    };

    // The windows' remembered settings are written with the side files: a snapshot is also taken
    // to tell whether anything changed, where a synced write of them is only cost.
    p.videoInputsSnapshot = []() -> std::optional<QVariantMap> { return ProjVideoInputs::mainInstance()->createSnapshot(); };
    p.loadVideoInputs = [](const QVariantMap& s) { ProjVideoInputs::mainInstance()->loadSnapshot(s); };
    p.pagesSnapshot = []() -> std::optional<QVariantMap> {
        const auto pages = PLPageController::defaultController();
        // Without a page controller there is no snapshot at all, which differs from the snapshot
        // of a controller that has no pages.
        if (!pages)
            return std::nullopt;
        return pages->createSnapshot();
    };
    p.loadPages = [](const QVariantMap& s) {
        if (const auto pages = PLPageController::defaultController())
            pages->loadSnapshot(s);
    };

    p.runOpenPanel = &runOpenPanel;
    p.runSavePanel = &runSavePanel;
    // fromLocalFile treats the whole string as a path. Parsed as a URL, "/a/b#1.mirx6" would lose
    // everything from the # on to the fragment.
    p.revealInFileManager = [](const QString& path) {
        PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(path)});
    };
    p.closeStartingPointWindowIfModal = [] { return StartingPointWindow::closeStartingPointWindowIfModal(); };
    p.isLockScreenActive = [] { return TheApplication::isLockScreenActive(); };
    // setProjectTitle and canvasNewProject are still empty at this point, so a manager that is to
    // use them gets them from elsewhere, and fillUnset with this set as its source leaves them as
    // they were.
    return p;
}

} // namespace ProjectParts
