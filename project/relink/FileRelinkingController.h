#pragma once
// The loading-progress panel shown while the media library loads the files of a project or of the
// media bin (FileLoadingProgressPanel, which it owns), and the relinking of media-bin clips whose
// media file is missing: automatically through metadata searches, by asking the user to choose
// among candidates, or by an open panel. The run itself (queue, searches, choice, relink) is
// FileRelinkRun's; this class shows it: its window (FileRelinkingWindow) lists every clip of every
// page with its state (FileRelinkingOutlineViewController), the conflicts panel
// (FileRelinkingConflictsPanel) and the open panel ask, and their commands come here.
//
// Threads: the loading panel, the relinking window, the conflicts panel and the open panel live on
// the main thread; every call that touches them runs there (calls from elsewhere are re-sent).
// The run's workers and search reports reach the window only through the run's delegate calls,
// which come on main and never for an ended run. resolvingConflicts_ is an atomic.
// Teardown: prepareToBeDeleted() tears the run down and closes its windows; the destructor runs it
// when nobody did. The main instance lives for the process.
//
// The open sequence calls, on main: cancel() when a new project starts or a project opens;
// openLoadingProgressWindowForProjectLoad(path) before the pages' bulk load and
// closeLoadingProgressWindow() after it; doMissingFileModalIfNeeded() once the project is open.
// loadingWindowState() and relinkingState() tell a test what the windows showed.
#include "media/library/PLFile.h"
#include "platform/foundation/PLObserverToken.h"
#include "project/relink/FileLoadingProgressPanel.h"
#include "project/relink/FileRelinkingCommands.h"
#include "project/relink/models/FileRelinkRun.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class FileBrowserTableViewController;
class FileRelinkingConflictsPanel;
class FileRelinkingOutlineViewController;
class FileRelinkingWindow;
class PLSearchFile;
class QCheckBox;
class QDialog;
class QFileDialog;
class QWidget;

class FileRelinkingController : public FileRelinkingCommands,
                                public FileRelinkRunDelegate,
                                public std::enable_shared_from_this<FileRelinkingController> {
public:
    // The controller of the application, made on the first call (on the main thread: its windows
    // are made on demand there).
    static std::shared_ptr<FileRelinkingController> mainInstance();
    // A controller of its own (tests); it observes the loading queue like the main one.
    static std::shared_ptr<FileRelinkingController> create();
    ~FileRelinkingController() override;
    FileRelinkingController(const FileRelinkingController&) = delete;
    FileRelinkingController& operator=(const FileRelinkingController&) = delete;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- Loading window ----
    // Any thread: the next opening of the loading window by loading-queue events is skipped.
    void skipNextLoadingWindow();
    // Main thread. `projectPath` null: an unsaved project ("Opening Project...").
    void openLoadingProgressWindowForProjectLoad(const QString& projectPath);
    void closeLoadingProgressWindow();
    // The panel's cancel action: cancels all loading and lets the page list finish its pages.
    void cancelFileLoading();
    // What one "PLFileManagerLoadingQueueChanged" does (main thread; the observer re-sends it).
    void loadingQueueChanged(const PLFilePtr& file);

    // ---- Relinking (main thread unless said) ----
    // After a project load: "Missing Files" with "Smart Relink", "Ignore", "Manual Relink".
    void doMissingFileModalIfNeeded();
    void fastRelinkAllClips();
    void relinkAllClips();
    void relinkFileClip(const PLFilePtr& clip);
    void relinkFileClips(const PLFileArray& clips, bool useSpotlight, bool automaticallyResolveConflicts,
                         bool relinkRelatedFiles);
    // Stops any run (also called by a new project and every open). Any thread.
    void cancel();
    // Updates the status text. Any thread.
    void refresh();
    // Rebuilds the list of missing clips of all pages (and becomes their delegate). Any thread.
    void updateAllMissingClips();
    PLFileArray allMissingClips() const { return run_->allMissingClips(); }
    // Shows the relinking window (the outline rooted at the page list).
    void showWindow();
    void closeWindow();
    // The user closed the window: a run that asks questions ends (its panels are sheets on it).
    void windowWillClose() override;
    // Conflicts panel and window actions.
    void cancelAction() override;
    void skipAction() override;
    void relinkAction() override;
    void browseButtonAction() override;
    void relinkAllAction() override;
    // The candidate table's open action: closes the conflicts panel and relinks the head clip.
    void loadFile(const PLFilePtr& file) override;
    void conflictsPanelDismissed() override;

    // ---- State (any thread; what a test or the launch's test hooks read) ----
    using LoadingWindowState = FileLoadingProgressPanel::State;
    LoadingWindowState loadingWindowState() const;
    struct RelinkingState {
        bool running = false;          // a run has clips queued
        bool windowVisible = false;
        bool conflictsPanelVisible = false;
        bool openPanelVisible = false;
        qsizetype queueCount = 0;
        qsizetype missingCount = 0;
        QString statusText;
        quint64 finishedRuns = 0;      // runs that reached their end (an empty queue)
    };
    RelinkingState relinkingState() const;
    // The window's widgets (main thread; made on first use).
    QWidget* window();
    QWidget* loadingPanel();
    QDialog* conflictsPanel();
    QFileDialog* openPanel();
    FileRelinkingOutlineViewController* outlineController();
    std::shared_ptr<FileBrowserTableViewController> candidateTable();
    QCheckBox* relinkedRelatedFilesButton();
    std::shared_ptr<PLSearchFile> searchFile() const;

    // Worker steps as the run names them (FileRelinkRun::setStepHookForTesting).
    using StepHook = FileRelinkRun::StepHook;
    static void setStepHookForTesting(StepHook hook) { FileRelinkRun::setStepHookForTesting(std::move(hook)); }

    // ---- As the run's delegate (main thread)
    void askAmongCandidates(quint64 generation) override;
    void askForFile(quint64 generation) override;
    void closeQuestions() override;
    void candidatesCleared() override;
    void statusTextChanged(const QString& text, bool spinning) override;
    void clipsChanged(bool cancelled) override;

    // ---- Search texts (pure; exposed for tests)
    static QString nameTerm(const QString& name) { return FileRelinkRun::nameTerm(name); }
    static QString spotlightQueryString(const QString& fileName, const QString& kindTerm)
    {
        return FileRelinkRun::spotlightQueryString(fileName, kindTerm);
    }

private:
    FileRelinkingController();
    void generalInit();
    // Runs fn on main with a strong reference, unless the controller is gone or deleted.
    void onMain(std::function<void(FileRelinkingController&)> fn);
    void ensureWindow();
    void ensureConflictsPanel();
    bool relatedFilesChecked();

    std::atomic<bool> deleted_{false};
    PLObserverToken loadingObserver_;

    // The loading-progress panel.
    const std::shared_ptr<FileLoadingProgressPanel> loading_;
    // The run it shows.
    const std::shared_ptr<FileRelinkRun> run_;

    // Relinking window (main thread).
    QPointer<FileRelinkingWindow> window_;
    std::shared_ptr<FileRelinkingOutlineViewController> outline_;
    QPointer<FileRelinkingConflictsPanel> conflictsPanel_;
    QPointer<QFileDialog> openPanel_;
    std::atomic<bool> resolvingConflicts_{false};
};
