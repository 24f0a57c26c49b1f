/*
 * Creates, opens and saves projects and keeps the open path, title, recent list and saved state in
 * step. The rest of the program is reached through callbacks in parts_, and step and the explicit
 * checks allow for unset ones. An open reads and checks the file before clearing the workspace,
 * converts it by extension and format number, loads its sections, chooses a starting preset and
 * then tells the collected problems in one alert. A save gathers the parts' snapshots into a
 * dictionary, writes it and keeps it as the state that hasUnsavedChanges compares with.
 * projectLock_ is held while a project is replaced or written.
 */
#include "project/ProjectFileManager.h"

#include "MirxVersion.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <atomic>

namespace {

const QString kLastBrowsed = QStringLiteral("lastBrowsedProjectFolder");
const QString kRecent = QStringLiteral("RecentProjectsArray");
const QString kLastProjectFile = QStringLiteral("lastProjectFile");
const QString kTriggerPresetOnOpen = QStringLiteral("triggerPresetOnOpen");
const QString kLastPresetName = QStringLiteral("lastPresetName");
const QString kInstallationMode = QStringLiteral("installationMode");
const QString kCloseWarning = QStringLiteral("This will close the current project.  Are you sure you want to continue?");
constexpr double kDrainSeconds = 3.0;

// Made by the first mainInstance call and cleared by the destructor.
ProjectFileManager* gMain = nullptr;

// Problems noted while an open runs, told once at its end.
std::mutex gProblemsLock;
// Guarded by gProblemsLock; _openProject empties it at the start and tellLoadProblems takes the
// content at the end.
QStringList gProblems;
// Above 0 while an open is collecting. At 0 noteLoadProblem writes to the log and keeps nothing.
std::atomic<int> gCollecting{0};

// Removes just the last suffix, so "show.v2.mirx6" gives "show.v2".
QString baseName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

// A section of the file: the older name first, then the current one. A value that is there but
// is no dictionary is a problem, not a section.
std::optional<QVariantMap> section(const QVariantMap& dict, const QString& oldKey, const QString& key, const QString& what)
{
    // With both names present the older one wins, and a bad value there is reported without trying
    // the other name.
    const QString* found = dict.contains(oldKey) ? &oldKey : dict.contains(key) ? &key : nullptr;
    if (!found)
        return std::nullopt;
    const QVariant v = dict.value(*found);
    if (v.metaType().id() != QMetaType::QVariantMap) {
        ProjectFileManager::noteLoadProblem(QStringLiteral("The %1 were not readable and were left out.").arg(what));
        return std::nullopt;
    }
    return v.toMap();
}

// Either dict is set, or error holds a short reason phrased to fit inside the parentheses of an
// alert.
struct ReadResult {
    std::optional<QVariantMap> dict;
    QString error;
};

ReadResult readProjectFile(const QString& path)
{
    PLError error;
    const QVariant root = PLPropertyList::readFile(path, &error);
    // An error without a domain carries no reason of its own, so a general one takes its place.
    if (!root.isValid())
        return {std::nullopt, error.domain.isEmpty() ? QStringLiteral("not a property list") : error.localizedDescription()};
    if (root.metaType().id() != QMetaType::QVariantMap)
        return {std::nullopt, QStringLiteral("its root is not a dictionary")};
    return {root.toMap(), QString()};
}

// "pvn" as a whole number, or nullopt when missing; a value that is no whole number gives -1.
std::optional<qint64> formatNumber(const QVariantMap& dict)
{
    const auto it = dict.constFind(QStringLiteral("pvn"));
    if (it == dict.constEnd())
        return std::nullopt;
    switch (it->metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return it->toLongLong();
    // Accepts a double that holds a whole number: 2.0 gives 2, while 2.5 gives -1. A number
    // written as a string also ends as -1, through the default case.
    case QMetaType::Double: {
        const double d = it->toDouble();
        return d == double(qint64(d)) ? qint64(d) : -1;
    }
    default:
        return -1;
    }
}

void alertUnrecognizedVersion()
{
    PLRunAlertPanel(QStringLiteral("Project Conversion Warning"),
                    QStringLiteral("This project file was created by an unrecognized version of Mirx, and can't be "
                                   "opened.  Please open a bug report (\"Help\" menu->\"Report a bug\")."),
                    QStringLiteral("Sorry!"));
}

} // namespace

// ---------------------------------------------------------------- class level

ProjectFileManager* ProjectFileManager::mainInstance()
{
    if (!gMain)
        gMain = new ProjectFileManager;   // lives until the process ends
    return gMain;
}

QString ProjectFileManager::_lastBrowsedProjectFolder()
{
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(kLastBrowsed);
    // A remembered folder wins. Just the fallback in the home folder is created when absent, and a
    // failure to do so is logged while the path is returned all the same.
    if (!stored.isEmpty())
        return stored;
    const QString folder = QDir::homePath() + QStringLiteral("/Documents/Mirx Projects/");
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        PLLog("\t\terr: couldn't make %s", qPrintable(folder));
    return folder;
}

QString ProjectFileManager::bundleVersion()
{
    return QStringLiteral(MIRX_VERSION_STRING);
}

QVariantMap ProjectFileManager::freshVersionRecord()
{
    // Whole seconds: what the file keeps, so a reopened record equals the one saved.
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return {{QStringLiteral("dt"), now}, {QStringLiteral("vsn"), bundleVersion()}};
}

void ProjectFileManager::noteLoadProblem(const QString& what)
{
    PLLog("\t\tproject load: %s", qPrintable(what));
    if (gCollecting.load() <= 0)
        return;
    std::lock_guard g(gProblemsLock);
    // The same sentence is kept once, so a fault met repeatedly during one open takes a single
    // line in the alert.
    if (!gProblems.contains(what))
        gProblems.append(what);
}

// ---------------------------------------------------------------- set-up

ProjectFileManager::ProjectFileManager(UserDefaults* defaults) : defaults_(defaults)
{
    // Gives a project that is saved before any open or newProject a version record to write.
    projectVersion_ = freshVersionRecord();
}

ProjectFileManager::~ProjectFileManager()
{
    // Destroying a separately made manager leaves the shared one in place; destroying the shared
    // one lets the next mainInstance call make another.
    if (gMain == this)
        gMain = nullptr;
}

void ProjectFileManager::setParts(Parts parts)
{
    parts_ = std::move(parts);
}

// A manager built with its own defaults reads and writes those; a null pointer means the standard
// ones.
UserDefaults& ProjectFileManager::defaults() const
{
    return defaults_ ? *defaults_ : UserDefaults::standardUserDefaults();
}

// Sends projectChanged even when the title is the same as before, after the title callback has
// run.
void ProjectFileManager::setTitle(const QString& title)
{
    title_ = title;
    if (parts_.setProjectTitle)
        parts_.setProjectTitle(title);
    emit projectChanged();
}

// ---------------------------------------------------------------- new

void ProjectFileManager::newProject()
{
    PLLog("%s", "-[ProjectFileManager newProject]");
    // An unset workspaceExists counts as having a workspace; just a callback that answers false
    // stops the call.
    if (parts_.workspaceExists && !parts_.workspaceExists()) {
        PLLog("\t\terr, wins nil %s", "-[ProjectFileManager newProject]");
        return;
    }
    step(parts_.uninspectEverything);
    {
        std::lock_guard lock(projectLock_);
        // The kept sections belong to the project being left. If they stayed, the next save would
        // write the old project's content into the new one.
        projectDict_.reset();
        keptSections_.clear();
        projectVersion_ = freshVersionRecord();
        step(parts_.removeAllUndoActions);
        if (parts_.drainMediaLoading)
            parts_.drainMediaLoading(kDrainSeconds);
        step(parts_.cancelRelinking);
        step(parts_.closeLoadingProgress);
        setTitle(QString::fromLatin1(kUnsavedTitle));
        step(parts_.cancelRelinking);
        step(parts_.presetsNewProject);
        step(parts_.pluginsNewProject);
        step(parts_.layersNewProject);
        step(parts_.canvasNewProject);
        step(parts_.videoInputsNewProject);
        step(parts_.pagesRemoveAll);
        pathToOpenProject_.clear();
        // The parts are emptied above before this fills the new project, so the content it makes
        // isn't cleared again.
        step(parts_.createNewProjectContent);
        step(parts_.closeLoadingProgress);
    }
    step(parts_.refreshAllPages);
    // Comes after the content and pages are in place, so that they can count as the starting point
    // rather than as edits.
    rememberSavedState();
    emit projectChanged();
}

// ---------------------------------------------------------------- save

QVariantMap ProjectFileManager::_createProjectFileDict() const
{
    QVariantMap dict;
    PLError error;
    // The record goes into the file as the bytes of a keyed archive, the form loadProjectDict
    // expects under this key. A failure is logged and the save goes on.
    const QByteArray version = PLKeyedArchive::archivedDataWithRootObject(projectVersion_, &error);
    if (version.isEmpty())
        PLLog("\t\terr: couldn't archive the version record: %s", qPrintable(error.localizedDescription()));
    dict.insert(QStringLiteral("projVers"), version);
    // Each file key with the callback that supplies its section. Pointers are used so that the
    // table copies no callbacks.
    const std::pair<const char*, const Parts::Snapshot*> sections[] = {
        {"_prsts", &parts_.presetsSnapshot},
        {"_vidins", &parts_.videoInputsSnapshot},
        {"_projPages", &parts_.pagesSnapshot},
    };
    for (const auto& [key, snapshot] : sections) {
        // A section without an owner is written from what loadProjectDict kept, so opening and
        // saving here doesn't drop it from the file.
        if (!*snapshot) {
            const auto kept = keptSections_.constFind(QString::fromLatin1(key));
            if (kept != keptSections_.constEnd())
                dict.insert(kept.key(), *kept);
            continue;
        }
        // An owner that returns nothing leaves its key out of the file; the kept copy is not used
        // in its place.
        if (const std::optional<QVariantMap> snap = (*snapshot)())
            dict.insert(QString::fromLatin1(key), *snap);
    }
    // Stored as a 64-bit integer, one of the types formatNumber accepts as a whole number.
    dict.insert(QStringLiteral("pvn"), qint64(kProjectFormatNumber));
    return dict;
}

// Writes the project to the path, adding the extension first when it is missing, and answers
// whether the file was written. The open path, title, recent list and saved state change after a
// successful write and not before, so a failed one leaves them describing the previous file. An
// empty path is refused without an alert.
bool ProjectFileManager::_saveProject(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Case-sensitive on purpose: "show.MIRX6" is saved as "show.MIRX6.mirx6".
    if (QFileInfo(path).suffix() != QLatin1String(kProjectExtension))
        return _saveProject(path + QStringLiteral(".") + QLatin1String(kProjectExtension));

    // Taken after the extension step, so the call that adds a suffix doesn't hold the lock when it
    // calls itself.
    std::lock_guard lock(projectLock_);
    step(parts_.pauseMediaLoading);
    // Must run before the dictionary is built, since what it puts into a preset reaches the file
    // through the presets' snapshot.
    step(parts_.keepWorkspaceInAPreset);
    const QVariantMap dict = _createProjectFileDict();
    PLError error;
    const bool written = PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML, &error);
    if (written) {
        PLLog("\t\tsuccessfully wrote project to disk");
        pathToOpenProject_ = path;
        setTitle(baseName(path));
        defaults().setObject(path, kLastProjectFile);
        defaults().synchronize();
        addProjectToRecent(pathToOpenProject_);
        // The dictionary just written is the file's state: taking the snapshots again would only
        // repeat the save's costliest part.
        savedState_ = currentState(dict);
    } else {
        // The old file, the open path and the recent list stay as they were.
        PLLog("\t\tERR: couldn't write file to disk at %s, %s", "-[ProjectFileManager _saveProject:]",
              qPrintable(error.localizedDescription()));
        PLRunAlertPanel(QStringLiteral("Couldn't Save Project"),
                        QStringLiteral("The project couldn't be written to %1 (%2).  Any file that was there is "
                                       "unchanged.")
                            .arg(path, error.localizedDescription()),
                        QStringLiteral("OK"));
    }
    // Reached after a failed write too. A return placed between the pause above and the resume
    // below would leave media loading paused.
    step(parts_.saveSideFiles);
    step(parts_.resumeMediaLoading);
    return written;
}

// The state is the file's dictionary plus, for a project without presets, a snapshot of the
// workspace. A save passes the dictionary it has just written; hasUnsavedChanges passes nothing,
// and a new one is built.
QVariantMap ProjectFileManager::currentState(const std::optional<QVariantMap>& fileDict) const
{
    const QVariantMap file = fileDict ? *fileDict : _createProjectFileDict();
    QVariantMap state{{QStringLiteral("file"), file}};
    // With presets the workspace is compared with its preset instead: a preset's restore may
    // still be under way when the state is taken.
    const QVariantMap presets = file.value(QStringLiteral("_prsts")).toMap();
    // The section "_prsts" is a dictionary whose "prsts" entry is the list of presets. A missing
    // section or list reads as empty, so the workspace is included then as well.
    if (presets.value(QStringLiteral("prsts")).toList().isEmpty() && parts_.workspaceSnapshot)
        if (const auto workspace = parts_.workspaceSnapshot())
            state.insert(QStringLiteral("workspace"), *workspace);
    return state;
}

bool ProjectFileManager::hasUnsavedChanges() const
{
    // A project with no saved state counts as changed. The comparison is made against snapshots
    // taken now, so this call costs about as much as preparing a save.
    if (!savedState_ || currentState() != *savedState_)
        return true;
    // Covers what the comparison leaves out: with presets, the workspace isn't part of the state,
    // so a workspace that has moved away from its preset is found here.
    return parts_.presetBehindChangedWorkspace && !parts_.presetBehindChangedWorkspace().isEmpty();
}

// Answers whether the save may go on. Without a changed preset there is nothing to ask. Otherwise
// 1002, the third button, cancels; 1000, the first, updates the preset before the save takes its
// snapshot; any other answer saves without the changes.
bool ProjectFileManager::confirmSaveOfWorkspaceChanges()
{
    if (!parts_.presetBehindChangedWorkspace)
        return true;
    const QString preset = parts_.presetBehindChangedWorkspace();
    if (preset.isEmpty())
        return true;
    const int answer = PLRunAlertPanel(
        QStringLiteral("Save Project"),
        QStringLiteral("The workspace has changed since the preset \"%1\" was triggered.  A project keeps its "
                       "presets, so these changes are saved only when the preset is updated.")
            .arg(preset),
        QStringLiteral("Update Preset and Save"), QStringLiteral("Save Without Them"), QStringLiteral("Cancel"));
    if (answer == 1002)
        return false;
    if (answer == 1000 && parts_.updatePresetWithWorkspace)
        parts_.updatePresetWithWorkspace(preset);
    return true;
}

void ProjectFileManager::save()
{
    if (!confirmSaveOfWorkspaceChanges())
        return;
    // Goes to runSaveAs and not to saveAs, which would put the question about the workspace
    // changes a second time.
    if (pathToOpenProject_.isEmpty())
        runSaveAs();
    else
        _saveProject(pathToOpenProject_);
}

void ProjectFileManager::saveAs()
{
    // The panel is checked first, so nobody is asked about changes for a save that could not
    // continue.
    if (parts_.runSavePanel && confirmSaveOfWorkspaceChanges())
        runSaveAs();
}

void ProjectFileManager::runSaveAs()
{
    if (!parts_.runSavePanel)
        return;
    QString path = parts_.runSavePanel(_lastBrowsedProjectFolder());
    if (path.isEmpty())
        return;
    // Remembered as soon as a path is chosen, whether or not the save is then confirmed.
    defaults().setObject(QFileInfo(path).absolutePath(), kLastBrowsed);
    defaults().synchronize();
    // Added before the existence check, so the question is about the file that will really be
    // written: "show" checks for "show.mirx6".
    if (QFileInfo(path).suffix() != QLatin1String(kProjectExtension))
        path = QStringLiteral("%1.%2").arg(path, QLatin1String(kProjectExtension));
    if (QFileInfo::exists(path)) {
        const int answer = PLRunAlertPanel(QStringLiteral("Warning"),
                                           QStringLiteral("A file already exists at that location- are you sure you "
                                                          "want to erase it and save your project file over it?"),
                                           QStringLiteral("Yes"), QStringLiteral("No"));
        // Any answer but the first button shows the panel again for another name; cancelling that
        // panel ends the loop.
        if (answer != 1000) {
            runSaveAs();
            return;
        }
    }
    // The write waits panelDelayMs_ and runs from the event loop, after this call has returned.
    // With this object as the timer's context, the write is dropped if the manager is destroyed
    // first.
    QTimer::singleShot(panelDelayMs_, this, [this, path] { _saveProject(path); });
}

void ProjectFileManager::revert()
{
    if (!pathToOpenProject_.isEmpty())
        _openProject(pathToOpenProject_, std::nullopt, false);
}

// True means that the project has a file, not that a file manager was shown: the callback may be
// unset.
bool ProjectFileManager::revealProjectInFinder()
{
    if (pathToOpenProject_.isEmpty())
        return false;
    if (parts_.revealInFileManager)
        parts_.revealInFileManager(pathToOpenProject_);
    return true;
}

// ---------------------------------------------------------------- open

void ProjectFileManager::open()
{
    if (!parts_.runOpenPanel)
        return;
    const QString path = parts_.runOpenPanel(_lastBrowsedProjectFolder());
    if (path.isEmpty())
        return;
    defaults().setObject(QFileInfo(path).absolutePath(), kLastBrowsed);
    defaults().synchronize();
    // Delayed like the save, so the project is replaced from the event loop and not inside the
    // panel's caller.
    QTimer::singleShot(panelDelayMs_, this, [this, path] { _openProject(path, std::nullopt, false); });
}

// Works in two halves. Up to the copy of the snapshot, each return leaves the project as it was.
// From the lock on there is no early return, because the media pause, the collecting count and the
// start notification must each be matched at the end. With presentAsNewProject, a file in the
// current format is loaded without taking over its path, so the project counts as unsaved.
void ProjectFileManager::_openProject(const QString& path, const std::optional<QVariantMap>& workspaceSnapshot,
                                      bool presentAsNewProject)
{
    const char* op = "-[ProjectFileManager _openProject:triggerWorkspaceSnapshot:presentAsNewProject:]";
    PLLog("%s ... %s, %d", op, qPrintable(path), int(presentAsNewProject));
    if (path.isEmpty())
        return;
    if (parts_.workspaceExists && !parts_.workspaceExists()) {
        PLLog("\t\terr, wins nil %s", op);
        return;
    }

    // What would leave nothing to load is found before the workspace goes: a file that is no
    // project, does not parse or names a format nobody knows leaves the workspace as it was.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QLatin1String("mirx") && ext != QLatin1String("mirx5") && ext != QLatin1String("mirx6")) {
        PLRunAlertPanel(QStringLiteral("Not a project"),
                        QStringLiteral("This file doesn't appear to be a Mirx6 project file."), QStringLiteral("Sorry!"));
        return;
    }
    // This reading serves the load too: readFrom returns it when asked for the same path, so the
    // file isn't parsed twice.
    const ReadResult first = readProjectFile(path);
    if (!first.dict) {
        PLLog("\t\terr: couldn't read %s: %s", qPrintable(path), qPrintable(first.error));
        PLRunAlertPanel(QStringLiteral("Couldn't Open Project"),
                        QStringLiteral("The file at %1 couldn't be read as a project (%2).  The current project was "
                                       "left as it was.")
                            .arg(path, first.error),
                        QStringLiteral("OK"));
        return;
    }
    if (ext == QLatin1String("mirx6")) {
        const std::optional<qint64> pvn = formatNumber(*first.dict);
        // A number below 1, or one that isn't whole (read as -1), is refused while the workspace
        // still stands. A missing number passes, since that marks an older layout which is
        // converted further down.
        if (pvn && *pvn < 1) {
            alertUnrecognizedVersion();
            return;
        }
    }

    // A copy, because a conversion by extension drops it; the starting preset is then chosen as if
    // no snapshot had been given.
    std::optional<QVariantMap> snapshot = workspaceSnapshot;
    step(parts_.uninspectEverything);
    std::lock_guard lock(projectLock_);
    {
        std::lock_guard g(gProblemsLock);
        // Emptied before the count goes up, so a sentence from an earlier open can't appear in
        // this one's alert.
        gProblems.clear();
    }
    ++gCollecting;
    projectDict_.reset();
    keptSections_.clear();
    projectVersion_ = freshVersionRecord();
    step(parts_.removeAllUndoActions);
    step(parts_.pauseMediaLoading);
    if (parts_.drainMediaLoading)
        parts_.drainMediaLoading(kDrainSeconds);
    step(parts_.cancelRelinking);
    step(parts_.closeLoadingProgress);
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetStartNotification"));
    step(parts_.cancelRelinking);
    step(parts_.presetsNewProject);
    step(parts_.pluginsNewProject);
    // Deleting every layer only for the starting preset to make them again cost the open most of
    // its time: they wait for the preset's restore, which reuses those it names.
    const bool layersKept = !snapshot && parts_.layersNewProjectKeepingLayers && parts_.startingPresetRebuildsLayers;
    step(layersKept ? parts_.layersNewProjectKeepingLayers : parts_.layersNewProject);
    step(parts_.videoInputsNewProject);
    step(parts_.pagesRemoveAll);
    pathToOpenProject_.clear();

    // By extension: O is the path to load and to list, empty for an unsaved project.
    QString openPath;
    // A missing converter and an empty input both give an empty path, so conversions can be
    // nested: for "mirx" the second converter isn't called when the first one yields nothing.
    const auto convert = [](const Parts::Convert& fn, const QString& input) {
        return fn && !input.isEmpty() ? fn(input) : QString();
    };
    // False when a conversion by extension gave no path. Nothing is then read or loaded, and the
    // open ends as an empty, unsaved project.
    bool read = true;
    if (ext == QLatin1String("mirx")) {
        if (!presentAsNewProject) {
            openPath = convert(parts_.convertM5ProjectFile, convert(parts_.convertB7ProjectFile, path));
            snapshot.reset();
            read = !openPath.isEmpty();
        }
    } else if (ext == QLatin1String("mirx5")) {
        if (!presentAsNewProject) {
            openPath = convert(parts_.convertM5ProjectFile, path);
            snapshot.reset();
            read = !openPath.isEmpty();
        }
    } else if (!presentAsNewProject) {
        openPath = path;
    }
    if (read) {
        // The converted copy if there is one, otherwise the file itself, which is also the case
        // when it is presented as a new project.
        const QString from = openPath.isEmpty() ? path : openPath;
        const auto readFrom = [&](const QString& p) {
            if (p == path)
                return first.dict;
            // The workspace is already cleared here, so a copy that can't be read is noted for the
            // final alert instead of stopping the open.
            const ReadResult r = readProjectFile(p);
            if (!r.dict)
                noteLoadProblem(QStringLiteral("The converted copy %1 couldn't be read (%2).").arg(p, r.error));
            return r.dict;
        };
        projectDict_ = readFrom(from);
        // By format number.
        const std::optional<qint64> pvn = projectDict_ ? formatNumber(*projectDict_) : std::nullopt;
        if (projectDict_ && pvn == qint64(1)) {
            // Format 1 needs one more conversion. When it yields no path, the dictionary of the
            // original file is loaded instead, and the empty openPath makes it an unsaved project.
            openPath = convert(parts_.convertM5ProjectFile, from);
            projectDict_ = readFrom(openPath.isEmpty() ? path : openPath);
        } else if (projectDict_ && !pvn) {
            projectDict_.reset();
            // No format number at all marks the layout this converter takes; an empty result falls
            // back to the original file in the same way as above.
            openPath = convert(parts_.convertOldMidiChProjectFile, from);
            projectDict_ = readFrom(openPath.isEmpty() ? path : openPath);
        } else if (projectDict_ && pvn && *pvn > kProjectFormatNumber) {
            // Newer than this build: what it knows is loaded as an unsaved project, so that no
            // save writes the older format over the file (the file stays untouched).
            openPath.clear();
            noteLoadProblem(QStringLiteral("This project was saved by a newer version of Mirx (format %1); what this "
                                           "version knows of it was opened as a new, unsaved project and some content "
                                           "may be missing.")
                                .arg(*pvn));
        } else if (projectDict_ && pvn && *pvn != kProjectFormatNumber) {
            // Reached for instance when a file with one of the older extensions, or its converted
            // copy, has a number below 1. Nothing is loaded from it, and the project is left
            // unsaved.
            projectDict_.reset();
            openPath.clear();
            alertUnrecognizedVersion();
        }
    }

    if (!openPath.isEmpty()) {
        // After a conversion this is the path the converter returned, so later saves go there and
        // that path is the one listed as recent.
        pathToOpenProject_ = openPath;
        addProjectToRecent(openPath);
        setTitle(baseName(openPath));
    } else {
        setTitle(QString::fromLatin1(kUnsavedTitle));
    }
    if (projectDict_) {
        // The check's readings serve the load; the presets' archives, read anyway, are read side by side.
        PLKeyedArchive::ReadReuseScope readOnce;
        // Must come before unreadableParts, which opens the same archives one after the other. The
        // scope object lives until loadProjectDict returns, so the load can reuse the readings
        // too.
        readOnce.readAhead(presetArchivesOf(*projectDict_));
        // This just names the damaged parts for the alert. The dictionary is handed on whole, and
        // what to do with a damaged part is up to the loaders.
        for (const QString& part : unreadableParts(*projectDict_))
            noteLoadProblem(QStringLiteral("Left out (unreadable): %1.").arg(part));
        loadProjectDict(*projectDict_);
    }

    step(parts_.resumeMediaLoading);
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetDoneNotification"));
    // An unsaved project leaves the last file's entry as it was.
    if (!openPath.isEmpty()) {
        defaults().setObject(openPath, kLastProjectFile);
        defaults().synchronize();
    }
    // Cleared before a starting preset is chosen, so that the choice isn't undone by it.
    if (parts_.clearTriggeredPreset)
        parts_.clearTriggeredPreset();
    chooseStartingPreset(snapshot, layersKept);
    step(parts_.refreshAllPages);
    // Comes after the starting preset, so what that preset sets up can belong to the saved state.
    rememberSavedState();
    // Lowered before the alert, so problems noted while the alert is open are logged and not kept.
    --gCollecting;
    tellLoadProblems();
    step(parts_.offerRelinkingOfMissingMedia);
    emit projectChanged();
}

// Hands the sections to their owners in the order video inputs, presets, media bin pages, and then
// restores the version record. Each section is optional, and one that can't be read is noted by
// section() without stopping the others.
void ProjectFileManager::loadProjectDict(const QVariantMap& dict)
{
    // Without its owner a section is kept for the next save rather than lost.
    const auto keepOrLoad = [this](const QString& key, const QVariantMap& value, const Parts::Load& load,
                                   const Parts::Snapshot& snapshot) {
        // Loading and keeping are decided separately: a part that can load but has no snapshot
        // gets the section and it is kept too, since the next save would otherwise have nothing to
        // write. It is kept under the current key, so "vidins" is saved as "_vidins".
        if (load)
            load(value);
        if (!snapshot)
            keptSections_.insert(key, value);
    };
    if (const auto vidins = section(dict, QStringLiteral("vidins"), QStringLiteral("_vidins"), QStringLiteral("video inputs")))
        keepOrLoad(QStringLiteral("_vidins"), *vidins, parts_.loadVideoInputs, parts_.videoInputsSnapshot);
    if (const auto prsts = section(dict, QStringLiteral("prsts"), QStringLiteral("_prsts"), QStringLiteral("presets")))
        keepOrLoad(QStringLiteral("_prsts"), *prsts, parts_.loadPresets, parts_.presetsSnapshot);
    const auto pages = section(dict, QStringLiteral("projPages"), QStringLiteral("_projPages"), QStringLiteral("media bin pages"));
    // Done before the load, so the pages are kept for the next save even if loading them throws.
    if (pages && !parts_.pagesSnapshot)
        keptSections_.insert(QStringLiteral("_projPages"), *pages);
    if (pages) {
        step(parts_.openLoadingProgressForProject);
        step(parts_.beginBulkFileLoad);
        // An exception leaving here would skip the end of the bulk load and leave the progress
        // display open, and the rest of the open would not run. It becomes a noted problem
        // instead, and the pages loaded so far stay.
        try {
            if (parts_.loadPages)
                parts_.loadPages(*pages);
        } catch (const std::exception& e) {
            noteLoadProblem(QStringLiteral("The media bin pages couldn't be loaded (%1).").arg(QString::fromUtf8(e.what())));
        }
        step(parts_.endBulkFileLoad);
        step(parts_.closeLoadingProgress);
    }
    const QVariant vers = dict.value(QStringLiteral("projVers"));
    QVariantMap record;
    // A record that is absent, of another type or can't be unarchived leaves the map empty, and
    // the project gets a fresh record. It costs no content, so it goes to the log and not to the
    // alert.
    if (vers.metaType().id() == QMetaType::QByteArray) {
        PLError error;
        const QVariant root = PLKeyedArchive::unarchiveObjectWithData(vers.toByteArray(), &error);
        if (root.metaType().id() == QMetaType::QVariantMap)
            record = root.toMap();
        else
            PLLog("\t\terr: unusable version record: %s", qPrintable(error.localizedDescription()));
    }
    projectVersion_ = record.isEmpty() ? freshVersionRecord() : record;
}

namespace {

bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

// A keyed archive whose root is a dictionary; anything else (another type, a broken archive, one
// that refers back to itself) reads as nothing.
std::optional<QVariantMap> archivedMap(const QVariant& v)
{
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(v.toByteArray());
    return isMap(root) ? std::optional(root.toMap()) : std::nullopt;
}

// The index counts from 0 and the label from 1, so an unnamed first preset is called "preset 1".
QString presetLabel(const QVariantMap& preset, qsizetype index)
{
    const QString name = preset.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("preset %1").arg(index + 1) : QStringLiteral("preset \"%1\"").arg(name);
}

// Appends a phrase for each damaged piece of a list of presets and goes down into the presets
// nested in them. The where text names the direct parent: a bad second entry inside "Intro" gives
// "preset 2 in preset "Intro"". An absent list is no problem; one of another type is reported as a
// whole.
void unreadablePresets(const QVariant& list, const QString& where, QStringList& out)
{
    if (!list.isValid())
        return;
    if (!isList(list)) {
        out.append(QStringLiteral("the presets%1").arg(where));
        return;
    }
    const QVariantList presets = list.toList();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        if (!isMap(presets[i])) {
            out.append(QStringLiteral("preset %1%2").arg(i + 1).arg(where));
            continue;
        }
        const QVariantMap p = presets[i].toMap();
        const QString label = presetLabel(p, i);
        // Each row gives the key of an archive in the preset, the list expected inside that
        // archive and the word for it in the alert.
        const struct {
            const char* key;
            const char* list;
            const char* what;
        } parts[] = {{"_layersSnapData", "lyrs", "layers"}, {"_pluginsSnapData", "snapArray", "plugins"}};
        for (const auto& part : parts) {
            const QVariant data = p.value(QString::fromLatin1(part.key));
            if (!data.isValid())
                continue;
            const auto snap = archivedMap(data);
            // An archive that opens but has no such list is accepted. One that doesn't open, or
            // holds something else under that key, gives for example "the layers of preset
            // "Intro"".
            const QVariant inner = snap ? snap->value(QString::fromLatin1(part.list)) : QVariant();
            if (!snap || (inner.isValid() && !isList(inner)))
                out.append(QStringLiteral("the %1 of %2").arg(QString::fromLatin1(part.what), label));
        }
        unreadablePresets(p.value(QStringLiteral("prsts")), QStringLiteral(" in %1").arg(label), out);
    }
}

// The archives unreadablePresets reads, in the same walk.
void presetArchives(const QVariant& list, QList<QByteArray>& out)
{
    if (!isList(list))
        return;
    for (const QVariant& preset : list.toList()) {
        if (!isMap(preset))
            continue;
        const QVariantMap p = preset.toMap();
        for (const char* key : {"_layersSnapData", "_pluginsSnapData"})
            if (const QVariant data = p.value(QString::fromLatin1(key)); data.typeId() == QMetaType::QByteArray)
                out.append(data.toByteArray());
        // Nested presets are followed too, since the check opens their archives as well. An
        // archive left out here would still be read, just not ahead of time.
        presetArchives(p.value(QStringLiteral("prsts")), out);
    }
}

} // namespace

QList<QByteArray> ProjectFileManager::presetArchivesOf(const QVariantMap& dict)
{
    QList<QByteArray> out;
    // The same precedence as in section(): the older key wins whenever it is present, so the check
    // looks at the data that will be loaded.
    const QVariant presets = dict.contains(QStringLiteral("prsts")) ? dict.value(QStringLiteral("prsts"))
                                                                     : dict.value(QStringLiteral("_prsts"));
    // The section is a dictionary, and the list of presets lies one level down under the same
    // word, "prsts".
    if (isMap(presets))
        presetArchives(presets.toMap().value(QStringLiteral("prsts")), out);
    return out;
}

// Lists, in words for the alert, the presets and pages whose structure is broken. A section that
// is no dictionary at all is passed over here, because section() notes it during the load and it
// would be told twice.
QStringList ProjectFileManager::unreadableParts(const QVariantMap& dict)
{
    QStringList out;
    const QVariant presets = dict.contains(QStringLiteral("prsts")) ? dict.value(QStringLiteral("prsts"))
                                                                     : dict.value(QStringLiteral("_prsts"));
    if (isMap(presets))
        unreadablePresets(presets.toMap().value(QStringLiteral("prsts")), QString(), out);
    const QVariant pages = dict.contains(QStringLiteral("projPages")) ? dict.value(QStringLiteral("projPages"))
                                                                       : dict.value(QStringLiteral("_projPages"));
    if (isMap(pages)) {
        const QVariant contents = pages.toMap().value(QStringLiteral("contents"));
        if (contents.isValid() && !isList(contents)) {
            out.append(QStringLiteral("the media bin pages"));
        } else {
            // Absent contents turn into an empty list, so a section without pages reports nothing.
            const QVariantList list = contents.toList();
            for (qsizetype i = 0; i < list.size(); ++i) {
                // An entry that is no dictionary has no name to read and is called by its
                // position: the second one gives "media bin page 2".
                const QString name = isMap(list[i]) ? list[i].toMap().value(QStringLiteral("name")).toString() : QString();
                const QString label = name.isEmpty() ? QStringLiteral("page %1").arg(i + 1) : QStringLiteral("page \"%1\"").arg(name);
                if (!isMap(list[i]))
                    out.append(QStringLiteral("media bin %1").arg(label));
                else if (const QVariant clips = list[i].toMap().value(QStringLiteral("contents")); clips.isValid() && !isList(clips))
                    out.append(QStringLiteral("the clips of media bin %1").arg(label));
            }
        }
    }
    return out;
}

// Picks what the opened project starts with. A given snapshot comes first; without one, the preset
// named last is used if it exists in this project, and otherwise the first preset. Installation
// mode goes straight to the first preset, passing over both the snapshot and the name. Layers kept
// by the open are disposed of on each way out.
void ProjectFileManager::chooseStartingPreset(const std::optional<QVariantMap>& workspaceSnapshot, bool layersKept)
{
    // The setting counts as on until someone turns it off, and is written out so that later
    // readers find a value.
    if (!defaults().hasKey(kTriggerPresetOnOpen)) {
        defaults().setBool(true, kTriggerPresetOnOpen);
        defaults().synchronize();
    }
    // With no preset to reuse them, the previous project's kept layers are deleted here; otherwise
    // they would show up in the opened project.
    if (!defaults().boolForKey(kTriggerPresetOnOpen)) {
        if (layersKept)
            step(parts_.layersNewProject);
        return;
    }
    const QString name = defaults().stringForKey(kLastPresetName);
    const bool exists = !name.isEmpty() && parts_.presetExists && parts_.presetExists(name);
    const bool installation = defaults().boolForKey(kInstallationMode);
    if (workspaceSnapshot && !installation) {
        if (parts_.triggerWorkspaceSnapshot)
            parts_.triggerWorkspaceSnapshot(*workspaceSnapshot);
    } else if (installation || !exists) {
        step(parts_.triggerFirstPreset);
    } else if (parts_.triggerPresetNamed) {
        parts_.triggerPresetNamed(name);
    }
    // The previous project's layers go now unless the queued restore replaces them, and then
    // with the first restore to end without replacing them.
    if (layersKept)
        step(parts_.startingPresetRebuildsLayers() ? parts_.layersAwaitStartingRestore : parts_.layersNewProject);
    // The starting preset is the project as opened, not an edit: its trigger's undo step would
    // go back to the workspace torn down mid-open.
    step(parts_.removeAllUndoActions);
}

void ProjectFileManager::tellLoadProblems()
{
    QStringList problems;
    {
        std::lock_guard g(gProblemsLock);
        // Swapped out under the lock, which is released before the panel opens, so a thread noting
        // a problem doesn't wait for the user to answer.
        problems.swap(gProblems);
    }
    if (problems.isEmpty())
        return;
    PLRunAlertPanel(QStringLiteral("Project Opened With Problems"),
                    QStringLiteral("Some of the project couldn't be restored:\n\n%1\n\nThe project file was not "
                                   "changed; saving writes what is open now.")
                        .arg(problems.join(QLatin1Char('\n'))),
                    QStringLiteral("OK"));
}

// ---------------------------------------------------------------- recent projects

QStringList ProjectFileManager::recentProjects() const
{
    return recent_.lockCreateArrayCopy();
}

// Puts the path at the front: with a, b, c in the list, opening c gives c, a, b, and opening d
// gives d, a, b, c. Paths are compared as text, so two spellings of one file are two entries.
void ProjectFileManager::addProjectToRecent(const QString& path)
{
    if (path.isEmpty())
        return;
    {
        auto g = recent_.writeGuard();
        QList<QString>& list = recent_.array();
        const qsizetype at = list.indexOf(path);
        if (at < 0) {
            list.prepend(path);
            // A new path can push the list over its limit, and the oldest entries at the end go
            // first. Moving a known path leaves the length as it was, so that branch needs no
            // trimming.
            while (list.size() > kMaxRecentProjects)
                list.removeLast();
        } else {
            list.move(at, 0);
        }
    }
    // Called after the guard's block has ended, because storeRecent goes back to the shared list
    // for a copy of its own.
    storeRecent();
}

void ProjectFileManager::clearRecentProjects()
{
    // While the lock screen is active the list can't be cleared; fileMenuRecentProjectUsed refuses
    // to open in the same way.
    if (parts_.isLockScreenActive && parts_.isLockScreenActive())
        return;
    {
        auto g = recent_.writeGuard();
        recent_.array().clear();
    }
    storeRecent();
}

void ProjectFileManager::storeRecent()
{
    QVariantList list;
    for (const QString& p : recentProjects())
        list.append(p);
    defaults().setObject(list, kRecent);
    defaults().synchronize();
    emit recentProjectsChanged();
}

void ProjectFileManager::applicationDidFinishLaunching()
{
    const QVariant stored = defaults().objectForKey(kRecent);
    // An absent or differently typed value leaves the list as it is and sends no signal.
    if (stored.metaType().id() != QMetaType::QVariantList)
        return;
    QList<QString> paths;
    // Drops entries that aren't text, empty ones and repeats, keeping the first of each, before
    // the list is cut to its limit. The cleaned list isn't written back here.
    for (const QVariant& v : stored.toList())
        if (v.metaType().id() == QMetaType::QString && !v.toString().isEmpty() && !paths.contains(v.toString()))
            paths.append(v.toString());
    {
        auto g = recent_.writeGuard();
        recent_.array() = paths.mid(0, kMaxRecentProjects);
    }
    emit recentProjectsChanged();
}

// Writes the list a last time without the signal that storeRecent sends.
void ProjectFileManager::applicationWillTerminate()
{
    QVariantList list;
    for (const QString& p : recentProjects())
        list.append(p);
    defaults().registerDefaults({{kRecent, list}});
    defaults().setObject(list, kRecent);
    defaults().synchronize();
}

void ProjectFileManager::fileMenuRecentProjectUsed(const QString& path)
{
    if (parts_.isLockScreenActive && parts_.isLockScreenActive())
        return;
    if (path.isEmpty())
        return;
    // Checked before the closing question, so nobody agrees to give up the current project for a
    // file that isn't there.
    if (!PLVolumeGuard::boundedFileExistsAtPath(path)) {
        PLRunAlertPanel(QStringLiteral("Project not found"),
                        QStringLiteral("The project file couldn't be found at %1").arg(path), QStringLiteral("OK"));
        return;
    }
    // When the starting-point window was open and has been closed here, the warning about the
    // current project is skipped.
    const bool closedStartingPoint = parts_.closeStartingPointWindowIfModal && parts_.closeStartingPointWindowIfModal();
    // Just the first button, answered as 1000, goes on. The second button's text is empty, so "No"
    // is passed as the third.
    if (!closedStartingPoint
        && PLRunAlertPanel(QStringLiteral("Warning!"), kCloseWarning, QStringLiteral("Yes"), QString(),
                           QStringLiteral("No"))
               != 1000)
        return;
    // The open runs from the event loop after menuDelayMs_, once the menu action that led here has
    // returned.
    QTimer::singleShot(menuDelayMs_, this, [this, path] { _openProject(path, std::nullopt, false); });
}

void ProjectFileManager::populateOpenRecentMenu(QMenu* menu)
{
    if (!menu)
        return;
    // Qt deletes the actions the menu owns here, and their connections go with them, so filling
    // the menu again doesn't open a project twice.
    menu->clear();
    bool any = false;
    for (const QString& path : recentProjects()) {
        // Two projects with the same file name in different folders get the same text; the tooltip
        // shows the full path.
        QAction* item = menu->addAction(baseName(path));
        item->setData(path);
        item->setToolTip(path);
        // The path is captured by value, because the list being walked is a temporary copy that
        // ends with the loop.
        connect(item, &QAction::triggered, this, [this, path] { fileMenuRecentProjectUsed(path); });
        any = true;
    }
    // An empty list gives a menu with just "Clear Menu" and no separator above it.
    if (any)
        menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Menu"));
    connect(clear, &QAction::triggered, this, [this] { clearRecentProjects(); });
}
