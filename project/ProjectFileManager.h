#pragma once
// The single owner of the project as a file: a new empty project, the Open, Save and Save As
// panels, save to a path, revert, reveal in the file manager, the recent list (10, newest first,
// under "RecentProjectsArray") and the open sequence, which tears the workspace down, converts
// older files into a current copy beside them, loads the video inputs, the presets and the pages,
// triggers the starting preset and offers to relink missing media.
//
// The file: an XML property list whose root holds "projVers" (keyed archive of the version
// record {"dt", "vsn"}), "_prsts", "_vidins", "_projPages" (each only when its owner gives a
// snapshot) and "pvn" 2. Every write goes to a temporary file beside it, synced and renamed; a
// failed write leaves the old file whole, the path, the title and the recent list as they were,
// and says so. A file that does not parse, or whose root is not a dictionary, leaves the
// workspace as it was and says so; the file read is never written by opening it.
//
// The manager calls the rest of the workspace through `Parts`, a table of functions set once at
// launch (ProjectParts.h makes the application's); an unset entry is a part that does not exist.
// A section read from the file whose owner does not exist is kept as read and saved again whole.
// Main thread only, except noteLoadProblem and recentProjects (any thread). new, open and save
// hold projectLock (recursive) from start to end.
#include "platform/basics/MutLockArray.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QMenu;
class UserDefaults;

class ProjectFileManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecentProjects = 10;
    static constexpr int kProjectFormatNumber = 2;
    static constexpr const char* kProjectExtension = "mirx6";
    static constexpr const char* kUnsavedTitle = "<Unsaved Project>";

    // What the manager calls of the workspace. Each entry may be empty (that part is missing).
    struct Parts {
        using Snapshot = std::function<std::optional<QVariantMap>()>;
        using Load = std::function<void(const QVariantMap&)>;
        using Step = std::function<void()>;
        using Convert = std::function<QString(const QString& path)>;   // the copy's path, or empty

        std::function<bool()> workspaceExists;          // the workspace inspector
        Step uninspectEverything;
        Step removeAllUndoActions;
        Step pauseMediaLoading, resumeMediaLoading;
        std::function<void(double seconds)> drainMediaLoading;
        Step beginBulkFileLoad, endBulkFileLoad;
        Step cancelRelinking;
        Step openLoadingProgressForProject, closeLoadingProgress;
        Step offerRelinkingOfMissingMedia;
        std::function<void(const QString&)> setProjectTitle;

        // newProject of each, in this order; then the page list is emptied (one empty page).
        Step presetsNewProject, pluginsNewProject, layersNewProject, canvasNewProject, videoInputsNewProject;
        // An open without a workspace snapshot calls this instead of layersNewProject when both
        // are set: the layer list's newProject that keeps the layers. After the starting preset's
        // trigger, the second says whether the restore it queued rebuilds the layers to match the
        // preset (reusing those of the same name); when it does not, layersNewProject runs then,
        // and when it does, layersAwaitStartingRestore: the kept layers go if a restore ends
        // without them (the queued one dropped for another).
        Step layersNewProjectKeepingLayers;
        std::function<bool()> startingPresetRebuildsLayers;
        Step layersAwaitStartingRestore;
        Step pagesRemoveAll;
        // One layer (no undo), row 1 of the layer list selected, a Clock and a Media Bin in a
        // window of its own.
        Step createNewProjectContent;
        Step refreshAllPages;
        // Asset libraries, window-capture settings and the thumbnail cache, after every save.
        Step saveSideFiles;

        Snapshot presetsSnapshot, videoInputsSnapshot, pagesSnapshot;
        Load loadPresets, loadVideoInputs, loadPages;

        // The starting preset (step order of the open sequence).
        std::function<void()> clearTriggeredPreset;                  // _actuallyTriggerPreset(nil)
        std::function<bool(const QString& name)> presetExists;       // anywhere in the tree
        std::function<void(const QString& name)> triggerPresetNamed;
        Step triggerFirstPreset;
        Load triggerWorkspaceSnapshot;

        // Conversions of older files: each writes a copy beside its input.
        Convert convertB7ProjectFile;         // "mirx"  → "%@-b8.mirx5"
        Convert convertM5ProjectFile;         // "mirx5" / pvn 1 → "%@-updated.mirx6"
        Convert convertOldMidiChProjectFile;  // no "pvn" → "%@-updated.mirx5"

        // The Open and Save panels: the chosen path, or empty on cancel. The start folder is given.
        std::function<QString(const QString& startFolder)> runOpenPanel, runSavePanel;
        // Selects the file in the desktop's file manager.
        std::function<void(const QString& path)> revealInFileManager;
        // Whether the starting-point window was up as a modal window and is now closed.
        std::function<bool()> closeStartingPointWindowIfModal;
        std::function<bool()> isLockScreenActive;
        // The presets' update of the selected preset (the update-and-save menu items).
        Step updateSelectedPreset;
        // Before a save: a workspace with no preset is kept as a first one (layers and plugins
        // live only in presets, so the file would open empty).
        Step keepWorkspaceInAPreset;
        // The last triggered preset's name when the workspace has changed since (saving keeps only
        // presets), else empty; and that preset's update with the workspace (one undo step).
        std::function<QString()> presetBehindChangedWorkspace;
        std::function<void(const QString& name)> updatePresetWithWorkspace;
        // The live layers and plugins as the performer set them, for telling whether anything
        // changed since the last save.
        Snapshot workspaceSnapshot;
    };

    static ProjectFileManager* mainInstance();
    // The folder the Open and Save panels start in: "lastBrowsedProjectFolder", else
    // "~/Documents/Mirx Projects/" (made when missing).
    static QString _lastBrowsedProjectFolder();
    // The bundle version written into new version records.
    static QString bundleVersion();

    explicit ProjectFileManager(UserDefaults* defaults = nullptr);   // use mainInstance
    ~ProjectFileManager() override;

    void setParts(Parts parts);
    const Parts& parts() const { return parts_; }

    // ---- Project operations
    void newProject();
    void open();            // the Open panel, then the chosen file 0.25 s later
    void openPath(const QString& path) { _openProject(path, std::nullopt, false); }
    void save();
    void saveAs();          // the Save panel, then the chosen path 0.25 s later
    void revert();
    bool revealProjectInFinder();
    // Answers whether the file was written.
    bool _saveProject(const QString& path);
    QVariantMap _createProjectFileDict() const;
    void _openProject(const QString& path, const std::optional<QVariantMap>& workspaceSnapshot,
                      bool presentAsNewProject = false);

    // Whether quitting now would lose anything: the file would be written differently, or the
    // workspace changed since the last save (or since its preset was triggered).
    bool hasUnsavedChanges() const;
    // Before a save: when the workspace holds changes its preset lacks, asks whether to update
    // the preset first. False when the user cancels.
    bool confirmSaveOfWorkspaceChanges();
    // What of a project file cannot be read and would open empty ("the layers of preset X").
    static QStringList unreadableParts(const QVariantMap& projectDict);

    QString pathToOpenProject() const { return pathToOpenProject_; }
    QString projectTitle() const { return title_; }
    QVariantMap projectVersion() const { return projectVersion_; }
    std::recursive_mutex& projectLock() { return projectLock_; }

    // ---- Recent projects
    MutLockArray<QString>& recentProjectsArray() { return recent_; }
    QStringList recentProjects() const;
    void addProjectToRecent(const QString& path);
    void clearRecentProjects();
    // Rebuilds the "Open Recent" menu: one item per entry (file name without extension, the path
    // as data and tool tip), a separator when there was one, then "Clear Menu".
    void populateOpenRecentMenu(QMenu* menu);
    // Opens a recent entry (the menu's and the starting point's road); "Project not found" when
    // the file is gone, the entry staying listed.
    void fileMenuRecentProjectUsed(const QString& path);
    // Launching has finished: the stored list comes back.
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // A part that could not be restored while a project opens (a class nobody knows, a name
    // that collided, a section that was not what it should be): told to the user once, when the
    // open ends. Outside an open it is only logged. Any thread.
    static void noteLoadProblem(const QString& what);

    // Delay of the panel's choice before the workspace is rebuilt; tests set 0.
    void setPanelDelayMs(int ms) { panelDelayMs_ = ms; }
    void setMenuDelayMs(int ms) { menuDelayMs_ = ms; }

    static QVariantMap freshVersionRecord();

signals:
    void projectChanged();   // path or title changed
    void recentProjectsChanged();

private:
    // The presets' archives a project holds (those unreadableParts reads).
    static QList<QByteArray> presetArchivesOf(const QVariantMap& projectDict);
    UserDefaults& defaults() const;
    void storeRecent();
    void setTitle(const QString& title);
    void runSaveAs();   // the Save panel without the question about workspace changes
    void loadProjectDict(const QVariantMap& dict);
    // `layersKept`: the open kept the layers; they go unless the starting preset rebuilds them.
    void chooseStartingPreset(const std::optional<QVariantMap>& workspaceSnapshot, bool layersKept);
    void tellLoadProblems();
    static void step(const Parts::Step& fn) { if (fn) fn(); }

    UserDefaults* defaults_;
    Parts parts_;
    std::recursive_mutex projectLock_;
    MutLockArray<QString> recent_;
    QString pathToOpenProject_;
    QString title_ = QString::fromLatin1(kUnsavedTitle);
    std::optional<QVariantMap> projectDict_;
    // Sections read whose owner this build lacks (no load or no snapshot): written back as read.
    QVariantMap keptSections_;
    QVariantMap projectVersion_;
    // The file and the workspace as last saved, opened or begun; unset: nothing to compare with.
    std::optional<QVariantMap> savedState_;
    // `fileDict`: the project file's dictionary when the caller has just made it.
    QVariantMap currentState(const std::optional<QVariantMap>& fileDict = std::nullopt) const;
    void rememberSavedState() { savedState_ = currentState(); }
    int panelDelayMs_ = 250;
    int menuDelayMs_ = 10;
};
